// Distance LOD and scene-object helpers: animator rates by distance, culling levels, distance
// switches for objects and lights, the contact relay, the event bus, the joint follower and the
// deferred re-parenting.
#include <gtest/gtest.h>

#include "engine/anim/animator.h"
#include "engine/core/engine.h"
#include "engine/physics/collider.h"
#include "engine/physics/collision.h"
#include "engine/physics/primitive_colliders.h"
#include "engine/physics/rigidbody.h"
#include "engine/render/camera.h"
#include "engine/render/light.h"
#include "engine/render/lod_group.h"
#include "engine/render/renderer.h"
#include "game/presentation/auto_animator_lod.h"
#include "game/presentation/auto_culled_lod.h"
#include "game/presentation/auto_disable_lod.h"
#include "game/presentation/auto_light_lod.h"
#include "game/presentation/camera_target_manager.h"
#include "game/presentation/collision_sender.h"
#include "game/presentation/event_receiver.h"
#include "game/presentation/follow_joint.h"
#include "game/presentation/object_manager.h"

using namespace engine;

namespace {

// Exercises components that lower detail by camera distance, and small helpers that relay contacts
// and events, follow a node or defer re-parenting. The fixture supplies a runtime, 60 frames per
// second unless told otherwise, and a camera tagged as the main one, which the distance components
// look up. The distance tests place the camera with CameraAt, let time pass and read what was
// switched. Their checks run at intervals, so a moved camera usually takes effect only after a
// short run, while the first frame already decides once. The helper tests mostly call their
// components directly and step the runtime only where work waits for a frame.
class Distance : public ::testing::Test {
 protected:
  explicit Distance(double frame = 1.0 / 60.0) : rt(Runtime::Options{frame}) {
    SceneObject* c = SceneObject::Create("Main Camera");
    c->tag("MainCamera");
    cam = c->AddComponent<Camera>();
  }
  // The objects measured in the distance tests stand at the origin, so moving the camera along z
  // alone makes its distance exactly the given number.
  void CameraAt(float distance) { cam->transform()->position({0, 0, -distance}); }
  Runtime rt;
  Camera* cam = nullptr;
};

// ---- AutoAnimatorLOD ------------------------------------------------------------------------------

// Counts the frames in which its target is enabled.
class Probe : public Behaviour {
 public:
  // Update is not called on a disabled behaviour, so this number tells how often the level of
  // detail left the probe switched on.
  int enabledFrames = 0;
  void Update() override { ++enabledFrames; }
};

class AnimatorLOD : public Distance {
 protected:
  AutoAnimatorLOD* Make(float distance) {
    // Placed before activation, because the first frame already picks the mode from the distance.
    // Each call overwrites animator, near and far, so a test that builds a second walker has to be
    // finished with the first.
    CameraAt(distance);
    SceneObject* o = SceneObject::Create("Walker");
    o->SetActive(false);
    animator = o->AddComponent<Animator>();
    near = o->AddComponent<Probe>();
    far = o->AddComponent<Probe>();
    auto* lod = o->AddComponent<AutoAnimatorLOD>();
    lod->disableObjects.resize(2);
    lod->disableObjects[0].key = "near";
    lod->disableObjects[0].target = near;
    lod->disableObjects[1].key = "far";
    lod->disableObjects[1].target = far;
    // The sole difference between the two holders: near follows the animator's rhythm at a
    // distance, while this one stays off altogether when the camera is far.
    lod->disableObjects[1].farDisable = true;
    o->SetActive(true);
    return lod;
  }
  // Frames out of `frames` in which the animator was enabled after the component's update.
  int AnimatedFrames(int frames) {
    int n = 0;
    for (int i = 0; i < frames; ++i) {
      rt.Step();
      n += animator->enabled() ? 1 : 0;
    }
    return n;
  }
  Animator* animator = nullptr;
  Probe* near = nullptr;
  Probe* far = nullptr;
};

TEST_F(AnimatorLOD, RateFollowsTheDistance) {
  struct Case {
    float distance;
    bool manual;
    float fps;
  };
  // The rate falls from 30 to 1 per second as the camera moves away. At 60 units it is 15.5,
  // exactly halfway between those ends, and from there the component steps the animator itself.
  const Case cases[] = {{10, false, 30}, {60, true, 15.5f}, {150, true, 1}};
  for (const Case& c : cases) {
    AutoAnimatorLOD* lod = Make(c.distance);
    rt.Step();
    EXPECT_EQ(lod->isManualUpdate, c.manual) << c.distance;
    EXPECT_FLOAT_EQ(lod->currentAnimatorFps, c.fps) << c.distance;
    DestroyImmediate(lod->gameObject());
  }
}

TEST_F(AnimatorLOD, ManualModeStepsTheAnimatorAFewTimesASecond) {
  Make(60);  // 15.5 per second at 60 frames per second
  rt.Step();
  // 120 frames at 60 per second last 2 s, and 15.5 steps per second make about 31. The bounds
  // allow 4 either way, since steps can fall only on whole frames.
  int animated = AnimatedFrames(120);
  EXPECT_GE(animated, 27);
  EXPECT_LE(animated, 35);
}

TEST_F(AnimatorLOD, AShortIntervalAgainstTheFrameStepStaysNormal) {
  // At 30 frames per second the 15.5 per second interval is shorter than two frame steps.
  Runtime::current()->frameDelta(1.0 / 30.0);
  // The interval is 1 / 15.5 = 0.0645 s, just under two frame steps of 0.0667 s, so skipping
  // frames would gain nothing and normal mode stays. At 60 frames per second two steps take 0.0333
  // s, and the same distance goes manual.
  AutoAnimatorLOD* lod = Make(60);
  rt.Step();
  EXPECT_FALSE(lod->isManualUpdate);
  EXPECT_EQ(AnimatedFrames(10), 10);
  DestroyImmediate(lod->gameObject());
  lod = Make(20);  // at the near distance and 30 frames per second: every frame
  rt.Step();
  EXPECT_FALSE(lod->isManualUpdate);
  EXPECT_EQ(AnimatedFrames(10), 10);
}

TEST_F(AnimatorLOD, HoldersFollowTheAnimatorAndFarOnesStayOffWhenFar) {
  AutoAnimatorLOD* lod = Make(150);
  rt.Step();  // the first frame's updates ran before the level of detail was chosen
  near->enabledFrames = far->enabledFrames = 0;
  // 120 frames are 2 s, so at 1 step per second about two enabled frames are expected. The
  // counters are cleared first because the probes were still on in the opening frame.
  rt.RunFrames(120);
  EXPECT_TRUE(lod->isFarCamera);
  EXPECT_EQ(far->enabledFrames, 0);
  EXPECT_GE(near->enabledFrames, 1);
  EXPECT_LE(near->enabledFrames, 3);  // on only in the animator's frames (1 per second)
  EXPECT_EQ(near->enabled(), animator->enabled());
}

TEST_F(AnimatorLOD, EnableBehaviourCombinesWithTheLevelOfDetail) {
  AutoAnimatorLOD* lod = Make(10);
  rt.Step();
  EXPECT_TRUE(near->enabled());
  // A behaviour runs only if both this switch and the level of detail allow it. Switching off
  // holds through later updates, and switching on again near the camera takes effect at once,
  // without a frame in between.
  lod->EnableBehaviour("near", false);
  rt.RunFrames(10);
  EXPECT_FALSE(near->enabled());  // whatever the distance
  lod->EnableBehaviour("near", true);
  EXPECT_TRUE(near->enabled());
  lod->EnableBehaviour("missing", false);  // no such key: nothing
  CameraAt(150);
  // Gives the interval check time to notice the new distance before counting starts. The 120
  // frames after it are 2 s at about 1 step per second, hence the small upper bound.
  rt.RunFrames(40);
  int onFrames = 0;
  for (int i = 0; i < 120; ++i) {
    rt.Step();
    onFrames += near->enabled() ? 1 : 0;
  }
  EXPECT_LE(onFrames, 4);  // back to the animator's rhythm
}

TEST_F(AnimatorLOD, NoCameraNoAnimatorAndAnimatorStateKept) {
  AutoAnimatorLOD* lod = Make(150);
  rt.RunFrames(20);
  // Disabling the camera component is enough to leave the scene without a main camera. The
  // component must then fall back to normal mode and not keep the slow rate it had at 150 units.
  cam->enabled(false);  // no main camera: normal mode
  rt.RunFrames(20);
  EXPECT_FALSE(lod->isManualUpdate);
  // In manual mode the animator is disabled between its steps, so its state has to survive being
  // disabled or the animation would begin anew each time.
  EXPECT_TRUE(animator->keepAnimatorStateOnDisable());
  // With no Animator on the object there is nothing to control, and the component switches itself
  // off.
  auto* bare = SceneObject::Create("Bare")->AddComponent<AutoAnimatorLOD>();
  EXPECT_FALSE(bare->enabled());
}

// ---- AutoCulledLOD --------------------------------------------------------------------------------

TEST_F(Distance, CulledLODAddsOneLevelOfAllRenderersAndLeavesDesignedGroupsAlone) {
  SceneObject* rock = SceneObject::Create("Rock");
  rock->SetActive(false);
  auto* mesh = rock->AddComponent<MeshRenderer>();
  auto* child = SceneObject::Create("Moss", rock->transform())->AddComponent<MeshRenderer>();
  // A disabled renderer is left out of the level, which is why two are expected although the rock
  // has three.
  SceneObject::Create("Off", rock->transform())->AddComponent<MeshRenderer>()->enabled(false);
  auto* culled = rock->AddComponent<AutoCulledLOD>();
  rock->SetActive(true);
  rt.Step();
  LODGroup* g = rock->GetComponent<LODGroup>();
  ASSERT_NE(g, nullptr);
  EXPECT_EQ(culled->group.get(), g);
  EXPECT_FALSE(culled->autoApply);
  ASSERT_EQ(g->lodCount(), 1);
  EXPECT_FLOAT_EQ(g->GetLODs()[0].screenRelativeTransitionHeight, 0.015f);
  EXPECT_EQ(g->GetLODs()[0].renderers.size(), 2u);
  EXPECT_EQ(g->GetLODs()[0].renderers[1].get(), child);
  EXPECT_EQ(mesh->lodGroup(), g);
  EXPECT_EQ(g->recalculateCount(), 0);
  // The group is built in the first frame, but recalculating it is put off: the count is 0 right
  // after the build and 1 once 0.6 s have passed.
  rt.RunFor(0.6);
  EXPECT_EQ(g->recalculateCount(), 1);

  SceneObject* tree = SceneObject::Create("Tree");
  tree->SetActive(false);
  SceneObject* leaves = SceneObject::Create("Leaves", tree->transform());
  leaves->AddComponent<MeshRenderer>();
  // A group anywhere below the object counts as designed by hand. Adding another above it would
  // put the leaves under two groups, so none is created.
  leaves->AddComponent<LODGroup>();
  tree->AddComponent<AutoCulledLOD>();
  tree->SetActive(true);
  rt.Step();
  EXPECT_EQ(tree->GetComponent<LODGroup>(), nullptr);

  SceneObject* empty = SceneObject::Create("Empty");
  // There are no renderers to put in a level, so no group is created here either.
  empty->AddComponent<AutoCulledLOD>();
  rt.Step();
  EXPECT_EQ(empty->GetComponent<LODGroup>(), nullptr);
}

// ---- AutoDisableLOD -------------------------------------------------------------------------------

class DisableLOD : public Distance {
 protected:
  AutoDisableLOD* Make(float distance) {
    CameraAt(distance);
    SceneObject* o = SceneObject::Create("Stall");
    o->SetActive(false);
    // The prop and the probe are objects of their own outside the stall, so they change only
    // through the two lists and not by being children of something inactive.
    prop = SceneObject::Create("Prop");
    probe = SceneObject::Create("Probe")->AddComponent<Probe>();
    auto* d = o->AddComponent<AutoDisableLOD>();
    d->disableObjects = {prop};
    d->disableBehaviours = {probe};
    o->SetActive(true);
    return d;
  }
  SceneObject* prop = nullptr;
  Probe* probe = nullptr;
};

TEST_F(DisableLOD, OffFromTheDistanceOn) {
  AutoDisableLOD* d = Make(79);
  rt.Step();
  EXPECT_TRUE(d->isVisible);
  EXPECT_TRUE(prop->activeSelf());
  // The limit itself belongs to the far side: 79 is still visible, 80 is not. The half second
  // afterwards is longer than the interval between checks, so at least one check has seen the new
  // position.
  CameraAt(80);
  rt.RunFor(0.5);
  EXPECT_FALSE(d->isVisible);
  EXPECT_FALSE(prop->activeSelf());
  EXPECT_FALSE(probe->enabled());
  CameraAt(10);
  rt.RunFor(0.5);
  EXPECT_TRUE(prop->activeSelf());
  EXPECT_TRUE(probe->enabled());
}

TEST_F(DisableLOD, AHiddenRendererSwitchesAtOnceAndNoCameraMeansOff) {
  AutoDisableLOD* d = Make(10);
  auto* r = SceneObject::Create("Body")->AddComponent<MeshRenderer>();
  // The renderer's visibility is looked at in every frame, unlike the distance. Switching it off
  // inside a running interval must therefore show in the very next frame, and so must switching it
  // back on.
  d->syncRenderer = r;
  rt.Step();
  rt.RunFor(0.1);  // inside an interval
  r->enabled(false);
  rt.Step();
  EXPECT_FALSE(prop->activeSelf());
  r->enabled(true);
  rt.Step();
  EXPECT_TRUE(prop->activeSelf());
  // Without a camera this component treats its objects as out of range and hides them, whereas
  // AutoLightLOD leaves its light as it was.
  cam->gameObject()->SetActive(false);
  rt.RunFor(0.5);
  EXPECT_FALSE(prop->activeSelf());
}

// ---- AutoLightLOD ---------------------------------------------------------------------------------

TEST_F(Distance, LightsFadeAndSwitchOffWithDistance) {
  SceneObject* o = SceneObject::Create("Lamp");
  o->SetActive(false);
  auto* light = o->AddComponent<Light>();
  light->intensity = 2.0f;
  o->AddComponent<AutoLightLOD>();
  o->SetActive(true);
  struct Case {
    float distance;
    bool on;
    float intensity;
  };
  // The fade is linear, with full intensity 2 at 80 and nothing at 100: 90 gives 2 * 10 / 20 = 1
  // and 85 gives 2 * 15 / 20 = 1.5. The order matters. The case at 100 only switches the light off
  // and expects the 1.0 left by the case before, and the last one shows that the fade starts from
  // the original intensity, not the faded one.
  const Case cases[] = {{50, true, 2.0f}, {90, true, 1.0f}, {100, false, 1.0f}, {85, true, 1.5f}};
  for (const Case& c : cases) {
    CameraAt(c.distance);
    rt.RunFor(0.5);
    EXPECT_EQ(light->enabled(), c.on) << c.distance;
    EXPECT_NEAR(light->intensity, c.intensity, 1e-4f) << c.distance;
  }
  // Switched off before the move to 300, so no check can see that distance with a camera present.
  cam->gameObject()->SetActive(false);
  CameraAt(300);
  rt.RunFor(0.5);
  EXPECT_TRUE(light->enabled());  // without a camera nothing changes
  auto* dark = SceneObject::Create("Dark")->AddComponent<AutoLightLOD>();
  EXPECT_FALSE(dark->enabled());
}

TEST_F(Distance, ChecksRunOnTheirOwnSpreadTimers) {
  SceneObject* o = SceneObject::Create("Lamp");
  auto* light = o->AddComponent<Light>();
  auto* lod = o->AddComponent<AutoLightLOD>();
  CameraAt(200);
  rt.Step();  // first check in the first frame
  EXPECT_FALSE(light->enabled());
  EXPECT_GT(lod->currentTimeToInterval, 0.0f);
  // The upper bound is the 0.2 s interval plus a spread of at most 1/30 s, which keeps many
  // components from checking in the same frame. The wait of 0.3 s further down is longer than this
  // sum of about 0.233 s.
  EXPECT_LE(lod->currentTimeToInterval, 0.2f + 1.0f / 30.0f);
  CameraAt(10);
  rt.Step();
  EXPECT_FALSE(light->enabled());  // not yet: the interval is running
  rt.RunFor(0.3);
  EXPECT_TRUE(light->enabled());
}

// ---- CollisionSender ------------------------------------------------------------------------------

class Handler : public Behaviour, public ITriggerEvent, public ICollisionEvent {
 public:
  // Each forwarded call is recorded with a prefix for its kind, so one comparison covers the
  // order, the kind and the object touched.
  std::vector<std::string> calls;
  void OnTriggerEnterEvent(Collider* c) override { calls.push_back("enter:" + c->name()); }
  void OnTriggerExitEvent(Collider* c) override { calls.push_back("exit:" + c->name()); }
  void OnCollisionEnterEvent(const Collision& c) override { calls.push_back("hit:" + c.gameObject()->name()); }
  void OnCollisionExitEvent(const Collision& c) override { calls.push_back("part:" + c.gameObject()->name()); }
};

TEST_F(Distance, CollisionSenderForwardsContactsOnTheTargetLayers) {
  SceneObject* parent = SceneObject::Create("Switch");
  auto* handler = parent->AddComponent<Handler>();
  SceneObject* volume = SceneObject::Create("Volume", parent->transform());
  volume->SetActive(false);
  auto* sender = volume->AddComponent<CollisionSender>();
  // Set before activation, because that is when the sender looks up the handler interfaces on its
  // target. The check on triggerTarget right after relies on it.
  sender->sendTarget = parent;
  // Bit 3 alone is set, so layer 3 passes and the rock, on layer 0, does not.
  sender->targetLayer = LayerMask(1 << 3);
  volume->SetActive(true);
  EXPECT_TRUE(sender->triggerTarget);

  SceneObject* player = SceneObject::Create("Player");
  player->layer(3);
  auto* pc = player->AddComponent<SphereCollider>();
  SceneObject* rock = SceneObject::Create("Rock");
  auto* rc = rock->AddComponent<SphereCollider>();
  // The contact methods are called directly, so no physics step is involved and the order of the
  // recorded calls is fixed by the lines below.
  sender->OnTriggerEnter(pc);
  sender->OnTriggerEnter(rc);  // layer 0: not passed on
  sender->OnTriggerExit(pc);
  Collision hit;
  hit.collider_ = pc;
  sender->OnCollisionEnter(hit);
  sender->OnCollisionExit(hit);
  EXPECT_EQ(handler->calls, (std::vector<std::string>{"enter:Player", "exit:Player", "hit:Player", "part:Player"}));

  auto* lost = SceneObject::Create("Lost")->AddComponent<CollisionSender>();
  lost->OnTriggerEnter(pc);  // no target: ignored
}

// ---- EventReceiver --------------------------------------------------------------------------------

TEST_F(Distance, OnlyTheFirstReceiverOfANameAnswers) {
  auto receiver = [](const char* name, const char* event) {
    // Kept inactive until the event name is set, since the receiver registers under that name on
    // activation.
    SceneObject* o = SceneObject::Create(name);
    o->SetActive(false);
    auto* r = o->AddComponent<EventReceiver>();
    r->eventName = event;
    o->SetActive(true);
    return r;
  };
  std::vector<std::string> heard;
  auto* first = receiver("First", "open");
  auto* second = receiver("Second", "open");
  first->onReceived.Add([&heard] { heard.push_back("first"); });
  second->onReceived.Add([&heard] { heard.push_back("second"); });
  // Being disabled does not give up the place in the list, so the second receiver must stay silent
  // although it is the only enabled one.
  first->enabled(false);  // registered whether enabled or not
  auto* sender = SceneObject::Create("Button")->AddComponent<EventSender>();
  sender->eventName = "open";
  sender->Send();
  sender->Send("close");  // nobody listens
  EXPECT_EQ(heard, (std::vector<std::string>{"first"}));
  // Destroying the first receiver removes its registration. The second was registered all along
  // and moves up, so it answers the next call without being activated again.
  DestroyImmediate(first->gameObject());
  EventReceiver::Send("open");
  EXPECT_EQ(heard, (std::vector<std::string>{"first", "second"}));
}

// ---- FollowJoint ----------------------------------------------------------------------------------

TEST_F(Distance, FollowJointCarriesTheBodyWithTheNode) {
  SceneObject* node = SceneObject::Create("Arm");
  node->transform()->position({0, 1, 0});
  SceneObject* o = SceneObject::Create("Basket");
  o->transform()->position({0, 1, 2});
  auto* body = o->AddComponent<Rigidbody>();
  body->isKinematic(true);
  o->AddComponent<BoxCollider>();
  auto* joint = o->AddComponent<FollowJoint>();
  joint->connectedNode = node->transform();
  // This frame has to pass while both objects are at their starting places, because the offset of
  // (0, 0, 2) from node to basket is taken from them.
  rt.Step();
  // A quarter turn about y takes the offset (0, 0, 2) to (2, 0, 0). Added to the node's new
  // position (5, 1, 0), this gives (7, 1, 0), and the basket's forward axis turns to +x in the
  // same way.
  node->transform()->SetPositionAndRotation({5, 1, 0}, Quaternion::Euler(0, 90, 0));
  rt.RunFor(0.2);
  Vector3 p = o->transform()->position();
  EXPECT_NEAR(p.x, 7.0f, 1e-3f);
  EXPECT_NEAR(p.y, 1.0f, 1e-3f);
  EXPECT_NEAR(p.z, 0.0f, 1e-3f);
  Vector3 f = o->transform()->forward();
  EXPECT_NEAR(f.x, 1.0f, 1e-3f);
}

// ---- ObjectManager --------------------------------------------------------------------------------

TEST_F(Distance, ReparentingWaitsForTheEndOfTheFrameAndLaterRequestsWin) {
  SceneObject* item = SceneObject::Create("Item");
  item->transform()->localScale({2, 2, 2});
  SceneObject* a = SceneObject::Create("A");
  SceneObject* b = SceneObject::Create("B");
  b->transform()->position({10, 0, 0});
  b->transform()->localScale({3, 3, 3});
  auto* m = ObjectManager::instance();
  m->SetParent(item->transform(), a->transform(), true);
  // Replaces the request made just before for the same item, and neither is carried out until the
  // frame ends. That is why the parent is still null right after both calls.
  m->SetParent(item->transform(), b->transform(), true);
  EXPECT_EQ(item->transform()->parent(), nullptr);
  rt.Step();
  EXPECT_EQ(item->transform()->parent(), b->transform());
  // The local scale stays 2 even though B is scaled by 3, so the item appears larger in the world.
  // Its world position, by contrast, is held at the origin although B stands at x = 10.
  EXPECT_EQ(item->transform()->localScale(), Vector3(2, 2, 2));  // its own scale is kept
  EXPECT_EQ(item->transform()->position(), Vector3(0, 0, 0));

  SceneObject* gone = SceneObject::Create("Gone");
  // The new parent is destroyed while the request is still waiting. The request must then be
  // dropped without touching the item, which stays under B, and it must also leave the list so
  // that it is not tried again.
  m->SetParent(item->transform(), gone->transform(), false);
  DestroyImmediate(gone);
  rt.Step();
  EXPECT_EQ(item->transform()->parent(), b->transform());
  EXPECT_TRUE(m->parentorList.empty());
}

}  // namespace
