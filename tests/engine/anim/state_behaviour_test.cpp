// State behaviours: made per animator from the controller's data, called on enter, update and
// exit in order, and free to change the animator (or destroy it) from inside a call.
#include <gtest/gtest.h>

#include "anim_fixture.h"
#include "engine/anim/state_machine_behaviour.h"
#include "engine/core/object_api.h"

using namespace engine;
using namespace animtest;

namespace {

// Records what state behaviours are called for, in one process-wide list of strings, and compares
// it with the expected order after each Animator::Update. Recorder behaviours named in a
// controller's JSON append to the list, and the fixture empties it at the start of each test and
// whenever Take reads it. Two further behaviours act on the animator from inside OnStateEnter, by
// setting a layer weight or destroying its object. Most tests share one two-layer controller and
// step it by hand, so their timings can be followed on paper.
std::vector<std::string>& Trace() {
  static std::vector<std::string> t;
  return t;
}

class StateRecorder : public StateMachineBehaviour {
 public:
  // Filled from the "label" key in the controller's JSON. It must equal the name of the state it
  // sits on, because OnStateEnter checks the two against each other.
  std::string label;
  int enters = 0;
  void VisitFields(FieldVisitor& v) override { v("label", label); }
  void OnStateEnter(Animator&, const AnimatorStateInfo& info, int layer) override {
    ++enters;
    // Only enters on layers above 0 carry a suffix, as in "wave.Enter@1". Updates and exits are
    // recorded without a layer.
    Trace().push_back(label + ".Enter" + (layer ? "@" + std::to_string(layer) : ""));
    EXPECT_TRUE(info.IsName(label));
  }
  void OnStateUpdate(Animator&, const AnimatorStateInfo&, int) override { Trace().push_back(label + ".Update"); }
  void OnStateExit(Animator&, const AnimatorStateInfo&, int) override { Trace().push_back(label + ".Exit"); }
};
// The string is what a controller's JSON gives as "type"; the class name does not appear there.
ENGINE_REGISTER_STATE_BEHAVIOUR(StateRecorder, "TestStateRecorder");

// Sets a layer's weight when its state starts, as designers' layer scripts do.
class StateLayerWeight : public StateMachineBehaviour {
 public:
  // Negative means the weight is left alone, so a behaviour without this field in its JSON changes
  // nothing.
  float weight = -1.0f;
  void VisitFields(FieldVisitor& v) override { v("weight", weight); }
  void OnStateEnter(Animator& a, const AnimatorStateInfo&, int layer) override {
    if (weight >= 0.0f) a.SetLayerWeight(layer, weight);
  }
};
ENGINE_REGISTER_STATE_BEHAVIOUR(StateLayerWeight, "TestStateLayerWeight");

class StateDestroyer : public StateMachineBehaviour {
 public:
  // The animator may be gone when this returns, and this behaviour with it, so nothing may follow
  // the call.
  void OnStateEnter(Animator& a, const AnimatorStateInfo&, int) override { DestroyImmediate(a.gameObject()); }
};
ENGINE_REGISTER_STATE_BEHAVIOUR(StateDestroyer, "TestStateDestroyer");

// On layer 0, "go" blends a into b over 0.25 s, and b moves to c once its 1 s clip has played
// through, with no blend. Layer 1 starts at weight 0 in "rest", which records nothing.
const char* kMachine = R"({
  "parameters": [{"name": "go", "type": "Trigger"}],
  "clips": [{"name": "loop", "length": 1, "loop": true}, {"name": "once", "length": 1}],
  "layers": [
    {"states": [
      {"name": "a", "clip": "loop", "behaviours": [{"type": "TestStateRecorder", "label": "a"}],
       "transitions": [{"to": "b", "conditions": [{"parameter": "go", "mode": "If"}], "duration": 0.25}]},
      {"name": "b", "clip": "once", "behaviours": [{"type": "TestStateRecorder", "label": "b"}],
       "transitions": [{"to": "c", "hasExitTime": true, "exitTime": 1}]},
      {"name": "c", "behaviours": [{"type": "TestStateRecorder", "label": "c"}]}]},
    {"name": "Upper", "weight": 0, "states": [
      {"name": "rest"},
      {"name": "wave", "behaviours": [{"type": "TestStateRecorder", "label": "wave"},
                                      {"type": "TestStateLayerWeight", "weight": 0.75}]}]}
  ]})";

class StateBehaviours : public ::testing::Test {
 protected:
  StateBehaviours() {
    // The list is static and outlives the fixture, so entries from an earlier test have to go
    // first.
    Trace().clear();
    controller = Controller(kMachine);
    anim = SceneObject::Create("A")->AddComponent<Animator>();
    anim->runtimeAnimatorController(controller);
  }
  // Returns the entries since the last call, so each expectation covers only the steps in between.
  std::vector<std::string> Take() {
    auto t = Trace();
    Trace().clear();
    return t;
  }
  // Declared first so that it exists before the constructor creates scene objects, and is
  // destroyed after the controller pointer.
  Runtime rt;
  std::shared_ptr<const AnimatorController> controller;
  Animator* anim = nullptr;
};

using V = std::vector<std::string>;

