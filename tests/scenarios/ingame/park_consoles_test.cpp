// The park's consoles: when the access button shows (the ranges, strictly inside; never with a
// zero id), the gatekeeper's purchase against the in-process backend with a scripted rewarded
// advertisement, one purchase at a time even when the player walks away, and the shop's and
// talk's conversations.
#include <gtest/gtest.h>

#include <ostream>

#include "engine/core/object_api.h"
#include "engine/core/scene_object.h"
#include "engine/core/transform.h"
#include "game/actor/actor_controller.h"
#include "game/backend/services/ad_manager.h"
#include "game/backend/services/gs_exchange.h"
#include "game/ingame/access_console.h"
#include "game/network/photon_sync_id.h"
#include "game/playerdata/item_obj.h"
#include "game/playerdata/user_gs2.h"
#include "game/playerdata/user_item_condition.h"
#include "game/playerdata/user_items.h"
#include "game/screens/match_hud/ingame_ui.h"
#include "game/talk/staff_consoles.h"
#include "services/ads/ad_network.h"
#include "tests/game/backend/services/services_test_support.h"
#include "tests/game/ingame/acquisition_probe.h"

namespace {

using engine::Vector3;
using svc::ads::AdControl;
using svc::ads::AdFormat;
using svc::ads::AdScript;

// The display and a local player's actor, bare: the consoles read only its place and state.
struct ParkFixture {
  IngameUI* ui = nullptr;
  ActorController* player = nullptr;

  // Needs a running runtime. The player's object stays inactive until isMyself is set, so its
  // first activation already sees the local player, and the one frame at the end lets both objects
  // start before a test moves anything.
  void Make(engine::Runtime& rt) {
    ui = engine::SceneObject::Create("IngameUI")->AddComponent<IngameUI>();
    engine::SceneObject* p = engine::SceneObject::Create("Player");
    p->SetActive(false);
    player = p->AddComponent<ActorController>();
    player->isMyself = true;
    p->SetActive(true);
    rt.RunFrames(1);
  }
  // The staff objects are never moved from where they were created, so the tests use the x
  // coordinate directly as the distance to the console.
  void PlaceAt(Vector3 at) { player->transform()->position(at); }
};

// A staff member with a talk console and an access button, both keyed on the id 4242, and a local
// player to move around it. Tests move the player, run two frames so the consoles notice, and then
// read the display.
class AccessRangeTest : public ::testing::Test {
 protected:
  engine::Runtime rt;
  ParkFixture park;
  AccessConsole* access = nullptr;
  OpenTalkConsole* talk = nullptr;
  ActorController* staff = nullptr;

