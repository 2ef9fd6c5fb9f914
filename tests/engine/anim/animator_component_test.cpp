// The Animator as a component: loaded from scene files, advanced by the frame loop in its
// update mode, reset on re-enable, copied by Instantiate.
#include <gtest/gtest.h>

#include "anim_fixture.h"
#include "engine/core/log.h"
#include "engine/core/object_api.h"
#include "engine/core/scene_manager.h"
#include "engine/time/time.h"

using namespace engine;
using namespace animtest;

namespace {

// Opens the door from its Update, like game code setting a parameter during the frame.
struct Opener : Behaviour {
  // Empty until a test fills it in, and Update does nothing until then.
  Ref<Animator> door;
  bool open = false;
  void Update() override {
    if (door) door->SetBool("open", open);
  }
};

class AnimatorComponent : public ::testing::Test {
 protected:
  // The extra text is pasted right after the controller's value, so it has to start with a comma,
  // as in `, "speed": 2`. The animator is then found by the object name "Door".
  Animator* LoadDoor(const char* extra = "") {
    std::string json = std::string(R"({"objects": [{"name": "Door", "components": [
      {"type": "Animator", "controller": "door")") + extra + "}]}]}";
    auto s = SceneManager::LoadSceneFromText("animtest", json, LoadSceneMode::Additive);
    EXPECT_TRUE(s.ok()) << s.error();
    Animator* a = FindObject("Door")->GetComponent<Animator>();
    // Empty handlers for the events of the door's clips, which would otherwise be logged as having
    // nothing registered.
    a->RegisterEvent("PlaySound", [](const AnimationEvent&) {});
    a->RegisterEvent("OnDoorEvent", [](const AnimationEvent&) {});
    return a;
  }
  // 1/64 is exact in binary, so whole numbers of frames add up without rounding: 32 frames are
  // exactly 0.5 s.
  Runtime rt{Runtime::Options{1.0 / 64.0, false}};
};

TEST_F(AnimatorComponent, FromASceneFileItAdvancesWithTheFrames) {
  Animator* a = LoadDoor();
  ASSERT_TRUE(a->isInitialized());
  EXPECT_EQ(a->controllerName(), "door");
  rt.RunFrames(32);
  EXPECT_NEAR(a->GetCurrentAnimatorStateInfo(0).normalizedTime, 0.5f, 1e-4f);
  a->enabled(false);
  // These frames tell the cases apart: an animator that merely paused would read about 0.5
  // afterwards, one that kept running about 1.0, and only a restart reads 0.
  rt.RunFrames(32);
  a->enabled(true);
  // Re-enabling started it afresh.
  EXPECT_NEAR(a->GetCurrentAnimatorStateInfo(0).normalizedTime, 0.0f, 1e-6f);
}

TEST_F(AnimatorComponent, ParametersSetDuringUpdateCountInTheSameFrame) {
  Animator* a = LoadDoor();
  // Made after the animator, so its Update runs later in the frame; the animator still sees it.
  Opener* o = SceneObject::Create("Opener")->AddComponent<Opener>();
  o->door = a;
  // A first frame with the flag still false, so the change of state can only come from the second
  // one.
  rt.Step();
  o->open = true;
  rt.Step();
  EXPECT_TRUE(a->GetCurrentAnimatorStateInfo(0).IsName("opening"));
}

