// What the shipped stage scenes hold, met in a round as a player meets it: the match switches the
// stage's item table on, a player walks into an item box and uses the field item it draws (every
// field item of the catalogue, each as its own model acts); the camera rig follows the local actor
// and the stick turns with the camera; the castle's computer players take the route over the keep
// through its navigation links; the moving gimmicks move on the stages they are placed on.
#include <cmath>
#include <string>

#include "engine/core/object_api.h"
#include "engine/input/scripted_input.h"
#include "engine/nav/off_mesh_link.h"
#include "engine/render/camera.h"
#include "engine/render/camera_rig.h"
#include "engine/render/material.h"
#include "engine/render/renderer.h"
#include "game/actor/actor_action.h"
#include "game/actor/actor_action_lift.h"
#include "game/actor/actor_ai.h"
#include "game/actor/actor_effect.h"
#include "game/actor/actor_input.h"
#include "game/ingame/blast_object.h"
#include "game/ingame/field_item_effects.h"
#include "game/ingame/field_items.h"
#include "game/ingame/gimmicks/bullet_object.h"
#include "game/ingame/gimmicks/moving_objects.h"
#include "game/ingame/gimmicks/pad_objects.h"
#include "game/ingame/ingame_itembox.h"
#include "game/ingame/item_box_object.h"
#include "game/ingame/named_object.h"
#include "game/ingame/waypoint_move_object.h"
#include "game/playerdata/item_obj.h"
#include "tests/game/ingame/ingame_match_support.h"