TEST_F(StateBehaviours, EnterUpdateAndExitInOrderThroughABlendAndAnInstantTransition) {
  // Steps of 0.125 s add up exactly in binary, so the blend and exit times are hit without
  // rounding error.
  anim->Update(0.125f);
  EXPECT_EQ(Take(), (V{"a.Enter", "a.Update"}));
  anim->SetTrigger("go");
  anim->Update(0.125f);
  // The blend starts: b enters while a still plays.
  EXPECT_EQ(Take(), (V{"a.Update", "b.Enter"}));
  // Both states are updated during the blend, the one being left first. This step brings it to
  // 0.125 of 0.25 s.
  anim->Update(0.125f);
  EXPECT_EQ(Take(), (V{"a.Update", "b.Update"}));
  anim->Update(0.125f);  // the 0.25 s blend completes: a leaves
  EXPECT_EQ(Take(), (V{"a.Update", "b.Update", "a.Exit"}));
  anim->Update(0.5f);  // b: 0.75
  EXPECT_EQ(Take(), (V{"b.Update"}));
  // b goes from 0.75 to 1.125 and passes 1. Even without a blend the new state enters before the
  // old one exits, and c gets its first update only in the next step.
  anim->Update(0.375f);  // b passes its exit time: an instant transition to c
  EXPECT_EQ(Take(), (V{"b.Update", "c.Enter", "b.Exit"}));
  anim->Update(0.125f);
  EXPECT_EQ(Take(), (V{"c.Update"}));
}

TEST_F(StateBehaviours, PlayLeavesTheOldStateBeforeEnteringTheNew) {
  anim->Update(0.125f);
  Take();
  anim->Play("c");
  anim->Update(0.125f);
  // Play reverses the order seen in transitions: a exits before c enters, and c is updated in the
  // same step.
  EXPECT_EQ(Take(), (V{"a.Exit", "c.Enter", "c.Update"}));
  anim->Play("wave", 1);
  anim->Update(0.125f);
  // Layer 0 runs before layer 1. Leaving "rest" adds no line because it has no recorder.
  EXPECT_EQ(Take(), (V{"c.Update", "wave.Enter@1", "wave.Update"}));
  EXPECT_FLOAT_EQ(anim->GetLayerWeight(1), 0.75f);  // set by the state's own behaviour
}

TEST_F(StateBehaviours, EachAnimatorHasItsOwnInstancesWithTheirFields) {
  Animator* other = SceneObject::Create("B")->AddComponent<Animator>();
  other->runtimeAnimatorController(controller);
  auto mine = anim->GetBehaviours<StateRecorder>();
  auto theirs = other->GetBehaviours<StateRecorder>();
  // One recorder each for a, b, c and wave; the layer weight behaviour is of another type and is
  // not counted.
  ASSERT_EQ(mine.size(), 4u);
  ASSERT_EQ(theirs.size(), 4u);
  EXPECT_NE(mine[0], theirs[0]);
  EXPECT_EQ(mine[0]->label, "a");
  // The list follows the controller, layer by layer and state by state, so wave on layer 1 comes
  // last.
  EXPECT_EQ(mine[3]->label, "wave");
  EXPECT_EQ(anim->GetBehaviour<StateLayerWeight>()->weight, 0.75f);
  anim->Update(0.1f);
  EXPECT_EQ(mine[0]->enters, 1);
  EXPECT_EQ(theirs[0]->enters, 0);
  // Rebinding makes fresh instances.
  anim->Rebind();
  // The behaviours are fetched again because the pointers in mine belong to the instances from
  // before Rebind.
  EXPECT_EQ(anim->GetBehaviours<StateRecorder>()[0]->enters, 0);
}

TEST_F(StateBehaviours, BadBehaviourFieldsFailTheLoad) {
  // The label is a number where the field is a string. The error has to name both the behaviour
  // type and the field.
  auto r = AnimatorController::FromJson(Json::parse(R"({"layers": [{"states": [
      {"name": "a", "behaviours": [{"type": "TestStateRecorder", "label": 5}]}]}]})"),
                                        "badfields");
  ASSERT_FALSE(r.ok());
  EXPECT_NE(r.error().find("TestStateRecorder"), std::string::npos) << r.error();
  EXPECT_NE(r.error().find("label"), std::string::npos) << r.error();
}

TEST_F(StateBehaviours, ABehaviourMayDestroyItsAnimator) {
  Animator* doomed = SceneObject::Create("Doomed")->AddComponent<Animator>();
  doomed->runtimeAnimatorController(Controller(R"({"layers": [{"states": [
      {"name": "a", "behaviours": [{"type": "TestStateDestroyer"}]}]}]})"));
  // The Ref turns false once its target is destroyed, whereas the raw pointer must not be used
  // after the Update below.
  Ref<Animator> ref(doomed);
  doomed->Update(0.1f);
  EXPECT_FALSE(ref);
  rt.Step();  // nothing left behind that runs
}

TEST_F(StateBehaviours, SwappingTheControllerFromAnEventStopsThatUpdate) {
  // Both events lie within the single 0.5 s step below, so without the swap "Later" would fire in
  // the same call.
  anim->runtimeAnimatorController(Controller(R"({"clips": [{"name": "c", "length": 1, "events": [
      {"time": 0.1, "functionName": "Swap"}, {"time": 0.2, "functionName": "Later"}]}],
      "layers": [{"states": [{"name": "a", "clip": "c"}]}]})"));
  bool later = false;
  anim->RegisterEvent("Swap", [&](const AnimationEvent&) { anim->runtimeAnimatorController(controller); });
  anim->RegisterEvent("Later", [&](const AnimationEvent&) { later = true; });
  anim->Update(0.5f);
  EXPECT_FALSE(later);  // it belonged to the controller that was swapped out
  EXPECT_TRUE(anim->GetCurrentAnimatorStateInfo(0).IsName("a"));
  // Both controllers have a state "a", so the layer count is what proves the swap: the old one had
  // one layer, the new one has two.
  EXPECT_EQ(anim->layerCount(), 2);
  anim->Update(0.1f);
  // Two updates have run since the swap began but only one a.Update was recorded, so the swapping
  // call did not go on to run the new states.
  EXPECT_EQ(Take(), (V{"a.Enter", "a.Update"}));
}

}  // namespace
