// What the shipped stage scenes hold, met in a round as a player meets it: the match switches the
// stage's item table on, a player walks into an item box and uses the field item it draws (every
// field item of the catalogue, each as its own model acts); the camera rig follows the local actor
// and the stick turns with the camera; the castle's computer players take the route over the keep
// through its navigation links; the moving gimmicks move on the stages they are placed on.
#include <cmath>
#include <string>

#include "engine/anim/animator.h"
#include "engine/core/object_api.h"
#include "engine/core/resources.h"
#include "engine/input/scripted_input.h"
#include "engine/nav/nav_areas.h"
#include "engine/nav/nav_mesh.h"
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
#include "game/actor/blast_object.h"
#include "game/core/named_object.h"
#include "game/ingame/field_item_effects.h"
#include "game/ingame/field_items.h"
#include "game/ingame/gimmicks/bullet_object.h"
#include "game/ingame/gimmicks/moving_objects.h"
#include "game/ingame/gimmicks/pad_objects.h"
#include "game/ingame/gimmicks/physics_object.h"
#include "game/ingame/gimmicks/switch_objects.h"
#include "game/ingame/ingame_itembox.h"
#include "game/ingame/item_box_object.h"
#include "game/ingame/stage_scripts.h"
#include "game/ingame/waypoint_move_object.h"
#include "game/playerdata/item_obj.h"
#include "tests/game/actor/actor_stage_support.h"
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
    // The local player stands by while the test watches the stage: no idle time-out.
    Self()->input->isNoTimelimt = true;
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
  bool blast = false;  // a blast came out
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

