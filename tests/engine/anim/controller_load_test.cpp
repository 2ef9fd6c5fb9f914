// Controllers from content/animators/ and the checks a controller file must pass to load.
#include <gtest/gtest.h>

#include "anim_fixture.h"
#include "engine/core/log.h"

using namespace engine;
using namespace animtest;

namespace {

// Builds controllers by name from the content folder and from JSON text made in the tests, then
// checks either their lookup tables or the way they fail. Load gives null and logs the reason,
// while TryLoad and FromJson return a result whose ok() and error() carry it. The parameterized
// suite wraps each wrong "layers" value in the same valid parameters and clips, so one mistake is
// tested at a time. The last test turns this round and keeps the layers valid while the clips
// vary.
TEST(ControllerLoad, ActorControllerHasTheParametersTheActorWrites) {
  auto c = AnimatorController::Load("actor");
  ASSERT_TRUE(c);
  using T = AnimatorControllerParameterType;
  struct Want {
    const char* name;
    T type;
  } want[] = {{"velocity", T::Float}, {"jump", T::Int},     {"damage", T::Trigger}, {"down", T::Bool},
              {"directionX", T::Float}, {"directionY", T::Float}, {"lift", T::Int}, {"rampage", T::Float},
              {"stunned", T::Bool},   {"sit", T::Int},       {"climb", T::Int}};
  for (auto& w : want) {
    // Lookups go by name hash and give an index into parameters(). The assert has to come before
    // the cast below, because -1 turned into a size_t would index far outside the list.
    int i = c->FindParameter(NameHash(w.name));
    ASSERT_GE(i, 0) << w.name;
    EXPECT_EQ(c->parameters()[static_cast<std::size_t>(i)].type, w.type) << w.name;
  }
  // The index needs no check here, since the loop above has already asserted that "rampage"
  // exists. Exact comparison is fine because -1 has an exact float value.
  EXPECT_EQ(c->parameters()[static_cast<std::size_t>(c->FindParameter(NameHash("rampage")))].defaultFloat, -1.0f);
  for (const char* state : {"idle", "run", "jump", "fall", "climb", "punch", "emote_yatta"})
    EXPECT_GE(c->FindState(0, NameHash(state)), 0) << state;
  // States are looked up per layer: the names above belong to layer 0, while "lift_up" must be in
  // the layer called "Lift", wherever that layer stands in the list.
  int lift = c->FindLayer("Lift");
  ASSERT_GE(lift, 0);
  EXPECT_GE(c->FindState(lift, NameHash("lift_up")), 0);
  // The same object comes back from the cache.
  EXPECT_EQ(AnimatorController::Load("actor"), c);
}

TEST(ControllerLoad, MissingControllerIsAnErrorNotACrash) {
  // The capture has to exist before Load runs, or the logged error would be missed.
  LogCapture log;
  EXPECT_EQ(AnimatorController::Load("no_such_controller"), nullptr);
  EXPECT_TRUE(log.Contains("animators/no_such_controller.json"));
  EXPECT_FALSE(AnimatorController::TryLoad("").ok());
  // A name that climbs out of the animators folder is refused just like an empty one.
  EXPECT_FALSE(AnimatorController::TryLoad("../settings").ok());
}

struct BadCase {
  const char* name;
  // Pasted in unquoted, so it must be a complete JSON value.
  const char* layerPatch;  // replaces the "layers" value of a valid controller
  // Matched as a substring, so a fragment of the message is enough.
  const char* expect;      // part of the error
};

class BadControllers : public ::testing::TestWithParam<BadCase> {};

// The frame offers one trigger "go", one int "n" and one float "f", so a case can pick a parameter
// of the wrong type for its condition.
TEST_P(BadControllers, FailWithThePathOfTheMistake) {
  std::string json = std::string(R"({
    "parameters": [{"name": "go", "type": "Trigger"}, {"name": "n", "type": "Int"}, {"name": "f", "type": "Float"}],
    "clips": [{"name": "c", "length": 1, "events": [{"time": 0.5, "functionName": "Hit"}]}],
    "layers": )") + GetParam().layerPatch + "}";
  // The text itself must parse, as the mistakes are in meaning and not in syntax. "bad" only
  // labels the controller, yet the error must still name it as animators/bad.json.
  auto r = AnimatorController::FromJson(Json::parse(json), "bad");
  ASSERT_FALSE(r.ok());
  EXPECT_NE(r.error().find(GetParam().expect), std::string::npos) << r.error();
  EXPECT_NE(r.error().find("animators/bad.json"), std::string::npos) << r.error();
}

