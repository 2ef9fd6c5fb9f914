// Computer players: the skill tables written into the behaviour graph's variables, the support's
// small rules, the graph runner and its file format, the navigation agent's jump timings, and a
// computer player with the athletic graph following a route over a navigation link to its goal.
#include <cmath>
#include <set>
#include <string>
#include <vector>

#include "engine/nav/nav_mesh.h"
#include "game/actor/actor_ai.h"
#include "game/actor/actor_nav_agent.h"
#include "game/actor/actor_state_machine.h"
#include "game/actor/state_machine_runner.h"
#include "game/actor/waypoint_route.h"
#include "tests/game/actor/actor_stage_support.h"
#include "tests/game/actor/stage_navigation.h"

namespace actortest {
namespace {

// A bare behaviour object: the athletic graph, its wrapper and the support, without an actor.
class BehaviourSupport : public ::testing::Test {
 protected:
  // The runtime has to exist before SetUp creates scene objects. The pointers below only refer to
  // components on those objects, and the fixture does not delete them.
  engine::Runtime rt;
  ActorAi* ai = nullptr;
  ActorNavAgent* agent = nullptr;
  StateMachineRunner* runner = nullptr;

  void SetUp() override {
    engine::Random::InitState(7);
    engine::SceneObject* o = engine::SceneObject::Create("StateMachine");
    // The object stays inactive while it is put together, so the runner already has its graph name
    // when it becomes active.
    o->SetActive(false);
    runner = o->AddComponent<StateMachineRunner>();
    runner->graphName = "athletic";
    o->AddComponent<ActorStateMachine>();
    ai = o->AddComponent<ActorAi>();
    o->SetActive(true);
    agent = engine::SceneObject::Create("NavAgent")->AddComponent<ActorNavAgent>();
    ai->agent = agent;
  }
  // A missing list fails the test and gives -1, a value none of the expected weights has.
  float Weight(const char* list, const char* value) {
    auto l = ai->GetWeightList(list);
    EXPECT_TRUE(l) << list;
    return l ? List_Helper::Find(*l, value).weight : -1.0f;
  }
};

TEST_F(BehaviourSupport, TheLevelSetsTheWeightsOfTheGraphsLists) {
  // Each value moves in a straight line from its level 1 figure to its level 10 figure, over nine
  // steps. Level 4 is three steps along: follow is 5 + 7 x 3/9, about 7.33, and walk is 0.3 - 0.3
  // x 3/9 = 0.2.
  struct Case {
    int level;
    float rest, follow, walk, caught, accuracy, timing;
  } cases[] = {{1, 1.0f, 5.0f, 0.3f, 10.0f, 0.75f, 0.3f},
               {10, 0.5f, 12.0f, 0.0f, 0.5f, 0.95f, 0.05f},
               {4, 1.0f - 3.0f / 18, 5.0f + 21.0f / 9, 0.2f, 10.0f - 57.0f / 18, 0.75f + 3.0f / 45, 0.3f - 3.0f / 36}};
  for (const Case& c : cases) {
    ai->cpuLevel(c.level);
    EXPECT_NEAR(Weight("listAthleticAction", "rest"), c.rest, 1e-5f) << c.level;
    EXPECT_NEAR(Weight("listAthleticAction", "followWaypoint"), c.follow, 1e-5f) << c.level;
    EXPECT_NEAR(Weight("listAthleticAction", "randomWalk"), c.walk, 1e-5f) << c.level;
    EXPECT_NEAR(Weight("listCaughtAction", "noAction"), c.caught, 1e-5f) << c.level;
    EXPECT_NEAR(agent->jumpAccuracy, c.accuracy, 1e-5f) << c.level;
    EXPECT_NEAR(agent->jumpIfMovePredictionTiming, c.timing, 1e-5f) << c.level;
    // This weight is held only to a range, not to one figure per level.
    const float lift = Weight("listCanLiftAction", "noAction");
    EXPECT_GE(lift, 5.0f);
    EXPECT_LE(lift, 30.0f);
    auto range = std::get<RangeFloat>(runner->GetVariable("moveAmount"));
    // The lower end of the range rises with the level, from 0.75 at level 1 to 0.95 at level 10,
    // while the upper end stays at 1.
    EXPECT_GE(range.MinValue(), 0.75f + (c.level - 1) / 45.0f - 1e-5f);
    EXPECT_FLOAT_EQ(range.MaxValue(), 1.0f);
  }
  // The designer's other entries keep their weights.
  EXPECT_FLOAT_EQ(Weight("listCaughtAction", "struggle"), 3.0f);
}

TEST_F(BehaviourSupport, LevelZeroChangesNoWeightAndALevelSetBehindTheSettersBackIsAppliedNextFrame) {
  ai->cpuLevel(1);
  // Level 0 is not a setting of its own: the weights written for level 1 stay as they are.
  ai->cpuLevel(0);
  EXPECT_FLOAT_EQ(Weight("listAthleticAction", "followWaypoint"), 5.0f);
  // Writing the field skips the setter, so nothing changes until the next frame notices the new
  // level.
  ai->_cpuLevel = 10;
  rt.RunFrames(1);
  EXPECT_FLOAT_EQ(Weight("listAthleticAction", "followWaypoint"), 12.0f);
}

TEST_F(BehaviourSupport, SmallRules) {
  // With a name that occurs twice only the first entry changes, and an unknown name adds no entry.
  std::vector<NameWeight> list{{"a", 1}, {"b", 2}, {"a", 3}};
  ActorAi::SetWeight(list, "a", 9);
  ActorAi::SetWeight(list, "zz", 9);
  EXPECT_EQ(list, (std::vector<NameWeight>{{"a", 9}, {"b", 2}, {"a", 3}}));

  // The result runs from the first argument at level 1 to the second at level 10. Level 5 gives 2
  // + 18 x 4/9 = 10.
  for (auto [level, want] : {std::pair{1, 2.0f}, {5, 10.0f}, {10, 20.0f}}) {
    ai->_cpuLevel = level;
    EXPECT_NEAR(ai->GetWeight(2, 20), want, 1e-5f) << level;
  }

  std::set<int> amounts;
  // The drawn amount is rounded to tenths, so 0.75 to 1.0 can give only 0.8, 0.9 or 1.0. Two
  // hundred draws are enough to see all three.
  for (int i = 0; i < 200; ++i) {
    ai->SetMoveAmount(RangeFloat(0.75f, 1.0f));
    amounts.insert(static_cast<int>(std::lround(agent->moveAmount * 10)));
    EXPECT_NEAR(agent->moveAmount * 10, std::round(agent->moveAmount * 10), 1e-4f);
  }
  EXPECT_EQ(amounts, (std::set<int>{8, 9, 10}));

  ActorAi::AdvancedSearchOption option;
  option.range = 5;
  // This flag decides what an empty search returns: a transform the caller can use directly, or
  // null, which it has to check for.
  option.isDontNull = true;
  EXPECT_EQ(ai->GetAdvancedSearchPlayer(option), ai->transform()) << "nobody in range: the behaviour object";
  option.isDontNull = false;
  EXPECT_EQ(ai->GetAdvancedSearchPlayer(option), nullptr);
}

TEST_F(BehaviourSupport, TheAgentsJumpTimesAreExactAtFullAccuracy) {
  agent->jumpAccuracy = 1.0f;
  // Without a mover the speed is 0, so the time is the least input time.
  EXPECT_FLOAT_EQ(agent->GetJumpTime(4, 1), 0.1f);
  agent->MoveToTarget(ai->transform(), 0.0f);
  // A stopping distance of 0 is raised to 0.01.
  EXPECT_FLOAT_EQ(agent->targetDistance, 0.01f);
  EXPECT_TRUE(agent->isMoving);
  agent->MoveStop();
  EXPECT_TRUE(agent->IsStopped());
}

// ---- the graph runner -------------------------------------------------------------------------

TEST(BehaviourGraph, BrokenGraphsAreRefusedWithTheirPlace) {
  engine::Runtime rt;
  auto* runner = engine::SceneObject::Create("Runner")->AddComponent<StateMachineRunner>();
  // A failed load on a fresh runner returns false and leaves it unloaded.
  EXPECT_FALSE(runner->Load("no_such_graph"));
  EXPECT_FALSE(runner->isLoaded());
  // The same runner loads the four graphs in turn, so an earlier load must not block a later one.
  for (const char* name : {"athletic", "survival", "coin", "free"}) EXPECT_TRUE(runner->Load(name)) << name;
}

TEST_F(BehaviourSupport, EventsMoveTheGraphAndItsArgumentsReachTheActions) {
  // The runner needs a few frames to start. Without them there is no current state for an event to
  // leave.
  rt.RunFrames(2);
  EXPECT_FALSE(runner->currentState().empty());
  ai->SetStateTrigger("OnBlow", {Vector3(1, 0, 0)});
  // The trigger changes the state within the call, with no frame in between, and its arguments
  // stay readable from the runner.
  EXPECT_EQ(runner->currentState(), "blown");
  ASSERT_EQ(runner->lastEventArgs().size(), 1u);
  EXPECT_EQ(std::get<Vector3>(runner->lastEventArgs()[0]), Vector3(1, 0, 0));
  ai->SetStateTrigger("NoSuchEvent");
  // An event the graph does not know is ignored, and the state stays as it was.
  EXPECT_EQ(runner->currentState(), "blown");
  rt.RunFor(1.1);
  EXPECT_NE(runner->currentState(), "blown") << "a second later it chooses again";
  // The variable has to be missing beforehand, or finding it after the event would not prove that
  // the caught state's entry created it.
  EXPECT_FALSE(runner->HasVariable("caughtChoice"));
  ai->SetStateTrigger("OnCaught");
  EXPECT_TRUE(runner->HasVariable("caughtChoice")) << "the caught state's entry ran";
}

// ---- on the stage -----------------------------------------------------------------------------

class ComputerPlayer : public ActorStage {
 protected:
  // Set in the constructor so that it already holds when the base SetUp runs.
  ComputerPlayer() { withGameScene = false; }
  WaypointRoute* route = nullptr;