namespace matchtest {
namespace {

using IngameObject::ItemBoxObject;

class StageContent : public MatchTest {
 protected:
  // A round of the point match on the stage, the local player and one computer player.
  void Play(const std::string& scene) {
    Open(scene, IngameMode::PointMatch, 2);
    ASSERT_TRUE(RoundRuns()) << logs.Dump();
    ASSERT_NE(Self(), nullptr);
    Self()->input->isNoStandAction = true;
  }
  static void Stick(float x, float y) { engine::ScriptedInput::SetStick(engine::GamepadStick::Left, {x, y}); }
  // A press of the action button, held over one frame (it acts when let go).
  void ActionTap() {
    engine::ScriptedInput::Press(engine::GamepadButton::South);
    rt.Step();
    engine::ScriptedInput::Release(engine::GamepadButton::South);
  }
  static ToyObj::ToyThrowItem* Held() {
    return dynamic_cast<ToyObj::ToyThrowItem*>(Self()->liftAction->currentThrowItem.get());
  }
  static Vector3 Pos(const ActorController* a) { return a->transform()->position(); }
};

// ---- item boxes and field items -------------------------------------------------------------------

// What the test saw of an item in use, frame by frame.
struct Watch {
  bool step = false;  // an earlier sign of the use (the bomb's glow, the eating action)
  int jumps = 0;      // jumps of the user since the item was used
};

struct ItemCase {
  const char* id;
  const char* name;
  // Whether the item did what it does, asked every frame after it was used (up to 5 s).
  bool (*used)(ActorController* user, Watch& watch);
};

template <class T>
T* Find() {
  for (T* t : engine::FindObjectsOfType<T>()) return t;
  return nullptr;
}

int BeansOf(const ActorController* thrower) {
  int beans = 0;
  for (auto* bullet : engine::FindObjectsOfType<IngameObject::BulletObject>()) {
    auto* named = bullet->GetComponent<NamedObject>();
    beans += named && named->key.value() == "beans" && bullet->throwOwner() == thrower->gameObject();
  }
  return beans;
}

// The bomb shows its luminous colour while its fuse burns, then goes off: its blast is out.
bool BombWentOff(ActorController*, Watch& watch) {
  auto* bomb = Find<IngameObject::ItemBombObject>();
  if (bomb && bomb->isIgnited && bomb->renderer && bomb->renderer->sharedMaterial())
    watch.step |= bomb->renderer->sharedMaterial()->name() == bomb->luminousMaterial;
  return watch.step && !bomb && Find<BlastObject>() != nullptr;
}

// The candy is eaten with the eating action, and it makes the eater big.
bool AteTheCandy(ActorController* user, Watch& watch) {
  watch.step |= user->action->IsActionPlaying("eat");
  return watch.step && user->effect->GetEffect<IngameObject::BigBodyEffect>() != nullptr;
}

const ItemCase kItems[] = {
    {"Fi1bNn3a", "Banana",
     [](ActorController*, Watch&) {
       auto* banana = Find<IngameObject::ItemBananaObject>();
       return banana && banana->isThrow;
     }},
    {"Fi2dSh5b", "DashDrink",
     [](ActorController* u, Watch&) { return u->effect->GetEffect<IngameObject::BoostDushEffect>() != nullptr; }},
    {"Fi3pWr7c", "PowerBurger",
     [](ActorController* u, Watch&) { return u->effect->GetEffect<IngameObject::PowerUpEffect>() != nullptr; }},
    {"Fi4bCy9d", "BigCandy", AteTheCandy},
    {"Fi5bMb2e", "Bomb", BombWentOff},
    {"Fi6sPr4f", "Spring", [](ActorController*, Watch& w) { return w.jumps > 0; }},
    {"Fi7sHt8g", "Shotgun", [](ActorController* u, Watch&) { return BeansOf(u) == 3; }},
};

class StageItem : public StageContent, public ::testing::WithParamInterface<ItemCase> {};

TEST_P(StageItem, APlayerWalksIntoABoxAndUsesTheItemItDraws) {
  Play("stage_survive_ring");
  if (HasFatalFailure()) return;
  IngameItembox* table = IngameItembox::instance();
  ASSERT_NE(table, nullptr);
  EXPECT_TRUE(table->gameObject()->activeInHierarchy()) << "the match switched the stage's table on";
  ASSERT_EQ(ItemBoxObject::activeItemBoxs().size(), 2u);
  // The draw is the stage's weighted lottery; here it can give only the item of this case.
  table->lotteryModels = {{GetParam().id, 1.0f, 1, 1}};
  ItemBoxObject* box = ItemBoxObject::activeItemBoxs().front().get();
  Teleport(Self(), box->transform()->position() + Vector3(0, -0.2f, -1.5f));
  const Vector3 to = box->transform()->position() - Pos(Self());
  Stick(to.x > 0 ? 0.2f : (to.x < 0 ? -0.2f : 0.0f), 1.0f);
  ASSERT_TRUE(Until([] { return Held() != nullptr; }, 5.0)) << "the box was never lifted; at " << Pos(Self()).ToString();
  Stick(0, 0);
  ASSERT_NE(Held()->toy, nullptr);
  EXPECT_EQ(Held()->toy->id, GetParam().id);
  EXPECT_EQ(Held()->type, CollectType::FieldItem);
  ASSERT_TRUE(Until([] { return Self()->liftAction->IsStateLifting(); }, 5.0));
  ActorController* user = Self();
  Watch watch;
  user->mover->onJump.Add([&watch](bool self) { watch.jumps += self; });
  ActionTap();
  EXPECT_TRUE(Until([&] { return GetParam().used(user, watch); }, 5.0)) << GetParam().name << "\n" << logs.Dump();
}
INSTANTIATE_TEST_SUITE_P(FieldItems, StageItem, ::testing::ValuesIn(kItems),
                         [](const auto& info) { return std::string(info.param.name); });

// Every match stage has its table and boxes; the match switches the table on at its start.
class StageBoxes : public StageContent, public ::testing::WithParamInterface<const char*> {};
TEST_P(StageBoxes, TheRoundStartsWithTheStagesItemTableAndBoxes) {
  Play(GetParam());
  if (HasFatalFailure()) return;
  ASSERT_NE(IngameItembox::instance(), nullptr);
  EXPECT_TRUE(IngameItembox::instance()->gameObject()->activeInHierarchy());
  EXPECT_FALSE(IngameItembox::instance()->lotteryModels.empty());
  EXPECT_EQ(ItemBoxObject::activeItemBoxs().size(), 2u);
  for (const auto& model : IngameItembox::instance()->lotteryModels)
    EXPECT_NE(ToyObj::Find(model.id), nullptr) << model.id << " is a field item of the catalogue";
}
INSTANTIATE_TEST_SUITE_P(Stages, StageBoxes,
                         ::testing::Values("stage_athletic_hills", "stage_athletic_castle", "stage_athletic_coaster",
                                           "stage_survive_ring", "stage_survive_tiles", "stage_survive_sweeper",
                                           "stage_coin_plaza", "stage_coin_pier", "stage_coin_sky"));

// ---- the camera -----------------------------------------------------------------------------------

engine::FreeLookCamera* FollowCamera() {
  for (auto* cam : engine::FindObjectsOfType<engine::FreeLookCamera>())
    if (cam->gameObject()->CompareTag("MainVCamera")) return cam;
  return nullptr;
}

Vector3 Flat(Vector3 v) {
  v.y = 0.0f;
  return v.sqrMagnitude() > 1e-8f ? v.normalized() : Vector3();
}

TEST_F(StageContent, TheCameraFollowsTheLocalActorAndTheStickTurnsWithIt) {
  Play("stage_coin_sky");
  if (HasFatalFailure()) return;
  engine::FreeLookCamera* rig = FollowCamera();
  ASSERT_NE(rig, nullptr);
  EXPECT_EQ(rig->follow(), Self()->input->followNode.get()) << "bound to the local actor's follow node";
  engine::Camera* camera = engine::Camera::main();
  ASSERT_NE(camera, nullptr);
  auto near = [&] { return (camera->transform()->position() - Pos(Self())).magnitude() < 5.0f; };
  rt.RunFrames(2);
  EXPECT_TRUE(near()) << camera->transform()->position().ToString() << " for " << Pos(Self()).ToString();

  // Walked forward a second, the actor goes where the camera looks, and the camera comes along.
  const Vector3 start = Pos(Self());
  Stick(0, 1);
  rt.RunFor(1.0);
  Stick(0, 0);
  EXPECT_GT(Vector3::Dot(Flat(Pos(Self()) - start), Flat(camera->transform()->forward())), 0.9f);
  EXPECT_TRUE(near());

  // The right stick turns the orbit; the same forward stick then walks along the turned view.
  const float yaw = rig->m_XAxis.value;
  engine::ScriptedInput::SetStick(engine::GamepadStick::Right, {1, 0});
  rt.RunFor(0.5);
  engine::ScriptedInput::SetStick(engine::GamepadStick::Right, {0, 0});
  rt.RunFrames(2);
  ASSERT_GT(std::fabs(rig->m_XAxis.value - yaw), 45.0f) << "the orbit turned";
  const Vector3 view = Flat(camera->transform()->forward());
  EXPECT_LT(Vector3::Dot(view, Vector3::forward()), 0.7f) << "the view is no longer along the stage";
  const Vector3 before = Pos(Self());
  Stick(0, 1);
  rt.RunFor(1.0);
  Stick(0, 0);
  EXPECT_GT(Vector3::Dot(Flat(Pos(Self()) - before), view), 0.9f)
      << "walked " << (Pos(Self()) - before).ToString() << ", looking " << view.ToString();
}

// ---- navigation links and moving gimmicks ------------------------------------------------------

TEST_F(StageContent, TheCastlesComputerPlayerJumpsOntoTheKeepAndOffItToTheGoal) {
  Play("stage_athletic_castle");
  if (HasFatalFailure()) return;
  ActorController* cpu = nullptr;
  for (const auto& a : IngameActorManager::instance()->entryPlayers)
    if (a && a->IsNpc()) cpu = a.get();
  ASSERT_NE(cpu, nullptr);
  int linked = 0;
  for (auto* link : engine::FindObjectsOfType<engine::OffMeshLink>()) linked += link->isLinked();
  EXPECT_EQ(linked, 2) << "up onto the keep and down from it";
  cpu->ai->cpuLevel(10);
  int jumps = 0;
  cpu->mover->onJump.Add([&](bool self) { jumps += self; });
  bool onKeep = false;
  const bool finished = Until([&] {
    const Vector3 p = Pos(cpu);
    onKeep |= std::fabs(p.x) < 3.5f && p.z > 16.0f && p.z < 28.0f && p.y > 0.7f;
    return cpu->isFinished;
  }, 120.0);
  EXPECT_TRUE(onKeep) << "it took the keep";
  EXPECT_GE(jumps, 2) << "up the keep's link and down the other";
  EXPECT_TRUE(finished) << "at " << Pos(cpu).ToString() << "\n" << logs.Dump();
}

TEST_F(StageContent, TheSkysFerryTravelsItsRouteAndItsLinkKeepsAnEndOnTheDeck) {
  Play("stage_coin_sky");
  if (HasFatalFailure()) return;
  auto* ferry = Find<IngameObject::WaypointMoveObject>();
  ASSERT_NE(ferry, nullptr);
  engine::SceneObject* deck = engine::FindObject("Deck");
  ASSERT_NE(deck, nullptr);
  auto* link = Find<engine::OffMeshLink>();
  ASSERT_NE(link, nullptr);
  const Vector3 from = ferry->transform()->position();
  rt.RunFor(3.0);
  const Vector3 moved = ferry->transform()->position() - from;
  EXPECT_GT(moved.magnitude(), 2.0f) << "the ferry travels";
  EXPECT_LT(std::fabs(moved.z), 0.2f) << "along its route, across the platform";
  EXPECT_LT((link->endTransform->position() - deck->transform()->position()).magnitude(), 0.8f)
      << "the link's end stays on the deck";
}

TEST_F(StageContent, TheHillsSeesawTiltsAndTheirSnowballsRollDownTheRamp) {
  Play("stage_athletic_hills");
  if (HasFatalFailure()) return;
  auto* seesaw = Find<IngameObject::SeesawObject>();
  ASSERT_NE(seesaw, nullptr);
  const float startAngle = seesaw->transform()->eulerAngles().z;
  bool tilted = false, rolled = false;
  Until([&] {
    float d = std::fabs(seesaw->transform()->eulerAngles().z - startAngle);
    tilted |= std::min(d, 360.0f - d) > 5.0f;
    for (auto* snow : engine::FindObjectsOfType<IngameObject::SnowObject>())
      rolled |= snow->transform()->position().z > 32.0f;
    return tilted && rolled;
  }, 20.0);
  EXPECT_TRUE(tilted) << "the seesaw's motor tilts it";
  EXPECT_TRUE(rolled) << "a snowball rolled down the far ramp";
}

TEST_F(StageContent, ThePiersPusherFollowsItsAnimatedTrackAcrossTheDeck) {
  Play("stage_coin_pier");
  if (HasFatalFailure()) return;
  auto* pusher = Find<IngameObject::MoveSyncObject>();
  ASSERT_NE(pusher, nullptr);
  float least = 1e9f, most = -1e9f;
  Until([&] {
    least = std::min(least, pusher->transform()->position().x);
    most = std::max(most, pusher->transform()->position().x);
    return false;
  }, 7.0);
  EXPECT_GT(most - least, 5.0f) << "it swept across the deck";
}

}  // namespace
}  // namespace matchtest
