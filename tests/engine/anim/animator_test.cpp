// The state machine: transitions by condition and exit time, blends, triggers, layers, clip
// events and play requests, advanced by hand.
#include <gtest/gtest.h>

#include "anim_fixture.h"
#include "engine/core/log.h"
#include "engine/core/object_api.h"

using namespace engine;
using namespace animtest;

namespace {

// Every test starts with an animator on the "door" controller, resting in "closed". The runtime is
// there for the objects but is not stepped, so time passes only through Update and the numbers in
// the tests can be worked out by hand.
class AnimatorTest : public ::testing::Test {
 protected:
  AnimatorTest() {
    door = SceneObject::Create("Door")->AddComponent<Animator>();
    EXPECT_TRUE(door->LoadController("door"));
    // The door's clips call these; nothing else needs them here.
    door->RegisterEvent("PlaySound", [](const AnimationEvent&) {});
    door->RegisterEvent("OnDoorEvent", [](const AnimationEvent&) {});
    // Only this animator is logged. The log's clock moves when Advance is given the log, so events
    // raised by other updates carry the old time.
    log.Attach(door);
  }
  // During a blend this still names the source state, because the target is reported as the next
  // state until the blend ends.
  bool In(const char* state, int layer = 0) const { return door->GetCurrentAnimatorStateInfo(layer).IsName(state); }
  Runtime rt;
  Animator* door = nullptr;
  EventLog log;
};

TEST_F(AnimatorTest, StartsInTheDefaultStateWithItsInfo) {
  AnimatorStateInfo info = door->GetCurrentAnimatorStateInfo(0);
  EXPECT_TRUE(info.IsName("closed"));
  // The short name and the full path with its layer both match, although each has its own hash.
  EXPECT_TRUE(info.IsName("Base Layer.closed"));
  EXPECT_EQ(info.fullPathHash, Animator::StringToHash("Base Layer.closed"));
  EXPECT_EQ(info.shortNameHash, Animator::StringToHash("closed"));
  EXPECT_TRUE(info.IsTag("shut"));
  EXPECT_TRUE(info.loop);
  EXPECT_FLOAT_EQ(info.length, 1.0f);
  EXPECT_FALSE(door->IsInTransition(0));
  // A hash of 0 stands for no state, here because no transition is running.
  EXPECT_EQ(door->GetNextAnimatorStateInfo(0).fullPathHash, 0);
  Advance(door, 2.5f, 0.1f);
  EXPECT_NEAR(door->GetCurrentAnimatorStateInfo(0).normalizedTime, 2.5f, 1e-4f);  // loops count up
}

TEST_F(AnimatorTest, ConditionThenExitTimeWithTheOvershootCarried) {
  door->SetBool("open", true);
  door->Update(0.1f);
  EXPECT_TRUE(In("opening"));  // zero-length transition: at once
  // The 0.1 s of this update was spent in "closed": the condition is met at the end of the step,
  // and "opening" starts from 0.
  EXPECT_NEAR(door->GetCurrentAnimatorStateInfo(0).normalizedTime, 0.0f, 1e-5f);
  Advance(door, 0.8f, 0.1f);
  EXPECT_TRUE(In("opening"));
  EXPECT_NEAR(door->GetCurrentAnimatorStateInfo(0).normalizedTime, 0.8f, 1e-4f);
  door->Update(0.25f);  // passes the exit time (1.0) by 0.05 s
  EXPECT_TRUE(In("open"));
  // 0.05 s into the 2 s "open" clip.
  EXPECT_NEAR(door->GetCurrentAnimatorStateInfo(0).normalizedTime, 0.025f, 1e-4f);
}

TEST_F(AnimatorTest, SpeedParameterScalesTheState) {
  door->SetFloat("openSpeed", 2.0f);
  door->SetBool("open", true);
  // An update of zero length is enough to take the transition, so "opening" begins with no time
  // used up.
  door->Update(0.0f);
  // Nine steps give 0.45 s, which at double speed is 0.9 of the clip, still short of the exit time
  // of 1.0.
  Advance(door, 0.45f, 0.05f);
  EXPECT_TRUE(In("opening"));
  EXPECT_NEAR(door->GetCurrentAnimatorStateInfo(0).speedMultiplier, 2.0f, 1e-6f);
  // Now 0.55 s at double speed is 1.1, past the exit time.
  Advance(door, 0.1f, 0.05f);
  EXPECT_TRUE(In("open"));
  door->speed(0.0f);  // the animator's own speed stops everything
  float t = door->GetCurrentAnimatorStateInfo(0).normalizedTime;
  Advance(door, 1.0f, 0.1f);
  // Compared exactly, since a speed of 0 must add nothing at all.
  EXPECT_EQ(door->GetCurrentAnimatorStateInfo(0).normalizedTime, t);
}

TEST_F(AnimatorTest, BlendedTransitionReportsBothStates) {
  door->SetBool("open", true);  // else "open" starts closing at once
  door->Play("open");
  door->Update(0.0f);
  ASSERT_TRUE(In("open"));
  door->SetBool("open", false);
  // The blend starts at the end of this update, so its progress is still 0 afterwards.
  door->Update(0.1f);
  EXPECT_TRUE(door->IsInTransition(0));
  EXPECT_TRUE(In("open"));  // the source stays current through the blend
  EXPECT_TRUE(door->GetNextAnimatorStateInfo(0).IsName("closing"));
  AnimatorTransitionInfo t = door->GetAnimatorTransitionInfo(0);
  EXPECT_FLOAT_EQ(t.duration, 0.25f);
  EXPECT_NEAR(t.normalizedTime, 0.0f, 1e-5f);
  door->Update(0.1f);
  // 0.1 s of the 0.25 s blend.
  EXPECT_NEAR(door->GetAnimatorTransitionInfo(0).normalizedTime, 0.4f, 1e-4f);
  EXPECT_NEAR(door->GetNextAnimatorStateInfo(0).normalizedTime, 0.2f, 1e-4f);  // 0.1 s of a 0.5 s clip
  // 0.1 + 0.2 = 0.3 s is more than the 0.25 s blend, so the target becomes the current state.
  door->Update(0.2f);
  EXPECT_FALSE(door->IsInTransition(0));
  EXPECT_TRUE(In("closing"));
}

TEST_F(AnimatorTest, TriggersAreConsumedOnceAndOnlyByATransition) {
  // Keeps "open" from closing by its own condition, so that reaching "closing" proves the trigger
  // did it.
  door->SetBool("open", true);
  door->Play("open");
  door->Update(0.0f);
  door->SetTrigger("slam");
  EXPECT_TRUE(door->GetBool("slam"));  // pending
  door->Update(0.05f);
  EXPECT_FALSE(door->GetBool("slam"));  // consumed by the any-state transition
  EXPECT_TRUE(In("closing"));
  // "closing" cannot slam into itself: the trigger waits.
  door->SetTrigger("slam");
  door->Update(0.05f);
  // An update that finds no transition for the trigger leaves it pending and does not drop it.
  EXPECT_TRUE(door->GetBool("slam"));
  // Cleared by hand, or the waiting trigger could take the animator out of "open" again in the
  // next part.
  door->ResetTrigger("slam");
  EXPECT_FALSE(door->GetBool("slam"));
  // Setting it twice before an update still fires once.
  door->Play("open");
  door->Update(0.0f);
  ASSERT_TRUE(In("open"));
  door->SetTrigger("slam");
  // A trigger is a flag and not a count, so the single transition clears both settings.
  door->SetTrigger("slam");
  door->Update(0.05f);
  EXPECT_TRUE(In("closing"));
  EXPECT_FALSE(door->GetBool("slam"));
}

// One step length for the same six seconds; the name becomes the suffix of the test.
struct LoopCase {
  const char* name;
  float dt;
};

// Takes the door fixture and adds only the parameter interface, because AnimatorTest already
// brings the test base class with it.
class ClipEventLoops : public AnimatorTest, public ::testing::WithParamInterface<LoopCase> {};

// "open" is a 2 s loop with an event at 1 s: over 6 s it fires at 1, 3 and 5 whatever the step.
TEST_P(ClipEventLoops, FireOncePerLoopAtTheirTime) {
  door->SetBool("open", true);
  door->Play("open");
  // Enters "open" without the log, so the clip and the log's clock both start at 0.
  door->Update(0.0f);
  Advance(door, 6.0f, GetParam().dt, &log);
  EXPECT_EQ(log.Count("OnDoorEvent:creak"), 3);
  // The clock moves on before each update, so an event carries the time at the end of its step. In
  // the single 6 s step all three would read 6.000, and only their number can be checked.
  if (GetParam().dt <= 0.25f) {  // steps that land exactly on the event times
    std::vector<std::string> creaks;
    for (auto& e : log.entries)
      if (e.rfind("OnDoorEvent:creak", 0) == 0) creaks.push_back(e);
    // Stops here on a wrong size, since the next lines index the list.
    ASSERT_EQ(creaks.size(), 3u);
    EXPECT_EQ(creaks[0], "OnDoorEvent:creak@1.000");
    EXPECT_EQ(creaks[1], "OnDoorEvent:creak@3.000");
    EXPECT_EQ(creaks[2], "OnDoorEvent:creak@5.000");
  }
}

// The steps run from a small fraction of the loop to three loops at once, where one update has to
// find every event it jumped over.
INSTANTIATE_TEST_SUITE_P(AnimatorTest, ClipEventLoops,
                         ::testing::Values(LoopCase{"Frames", 1.0f / 64.0f}, LoopCase{"Eighths", 0.125f},
                                           LoopCase{"Quarters", 0.25f}, LoopCase{"Seconds", 1.0f},
                                           LoopCase{"OneBigStep", 6.0f}),
                         [](const auto& info) { return std::string(info.param.name); });

// "opening" is entered at 0.125 on the log's clock, so each event shows up that much later than
// its place in the clip: 0 gives 0.125, 0.5 gives 0.625 and 1.0 gives 1.125. The last one lies on
// the exit time and must fire although the state is left there.
TEST_F(AnimatorTest, OneShotClipEventsFireInOrderIncludingTimeZeroAndTheEnd) {
  door->SetBool("open", true);
  Advance(door, 1.25f, 0.125f, &log);  // the first update leaves "closed" at once
  std::vector<std::string> want = {"PlaySound:door_open_se@0.125", "OnDoorEvent:halfway@0.625",
                                   "OnDoorEvent:opened@1.125"};
  EXPECT_EQ(log.entries, want);
}

TEST_F(AnimatorTest, EventsReachRegisteredHandlersWithTheirArgument) {
  // A plain struct, not a component, whose method takes just the event's string argument.
  struct Receiver {
    std::vector<std::string> got;
    void OnDoorEvent(const std::string& what) { got.push_back(what); }
  } receiver;
  // A second animator, because the fixture's door already has handlers for both events.
  Animator* a = SceneObject::Create("Other")->AddComponent<Animator>();
  a->LoadController("door");
  EventToken token = a->RegisterEvent("OnDoorEvent", &receiver, &Receiver::OnDoorEvent);
  int sounds = 0;
  a->RegisterEvent("PlaySound", [&](const AnimationEvent& e) {
    ++sounds;
    EXPECT_EQ(e.clipName, "door_opening");
    EXPECT_TRUE(e.animatorStateInfo.IsName("opening"));
  });
  a->SetBool("open", true);
  // The first step only enters "opening", and the other six reach 0.6 s: past the event at 0.5 and
  // short of the one at 1.0.
  Advance(a, 0.7f, 0.1f);
  EXPECT_EQ(sounds, 1);
  EXPECT_EQ(receiver.got, std::vector<std::string>{"halfway"});
  EXPECT_TRUE(a->UnregisterEvent(token));
  // Reaches 1.1 s and so passes "opened" at 1.0; the removed handler must not receive it.
  Advance(a, 0.5f, 0.1f);
  EXPECT_EQ(receiver.got.size(), 1u);
}

TEST_F(AnimatorTest, HandlersOfDestroyedOwnersAreSkippedAndMissingOnesReportedOnce) {
  // A component as the owner, so that the animator can tell when it has been destroyed.
  struct Listener : Behaviour {
    int n = 0;
    void Hit(const AnimationEvent&) { ++n; }
  };
  Animator* a = SceneObject::Create("Other")->AddComponent<Animator>();
  a->LoadController("door");
  Listener* l = a->gameObject()->AddComponent<Listener>();
  a->RegisterEvent("OnDoorEvent", l, &Listener::Hit);
  // In place before the first update, because the missing "PlaySound" handler is already reported
  // on entering "opening".
  LogCapture capture;
  a->SetBool("open", true);
  Advance(a, 0.7f, 0.1f);
  EXPECT_EQ(l->n, 1);
  // The handler is deliberately not unregistered: the animator itself has to notice that the owner
  // is gone. The pointer must not be used after this.
  DestroyImmediate(l);
  Advance(a, 0.5f, 0.1f);  // "opened" at 1.0 finds no live handler
  EXPECT_EQ(capture.Count("'OnDoorEvent' but nothing registered"), 1u);
  EXPECT_EQ(capture.Count("'PlaySound' but nothing registered"), 1u);
  // Plays the whole clip again, raising both events without a live handler, yet the count of
  // messages must stay at two.
  a->Play("opening", 0, 0.0f);
  Advance(a, 1.2f, 0.1f);
  EXPECT_EQ(capture.Count("nothing registered"), 2u);  // said once per name
}

TEST_F(AnimatorTest, LayersWeightsAndTheirEvents) {
  EXPECT_EQ(door->layerCount(), 2);
  int lights = door->GetLayerIndex("Lights");
  EXPECT_EQ(lights, 1);
  EXPECT_EQ(door->GetLayerIndex("Nope"), -1);
  EXPECT_EQ(door->GetLayerName(1), "Lights");
  EXPECT_EQ(door->GetLayerWeight(lights), 0.0f);
  door->SetLayerWeight(0, 0.2f);
  EXPECT_EQ(door->GetLayerWeight(0), 1.0f);  // the base layer always counts fully
  door->SetLayerWeight(lights, 3.0f);
  EXPECT_EQ(door->GetLayerWeight(lights), 1.0f);  // clamped

  door->SetLayerWeight(lights, 0.0f);
  // A layer with weight 0 still plays and changes state; only its events are held back.
  door->Play("blink", lights);
  Advance(door, 1.0f, 0.05f, &log);
  EXPECT_TRUE(In("blink", lights));
  EXPECT_EQ(log.Count("OnDoorEvent:blink"), 0);  // a silent layer fires nothing
  // Half weight is enough for the events to fire in full.
  door->SetLayerWeight(lights, 0.5f);
  Advance(door, 1.0f, 0.05f, &log);
  EXPECT_EQ(log.Count("OnDoorEvent:blink"), 2);
  EXPECT_TRUE(In("closed", 0));  // layers play independently
}

TEST_F(AnimatorTest, PlayAndCrossFadeApplyAtTheNextUpdate) {
  door->SetBool("open", true);
  // The start is a fraction of the clip: 0.5 is one second into the 2 s "open". The request waits
  // for an update, so the state read right after it is still the old one.
  door->Play("open", 0, 0.5f);
  EXPECT_TRUE(In("closed"));
  door->Update(0.0f);
  EXPECT_TRUE(In("open"));
  EXPECT_NEAR(door->GetCurrentAnimatorStateInfo(0).normalizedTime, 0.5f, 1e-6f);
  // Playing the state already playing without a time keeps it going.
  door->Update(0.2f);
  door->Play("open");
  door->Update(0.0f);
  // 0.2 s of a 2 s clip adds 0.1 to the 0.5 from before; a restart would read 0.
  EXPECT_NEAR(door->GetCurrentAnimatorStateInfo(0).normalizedTime, 0.6f, 1e-5f);

  // With the parameter still true, "closed" would go straight on to "opening" once reached.
  door->SetBool("open", false);
  door->CrossFadeInFixedTime("closed", 0.5f);
  door->Update(0.1f);
  EXPECT_TRUE(door->IsInTransition(0));
  EXPECT_TRUE(door->GetNextAnimatorStateInfo(0).IsName("closed"));
  // 0.45 s alone falls short of the 0.5 s fade. It ends here because the 0.1 s of the update
  // before counts too: a requested fade begins before the step's time is spent, unlike one started
  // by a condition.
  door->Update(0.45f);
  EXPECT_TRUE(In("closed"));

  // The duration here is relative to the state being left, where CrossFadeInFixedTime takes
  // seconds.
  door->CrossFade(Animator::StringToHash("open"), 0.25f);  // a quarter of "closed" (1 s)
  door->Update(0.0f);
  EXPECT_FLOAT_EQ(door->GetAnimatorTransitionInfo(0).duration, 0.25f);

  LogCapture capture;
  door->Play("missing");
  // An unknown state is reported by the call itself, with no update needed.
  EXPECT_TRUE(capture.Contains("Animator.Play"));
}

TEST_F(AnimatorTest, UnknownParametersWarnOnceAndChangeNothing) {
  LogCapture capture;
  for (int i = 0; i < 3; ++i) door->SetFloat("nope", 1.0f);
  EXPECT_EQ(capture.Count("Animator.SetFloat"), 1u);
  // An unknown parameter reads as 0, even after the attempts to set it.
  EXPECT_EQ(door->GetFloat("nope"), 0.0f);
  door->SetInteger("open", 3);  // wrong kind
  EXPECT_FALSE(door->GetBool("open"));
  EXPECT_TRUE(capture.Contains("not of that type"));
  EXPECT_TRUE(door->HasParameter(Animator::StringToHash("slam")));
  // Still the controller's own three, so setting "nope" did not add one. They are indexed from 0.
  EXPECT_EQ(door->parameterCount(), 3);
  EXPECT_EQ(door->GetParameter(2).name, "openSpeed");
  EXPECT_EQ(door->GetParameter(2).type, AnimatorControllerParameterType::Float);
}

TEST_F(AnimatorTest, DampedFloatApproachesItsTarget) {
  Animator* a = SceneObject::Create("Actor")->AddComponent<Animator>();
  a->LoadController("actor");
  float prev = 0.0f;
  for (int i = 0; i < 30; ++i) {
    // This overload moves the value toward 1 by itself, with no Update in between. Thirty calls of
    // 1/60 s make 0.5 s, five times the damping time of 0.1 s.
    a->SetFloat("velocity", 1.0f, 0.1f, 1.0f / 60.0f);
    float v = a->GetFloat("velocity");
    // The value must climb without falling back, and the last check keeps it from overshooting.
    EXPECT_GE(v, prev);
    prev = v;
  }
  EXPECT_GT(prev, 0.9f);
  EXPECT_LE(prev, 1.0f);
}

// One comparison between a parameter and a threshold. Both numbers are kept as floats for either
// type, and the value is cast to int when the parameter is an Int.
struct ConditionCase {
  const char* name;
  const char* mode;
  const char* type;  // Int or Float
  float threshold;
  float value;
  bool taken;
};

class Conditions : public ::testing::TestWithParam<ConditionCase> {};

// Builds a controller with two states and a single conditional transition from "a" to "b", sets
// the parameter and gives it one update. With neither an exit time nor a duration written, that
// update must already settle it.
TEST_P(Conditions, DecideTheTransition) {
  const ConditionCase& c = GetParam();
  Runtime rt;
  std::string json = std::string(R"({"parameters": [{"name": "p", "type": ")") + c.type + R"("}],
    "layers": [{"states": [
      {"name": "a", "transitions": [{"to": "b", "conditions": [{"parameter": "p", "mode": ")" + c.mode +
                     R"(", "threshold": )" + std::to_string(c.threshold) + R"(}]}]},
      {"name": "b"}]}]})";
  Animator* a = SceneObject::Create("A")->AddComponent<Animator>();
  a->runtimeAnimatorController(Controller(json));
  if (std::string(c.type) == "Int") a->SetInteger("p", static_cast<int>(c.value));
  else a->SetFloat("p", c.value);
  a->Update(0.1f);
  EXPECT_EQ(a->GetCurrentAnimatorStateInfo(0).IsName("b"), c.taken);
}