// In the first case "a" is the only state, so the transition to "b" fails and the message points
// to layers[0].states[0].transitions[0]. The lambda at the end turns each name into part of the
// test's name, so names must be unique and hold no spaces or punctuation.
INSTANTIATE_TEST_SUITE_P(
    ControllerLoad, BadControllers,
    ::testing::Values(
        BadCase{"UnknownDestination", R"([{"states": [{"name": "a", "transitions": [{"to": "b", "hasExitTime": true}]}]}])",
                "layers[0].states[0].transitions[0]: unknown destination state 'b'"},
        BadCase{"UnknownParameter",
                R"([{"states": [{"name": "a", "transitions": [{"to": "a", "conditions": [{"parameter": "x", "mode": "If"}]}]}]}])",
                "unknown parameter 'x'"},
        BadCase{"ModeDoesNotFitType",
                R"([{"states": [{"name": "a", "transitions": [{"to": "a", "conditions": [{"parameter": "f", "mode": "Equals", "threshold": 1}]}]}]}])",
                "Equals and NotEqual need an int parameter"},
        BadCase{"IfOnANumber",
                R"([{"states": [{"name": "a", "transitions": [{"to": "a", "conditions": [{"parameter": "n", "mode": "If"}]}]}]}])",
                "If and IfNot need a bool or trigger parameter"},
        BadCase{"UnknownModeName",
                R"([{"states": [{"name": "a", "transitions": [{"to": "a", "conditions": [{"parameter": "n", "mode": "Bigger"}]}]}]}])",
                "unknown enum name 'Bigger'"},
        BadCase{"UnknownClip", R"([{"states": [{"name": "a", "clip": "nope"}]}])", "unknown clip 'nope'"},
        BadCase{"UnknownDefaultState", R"([{"defaultState": "z", "states": [{"name": "a"}]}])",
                "unknown defaultState 'z'"},
        BadCase{"DuplicateState", R"([{"states": [{"name": "a"}, {"name": "a"}]}])", "duplicate state 'a'"},
        BadCase{"NoStates", R"([{"states": []}])", "a layer needs at least one state"},
        BadCase{"UnknownBehaviour", R"([{"states": [{"name": "a", "behaviours": [{"type": "NoSuchBehaviour"}]}]}])",
                "unknown state behaviour type 'NoSuchBehaviour'"},
        BadCase{"UnknownField", R"([{"states": [{"name": "a", "speeed": 2}]}])", "unknown field 'layers[0].states[0].speeed'"},
        BadCase{"NegativeDuration",
                R"([{"states": [{"name": "a", "transitions": [{"to": "a", "hasExitTime": true, "duration": -1}]}]}])",
                "duration must not be negative"},
        BadCase{"SpeedParameterNotFloat", R"([{"states": [{"name": "a", "speedParameter": "n"}]}])",
                "speedParameter 'n' is not a float parameter"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ControllerLoad, BadClipsAreRejected) {
  auto bad = [](const char* clips) {
    std::string json = std::string(R"({"clips": )") + clips + R"(, "layers": [{"states": [{"name": "a"}]}]})";
    return AnimatorController::FromJson(Json::parse(json), "clips");
  };
  EXPECT_FALSE(bad(R"([{"name": "c", "length": 0}])").ok());
  // The event at 2 s lies past the end of a 1 s clip.
  EXPECT_FALSE(bad(R"([{"name": "c", "length": 1, "events": [{"time": 2, "functionName": "F"}]}])").ok());
  EXPECT_FALSE(bad(R"([{"name": "c", "length": 1, "events": [{"time": 0.5}]}])").ok());
  // An event exactly at the clip's end is allowed, so the limit is inclusive. This case also shows
  // that the shared wrapper loads, so the refusals above come from the clips.
  EXPECT_TRUE(bad(R"([{"name": "c", "length": 1, "events": [{"time": 1, "functionName": "F"}]}])").ok());
}

}  // namespace
