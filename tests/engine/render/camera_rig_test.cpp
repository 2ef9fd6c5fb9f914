// The virtual camera rig: the live virtual camera by priority, free-look orbits turned by the
// axis-input function, extensions after each stage, impulses, and the rotation helpers.
#include <gtest/gtest.h>

#include <cmath>

#include "engine/core/engine.h"
#include "engine/render/camera.h"
#include "engine/render/camera_rig.h"

using namespace engine;

namespace {

class Rig : public ::testing::Test {
 protected:
  Rig() : rt(Runtime::Options{0.1}) {
    SceneObject* c = SceneObject::Create("Main Camera");
    c->tag("MainCamera");
    cam = c->AddComponent<Camera>();
    brain = c->AddComponent<CameraRigBrain>();
    target = SceneObject::Create("Target")->transform();
  }
  // Follows and looks at the same target, so the expected poses depend on the orbit alone.
  FreeLookCamera* FreeLook(const char* name, int priority = 10) {
    auto* f = SceneObject::Create(name)->AddComponent<FreeLookCamera>();
    f->priority = priority;
    f->follow(target);
    f->lookAt(target);
    return f;
  }
  Runtime rt;
  Camera* cam = nullptr;
  CameraRigBrain* brain = nullptr;
  Transform* target = nullptr;
};

void ExpectNear(Vector3 a, Vector3 b, float tol = 1e-3f) {
  EXPECT_NEAR(a.x, b.x, tol);
  EXPECT_NEAR(a.y, b.y, tol);
  EXPECT_NEAR(a.z, b.z, tol);
}

// Records the stages it is called after, and pushes the camera up after Body.
class StageRecorder : public CameraRigExtension {
 public:
  std::vector<CameraStage> stages;
  void PostPipelineStageCallback(VirtualCamera*, CameraStage stage, CameraState& state, float) override {
    stages.push_back(stage);
    if (stage == CameraStage::Body) state.positionCorrection += Vector3{0, 1, 0};
  }
};

TEST_F(Rig, TheBrainTakesTheHighestPriorityAndTheLastEnabledAmongEquals) {
  FreeLookCamera* a = FreeLook("A", 10);
  FreeLookCamera* b = FreeLook("B", 20);
  // No frame is run in this test, so the brain's answer must reflect creation, disabling and
  // deactivation at once.
  EXPECT_EQ(brain->activeVirtualCamera(), b);
  FreeLookCamera* c = FreeLook("C", 20);
  EXPECT_EQ(brain->activeVirtualCamera(), c);
  // Disabling the component and deactivating the object both take a camera out of the running,
  // which leaves A despite its lower priority.
  c->enabled(false);
  b->gameObject()->SetActive(false);
  EXPECT_EQ(brain->activeVirtualCamera(), a);
}

TEST_F(Rig, FreeLookOrbitsTheFollowTargetAndLooksAtIt) {
  target->position({1, 0, 1});
  FreeLookCamera* f = FreeLook("Free");
  rt.Step();
  // Middle ring (y 0.5): height 2.5, radius 3, behind the target at yaw 0.
  ExpectNear(cam->transform()->position(), {1, 2.5f, -2});
  ExpectNear(cam->transform()->forward(), (Vector3{1, 0, 1} - Vector3{1, 2.5f, -2}).normalized());
  // The top ring has height 4.5 and radius 1.75. A yaw of 90 turns "behind" from -z to -x, so x is
  // 1 - 1.75 = -0.75 and z stays level with the target at 1.
  f->m_XAxis.value = 90.0f;
  f->m_YAxis.value = 1.0f;
  rt.Step();
  ExpectNear(cam->transform()->position(), {1 - 1.75f, 4.5f, 1});
  EXPECT_FLOAT_EQ(cam->fieldOfView(), f->lens.fieldOfView);
}

TEST_F(Rig, AxesReadTheGlobalInputFunctionAndIgnoreNonFiniteInput) {
  FreeLookCamera* f = FreeLook("Free");
  float x = 0.5f;
  // The function is global and refers to the local x, which lets the test change the input between
  // steps; it is reset below before x goes away.
  CameraRig::SetAxisInputFunction([&x](std::string_view axis) { return axis == "Mouse X" ? x : 0.0f; });
  rt.Step();
  // Input times speed times frame time: 0.5 * 300 * 0.1 = 15 degrees.
  EXPECT_NEAR(f->m_XAxis.value, 0.5f * 300.0f * 0.1f, 1e-3f);
  x = std::nanf("");
  rt.Step();
  // NaN is read as zero input, so the axis stays put; once added, it would spoil the angle for
  // good.
  EXPECT_NEAR(f->m_XAxis.value, 15.0f, 1e-3f);
  EXPECT_EQ(CameraRig::GetInputAxis("Mouse X"), 0.0f);
  x = 10.0f;  // wraps within -180..180
  rt.Step();
  // An input of 10 adds 300 degrees: 15 + 300 = 315, which wraps to -45.
  EXPECT_NEAR(f->m_XAxis.value, 15.0f + 300.0f - 360.0f, 1e-3f);
  CameraRig::ResetAxisInputFunction();
  EXPECT_FALSE(CameraRig::hasAxisInputFunction());
  EXPECT_EQ(CameraRig::GetInputAxis("Mouse X"), 0.0f);
}

TEST_F(Rig, PausedTimeLeavesTheAxesAlone) {
  FreeLookCamera* f = FreeLook("Free");
  CameraRig::SetAxisInputFunction([](std::string_view) { return 1.0f; });
  Time::timeScale(0.0f);
  rt.RunFrames(3);
  EXPECT_EQ(f->m_XAxis.value, 0.0f);
  // Paused frames have a zero time step, so a division by it would show up here as a non-finite
  // position.
  EXPECT_TRUE(std::isfinite(cam->transform()->position().x));
}

TEST_F(Rig, ExtensionsRunAfterEveryStageAndCorrectionsDoNotAccumulate) {
  FreeLookCamera* f = FreeLook("Free");
  auto* rec = f->gameObject()->AddComponent<StageRecorder>();
  rt.Step();
  // One frame calls the extension once per stage, in this order.
  EXPECT_EQ(rec->stages, (std::vector<CameraStage>{CameraStage::Body, CameraStage::Aim, CameraStage::Noise,
                                                   CameraStage::Finalize}));
  ExpectNear(cam->transform()->position(), {0, 3.5f, -3});
  rt.RunFrames(3);
  // The recorder adds 1 to the ring's 2.5 on each frame. Still 3.5 after three more frames, and
  // not 6.5, shows that each frame starts with a fresh correction.
  ExpectNear(cam->transform()->position(), {0, 3.5f, -3});
  ExpectNear(f->transform()->position(), {0, 2.5f, -3});  // its own transform holds the raw pose
  // A disabled extension stops counting from the next frame, and the camera falls back to the raw
  // pose.
  rec->enabled(false);
  rt.Step();
  ExpectNear(cam->transform()->position(), {0, 2.5f, -3});
}

TEST_F(Rig, ImpulsesShakeListenersAndFadeOut) {
  FreeLookCamera* f = FreeLook("Free");
  f->gameObject()->AddComponent<CameraImpulseListener>();
  auto* source = SceneObject::Create("Bomb")->AddComponent<CameraImpulseSource>();
  source->impulseDuration = 0.4f;
  rt.Step();
  source->GenerateImpulse(Vector3{0, 2, 0});
  rt.Step();  // 0.1 s into 0.4 s: three quarters left
  // The strength falls in a straight line: 2 * (1 - 0.1 / 0.4) = 1.5 on top of the ring's 2.5.
  ExpectNear(cam->transform()->position(), {0, 2.5f + 1.5f, -3});
  // Brings the age to 0.5 s, past the 0.4 s duration, after which the signal must be exactly zero
  // and not merely small.
  rt.RunFor(0.4);
  ExpectNear(cam->transform()->position(), {0, 2.5f, -3});
  EXPECT_EQ(CameraImpulseListener::CurrentSignal(), Vector3::zero());
}

TEST(RigMaths, RotationToTargetRoundTrips) {
  Quaternion orient = Quaternion::Euler(10, 20, 0);
  const Vector3 dirs[] = {{1, 0, 1}, {0, 1, 2}, {-1, -0.5f, 0.2f}};
  for (Vector3 d : dirs) {
    // The direction is turned into two angles relative to orient, and applying them must make
    // forward point along it. The inputs are not unit length, so the result is compared with the
    // normalized direction.
    Vector2 rot = CameraRig::GetCameraRotationToTarget(orient, d, Vector3::up());
    Quaternion turned = CameraRig::ApplyCameraRotation(orient, rot, Vector3::up());
    ExpectNear(turned * Vector3::forward(), d.normalized());
  }
  // A target already straight ahead needs no turn, so both angles must come out as zero.
  Vector2 none = CameraRig::GetCameraRotationToTarget(orient, orient * Vector3::forward(), Vector3::up());
  EXPECT_NEAR(none.x, 0.0f, 1e-3f);
  EXPECT_NEAR(none.y, 0.0f, 1e-3f);
}

TEST_F(Rig, FreeLookReadsFromFiles) {
  // Free-look settings as a scene file gives them: follow and lookAt name an object by its id, and
  // priority 30 is what makes this camera the live one.
  auto r = SceneManager::LoadSceneFromText("rig", R"({"objects": [
    {"name": "Player", "id": "p"},
    {"name": "Free", "components": [{"type": "FreeLookCamera", "priority": 30, "follow": "p", "lookAt": "p",
      "lens": {"fieldOfView": 50}, "m_XAxis": {"inputAxisName": "Slide X", "maxSpeed": 100},
      "m_Orbits": [{"height": 5, "radius": 2}, {"height": 3, "radius": 4}, {"height": 1, "radius": 2}]}]}]})");
  ASSERT_TRUE(r.ok()) << r.error();
  auto* f = FindObjectOfType<FreeLookCamera>();
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(f->follow()->gameObject()->name(), "Player");
  EXPECT_EQ(f->m_XAxis.inputAxisName, "Slide X");
  // Orbits keep the file's order, so index 1 is the middle ring with radius 4.
  EXPECT_EQ(f->m_Orbits[1].radius, 4.0f);
  EXPECT_EQ(brain->activeVirtualCamera(), f);
  // The lens from the file reaches the real camera when a frame runs, not at load.
  rt.Step();
  EXPECT_FLOAT_EQ(cam->fieldOfView(), 50.0f);
}

}  // namespace
