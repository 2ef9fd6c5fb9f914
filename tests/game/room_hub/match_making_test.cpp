// The match screens' coordinator on the in-process room server: it forwards the room hub's
// events, also those of a hub that was there before it (a party's room, which becomes the match
// room with the host's start).
#include <gtest/gtest.h>

#include "engine/core/object_api.h"
#include "engine/core/scene_object.h"
#include "game/network/ingame_mode.h"
#include "game/room_hub/match_making.h"
#include "tests/game/room_hub/room_flow_support.h"

namespace netgame {
namespace {

using Project::Networking::MatchMaking;

class PartyMatchRoomTest : public FlowTest {};

TEST_F(PartyMatchRoomTest, APartysRoomTurnedMatchRoomReachesTheMatchScreensCoordinator) {
  IngameConfig::gameMode = IngameMode::PointMatch;
  FlowHub& host = NewHub("host");
  FlowHub& guest = NewHub("guest");
  Party(host, {&guest});
  // The matching screen's coordinator comes after the party's hub, as the scene switch makes it.
  std::vector<bool> joins;
  MatchMaking* making = host.As([&] {
    auto* m = engine::SceneObject::Create("MatchMaking")->AddComponent<MatchMaking>();
    m->onJoinRoom.Add([&joins](bool joined) { joins.push_back(joined); });
    m->StartRoutine(m->CreateOrJoinRoom(false));
    return m;
  });
  ASSERT_TRUE(RunUntil([&] { return !joins.empty(); })) << "the party's room turned match room said nothing";
  EXPECT_TRUE(joins.front());
  EXPECT_TRUE(host.As([&] { return making->callbackEnabled(); }));
  EXPECT_EQ(host.As([&] { return making->inRoom(); }), true);
  host.As([&] { engine::DestroyImmediate(making->gameObject()); });
}

}  // namespace
}  // namespace netgame