  void SetUp() override {
    park.Make(rt);
    engine::SceneObject* s = engine::SceneObject::Create("Staff");
    // Inactive while it is assembled, so that the sync id, the controller and both consoles are
    // all in place when the components first become active together.
    s->SetActive(false);
    s->AddComponent<Project::Networking::PhotonSyncId>()->value = 4242;
    staff = s->AddComponent<ActorController>();
    talk = s->AddComponent<OpenTalkConsole>();
    talk->controller = staff;
    access = s->AddComponent<AccessConsole>();
    s->SetActive(true);
    access->Setup(4242, staff);
    rt.RunFrames(1);
  }
  // Runs while the runtime member is still alive, as GoogleTest calls it before destroying the
  // fixture. The static display pointer would otherwise carry over into the next test.
  void TearDown() override {
    engine::DestroyImmediate(staff->gameObject());
    engine::DestroyImmediate(park.player->gameObject());
    IngameUI::_instance = nullptr;
  }
};

struct RangeCase {
  float distance;
  bool shown;
};
// GoogleTest finds this by argument-dependent lookup and prints the distance in place of the
// struct's raw bytes when a row fails.
void PrintTo(const RangeCase& c, std::ostream* os) { *os << "at " << c.distance; }
class AccessRangeTableTest : public AccessRangeTest, public ::testing::WithParamInterface<RangeCase> {};

TEST_P(AccessRangeTableTest, TheButtonShowsOnlyStrictlyInsideTheRange) {
  park.PlaceAt({GetParam().distance, 0, 0});
  rt.RunFrames(2);
  EXPECT_EQ(park.ui->IsAccessOpened(4242), GetParam().shown);
  EXPECT_EQ(access->isDisplayConsole(), GetParam().shown);
}

// The rows close in on the limit of 2: 1.99 still shows the button, while exactly 2 and 2.01 do
// not. A comparison that included the limit would fail only the 2.0 row.
INSTANTIATE_TEST_SUITE_P(Distances, AccessRangeTableTest,
                         ::testing::Values(RangeCase{0.0f, true}, RangeCase{1.99f, true}, RangeCase{2.0f, false},
                                           RangeCase{2.01f, false}, RangeCase{5.0f, false}));

TEST_F(AccessRangeTest, LeavingTheRangeClosesTheButtonAndAZeroIdNeverShowsOne) {
  park.PlaceAt({1, 0, 0});
  rt.RunFrames(2);
  ASSERT_TRUE(park.ui->IsAccessOpened(4242));
  park.PlaceAt({3, 0, 0});
  rt.RunFrames(2);
  EXPECT_FALSE(park.ui->IsAccessOpened(4242));
  // Only the id changes here. The player returns to distance 1, where the button showed at the
  // start of this test, so its absence now is due to the zero id and not to the range.
  access->Setup(0, staff);
  park.PlaceAt({1, 0, 0});
  rt.RunFrames(2);
  EXPECT_FALSE(park.ui->IsAccessOpened(0));
}

TEST_F(AccessRangeTest, PressingOpensTheTalkWhichClosesOnCloseOrBeyondItsDistance) {
  park.PlaceAt({1, 0, 0});
  rt.RunFrames(2);
  ASSERT_TRUE(park.ui->PressAccess(4242));
  EXPECT_FALSE(park.ui->IsAccessOpened(4242)) << "the press closes the button first";
  EXPECT_TRUE(talk->IsBusyAccess());
  ASSERT_NE(park.ui->FindDialogChat(4242), nullptr);
  rt.RunFrames(2);
  EXPECT_FALSE(park.ui->IsAccessOpened(4242)) << "no button while the console is busy";
  ASSERT_TRUE(park.ui->PressDialogButton(4242, "close"));
  EXPECT_FALSE(talk->IsBusyAccess());
  // Walking off: at exactly the closing distance the talk stays, beyond it ends.
  rt.RunFrames(2);
  ASSERT_TRUE(park.ui->PressAccess(4242));
  // Distance 2 is already too far for the button to show, yet an open talk survives there. The
  // talk ends a little further out, at 2.05, so standing on the limit does not cut a conversation
  // off.
  park.PlaceAt({2, 0, 0});
  rt.RunFrames(2);
  EXPECT_TRUE(talk->IsBusyAccess());
  park.PlaceAt({2.05f, 0, 0});
  rt.RunFrames(2);
  EXPECT_FALSE(talk->IsBusyAccess());
  EXPECT_EQ(park.ui->FindDialogChat(4242), nullptr);
}

// ---- the gatekeeper, against the backend ----

class GateConsoleTest : public bctest::ServicesTest {
 protected:
  ParkFixture park;
  AdManager* ads = nullptr;
  OpenGateConsole* gate = nullptr;
  ActorController* staff = nullptr;
  AcquisitionProbe display;

