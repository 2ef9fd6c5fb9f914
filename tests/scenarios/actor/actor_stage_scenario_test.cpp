// The scripted player on the test stage, through the scripted gamepad: it runs, turns, jumps onto
// a step, climbs the ledge, dives, punches a second actor who is blown and staggers, falls from
// the pier into the water and respawns at the pier's check point, and walks into the goal. The
// same seed and the same script give the same world after the same frames.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "game/ingame/stage_autopilot.h"
#include "tests/game/actor/actor_stage_support.h"

namespace actortest {
namespace {

bool Has(const std::vector<std::string>& events, const std::string& line) {
  return std::find(events.begin(), events.end(), line) != events.end();
}

// "player on ledge 2.01" → 2.01.
float Reported(const std::vector<std::string>& events, const std::string& prefix) {
  for (const auto& e : events)
    if (e.rfind(prefix, 0) == 0) return std::stof(e.substr(prefix.size()));
  return -100.0f;
}

class StageScenario : public ActorStage {};

TEST_F(StageScenario, TheScriptedPlayerRunsTheCourse) {
  auto* pilot = engine::SceneObject::Create("StageAutopilot")->AddComponent<StageAutopilot>();
  pilot->computerPlayers = 0;
  ASSERT_TRUE(Until([&] { return pilot->isDone; }, 90.0));
  const auto& ev = pilot->events;
  std::string all;
  for (const auto& e : ev) all += e + "\n";
  SCOPED_TRACE(all);
  EXPECT_TRUE(Has(ev, "player ready"));
  EXPECT_TRUE(Has(ev, "player jump"));
  EXPECT_GT(Reported(ev, "player on step "), 0.25f);
  EXPECT_TRUE(Has(ev, "player climb Grab"));
  EXPECT_TRUE(Has(ev, "player climb Climbing"));
  EXPECT_GT(Reported(ev, "player on ledge "), 1.9f);
  EXPECT_TRUE(Has(ev, "player dive Diving"));
  EXPECT_TRUE(Has(ev, "player dive Idle"));
  EXPECT_TRUE(Has(ev, "player action punch"));
  EXPECT_GT(Reported(ev, "target blown "), 100.0f) << "the punch's blast reached the actor in front";
  EXPECT_TRUE(Has(ev, "target stagger"));
  EXPECT_TRUE(Has(ev, "player fall"));
  EXPECT_TRUE(Has(ev, "player respawn"));
  EXPECT_GT(Reported(ev, "player after fall "), 6.5f) << "back on the pier's check point";
  EXPECT_TRUE(Has(ev, "player goal"));
}

// The punch's blast sphere, switched on by the punch's timeline, in front of the player: the actor
// standing there is blown away and staggers (the blast's force is over the stun threshold).
TEST_F(StageScenario, ThePunchSphereBlowsAndStaggersTheActorInFront) {
  ActorController* player = Spawn("actors/Player", {4, 0.05f, -1.0f}, true, "player");
  ActorController* target = Spawn("actors/Player", {4, 0.05f, 0.0f}, false, "target", 180.0f);
  ASSERT_TRUE(player && target);
  Frames(10);
  int blasts = 0, blows = 0;
  target->onBlast.Add([&](const BlastData& b) {
    ++blasts;
    EXPECT_GT(b.force.z, 0.0f) << "pushed away from the puncher";
    EXPECT_EQ(b.owner, static_cast<IBlastOwner*>(player));
  });
  target->mover->onBlow.Add([&](Vector3) { ++blows; });
  Vector3 before = Pos(target);
  PunchTap();
  Seconds(1.0);
  EXPECT_EQ(blasts, 1) << "once per punch";
  EXPECT_EQ(blows, 1);
  EXPECT_GT(Pos(target).z - before.z, 0.3f) << "blown";
  EXPECT_EQ(player->mover->paralysisTimer(), 0.0f) << "the puncher is not hit by its own punch";
}

// FNV-1a over the bits of every body's pose and motion.
uint64_t WorldHash() {
  uint64_t h = 1469598103934665603ull;
  auto mix = [&h](float f) {
    uint32_t bits = 0;
    std::memcpy(&bits, &f, sizeof bits);
    for (int i = 0; i < 4; ++i) {
      h ^= (bits >> (8 * i)) & 0xffu;
      h *= 1099511628211ull;
    }
  };
  for (engine::Rigidbody* b : engine::FindObjectsOfType<engine::Rigidbody>()) {
    Vector3 p = b->position(), v = b->velocity();
    Quaternion q = b->rotation();
    for (float f : {p.x, p.y, p.z, v.x, v.y, v.z, q.x, q.y, q.z, q.w}) mix(f);
  }
  return h;
}

uint64_t RunCourseFrames(int seed, int frames) {
  engine::DataFolder::SetPath(pptest::FreshTestFolder("actor_stage_determinism"));
  engine::AssetDelivery::Reset();
  EXPECT_EQ(engine::AssetDelivery::Initialize().Status(), engine::DeliveryStatus::Succeeded);
  engine::Runtime rt;
  engine::Random::InitState(seed);
  EXPECT_TRUE(engine::SceneManager::LoadScene("test_stage"));
  EXPECT_TRUE(engine::SceneManager::LoadScene("test_stage_game", engine::LoadSceneMode::Additive));
  engine::SceneObject::Create("InputManager")->AddComponent<InputManager>();
  engine::SceneObject::Create("InputCtrlDefaults")->AddComponent<InputCtrlDefaults>();
  auto* pilot = engine::SceneObject::Create("StageAutopilot")->AddComponent<StageAutopilot>();
  pilot->computerPlayers = 0;
  rt.RunFrames(frames);
  EXPECT_TRUE(pilot->player && pilot->player->isReady()) << "the course ran";
  uint64_t h = WorldHash();
  engine::ScriptedInput::ReleaseAll();
  engine::AssetDelivery::Reset();
  engine::DataFolder::ResetToDefault();
  return h;
}

TEST(StageDeterminism, TheSameSeedAndScriptGiveTheSameWorld) {
  uint64_t a = RunCourseFrames(7, 900);
  uint64_t b = RunCourseFrames(7, 900);
  EXPECT_EQ(a, b);
}

}  // namespace
}  // namespace actortest