// The cases exactly at the threshold pin down that Greater and Less are strict.
INSTANTIATE_TEST_SUITE_P(
    AnimatorTest, Conditions,
    ::testing::Values(ConditionCase{"GreaterAbove", "Greater", "Float", 0.5f, 0.6f, true},
                      ConditionCase{"GreaterAtThreshold", "Greater", "Float", 0.5f, 0.5f, false},
                      ConditionCase{"LessBelow", "Less", "Float", 0.5f, 0.4f, true},
                      ConditionCase{"LessAtThreshold", "Less", "Float", 0.5f, 0.5f, false},
                      ConditionCase{"IntGreater", "Greater", "Int", 1, 2, true},
                      ConditionCase{"IntEquals", "Equals", "Int", 3, 3, true},
                      ConditionCase{"IntEqualsOther", "Equals", "Int", 3, 2, false},
                      ConditionCase{"IntNotEqual", "NotEqual", "Int", 3, 2, true},
                      ConditionCase{"IntNotEqualSame", "NotEqual", "Int", 3, 3, false}),
    [](const auto& info) { return std::string(info.param.name); });

// On a looping clip an exit time of 0.5 comes round at 0.5, 1.5, 2.5 and so on, and the condition
// counts only at those moments. Setting "go" at 0.7 therefore has no effect before 1.5.
TEST_F(AnimatorTest, ExitTimeBelowOneIsCheckedOncePerLoop) {
  Animator* a = SceneObject::Create("A")->AddComponent<Animator>();
  a->runtimeAnimatorController(Controller(R"({
    "parameters": [{"name": "go", "type": "Bool"}],
    "clips": [{"name": "c", "length": 1, "loop": true}],
    "layers": [{"states": [
      {"name": "a", "clip": "c", "transitions": [{"to": "b", "hasExitTime": true, "exitTime": 0.5,
                                                   "conditions": [{"parameter": "go", "mode": "If"}]}]},
      {"name": "b"}]}]})"));
  Advance(a, 0.7f, 0.1f);  // passed 0.5 with "go" unset
  a->SetBool("go", true);
  Advance(a, 0.7f, 0.1f);  // 1.4: no new crossing yet
  EXPECT_TRUE(a->GetCurrentAnimatorStateInfo(0).IsName("a"));
  Advance(a, 0.2f, 0.1f);  // 1.6: crosses 1.5
  EXPECT_TRUE(a->GetCurrentAnimatorStateInfo(0).IsName("b"));
}

