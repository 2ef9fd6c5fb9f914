// Lifecycle order: Awake/OnEnable/Start/updates/destruction across objects and frames.
#include <gtest/gtest.h>

#include "test_components.h"

using namespace engine;
using coretest::Recorder;
using coretest::Trace;
using Strings = std::vector<std::string>;

namespace {

// The trace without FixedUpdate entries, for tests about the other steps.
Strings NoFixed() {
  Strings out;
  // A frame runs a fixed step only when enough time has built up, so leaving these entries out
  // keeps the expected lists independent of the frame number.
  for (auto& e : Trace())
    if (e.find(".FixedUpdate") == std::string::npos) out.push_back(e);
  return out;
}

// Trace() is shared between tests, so each starts by emptying it. rt is a member and is therefore
// built before the constructor body clears the trace, and it lives as long as the test.
class Lifecycle : public ::testing::Test {
 protected:
  Lifecycle() { Trace().clear(); }
  // Under active parents Awake and OnEnable have run by the time this returns; under an inactive
  // one they wait for activation.
  Recorder* Make(const char* name, Transform* parent = nullptr) {
    return SceneObject::Create(name, parent)->AddComponent<Recorder>();
  }
  Runtime rt;
};

TEST_F(Lifecycle, OrderAcrossObjectsIncludingOneCreatedDuringAFrame) {
  Recorder* a = Make("A");
  Make("B");
  EXPECT_EQ(Trace(), (Strings{"A.Awake", "A.OnEnable", "B.Awake", "B.OnEnable"}));
  Trace().clear();

  a->onUpdate = [this](Recorder*) {
    if (Time::frameCount() == 1) Make("C");
  };
  rt.Step();  // 1/60 s: no fixed step yet
  // C is awoken inside A's update, but the pass under way does not take it in: its Start and first
  // Update come in the next frame. 1/60 s is about 0.0167 s, short of the 0.02 s fixed step.
  EXPECT_EQ(Trace(), (Strings{"A.Start", "B.Start", "A.Update", "C.Awake", "C.OnEnable", "B.Update",
                              "A.LateUpdate", "B.LateUpdate"}));
  Trace().clear();

  rt.Step();  // 2/60 s: the first 0.02 s fixed step is due; C starts before it
  EXPECT_EQ(Trace(), (Strings{"C.Start", "A.FixedUpdate", "B.FixedUpdate", "C.FixedUpdate", "A.Update", "B.Update",
                              "C.Update", "A.LateUpdate", "B.LateUpdate", "C.LateUpdate"}));
}

// A pass decides at each behaviour's place whether it runs: one switched off by an earlier call
// is skipped, one switched back on is called, one switched off after its call is not called again.
TEST_F(Lifecycle, SwitchesMadeDuringAPassCountAtEachBehavioursPlace) {
  Recorder* a = Make("A");
  Recorder* b = Make("B");
  Recorder* c = Make("C");
  Recorder* d = Make("D");
  rt.Step();  // every one started
  // Off before the frame, so that b can switch it on ahead of its place in the pass.
  d->enabled(false);
  Trace().clear();

  b->onUpdate = [&](Recorder*) {
    if (Time::frameCount() != 2) return;
    c->enabled(false);
    d->enabled(true);
    a->enabled(false);
  };
  rt.Step();
  // A had its Update before b switched it off, so only its LateUpdate is lost. D gets its Update
  // in the same pass, without a second Start because it started in the first frame.
  EXPECT_EQ(NoFixed(), (Strings{"A.Update", "B.Update", "C.OnDisable", "D.OnEnable", "A.OnDisable", "D.Update",
                                "B.LateUpdate", "D.LateUpdate"}));
  Trace().clear();
  rt.Step();
  EXPECT_EQ(NoFixed(), (Strings{"B.Update", "D.Update", "B.LateUpdate", "D.LateUpdate"}));
}

TEST_F(Lifecycle, MostDerivedOverrideAloneIsCalled) {
  SceneObject::Create("R")->AddComponent<coretest::Replacing>();
  SceneObject::Create("E")->AddComponent<coretest::Extending>();
  rt.Step();
  // One call per object and step: if the engine also called the base versions itself, Base.Update
  // would show up for the Replacing object too.
  EXPECT_EQ(Trace(), (Strings{"Base.Start", "Base.Start", "Replacing.Update", "Base.Update", "Extending.Update"}));
}

// The per-frame steps are called only where a class overrides them; the classes below are the
// ways a class can come by a step without declaring it itself, or declare it out of reach.
class Inheriting : public coretest::Base {};  // Base's Update, declared in no class of its own
// The override is private, so outside code cannot name it through this class, while a virtual call
// through Behaviour still reaches it.
class PrivateStep : public Behaviour {
  void LateUpdate() override { Trace().push_back("PrivateStep.LateUpdate"); }
};
// The int overload makes the bare name FixedUpdate ambiguous; only the version without parameters
// overrides the step.
class Overloading : public Behaviour {
 public:
  void FixedUpdate() override { Trace().push_back("Overloading.FixedUpdate"); }
  void FixedUpdate(int) {}
};
class Quiet : public Behaviour {};

// The steps are bits of a mask worked out at compile time, so a wrong answer stops the build.
// Inheriting must give the same mask as Base, and Quiet gives 0: no per-frame step to call.
static_assert(detail::OverriddenSteps<Quiet>() == 0);
static_assert(detail::OverriddenSteps<coretest::Base>() == detail::kStepUpdate);
static_assert(detail::OverriddenSteps<Inheriting>() == detail::kStepUpdate);
static_assert(detail::OverriddenSteps<PrivateStep>() == detail::kStepLateUpdate);
static_assert(detail::OverriddenSteps<Overloading>() == detail::kStepFixedUpdate);
static_assert(detail::OverriddenSteps<coretest::Recorder>() ==
              (detail::kStepFixedUpdate | detail::kStepUpdate | detail::kStepLateUpdate));

TEST_F(Lifecycle, StepsReachEveryClassThatOverridesThemHoweverItCameByThem) {
  SceneObject::Create("I")->AddComponent<Inheriting>();
  SceneObject::Create("P")->AddComponent<PrivateStep>();
  SceneObject::Create("O")->AddComponent<Overloading>();
  SceneObject::Create("Q")->AddComponent<Quiet>();
  // A copy is made through the registry's factory: it keeps its class's steps.
  auto* original = SceneObject::Create("Copied");
  original->AddComponent<Inheriting>();
  // The clone is the third object with Base's Update; without its steps the count below would be 6
  // instead of 9.
  Instantiate(original);
  for (int i = 0; i < 3; ++i) rt.Step();  // 1/20 s: two fixed steps
  auto count = [](const std::string& entry) { return std::count(Trace().begin(), Trace().end(), entry); };
  EXPECT_EQ(count("Base.Update"), 9) << "three objects with Base's Update, three frames";
  EXPECT_EQ(count("PrivateStep.LateUpdate"), 3);
  EXPECT_EQ(count("Overloading.FixedUpdate"), 2);
}

TEST_F(Lifecycle, InactiveObjectsAreNotAwokenUntilActivated) {
  SceneObject* parent = SceneObject::Create("P");
  parent->SetActive(false);
  Recorder* child = Make("Child", parent->transform());
  rt.RunFrames(3);
  EXPECT_TRUE(Trace().empty());
  EXPECT_TRUE(child->gameObject()->activeSelf());
  EXPECT_FALSE(child->gameObject()->activeInHierarchy());

  parent->SetActive(true);
  EXPECT_EQ(Trace(), (Strings{"Child.Awake", "Child.OnEnable"}));
  Trace().clear();
  rt.Step();
  EXPECT_EQ(NoFixed(), (Strings{"Child.Start", "Child.Update", "Child.LateUpdate"}));
  Trace().clear();

  // Both callbacks run at the calls themselves, between frames. Start is not repeated, since the
  // child has started already.
  parent->SetActive(false);
  parent->SetActive(true);
  rt.Step();
  EXPECT_EQ(NoFixed(), (Strings{"Child.OnDisable", "Child.OnEnable", "Child.Update", "Child.LateUpdate"}));
}

TEST_F(Lifecycle, DisabledBehaviourIsAwokenButNotEnabledOrStarted) {
  SceneObject* o = SceneObject::Create("O");
  o->SetActive(false);
  Recorder* r = o->AddComponent<Recorder>();
  // Disabled while the object is still inactive; on an active object AddComponent would already
  // have called OnEnable.
  r->enabled(false);
  o->SetActive(true);
  rt.Step();
  EXPECT_EQ(Trace(), (Strings{"O.Awake"}));
  Trace().clear();
  r->enabled(true);
  rt.Step();
  r->enabled(false);
  rt.Step();
  EXPECT_EQ(NoFixed(), (Strings{"O.OnEnable", "O.Start", "O.Update", "O.LateUpdate", "O.OnDisable"}));
}

TEST_F(Lifecycle, DestroyIsDeferredToTheEndOfTheFrame) {
  Recorder* r = Make("D");
  Ref<Recorder> ref(r);
  Ref<SceneObject> obj(r->gameObject());
  bool validAtEndOfFrame = false;
  // Systems of this phase run before the destruction at the frame's end, so the ref still reads as
  // valid here.
  rt.AddSystem(Phase::EndOfFrame, [&] { validAtEndOfFrame = static_cast<bool>(ref); });
  r->onUpdate = [](Recorder* self) {
    if (Time::frameCount() == 2) Destroy(self->gameObject());
  };
  rt.Step();
  Trace().clear();
  rt.Step();
  EXPECT_TRUE(validAtEndOfFrame);
  EXPECT_EQ(NoFixed(), (Strings{"D.Update", "D.LateUpdate", "D.OnDisable", "D.OnDestroy"}));
  EXPECT_TRUE(ref == nullptr);
  EXPECT_TRUE(obj == none);
  EXPECT_FALSE(ref);
  rt.Step();
  // The trace was cleared after frame 1, so the one Update is that of frame 2; the third frame
  // adds none.
  EXPECT_EQ(coretest::TraceOf("Update").size(), 1u);
}

TEST_F(Lifecycle, DestroyImmediateAndComponentDestroy) {
  Recorder* r = Make("I");
  SceneObject* o = r->gameObject();
  Ref<Recorder> ref(r);
  Trace().clear();
  // Destroying a component outside a frame still waits for the end of the next one, so the
  // recorder gets a full frame first. Its object lives on.
  Destroy(r);
  EXPECT_TRUE(ref);
  rt.Step();
  EXPECT_FALSE(ref);
  EXPECT_EQ(o->GetComponent<Recorder>(), nullptr);
  EXPECT_EQ(Trace(), (Strings{"I.Start", "I.Update", "I.LateUpdate", "I.OnDisable", "I.OnDestroy"}));

  Recorder* child = Make("Kid", o->transform());
  Ref<Recorder> childRef(child);
  Ref<SceneObject> objRef(o);
  Trace().clear();
  DestroyImmediate(o);
  EXPECT_FALSE(objRef);
  EXPECT_FALSE(childRef);
  EXPECT_EQ(Trace(), (Strings{"Kid.OnDisable", "Kid.OnDestroy"}));
}

TEST_F(Lifecycle, DelayedDestroyAndDestroyingAChildUnlinksIt) {
  SceneObject* parent = SceneObject::Create("P");
  Recorder* child = Make("C", parent->transform());
  Ref<Recorder> ref(child);
  Destroy(child->gameObject(), 0.5f);
  // 29 frames are 0.483 s, short of the 0.5 s delay; two more reach 0.517 s, past it.
  rt.RunFrames(29);
  EXPECT_TRUE(ref);
  rt.RunFrames(2);
  EXPECT_FALSE(ref);
  EXPECT_EQ(parent->transform()->childCount(), 0);
}

TEST_F(Lifecycle, OnDestroyRunsOnlyForAwokenBehaviours) {
  SceneObject* o = SceneObject::Create("Sleeper");
  o->SetActive(false);
  o->AddComponent<Recorder>();
  Destroy(o);
  rt.Step();
  EXPECT_TRUE(Trace().empty());
}

TEST_F(Lifecycle, DeactivatingDuringOnEnableStopsTheRest) {
  class Deactivator : public Behaviour {
   public:
    void OnEnable() override { gameObject()->SetActive(false); }
  };
  SceneObject* o = SceneObject::Create("X");
  // Inactive while both are added, so that the one SetActive(true) below wakes them in the order
  // they were added, Deactivator first.
  o->SetActive(false);
  o->AddComponent<Deactivator>();
  o->AddComponent<Recorder>();
  o->SetActive(true);
  EXPECT_FALSE(o->activeSelf());
  EXPECT_FALSE(o->activeInHierarchy());
  EXPECT_EQ(Trace(), Strings{});  // the recorder was never reached
  o->SetActive(true);             // Deactivator's OnEnable deactivates again
  rt.Step();
  EXPECT_TRUE(coretest::TraceOf("Update").empty());
}

TEST_F(Lifecycle, ApplicationEventsReachEnabledBehaviours) {
  class Listener : public Behaviour {
   public:
    std::vector<std::string> got;
    void OnApplicationFocus(bool f) override { got.push_back(f ? "focus" : "blur"); }
    void OnApplicationPause(bool p) override { got.push_back(p ? "pause" : "resume"); }
    void OnApplicationQuit() override { got.push_back("quit"); }
  };
  auto* on = SceneObject::Create("On")->AddComponent<Listener>();
  auto* off = SceneObject::Create("Off")->AddComponent<Listener>();
  off->enabled(false);
  rt.SendApplicationFocus(false);
  rt.SendApplicationPause(true);
  rt.Quit();
  EXPECT_EQ(on->got, (Strings{"blur", "pause", "quit"}));
  // Quit also reaches the disabled listener, while focus and pause pass it by.
  EXPECT_EQ(off->got, (Strings{"quit"}));
  EXPECT_TRUE(rt.quitRequested());
}

}  // namespace
