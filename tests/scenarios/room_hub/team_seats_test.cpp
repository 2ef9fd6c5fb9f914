// The party's seats on the home screen: members who come get a figure on the next free seat
// and a name plate that shows whether they are ready; members who go, or are changed in place,
// leave their seat; the local player's seat never gets a figure of its own.
#include <gtest/gtest.h>

#include "engine/core/object_api.h"
#include "engine/core/resources.h"
#include "game/actor/actor_controller.h"
#include "game/playerdata/record_fields.h"
#include "game/presentation/ui_collection.h"
#include "game/room_hub/room_properties.h"
#include "game/room_hub/spawn_point.h"
#include "game/room_hub/team_making.h"
#include "game/screens/match_hud/ingame_ui.h"
#include "tests/game/room_hub/room_flow_support.h"

namespace netgame {
namespace {

using PlayerState = LobbyMainConnect::PlayerState;

class TeamSeatsTest : public FlowTest {
 protected:
  void TearDown() override {
    if (engine::SceneObject* o = screen.get()) host->As([&] { engine::DestroyImmediate(o); });
    FlowTest::TearDown();
  }
  // The host's party room, then the home screen's party with its seats.
  void OpenParty() {
    host = &NewHub("host");
    code = HostParty(*host);
    host->As([&] {
      auto t = engine::Resources::LoadTemplate("ui/TeamCollection");
      ASSERT_TRUE(t);
      screen = engine::Instantiate(*t);
    });
    rt->Step();
    team = host->As([] { return TeamMaking::instance(); });
    ASSERT_NE(team, nullptr);
  }
  TeamMaking::UserInfo* Seat(const std::string& userId) { return host->As([&] { return team->GetTeamUserInfo(userId); }); }
  UICollection* Plate(TeamMaking::UserInfo* seat) {
    return seat && seat->pointer ? seat->pointer->gameObject()->GetComponent<UICollection>() : nullptr;
  }

  FlowHub* host = nullptr;
  std::string code;
  engine::Ref<engine::SceneObject> screen;
  TeamMaking* team = nullptr;
};

TEST_F(TeamSeatsTest, AFriendWhoComesSitsWithANamePlateAndLeavesHisSeatWhenHeGoes) {
  OpenParty();
  ASSERT_EQ(team->teamUsers.size(), 5u) << "the player's seat and the four placed ones";
  TeamMaking::UserInfo* self = Seat("host");
  ASSERT_NE(self, nullptr) << "the host was in the room when the screen started";
  EXPECT_EQ(self, &team->teamUsers[0]);
  EXPECT_FALSE(self->spawnPt);

  std::vector<int> changes;
  team->onEntryPlayer.Add([&](int change) { changes.push_back(change); });
  FlowHub& ann = NewHub("ann");
  ann.As([] {
    LobbyMainConnect::PlayerProfile card;
    card.profile.playerName = "Ann";
    PropertyTable t;
    t[PlayerPropertyKey::status] = Value(RecordJson::ToText(card));
    PhotonManager::SetPlayerProperties(t);
  });
  ASSERT_TRUE(JoinByCode(ann, code));
  ASSERT_TRUE(RunUntil([&] { return Seat("ann") != nullptr; }));
  EXPECT_EQ(changes, std::vector<int>{1});
  TeamMaking::UserInfo* seat = Seat("ann");
  EXPECT_EQ(seat, &team->teamUsers[1]) << "the first free placed seat";
  ASSERT_TRUE(seat->ct);
  EXPECT_EQ(seat->ct->userId(), "ann");
  EXPECT_FALSE(seat->ct->isControl);
  EXPECT_EQ(seat->ct->transform()->parent(), seat->spawnPt->transform());
  UICollection* plate = Plate(seat);
  ASSERT_NE(plate, nullptr);
  EXPECT_EQ(plate->GetText("name"), "Ann");
  EXPECT_EQ(plate->GetText("shadow"), "Ann");
  EXPECT_FALSE(plate->IsActive("ready"));
  EXPECT_EQ(seat->pointer->target(), static_cast<ITargetPoint*>(seat->ct.get()));
  const auto& pointers = IngameUI::pointerList();
  EXPECT_NE(std::find(pointers.begin(), pointers.end(), seat->pointer.get()), pointers.end());

  // Ready shows on her plate.
  ann.As([&] { ann->SetPlayerState(PlayerState::Standby); });
  ASSERT_TRUE(RunUntil([&] { return Plate(Seat("ann"))->IsActive("ready"); }));

  // She leaves: her figure and plate go, the seat is free again.
  engine::Ref<ActorController> figure = seat->ct;
  engine::Ref<TargetToScreenPositioner> marker = seat->pointer;
  ann.As([&] { ann->DisconnectAndDestroy(false, {}); });
  ASSERT_TRUE(RunUntil([&] { return Seat("ann") == nullptr; }));
  rt->Step();
  EXPECT_FALSE(figure);
  EXPECT_FALSE(marker);
  EXPECT_FALSE(team->teamUsers[1].entry);
  EXPECT_EQ(changes, (std::vector<int>{1, -1}));
  EXPECT_TRUE(Seat("host")) << "the player keeps the own seat";
}

TEST_F(TeamSeatsTest, AMemberChangedInPlaceLeavesItsSeat) {
  OpenParty();
  FlowHub& ann = NewHub("ann");
  ASSERT_TRUE(JoinByCode(ann, code));
  ASSERT_TRUE(RunUntil([&] { return Seat("ann") != nullptr; }));
  // The match started: her leaving retires her entry in place (change 0).
  host->As([&] { (*host)->isMatchStart = true; });
  ann.As([&] { ann->DisconnectAndDestroy(false, {}); });
  ASSERT_TRUE(RunUntil([&] { return Seat("ann") == nullptr; }));
  EXPECT_NE((*host)->FindEntry("ann"), nullptr) << "the entry stays, retired";
}

}  // namespace
}  // namespace netgame