TEST_F(AnimatorTest, ExitTransitionReturnsToTheDefaultState) {
  Animator* a = SceneObject::Create("A")->AddComponent<Animator>();
  // Neither state has a clip, yet "once" is left between 0.9 s and 1.1 s, so a state without one
  // is timed as if it lasted a second.
  a->runtimeAnimatorController(Controller(R"({
    "layers": [{"defaultState": "idle", "states": [
      {"name": "idle"},
      {"name": "once", "transitions": [{"exit": true, "hasExitTime": true, "exitTime": 1}]}]}]})"));
  // "idle" has no transitions, so a request is the only way into "once".
  a->Play("once");
  Advance(a, 0.9f, 0.1f);
  EXPECT_TRUE(a->GetCurrentAnimatorStateInfo(0).IsName("once"));
  Advance(a, 0.2f, 0.1f);
  EXPECT_TRUE(a->GetCurrentAnimatorStateInfo(0).IsName("idle"));
}

// Steps the "lift" parameter through its poses and checks which actions the clips call. The
// handler keeps adding to one list, so the earlier actions stay in it for the later checks.
TEST_F(AnimatorTest, ActorLiftPosesRaiseTheLiftEvents) {
  Animator* a = SceneObject::Create("Actor")->AddComponent<Animator>();
  ASSERT_TRUE(a->LoadController("actor"));
  std::vector<std::string> actions;
  a->RegisterEvent("OnCallAction", [&](const AnimationEvent& e) { actions.push_back(e.stringParameter); });
  a->RegisterEvent("PlaySound", [](const AnimationEvent&) {});
  a->SetInteger("lift", 1);
  Advance(a, 0.5f, 1.0f / 60.0f);
  EXPECT_EQ(actions, std::vector<std::string>{"grab"});
  a->SetInteger("lift", 2);
  Advance(a, 1.0f, 1.0f / 60.0f);
  // Compares the full history, so a second "grab" while lifting would fail.
  EXPECT_EQ(actions, (std::vector<std::string>{"grab", "lift", "lifted"}));
  EXPECT_TRUE(a->GetCurrentAnimatorStateInfo(a->GetLayerIndex("Lift")).IsName("lift_hold"));
  a->SetInteger("lift", 3);
  Advance(a, 0.6f, 1.0f / 60.0f);
  // Only the latest action matters here; others may have come before it.
  EXPECT_EQ(actions.back(), "idle");
  a->SetInteger("lift", 0);
  Advance(a, 0.3f, 1.0f / 60.0f);
  EXPECT_TRUE(a->GetCurrentAnimatorStateInfo(1).IsName("lift_none"));
  // Base layer: a climb grab calls "climbGrap".
  a->SetInteger("climb", 1);
  Advance(a, 0.3f, 1.0f / 60.0f);
  EXPECT_EQ(actions.back(), "climbGrap");
  // Checked by tag, so the test does not depend on which climb state is playing.
  EXPECT_TRUE(a->GetCurrentAnimatorStateInfo(0).IsTag("climb"));
}

}  // namespace