// Three doors start together and differ only in their clock. The tolerances leave room for one
// step of each: a frame is about 0.0156 s and a physics step 0.02 s.
TEST_F(AnimatorComponent, UpdateModesFollowTheirClocks) {
  Animator* normal = LoadDoor();
  Animator* unscaled = Instantiate(normal);
  unscaled->updateMode(AnimatorUpdateMode::UnscaledTime);
  Animator* physics = Instantiate(normal);
  physics->updateMode(AnimatorUpdateMode::AnimatePhysics);
  ASSERT_TRUE(unscaled->isInitialized());  // the copy loads the same controller
  rt.RunFor(1.0);
  EXPECT_NEAR(normal->GetCurrentAnimatorStateInfo(0).normalizedTime, 1.0f, 0.02f);
  EXPECT_NEAR(physics->GetCurrentAnimatorStateInfo(0).normalizedTime, 1.0f, 0.021f);  // 50 steps of 0.02
  Time::timeScale(0.0f);
  // With the scale at 0 the normal and the physics animator stand still, while the unscaled one
  // goes on from 1.0 to 1.5.
  rt.RunFor(0.5);
  EXPECT_NEAR(normal->GetCurrentAnimatorStateInfo(0).normalizedTime, 1.0f, 0.02f);
  EXPECT_NEAR(physics->GetCurrentAnimatorStateInfo(0).normalizedTime, 1.0f, 0.021f);
  EXPECT_NEAR(unscaled->GetCurrentAnimatorStateInfo(0).normalizedTime, 1.5f, 0.03f);
  // The scale is set through a static call, so it is put back and not left at 0.
  Time::timeScale(1.0f);
}

TEST_F(AnimatorComponent, DeactivationResetsUnlessTheStateIsKept) {
  Animator* a = LoadDoor();
  a->SetBool("open", true);
  rt.RunFrames(4);
  ASSERT_TRUE(a->GetCurrentAnimatorStateInfo(0).IsName("opening"));
  a->gameObject()->SetActive(false);
  // No frame runs between the two calls or before the checks, so the reset has to come from the
  // toggling itself.
  a->gameObject()->SetActive(true);
  EXPECT_FALSE(a->GetBool("open"));
  EXPECT_TRUE(a->GetCurrentAnimatorStateInfo(0).IsName("closed"));

  a->keepAnimatorStateOnDisable(true);
  // Has to be set again, since the reset above cleared it.
  a->SetBool("open", true);
  rt.RunFrames(4);
  a->gameObject()->SetActive(false);
  a->gameObject()->SetActive(true);
  EXPECT_TRUE(a->GetBool("open"));
  EXPECT_TRUE(a->GetCurrentAnimatorStateInfo(0).IsName("opening"));
}

TEST_F(AnimatorComponent, SwappingControllersRebinds) {
  Animator* a = LoadDoor(R"(, "speed": 2)");
  EXPECT_EQ(a->speed(), 2.0f);
  a->SetBool("open", true);
  // Nothing is advanced after the swap: parameters, current state and layers must come from the
  // new controller at once.
  a->runtimeAnimatorController(AnimatorController::Load("actor"));
  EXPECT_EQ(a->controllerName(), "actor");
  EXPECT_TRUE(a->HasParameter(Animator::StringToHash("velocity")));
  EXPECT_FALSE(a->HasParameter(Animator::StringToHash("open")));
  EXPECT_TRUE(a->GetCurrentAnimatorStateInfo(0).IsName("idle"));
  EXPECT_EQ(a->layerCount(), 2);
}

TEST_F(AnimatorComponent, AnUnknownControllerLogsAndLeavesAnIdleAnimator) {
  LogCapture capture;
  std::string json = R"({"objects": [{"name": "Broken", "components": [{"type": "Animator", "controller": "nope"}]}]})";
  ASSERT_TRUE(SceneManager::LoadSceneFromText("animbroken", json, LoadSceneMode::Additive).ok());
  Animator* a = FindObject("Broken")->GetComponent<Animator>();
  EXPECT_FALSE(a->isInitialized());
  // The message has to name the file that was looked for, not just the controller.
  EXPECT_TRUE(capture.Contains("animators/nope.json"));
  // Without a controller the calls must be harmless, the state hash reads 0, and the frames at the
  // end must pass with nothing to advance.
  a->SetTrigger("x");
  a->Play("y");
  EXPECT_EQ(a->GetCurrentAnimatorStateInfo(0).fullPathHash, 0);
  rt.RunFrames(3);
}

}  // namespace
