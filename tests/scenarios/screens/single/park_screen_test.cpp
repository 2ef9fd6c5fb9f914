// The park screen from the home hub: alone in an offline room with the same screen, the own card
// and the interface once the local player stands, the players met recorded, and the way home
// with an interstitial only after a long stay and never with the no-advertisement ticket; a staff
// member who keeps quiet while its console's dialog is open.
#include "tests/game/screens/title_home_test_support.h"

#include "engine/ui/image.h"
#include "game/actor/actor_controller.h"
#include "game/actor/actor_input.h"
#include "game/actor/actor_mover.h"
#include "game/actor/state_machine_runner.h"
#include "game/backend/services/ad_manager.h"
#include "game/backend/services/gs_friend.h"
#include "game/network/ingame_mode.h"
#include "game/room_hub/lobby_main_connect.h"
#include "game/playerdata/actor_obj.h"
#include "game/playerdata/user_item_condition.h"
#include "game/playerdata/user_items.h"
#include "game/presentation/ui_collection.h"
#include "game/screens/ingame/actor_action_ui.h"
#include "game/screens/match_hud/ingame_ui.h"
#include "game/screens/single/matching_park.h"
#include "game/talk/actor_ai_chat.h"
#include "services/ads/ad_network.h"

namespace sctest {
namespace {

using Project::Networking::LobbyMainConnect;

class ParkScreenTest : public ScreensTest {
 protected:
  static MatchingPark* Park() { return MatchingPark::instance(); }
  // Home, the park button, "one": the park alone.
  void ToParkAlone() {
    Tap("HomeScreen/interface/park");
    Tap("HomeScreen/MessageDialog/Panel/Buttons/one");
    ASSERT_TRUE(Until([&] { return Park() && Active("ParkScreen/back") && ui.IsInteractable("ParkScreen/back"); }))
        << "the park screen never offered back";
  }
  bool AtHome() { return HomeReady() && !Park(); }
  static int Interstitials() { return svc::ads::AdControl::showCount(svc::ads::AdFormat::Interstitial); }
  // The title's advertisement manager plays its interstitial from a unit the stand-in fills.
  static void UseInterstitials() {
    AdManager* ads = AdManager::instance();
    ASSERT_NE(ads, nullptr);
    for (AdManager::AdSetting& s : ads->adSettings)
      if (s.key == "interstitial") s.adUnitId_android = "unit/interstitial";
    svc::ads::AdScript script;
    script.show = svc::ads::ShowOutcome::Completed;
    script.showDurationMs = 2000;
    svc::ads::AdControl::SetScript(svc::ads::AdFormat::Interstitial, script);
  }
};

TEST_F(ParkScreenTest, AloneInTheParkTheScreenShowsOnceThePlayerStandsAndBackGoesHome) {
  FirstStartToHome("Mika");
  ToParkAlone();
  ASSERT_TRUE(LobbyMainConnect::hasInstance());
  EXPECT_TRUE(Active("ParkScreen/bag"));
  EXPECT_TRUE(Active("ParkScreen/missionList"));
  ActorController* self = ActorController::instance();
  ASSERT_NE(self, nullptr);
  EXPECT_FALSE(self->input->isNoTimelimt);
  EXPECT_FLOAT_EQ(self->input->timeoutTimeLimit, 120.0f);
  // One card: the own one, marked.
  const std::string card = "ParkScreen/list/" + gs2()->userId();
  EXPECT_TRUE(Active(card));
  EXPECT_TRUE(Active(card + "/select"));
  // Its icon is the player's skin, as on the matching room's cards.
  engine::SceneObject* icon = ui.Find(card + "/icon");
  ASSERT_TRUE(icon && icon->GetComponent<engine::Image>()) << "the card's icon is an image";
  const ActorObj* skin = ActorObj::Find(UserItems::instance()->currentSkinId);
  ASSERT_NE(skin, nullptr);
  EXPECT_EQ(icon->GetComponent<engine::Image>()->sprite().name, skin->icon);
  EXPECT_FALSE(skin->icon.empty());
  EXPECT_TRUE(GsFriend::playedPlayers() == nullptr || GsFriend::playedPlayers()->ids.empty()) << "only the own entry";

  runtime_->RunFor(5.0);
  EXPECT_GE(Park()->playTime, 5.0);
  UseInterstitials();
  const int ads = Interstitials();
  Tap("ParkScreen/back");
  ASSERT_TRUE(Until([&] { return AtHome(); })) << "never home";
  EXPECT_EQ(Interstitials(), ads) << "a short stay shows no advertisement";
  EXPECT_FALSE(LobbyMainConnect::hasInstance()) << "the room is left";
}

// The guide runs its behaviour graph: it does not answer the player's line while the player is in
// its console's dialog (the graph waits at the console); with the dialog closed it listens while
// the player near it types, and answers.
TEST_F(ParkScreenTest, AStaffDoesNotAnswerWhileItsConsoleDialogIsOpen) {
  FirstStartToHome("Mika");
  ToParkAlone();
  ActorController* self = ActorController::instance();
  ActorController* guide = nullptr;
  for (ActorAiChat* chat : engine::FindObjectsOfType<ActorAiChat>())
    if (chat->gameObject()->name().rfind("Guide", 0) == 0) guide = chat->controller.get();
  ASSERT_TRUE(self && guide);
  ASSERT_TRUE(Until([guide] { return guide->isReady(); }, 10.0));
  StateMachineRunner* graph = guide->stateMachineRoot->GetComponent<StateMachineRunner>();
  ASSERT_NE(graph, nullptr);
  IngameUI* hud = IngameUI::instance();
  ASSERT_NE(hud, nullptr);
  const int id = guide->syncId();
  auto bubble = [hud, id] {
    engine::SceneObject* o = IngameUI::GetObject(hud->pointHolder.get(), "chat", id);
    UICollection* texts = o && o->activeInHierarchy() ? o->GetComponent<UICollection>() : nullptr;
    return texts ? texts->GetText("msg") : std::string();
  };
  // The player's line as typed into the pad's chat input.
  // The player's line as typed into the pad's chat input; `whileTyping` runs before it is sent.
  auto say = [this](const std::string& line, const std::function<void()>& whileTyping) {
    ActorActionUI* pad = engine::FindObjectOfType<ActorActionUI>();
    ASSERT_TRUE(pad && pad->socialsUI && pad->chatDlg);
    Tap(engine::UiDriver::PathOf(pad->socialsUI->Find("chat")));
    const std::string dlg = engine::UiDriver::PathOf(pad->chatDlg.get());
    ASSERT_TRUE(Until([&] { return Active(dlg + "/Panel/input"); }, 10.0));
    ASSERT_TRUE(ui.Type(dlg + "/Panel/input", line));
    whileTyping();
    Tap(dlg + "/Panel/Buttons/send");
  };
  self->mover->SetPosition(guide->transform()->position() + guide->transform()->forward() * 1.0f);
  ASSERT_TRUE(Until([hud, id] { return hud->IsAccessOpened(id); }, 5.0)) << "the guide's access button";
  ASSERT_TRUE(hud->PressAccess(id));
  ASSERT_TRUE(Until([hud, id] { return hud->FindDialogChat(id) != nullptr; }, 5.0)) << "the console's dialog";
  EXPECT_TRUE(guide->chatAi->IsBusyAccess());
  ASSERT_TRUE(Until([graph] { return graph->currentState() == "console"; }, 1.0)) << graph->currentState();
  say("hello, guide", [] {});
  Until([&] { return !bubble().empty(); }, 4.0);
  EXPECT_EQ(bubble(), "") << "answered while its dialog was open";
  EXPECT_EQ(graph->currentState(), "console");

  ASSERT_TRUE(hud->PressDialogButton(id, "close"));
  ASSERT_TRUE(Until([graph] { return graph->currentState() == "post"; }, 2.0)) << graph->currentState();
  say("hello, guide", [&] {
    EXPECT_TRUE(Until([graph] { return graph->currentState() == "listen"; }, 1.0)) << "the guide waits for the line";
  });
  ASSERT_TRUE(Until([&] { return !bubble().empty(); }, 8.0)) << "the guide never answered";
  EXPECT_EQ(bubble(), "・・・") << "a new account has no chat stamina";
}

TEST_F(ParkScreenTest, LeavingAfterALongStayShowsAnInterstitialUnlessTheTicketIsOwned) {
  FirstStartToHome("Mika");
  UseInterstitials();
  struct Case {
    bool ticket;
    int ads;
  };
  for (const Case& c : {Case{false, 1}, Case{true, 0}}) {
    SCOPED_TRACE(c.ticket ? "with the no-advertisement ticket" : "without");
    if (c.ticket) UserItems::instance()->AddItem(UserItemCondition::instance()->noAdsTicketId, 1, 0);
    ASSERT_EQ(UserItemCondition::HasNoAdsTicket(), c.ticket);
    ToParkAlone();
    Park()->playTime = Park()->playTimeToDisplayCM + 1.0;
    const int before = Interstitials();
    Tap("ParkScreen/back");
    ASSERT_TRUE(Until([&] { return AtHome(); }, 120.0)) << "never home";
    EXPECT_EQ(Interstitials() - before, c.ads);
  }
}

TEST_F(ParkScreenTest, AnotherHumanMetInTheParkIsAPlayedPlayerEvenWhenLeavingAtOnce) {
  FirstStartToHome("Mika");
  ToParkAlone();
  LobbyMainConnect::EntryPlayer visitor;
  visitor.userId = "visitor-0001";
  visitor.status.profile.playerName = "Rin";
  LobbyMainConnect::EntryPlayer npc;
  npc.userId = "npc-0001";
  npc.IsNpc = true;
  Park()->Making_onEntryPlayer(npc, +1);
  Park()->Making_onEntryPlayer(visitor, +1);
  EXPECT_TRUE(Active("ParkScreen/list/visitor-0001"));
  EXPECT_FALSE(Active("ParkScreen/list/visitor-0001/select"));
  Park()->Making_onEntryPlayer(visitor, -1);
  runtime_->RunFrames(2);
  EXPECT_FALSE(ui.Exists("ParkScreen/list/visitor-0001"));
  ASSERT_NE(GsFriend::playedPlayers(), nullptr);
  std::vector<std::string> met;
  for (const auto& id : GsFriend::playedPlayers()->ids) met.push_back(id.value());
  EXPECT_EQ(met, std::vector<std::string>{"visitor-0001"}) << "computer players are not players met";
}

}  // namespace
}  // namespace sctest