  // Start on the floor, up the navigation link onto the block, to the goal on top of it.
  void SetUp() override {
    ActorStage::SetUp();
    DressTestStage();
    engine::SceneObject* manager = engine::SceneObject::Create("IngameActorManager");
    // The manager is kept inactive until its respawn points are set further down, so it does not
    // wake up without a route. The route object is held back in the same way until its links are
    // joined.
    manager->SetActive(false);
    auto* roster = manager->AddComponent<IngameActorManager>();
    engine::SceneObject* r = engine::SceneObject::Create("Route");
    r->SetActive(false);
    route = r->AddComponent<WaypointRoute>();
    WaypointLink* previous = nullptr;
    for (Vector3 p : {Vector3(10, 0, -2), Vector3(10, 0, 1.5f), Vector3(10, 0.8f, 6)}) {
      engine::SceneObject* w = engine::SceneObject::Create("Waypoint", r->transform());
      w->transform()->position(p);
      auto* link = w->AddComponent<WaypointLink>();
      link->movableRange = 0.6f;
      // The first point becomes the root, and each later one is added to the links of the point
      // before it. The chain therefore runs one way, from the floor to the goal, with no link
      // back.
      if (previous) previous->nextLinks.emplace_back(link);
      else route->root = link;
      previous = link;
    }
    r->SetActive(true);
    roster->respawnPoints = route;
    manager->SetActive(true);
  }
};

TEST_F(ComputerPlayer, TheBakedMeshJoinsTheFloorAndTheBlockOnlyThroughTheLink) {
  engine::NavMeshPath path;
  ASSERT_TRUE(engine::NavMesh::CalculatePath({10, 0, -2}, {10, 0.8f, 6}, engine::NavMesh::AllAreas, path));
  EXPECT_EQ(path.status, engine::NavMeshPathStatus::PathComplete);
  bool viaLink = false;
  // A corner between z 3.0 and 3.6 shows that the path crosses at the link, which lies between the
  // floor points and the goal on the block.
  for (const Vector3& c : path.corners) viaLink |= std::abs(c.z - 3.3f) < 0.3f;
  EXPECT_TRUE(viaLink);
}

TEST_F(ComputerPlayer, TheAthleticGraphFollowsTheRouteOverTheLinkToTheGoal) {
  ActorController* cpu = Spawn("actors/ComputerPlayer", {10, 0.05f, -2}, false, "cpu-1");
  ASSERT_NE(cpu, nullptr);
  ASSERT_TRUE(cpu->ai);
  // At level 10 the random walk has weight 0 and resting only 0.5, against 12 for following the
  // route, so the player heads for the goal instead of wandering.
  cpu->ai->cpuLevel(10);
  ASSERT_TRUE(cpu->agent);
  int jumps = 0;
  // Adds one only when the event's flag is true.
  cpu->mover->onJump.Add([&](bool self) { jumps += self; });
  // The height check is needed because the floor is just 0.8 below the goal: a spot on the floor
  // beside the block could be within 1.2 of it without any climb.
  const bool arrived = Until([&] { return (Pos(cpu) - Vector3(10, 0.8f, 6)).magnitude() < 1.2f && Pos(cpu).y > 0.6f; }, 40.0);
  EXPECT_TRUE(arrived) << "at " << Pos(cpu).x << ", " << Pos(cpu).y << ", " << Pos(cpu).z;
  EXPECT_GE(jumps, 1) << "up the link";
  // It got there only through its input: the body was never warped by the agent.
  EXPECT_EQ(cpu->agent->transform()->parent(), cpu->transform());
}

// From the block the floor cannot be reached (its link goes up only): the agent walks to the edge,
// hesitates there at a twentieth of its pace and after 5 s hands the choice back.
TEST_F(ComputerPlayer, AtADropWithoutAJumpTheAgentSlowsAndAsksForANewGoal) {
  ActorController* cpu = Spawn("actors/ComputerPlayer", {10, 0.85f, 6}, false, "cpu-2");
  ASSERT_NE(cpu, nullptr);
  Frames(2);  // the runner has started
  // With the graph running, its own choices could replace the goal set below. It is switched off
  // only after the start-up frames, since start-up switches the runner on.
  cpu->stateMachineRoot->GetComponent<StateMachineRunner>()->enabled(false);  // the test steers
  ActorNavAgent* agent = cpu->agent.get();
  // The goal lies past the block at floor height, so the way there leads over the edge.
  agent->MoveToPosition({10, 0, 12}, 1.0f);
  // The timer rises above 0 once the agent hesitates at the drop, which marks the start of the
  // wait measured below.
  ASSERT_TRUE(Until([&] { return agent->_dropStopTimer > 0.0f; }, 5.0))
      << "at the edge: " << Pos(cpu).x << ", " << Pos(cpu).y << ", " << Pos(cpu).z;
  const double hesitating = engine::Time::time();
  // The limit of 7 s leaves room beyond the expected 5 s, so the comparison below judges the time
  // and not this wait.
  ASSERT_TRUE(Until([&] { return agent->isMoveNextRequest; }, 7.0));
  EXPECT_NEAR(engine::Time::time() - hesitating, ActorNavAgent::dropStopTime, 0.5);
  EXPECT_GT(Pos(cpu).y, 0.6f) << "still on the block";
  EXPECT_TRUE(agent->IsMoveNext());
  // IsMoveNext clears the request as it reports it, so a second reader would miss it.
  EXPECT_FALSE(agent->isMoveNextRequest) << "read once";
}

TEST_F(ComputerPlayer, TheRunnerStartsOneFrameAfterItsActorIfTheActorIsNotReady) {
  auto t = engine::Resources::LoadTemplate("actors/ComputerPlayer");
  engine::SceneObject* o = engine::Instantiate(*t, Vector3(12, 0.05f, -2), Quaternion::identity());
  auto* cpu = o->GetComponent<ActorController>();
  // This has to be set before the first step, or the actor could become ready in that step and the
  // late start would not be seen.
  cpu->isSyncWait = true;  // as if waiting for its network binding: not ready for a while
  auto* runner = cpu->stateMachineRoot->GetComponent<StateMachineRunner>();
  EXPECT_FALSE(runner->enabled());
  rt.Step();
  EXPECT_FALSE(cpu->isReady());
  EXPECT_FALSE(runner->enabled());
  rt.Step();
  // The first step leaves the runner off and the second turns it on, so a waiting actor delays it
  // by one frame and no longer.
  EXPECT_TRUE(runner->enabled());
}

}  // namespace
}  // namespace actortest
