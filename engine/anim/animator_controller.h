#pragma once
// AnimatorController: an animator's state machines as designers made them, loaded from
// content/animators/NAME.json (format in engine/anim/README.md). Immutable and shared by every
// Animator that plays it; each Animator keeps its own parameter values, layer states and state
// behaviour instances. Names are checked at load: a controller with an unknown state, parameter,
// clip or behaviour type does not load, and the error names the file and the path.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/anim/animator_types.h"
#include "engine/core/fields.h"
#include "engine/core/result.h"

namespace engine {

struct AnimatorCondition {
  AnimatorConditionMode mode = AnimatorConditionMode::If;
  std::string parameter;
  float threshold = 0.0f;
  int parameterIndex = -1;  // resolved at load

  void VisitFields(FieldVisitor& v) { v("parameter", parameter)("mode", mode)("threshold", threshold); }
};

struct AnimatorTransition {
  std::string name;
  std::string to;     // destination state; empty with `exit`
  bool exit = false;  // to the layer's entry (its default state)
  std::vector<AnimatorCondition> conditions;
  bool hasExitTime = false;
  float exitTime = 1.0f;  // normalised time of the source state
  bool hasFixedDuration = true;
  float duration = 0.0f;  // seconds, or a fraction of the source state when not fixed
  float offset = 0.0f;    // normalised start time of the destination
  bool canTransitionToSelf = true;  // any-state transitions only
  int destination = -1;             // resolved at load: state index, or the default state for exit
  int32_t nameHash = 0;

  void VisitFields(FieldVisitor& v) {
    v("name", name)("to", to)("exit", exit)("conditions", conditions)("hasExitTime", hasExitTime)("exitTime", exitTime)(
        "hasFixedDuration", hasFixedDuration)("duration", duration)("offset", offset)("canTransitionToSelf",
                                                                                      canTransitionToSelf);
  }
};

struct AnimationClipData {
  std::string name;
  float length = 1.0f;  // seconds
  bool loop = false;
  std::vector<AnimationEvent> events;  // sorted by time at load

  void VisitFields(FieldVisitor& v) { v("name", name)("length", length)("loop", loop)("events", events); }
};

// A state behaviour attachment: its type name and its designer fields, checked at load.
struct StateBehaviourSpec {
  std::string type;
  Json fields = Json::object();
};

struct AnimatorStateData {
  std::string name;
  std::string clip;  // a clip of the controller; none: a 1 s clip without events
  float speed = 1.0f;
  std::string speedParameter;  // a float parameter multiplying the speed
  float cycleOffset = 0.0f;    // normalised time the state starts at
  std::string tag;
  std::vector<StateBehaviourSpec> behaviours;
  std::vector<AnimatorTransition> transitions;

  // Resolved at load.
  int clipIndex = -1;
  int speedParameterIndex = -1;
  int32_t fullPathHash = 0, shortNameHash = 0, tagHash = 0;

  void VisitFields(FieldVisitor& v) {
    v("name", name)("clip", clip)("speed", speed)("speedParameter", speedParameter)("cycleOffset", cycleOffset)(
        "tag", tag)("behaviours", behaviours)("transitions", transitions);
  }
};

struct AnimatorLayerData {
  std::string name;
  float weight = 1.0f;  // starting weight; the base layer always counts fully
  std::string defaultState;
  std::vector<AnimatorStateData> states;
  std::vector<AnimatorTransition> anyState;
  int defaultStateIndex = 0;  // resolved at load

  void VisitFields(FieldVisitor& v) {
    v("name", name)("weight", weight)("defaultState", defaultState)("states", states)("anyState", anyState);
  }
};

class AnimatorController {
 public:
  // content/animators/NAME.json, cached by name. nullptr (with the errors logged) when missing
  // or invalid.
  static std::shared_ptr<const AnimatorController> Load(std::string_view name);
  static Result<std::shared_ptr<const AnimatorController>> TryLoad(std::string_view name);
  // From JSON already in memory; `file` names it in errors.
  static Result<std::shared_ptr<const AnimatorController>> FromJson(const Json& json, std::string name,
                                                                    std::string file = {});
  static void ClearCache();

  const std::string& name() const { return name_; }
  const std::vector<AnimatorControllerParameter>& parameters() const { return parameters_; }
  const std::vector<AnimatorLayerData>& layers() const { return layers_; }
  const std::vector<AnimationClipData>& clips() const { return clips_; }

  int FindParameter(int32_t hash) const;
  int FindLayer(std::string_view name) const;
  // A state of the layer by short-name or full-path hash; -1 when none.
  int FindState(int layer, int32_t hash) const;
  // Length and looping of a state's clip.
  float StateLength(int layer, int state) const;
  bool StateLoops(int layer, int state) const;
  const AnimationClipData* StateClip(int layer, int state) const;

 private:
  std::string name_;
  std::vector<AnimatorControllerParameter> parameters_;
  std::vector<AnimatorLayerData> layers_;
  std::vector<AnimationClipData> clips_;
};

template <>
struct FieldCodec<StateBehaviourSpec> {
  static bool Read(FieldVisitor& v, const Json& j, StateBehaviourSpec& out);
  static Json Write(FieldVisitor&, const StateBehaviourSpec& value) {
    Json j = value.fields;
    j["type"] = value.type;
    return j;
  }
};

}  // namespace engine