  // The order matters: the advertisement control is reset before the manager starts, the manager
  // gets its single rewarded unit and time to become ready, and the display probe and player exist
  // before the gate becomes active.
  void SetUp() override {
    ASSERT_TRUE(StartPlayer());
    AdControl::Reset();
    auto* adObject = engine::SceneObject::Create("AdManager");
    ads = adObject->AddComponent<AdManager>();
    AdManager::AdSetting reward;
    reward.key = "reward";
    reward.adUnitId_android = "unit/reward";
    reward.adType = AdManager::AdType::Reward;
    ads->adSettings = {reward};
    runtime_->RunUntil([this] { return ads->isReady; }, 5.0);
    display.Make();
    park.Make(*runtime_);
    engine::SceneObject* s = engine::SceneObject::Create("Gatekeeper");
    s->SetActive(false);
    s->AddComponent<Project::Networking::PhotonSyncId>()->value = 77;
    staff = s->AddComponent<ActorController>();
    gate = s->AddComponent<OpenGateConsole>();
    gate->controller = staff;
    s->SetActive(true);
    runtime_->RunFrames(1);
  }
  // The scene objects go first, then the static pointers are cleared. The last reset drops any
  // script a test has set, so a slow or skipped advertisement cannot leak into the next one.
  void TearDown() override {
    engine::DestroyImmediate(staff->gameObject());
    engine::DestroyImmediate(park.player->gameObject());
    engine::DestroyImmediate(ads->gameObject());
    display.Destroy();
    AdManager::_instance = nullptr;
    IngameUI::_instance = nullptr;
    AdControl::Reset();
  }
  // Opens the conversation and answers its dialog.
  void Answer(const std::string& button) {
    // Calls the console directly, so neither the button nor the player's distance plays a part.
    // The dialog may take some frames to open, hence the wait before pressing.
    gate->OnAccess();
    ASSERT_TRUE(runtime_->RunUntil([&] { return park.ui->FindDialogChat(77) != nullptr; }, 5.0));
    ASSERT_TRUE(park.ui->PressDialogButton(77, button));
  }
  int Tickets() { return UserItems::instance()->NbOfItem(UserItemCondition::GetParkTicket()->id); }
};

TEST_F(GateConsoleTest, ARewardedAdvertisementBuysATicketThroughTheExchange) {
  EXPECT_FALSE(gate->IsCompletedAccess());
  Answer("yes");
  // The busy flag spans the whole purchase, from the advertisement to the exchange, so its fall is
  // the signal that the ticket count can be read.
  ASSERT_TRUE(runtime_->RunUntil([&] { return !gate->IsBusyAccess(); }, 60.0));
  EXPECT_FALSE(GsManager::IsError());
  EXPECT_EQ(Tickets(), 1);
  EXPECT_TRUE(gate->IsCompletedAccess()) << "a ticket holder sees no button at the gate";
  ASSERT_FALSE(display.shown().empty());
  EXPECT_EQ(display.shown()[0].text, UserItemCondition::GetParkTicket()->GetCountDisplayString(1));
  EXPECT_EQ(display.shown()[0].frameName, "get");
}

TEST_F(GateConsoleTest, DecliningOrAnUnrewardedAdvertisementGrantsNothing) {
  Answer("no");
  // No frame runs between the answer and this check: declining frees the console at once.
  EXPECT_FALSE(gate->IsBusyAccess());
  AdScript skipped;
  skipped.show = svc::ads::ShowOutcome::ClosedEarly;
  // Set after the declined round, so it applies to the second conversation, in which the player
  // agrees but the advertisement closes early.
  AdControl::SetScript(AdFormat::Rewarded, skipped);
  Answer("yes");
  ASSERT_TRUE(runtime_->RunUntil([&] { return !gate->IsBusyAccess(); }, 60.0));
  EXPECT_EQ(Tickets(), 0);
  EXPECT_TRUE(display.shown().empty());
}

// The gatekeeper's exchange cannot run (this installation's rate list lacks it): the player
// gets no ticket the backend does not know of, and no thanks.
TEST_F(GateConsoleTest, AnExchangeThatDidNotRunGrantsNoTicket) {
  // Taken by reference so that the erase below changes the user's live rate list. The
  // advertisement keeps its default script, so the missing rate is what stops the ticket.
  std::vector<GsExchange::EzRateModel>& rates = UserGs2::instance()->exchangeRateModelList;
  std::erase_if(rates, [](const GsExchange::EzRateModel& r) { return r.name == "enter_park_exchange"; });
  Answer("yes");
  ASSERT_TRUE(runtime_->RunUntil([&] { return !gate->IsBusyAccess(); }, 60.0));
  EXPECT_EQ(Tickets(), 0);
  EXPECT_FALSE(gate->IsCompletedAccess());
  EXPECT_TRUE(display.shown().empty());
}

TEST_F(GateConsoleTest, WalkingAwayDuringTheAdvertisementKeepsTheConsoleBusyUntilThePurchaseEnds) {
  AdScript slow;
  // Ten seconds is far longer than the two one-second runs below, so the advertisement is still
  // showing when the player walks off and when the second access comes.
  slow.showDurationMs = 10000;
  AdControl::SetScript(AdFormat::Rewarded, slow);
  Answer("yes");
  park.PlaceAt({10, 0, 0});
  runtime_->RunFor(1.0);
  EXPECT_TRUE(gate->IsBusyAccess()) << "the advertisement still runs: no second purchase may start";
  // A second access while the first runs opens nothing new.
  park.PlaceAt({0, 0, 0});
  gate->OnAccess();
  runtime_->RunFor(1.0);
  // The second access should open no dialog. If one does appear it is accepted, so that a second
  // purchase would show up in the counts below instead of going unnoticed.
  if (park.ui->FindDialogChat(77)) park.ui->PressDialogButton(77, "yes");
  ASSERT_TRUE(runtime_->RunUntil([&] { return !gate->IsBusyAccess(); }, 60.0));
  // Both counts are needed: one showing proves that no second advertisement started, and one
  // ticket proves that the first purchase still completed after the player walked away.
  EXPECT_EQ(AdControl::showCount(AdFormat::Rewarded), 1);
  EXPECT_EQ(Tickets(), 1);
}

}  // namespace