// The thrown bomb shows its luminous colour while its fuse burns, then goes off: its blast comes
// out and the bomb is gone (the next one of the stock, in the hands, is not lit).
bool BombWentOff(ActorController*, Watch& watch) {
  bool burning = false;
  for (auto* bomb : engine::FindObjectsOfType<IngameObject::ItemBombObject>()) {
    if (!bomb->isIgnited) continue;
    burning = true;
    if (bomb->renderer && bomb->renderer->sharedMaterial())
      watch.step |= bomb->renderer->sharedMaterial()->name() == bomb->luminousMaterial;
  }
  watch.blast |= Find<BlastObject>() != nullptr;
  return watch.step && watch.blast && !burning;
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

// The stages' item box (its template) with each field item of the catalogue, on the test stage
// without a room (so the drawn item is made here); that the stages carry their boxes and that
// the match switches their tables on is the round's test below.
class StageItem : public actortest::ActorStage, public ::testing::WithParamInterface<ItemCase> {
 protected:
  // A press of the action button, held over one frame (it acts when let go).
  void ActionTap() {
    engine::ScriptedInput::Press(engine::GamepadButton::South);
    rt.Step();
    engine::ScriptedInput::Release(engine::GamepadButton::South);
  }
  ToyObj::ToyThrowItem* Held() const {
    return dynamic_cast<ToyObj::ToyThrowItem*>(user->liftAction->currentThrowItem.get());
  }
  ActorController* user = nullptr;
};

TEST_P(StageItem, APlayerLiftsABoxAndUsesTheItemItDraws) {
  // The draw is a stage's weighted lottery; here it can give only the item of this case, two
  // uses of it (the one in the hands and one left).
  auto* table = engine::SceneObject::Create("Itembox")->AddComponent<IngameItembox>();
  table->lotteryModels = {{GetParam().id, 1.0f, 1, 2}};
  auto boxTemplate = engine::Resources::LoadTemplate("gimmicks/ItemBox");
  ASSERT_TRUE(boxTemplate);
  engine::Instantiate(*boxTemplate, Vector3(0, 0.3f, -3.2f), engine::Quaternion::identity());
  Frames(2);
  ASSERT_EQ(ItemBoxObject::activeItemBoxs().size(), 1u);
  ItemBoxObject* box = ItemBoxObject::activeItemBoxs().front().get();
  // In front of the box, facing it (its action button lifts it; touching it lifts it too for an
  // actor bound to the room's network).
  user = Spawn("actors/Player", box->transform()->position() + Vector3(0, -0.25f, -0.8f), true);
  ASSERT_NE(user, nullptr);
  user->AppendSyncId(4321);  // as the room would: the lottery names its lifter by sync id
  user->input->isNoStandAction = true;
  ActionTap();
  auto itemInHands = [this, box] {
    ILiftTarget* target = user->liftAction->targetObject();
    return Held() && user->liftAction->IsStateLifting() && target && target->gameObject() != box->gameObject();
  };
  ASSERT_TRUE(Until(itemInHands, 5.0)) << "the box gave nothing; the player at " << Pos(user).ToString()
                                       << ", the box at " << box->transform()->position().ToString();
  ASSERT_NE(Held()->toy, nullptr);
  EXPECT_EQ(Held()->toy->id, GetParam().id);
  EXPECT_EQ(Held()->type, CollectType::FieldItem);
  Watch watch;
  user->mover->onJump.Add([&watch](bool self) { watch.jumps += self; });
  ActionTap();
  EXPECT_TRUE(Until([&] { return GetParam().used(user, watch); }, 5.0)) << GetParam().name;
}
INSTANTIATE_TEST_SUITE_P(FieldItems, StageItem, ::testing::ValuesIn(kItems),
                         [](const auto& info) { return std::string(info.param.name); });

// Every match stage has its table and boxes; the match switches the table on at its start and
// takes the start gate away.
class StageBoxes : public StageContent, public ::testing::WithParamInterface<const char*> {};
TEST_P(StageBoxes, TheRoundStartsWithTheStagesItemTableAndBoxesAndAnOpenGate) {
  Play(GetParam());
  if (HasFatalFailure()) return;
  if (UICollection* start = UICollection::FindCollection("start")) {
    ASSERT_NE(start->Find("gate"), nullptr) << "the start gate is the collection's member \"gate\"";
    EXPECT_FALSE(start->Find("gate")->activeSelf());
  }
  ASSERT_NE(IngameItembox::instance(), nullptr);
  EXPECT_TRUE(IngameItembox::instance()->gameObject()->activeInHierarchy());
  EXPECT_FALSE(IngameItembox::instance()->lotteryModels.empty());
  EXPECT_EQ(ItemBoxObject::activeItemBoxs().size(), 2u);
  for (const auto& model : IngameItembox::instance()->lotteryModels)
    EXPECT_NE(ToyObj::Find(CollectType::FieldItem, model.id), nullptr) << model.id << " is a field item of the catalogue";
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

TEST_F(StageContent, TheCastlesComputerPlayerJumpsOntoTheKeepAndGoesOnToTheGoal) {
  Play("stage_athletic_castle");
  if (HasFatalFailure()) return;
  engine::Ref<ActorController> cpu;
  for (const auto& a : IngameActorManager::instance()->entryPlayers)
    if (a && a->IsNpc()) cpu = a;
  ASSERT_TRUE(cpu);
  int linked = 0;
  for (auto* link : engine::FindObjectsOfType<engine::OffMeshLink>()) linked += link->isLinked();
  EXPECT_EQ(linked, 2) << "up onto the keep and down from it";
  cpu->ai->cpuLevel(10);
  int jumps = 0;
  cpu->mover->onJump.Add([&](bool self) { jumps += self; });
  bool onKeep = false;
  const bool finished = Until([&] {
    if (!cpu) return true;
    const Vector3 p = Pos(cpu.get());
    onKeep |= std::fabs(p.x) < 3.5f && p.z > 16.0f && p.z < 28.0f && p.y > 0.5f;
    return cpu->isFinished;
  }, 120.0);
  ASSERT_TRUE(cpu);
  EXPECT_TRUE(onKeep) << "it took the keep";
  EXPECT_GE(jumps, 1) << "up the keep's link (down the other it may jump or drop)";
  EXPECT_TRUE(finished) << "at " << Pos(cpu.get()).ToString() << "\n" << logs.Dump();
}

// The coaster's baked mesh marks its belt as no place to take off from; the plain run around it
// keeps the walkable area.
TEST_F(StageContent, TheCoastersMeshCarriesItsAreas) {
  Play("stage_athletic_coaster");
  if (HasFatalFailure()) return;
  struct Spot {
    Vector3 at;
    const char* area;
  };
  for (const Spot& spot : {Spot{{0, 0.1f, 38}, "DontJump"}, Spot{{0, 0, 12}, "Walkable"}}) {
    engine::NavMeshHit hit;
    ASSERT_TRUE(engine::NavMesh::SamplePosition(spot.at, hit, 1.0f, engine::NavMesh::AllAreas)) << spot.area;
    EXPECT_EQ(hit.mask, engine::NavMeshAreas::MaskOf({spot.area})) << spot.area << " at " << spot.at.ToString();
  }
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

// The park's turntable: the disc turns and its sign with it; the switch's relay turns the
// attraction on (the ball shows, the steps lean) and off (the ball goes back and hides); the door
// stands open; the toy dog chases the ball.
TEST_F(StageContent, TheParksTurntableRunsFromItsSwitch) {
  Open("_park_001", IngameMode::Park, 1);
  ASSERT_TRUE(RoundRuns()) << logs.Dump();
  engine::SceneObject* disc = engine::FindObject("Turntable/Disc");
  engine::SceneObject* sign = engine::FindObject("Turntable/Sign");
  engine::SceneObject* dog = engine::FindObject("Turntable/ToyDog");
  auto* table = Find<friendParkScript>();
  auto* relay = engine::FindObject("Turntable/TurntableRelay");
  ASSERT_TRUE(disc && sign && dog && table && relay);
  auto yaw = [](engine::SceneObject* o) { return o->transform()->eulerAngles().y; };
  auto turn = [](float a, float b) { return std::fmod(a - b + 720.0f, 360.0f); };
  const float disc0 = yaw(disc), offset0 = turn(yaw(sign), yaw(disc));
  rt.RunFor(1.0);
  EXPECT_NEAR(turn(yaw(disc), disc0), 20.0f, 2.0f) << "20 degrees a second";
  EXPECT_NEAR(turn(yaw(sign), yaw(disc)), offset0, 1.0f) << "the sign keeps its angle to the disc";
  ASSERT_FALSE(table->ballObj->activeSelf()) << "off: no ball";
  const Vector3 ballHome = table->ballInnitPos;

  relay->GetComponent<IngameObject::SendEventObject>()->SendEvent("on");
  rt.RunFor(2.0);
  EXPECT_TRUE(table->stageON);
  EXPECT_TRUE(table->ballObj->activeSelf());
  EXPECT_NE(table->stepAnimator->GetFloat("angle_v"), 0.0f) << "the steps lean with the disc";
  const float dogToBall = (dog->transform()->position() - table->ballObj->transform()->position()).magnitude();
  table->ballObj->transform()->position(ballHome + Vector3(0, 0, -3));
  rt.RunFor(2.0);
  EXPECT_LT((dog->transform()->position() - table->ballObj->transform()->position()).magnitude(), dogToBall)
      << "the dog goes after the ball";

  relay->GetComponent<IngameObject::SendEventObject>()->SendEvent("off");
  rt.RunFor(0.5);
  EXPECT_FALSE(table->ballObj->activeSelf());
  EXPECT_LT((table->ballObj->transform()->position() - ballHome).magnitude(), 0.01f) << "back at its start";
  EXPECT_TRUE(engine::FindObject("Turntable/Door")->GetComponent<engine::Animator>()->GetBool("open"));
}

}  // namespace
}  // namespace matchtest
