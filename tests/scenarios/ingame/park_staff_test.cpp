// The park's staff as a visit meets them: the park keeps its mode and waits for the room its own
// screen opens, the staff are bound to that room, and each staff's console keys on the staff's
// sync id and reaches the staff's talk. Each staff runs its behaviour graph at its post, greets the
// park and keeps away from the park's monster (its answers are in the park screen's tests).
#include "engine/core/object_api.h"
#include "engine/anim/animator.h"
#include "engine/timeline/director.h"
#include "game/actor/actor_ai.h"
#include "game/actor/actor_animation.h"
#include "game/actor/actor_face.h"
#include "game/actor/playable_binder.h"
#include "game/actor/actor_state_machine.h"
#include "game/actor/state_machine_runner.h"
#include "game/ingame/access_console.h"
#include "game/ingame/ingame_tag.h"
#include "game/talk/actor_ai_chat.h"
#include "game/talk/chat_ai_controller.h"
#include "game/talk/staff_consoles.h"
#include "tests/game/ingame/ingame_match_support.h"

namespace matchtest {
namespace {

class ParkStaffTest : public MatchTest {
 protected:
  // The park as its screen opens it: the scene first, its room a few frames later.
  void Visit(IngameMode mode) {
    Open("_park_001", mode, 0);
    rt.RunFrames(3);
    lobby = IngameLobby::CreateOfflineRoom("player");
    IngameLobby::FillComputerPlayers(*lobby, 1);
  }
  // The staff actor whose object is named `name` (computer actors add their level to the name).
  static ActorController* Staff(const std::string& name) {
    for (ActorAiChat* chat : engine::FindObjectsOfType<ActorAiChat>())
      if (chat->controller && chat->gameObject()->name().rfind(name, 0) == 0) return chat->controller.get();
    return nullptr;
  }
  static StateMachineRunner* Graph(ActorController* staff) {
    return staff && staff->stateMachineRoot ? staff->stateMachineRoot->GetComponent<StateMachineRunner>() : nullptr;
  }
  static std::string State(ActorController* staff) {
    StateMachineRunner* graph = Graph(staff);
    return graph ? graph->currentState() : std::string("(no graph)");
  }
  // A visit with the staff ready and the player standing `distance` in front of the guide.
  ActorController* AtTheGuide(float distance) {
    Visit(IngameMode::ParkSingle);
    EXPECT_TRUE(RoundRuns()) << logs.Dump();
    ActorController* guide = Staff("Guide");
    EXPECT_TRUE(guide && Until([guide] { return guide->isReady() && Self() && Self()->isReady(); }, 10.0));
    if (!guide || !Self()) return nullptr;
    Teleport(Self(), guide->transform()->position() + guide->transform()->forward() * distance);
    rt.RunFrames(2);
    return guide;
  }
};

// The three staff run the staff graph from their template and stand at their posts; its talk
// reaches the graph through the bridge beside it, and the console through the talk.
TEST_F(ParkStaffTest, EveryStaffRunsTheStaffGraphAtItsPost) {
  Visit(IngameMode::ParkSingle);
  ASSERT_TRUE(RoundRuns()) << logs.Dump();
  for (const char* name : {"Gatekeeper", "Shopkeeper", "Guide"}) {
    SCOPED_TRACE(name);
    ActorController* staff = Staff(name);
    ASSERT_NE(staff, nullptr);
    ASSERT_TRUE(Until([staff] { return staff->isReady(); }, 10.0));
    rt.RunFrames(2);
    StateMachineRunner* graph = Graph(staff);
    ASSERT_NE(graph, nullptr);
    EXPECT_EQ(graph->graphName, "staff");
    EXPECT_TRUE(graph->isLoaded());
    EXPECT_TRUE(graph->isActiveAndEnabled());
    EXPECT_EQ(graph->currentState(), "post");
    auto* bridge = graph->GetComponent<ActorAiChatBridge>();
    ASSERT_NE(bridge, nullptr);
    EXPECT_EQ(bridge->chat.get(), staff->chatAi.get());
    EXPECT_TRUE(bridge->IsUseAccessConsole());
    EXPECT_FALSE(bridge->IsBusyAccess());
    EXPECT_EQ(staff->chatAi->stateMachine.get(), staff->stateMachineRoot->GetComponent<ActorStateMachine>());
  }
  EXPECT_FALSE(Logged("unknown operation")) << logs.Dump();
}

// Once ready each staff greets the park: the greeting timeline under it waits for the actor, then
// plays its wave on the actor's animator and its smile on the actor's face.
TEST_F(ParkStaffTest, EveryStaffGreetsTheParkOnceReady) {
  Visit(IngameMode::ParkSingle);
  ASSERT_TRUE(Until([] { return engine::FindObjectsOfType<ActorAiChat>().size() == 3; }, 10.0));
  for (const char* name : {"Gatekeeper", "Shopkeeper", "Guide"}) {
    SCOPED_TRACE(name);
    ActorController* staff = Staff(name);
    ASSERT_NE(staff, nullptr);
    engine::Transform* greeting = staff->transform()->Find("Greeting");
    ASSERT_NE(greeting, nullptr);
    auto* binder = greeting->gameObject()->GetComponent<PlayableBinder>();
    ASSERT_NE(binder, nullptr);
    if (!staff->isReady()) {
      EXPECT_FALSE(binder->isBinded) << "nothing plays before the actor is ready";
    }
    ASSERT_TRUE(Until([binder] { return binder->isBinded; }, 10.0));
    EXPECT_TRUE(staff->isReady());
    EXPECT_EQ(binder->director->GetGenericBinding("animationTrack"),
              static_cast<engine::Object*>(staff->animation->animator.get()));
    EXPECT_EQ(binder->director->GetGenericBinding("faceTrack"), static_cast<engine::Object*>(staff->face.get()));
  }
  ActorController* guide = Staff("Guide");
  PlayableBinder* binder = guide->transform()->Find("Greeting")->gameObject()->GetComponent<PlayableBinder>();
  int finished = 0;
  binder->onFinished.Add([&finished] { ++finished; });
  EXPECT_TRUE(Until([guide] { return guide->animation->animator->GetCurrentAnimatorStateInfo(0).IsName("emote_wave"); }, 1.0));
  EXPECT_TRUE(Until([&finished] { return finished == 1; }, 3.0)) << "the greeting ends";
}

// The park's monster comes near the guide: the guide's graph finds it with the monster queries,
// runs off to a point away from it, and comes back to its post when it is gone.
TEST_F(ParkStaffTest, TheStaffRunsFromTheParksMonsterAndComesBack) {
  ActorController* guide = AtTheGuide(6.0f);
  ASSERT_NE(guide, nullptr);
  ASSERT_TRUE(Until([] { return !ActorTagDemonHelper::tagList().empty(); }, 15.0)) << "the park's depot spawns its monster";
  ActorTagDemonHelper* monster = ActorTagDemonHelper::tagList().front().get();
  ActorController* monsterActor = monster->GetComponent<ActorController>();
  ASSERT_TRUE(monsterActor && Until([monsterActor] { return monsterActor->isReady(); }, 5.0));
  ActorAi* ai = guide->ai.get();
  ASSERT_NE(ai, nullptr);
  EXPECT_EQ(ai->NearbyMonster(), monster->transform());
  ActorAi::AdvancedSearchOption within;
  within.range = 2.0f;
  EXPECT_EQ(ai->GetAdvancedSearchMonster(within), nullptr) << "still far off";
  const Vector3 post = guide->transform()->position();
  Teleport(monsterActor, post + Vector3{1.5f, 0, 0});
  ASSERT_TRUE(Until([guide] { return State(guide) == "escape"; }, 1.0))
      << State(guide);
  EXPECT_EQ(ai->GetAdvancedSearchMonster(within), monster->transform());
  // The same through the graph's call, its option given as arguments (range first).
  StateMachineRunner* graph = Graph(guide);
  const GraphValue found = graph->Call("GetAdvancedSearchMonster", {2.0f});
  ASSERT_TRUE(std::holds_alternative<engine::Ref<engine::Object>>(found));
  EXPECT_EQ(std::get<engine::Ref<engine::Object>>(found).get(), monster->transform());
  const GraphValue none = graph->Call("GetAdvancedSearchPlayer", {0.5f, 0.0f, false, std::string("Nearby"), false});
  EXPECT_FALSE(std::get<engine::Ref<engine::Object>>(none)) << "nobody within half a unit";
  const GraphValue self = graph->Call("GetAdvancedSearchPlayer", {0.5f, 0.0f, false, std::string("Nearby"), true});
  EXPECT_EQ(std::get<engine::Ref<engine::Object>>(self).get(), guide->stateMachineRoot->transform()) << "isDontNull";
  // A point of the park's mesh away from the monster (the guide's own place when there is none).
  const Vector3 away = ai->GetRandomEscapedMeshPoint(3.0f, 0.0f);
  EXPECT_GT((away - guide->transform()->position()).magnitude(), 1.0f);
  EXPECT_TRUE(Until([guide, post] { return (guide->transform()->position() - post).magnitude() > 0.5f; }, 4.0))
      << "the guide leaves its post";
  // The monster is held far away (it would chase the guide back otherwise): the guide walks back
  // to its post.
  const Vector3 farAway = post + Vector3{0, 0, 30};
  ASSERT_TRUE(Until([&] {
    Teleport(monsterActor, farAway);
    return State(guide) == "post";
  }, 15.0)) << State(guide) << ", " << (guide->transform()->position() - post).magnitude() << " from its post";
  EXPECT_LT((guide->transform()->position() - post).magnitude(), 1.5f);
}

// Every operation of the computer players' vocabulary is callable from a graph.
TEST_F(ParkStaffTest, AGraphCanCallEveryOperationOfTheVocabulary) {
  Visit(IngameMode::ParkSingle);
  ASSERT_TRUE(RoundRuns()) << logs.Dump();
  StateMachineRunner* graph = Graph(Staff("Guide"));
  ASSERT_NE(graph, nullptr);
  const char* const operations[] = {
      "cpuLevel", "route", "position", "centerPosition", "rotation", "startPosition", "startRotation",
      "startSitting", "target", "destination", "sync", "LocalPlayer", "EntryPlayers", "OtherPlayers",
      "IsInRange", "IsLookAt", "GetFollowWaypoint", "IsEnterFollowWaypointRange",
      "CurrentPositionIsNearerThanDestination", "NearbyMonster", "GetAdvancedSearchMonster",
      "GetAdvancedSearchPlayer", "GetAdvancedSearchTargets", "GetNearbyPlayer", "GetNearbyPlayerWithRaytest",
      "GetRandomPlayer", "WithinRangeTargets", "WithinAngleTargets", "WithinRangeAndAngleTargets",
      "RaytestTargets", "NearbyTarget", "RandomTarget", "GetNearbyCoin", "GetRandomCoin", "GetNearTriggerItem",
      "GetRandomAround", "GetRandomMeshPoint", "GetRandomEscapedMeshPoint", "MoveStop", "MoveToTarget",
      "MoveToPosition", "MoveToForward", "SetMoveAmount", "speedRate", "IsDuringDushEffects", "IsNeedsJump",
      "IsNeedsDive", "IsDropPoint", "IsWallPoint", "IsReachedDestination", "IsStopped", "IsMoveNext",
      "IsSlideFriction", "IsClimbGrab", "IsClimbBusy", "IsClimbing", "CanDive", "SetJumpButton",
      "SetActionButton", "SetPunchButton", "PlayAction", "PlayEmote", "IsActionPlaying", "CanLifted",
      "IsLifting", "IsLiftingTargetForThrowing", "IsBeingCaught", "IsNearbyItem", "IsNearbyObstacle",
      "IsSitting", "IsIngame", "IsIngameInterfaceReady", "IsIngameReady", "IsReady", "IsFinished",
      "SetStateTrigger", "GetWeightList", "SetWeightList", "SetRangeFloat", "SetWeight", "GetWeight"};
  EXPECT_EQ(std::size(operations), 81u);
  for (const char* op : operations) EXPECT_TRUE(graph->HasOperation(op)) << op;
  // Lists are values in a graph: SetWeight answers the changed list (the first entry of the value
  // only), and the target filters take a list and answer one.
  const std::vector<NameWeight> weights{{"rest", 1}, {"walk", 2}, {"rest", 3}};
  const GraphValue changed = graph->Call("SetWeight", {weights, std::string("rest"), 5.0f});
  EXPECT_EQ(std::get<std::vector<NameWeight>>(changed), (std::vector<NameWeight>{{"rest", 5}, {"walk", 2}, {"rest", 3}}));
  const GraphValue players = graph->Call("EntryPlayers", {});
  ASSERT_TRUE(std::holds_alternative<GraphObjects>(players));
  const auto& all = std::get<GraphObjects>(players);
  EXPECT_FALSE(all.empty());
  EXPECT_EQ(std::get<GraphObjects>(graph->Call("WithinRangeTargets", {players, 1000.0f})).size(), all.size());
  EXPECT_TRUE(std::get<GraphObjects>(graph->Call("WithinRangeTargets", {players, 0.01f})).empty());
  EXPECT_TRUE(std::get<engine::Ref<engine::Object>>(graph->Call("NearbyTarget", {players})));
  for (const char* op : {"IsUseAccessConsole", "IsBusyAccess", "IsCompletedAccess", "IsTalkWaiting",
                         "IsPlayerThinkingInRange", "latestTalkPosition", "LoadTalk", "Talk", "PlayTalk", "PlayPose"})
    EXPECT_TRUE(graph->HasOperation(op)) << "the staff's bridge: " << op;
}

TEST_F(ParkStaffTest, TheParkWaitsForItsScreensRoomAndKeepsItsMode) {
  Visit(IngameMode::ParkSingle);
  ASSERT_TRUE(RoundRuns()) << logs.Dump();
  EXPECT_EQ(IngameConfig::gameMode, IngameMode::ParkSingle);
  EXPECT_EQ(Lobby::instance(), lobby) << "no room of its own beside the screen's";
  EXPECT_TRUE(Logged("IngameManager.StartUp > loaded, mode 7"));
}

TEST_F(ParkStaffTest, EveryStaffIsBoundAndItsConsoleKeysOnItsSyncId) {
  Visit(IngameMode::ParkSingle);
  ASSERT_TRUE(RoundRuns()) << logs.Dump();
  rt.RunFrames(5);
  const std::vector<StaffConsole*> consoles = engine::FindObjectsOfType<StaffConsole>();
  ASSERT_EQ(consoles.size(), 3u) << "the gatekeeper, the shopkeeper and the guide";
  for (StaffConsole* console : consoles) {
    SCOPED_TRACE(console->gameObject()->name());
    ASSERT_TRUE(console->controller);
    ActorController* staff = console->controller.get();
    EXPECT_TRUE(staff->isSync()) << "bound to the park's room";
    EXPECT_NE(staff->syncId(), 0);
    auto* access = console->GetComponent<AccessConsole>();
    ASSERT_NE(access, nullptr);
    EXPECT_EQ(access->syncId, staff->syncId()) << "the access button keys on the staff";
    ASSERT_TRUE(staff->chatAi) << "the consoles reach the staff's talk through the actor";
    EXPECT_TRUE(staff->chatAi->chatController) << "the staff answer through the chat service";
    EXPECT_FALSE(staff->chatAi->talksList.empty()) << "with lines of their own to fall back on";
  }
}

// Leaving the park keeps what its staff learned, though they are not entries of the room.
TEST_F(ParkStaffTest, LeavingSavesTheLearnedRepliesOfStaffOutsideTheRoster) {
  Visit(IngameMode::ParkSingle);
  ASSERT_TRUE(RoundRuns()) << logs.Dump();
  ChatAI::ChatAIController* gate = nullptr;
  for (auto* c : engine::FindObjectsOfType<ChatAI::ChatAIController>())
    if (c->chatSetting.presetKey == "park_gate") gate = c;
  ASSERT_NE(gate, nullptr);
  ASSERT_FALSE(gate->GetComponent<ActorController>()->entry()) << "the staff are not entries";
  gate->handler->AddPresetResponse("Hello! I would like to come in.", {"Welcome, bear!"});
  gate->dirtyCount = 1;
  IngameActorManager::instance()->SaveAllChatAiPresets();
  const std::optional<std::string> saved = ChatAIData::instance()->LoadPreset("park_gate");
  ASSERT_TRUE(saved);
  EXPECT_NE(saved->find("Welcome, bear!"), std::string::npos);
  EXPECT_EQ(gate->dirtyCount, 0);
}

}  // namespace
}  // namespace matchtest
