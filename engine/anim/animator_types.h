#pragma once
// Value types of the animation module: parameter kinds, state and transition info records and
// the clip event record handed to receivers.
#include <cstdint>
#include <string>
#include <string_view>

#include "engine/core/fields.h"
#include "engine/core/name_hash.h"

namespace engine {

// Fixed values: they travel in network streams and must agree between clients.
enum class AnimatorControllerParameterType { Float = 1, Int = 3, Bool = 4, Trigger = 9 };

// Condition modes (fixed values).
enum class AnimatorConditionMode { If = 1, IfNot = 2, Greater = 3, Less = 4, Equals = 6, NotEqual = 7 };

// When the animator advances: after the frame's routines (Normal), after each fixed step with
// the physics (AnimatePhysics), or in unscaled time after the routines (UnscaledTime).
enum class AnimatorUpdateMode { Normal = 0, AnimatePhysics = 1, UnscaledTime = 2 };

struct AnimatorControllerParameter {
  std::string name;
  int32_t nameHash = 0;
  AnimatorControllerParameterType type = AnimatorControllerParameterType::Float;
  float defaultFloat = 0.0f;
  int defaultInt = 0;
  bool defaultBool = false;
};

// A snapshot of one layer's state. normalizedTime counts loops in its integer part.
struct AnimatorStateInfo {
  int32_t fullPathHash = 0;   // "Layer.State"
  int32_t shortNameHash = 0;  // "State"
  int32_t nameHash = 0;       // same as fullPathHash
  int32_t tagHash = 0;
  float normalizedTime = 0.0f;
  float length = 0.0f;  // seconds of one loop at the state's own speed
  float speed = 1.0f;
  float speedMultiplier = 1.0f;
  bool loop = false;

  // True when `name` is the state's name or its "Layer.State" path.
  bool IsName(std::string_view name) const {
    int32_t h = NameHash(name);
    return h == fullPathHash || h == shortNameHash;
  }
  bool IsTag(std::string_view tag) const { return NameHash(tag) == tagHash; }
};

struct AnimatorTransitionInfo {
  float normalizedTime = 0.0f;  // 0..1 through the blend
  float duration = 0.0f;        // seconds
  bool anyState = false;
  int32_t fullPathHash = 0;  // "Layer.From -> Layer.To"
  int32_t nameHash = 0;      // the transition's own name, when it has one
  bool IsName(std::string_view name) const { return NameHash(name) == nameHash && nameHash != 0; }
};

// A timed event of a clip, as received by a handler.
struct AnimationEvent {
  std::string functionName;
  std::string stringParameter;
  float floatParameter = 0.0f;
  int intParameter = 0;
  float time = 0.0f;  // seconds into the clip
  // Where it came from.
  std::string clipName;
  int layerIndex = 0;
  AnimatorStateInfo animatorStateInfo;

  void VisitFields(FieldVisitor& v) {
    v("time", time)("functionName", functionName)("stringParameter", stringParameter)("floatParameter", floatParameter)(
        "intParameter", intParameter);
  }
};

}  // namespace engine

ENGINE_ENUM_NAMES(engine::AnimatorControllerParameterType, {engine::AnimatorControllerParameterType::Float, "Float"},
                  {engine::AnimatorControllerParameterType::Int, "Int"},
                  {engine::AnimatorControllerParameterType::Bool, "Bool"},
                  {engine::AnimatorControllerParameterType::Trigger, "Trigger"});
ENGINE_ENUM_NAMES(engine::AnimatorConditionMode, {engine::AnimatorConditionMode::If, "If"},
                  {engine::AnimatorConditionMode::IfNot, "IfNot"}, {engine::AnimatorConditionMode::Greater, "Greater"},
                  {engine::AnimatorConditionMode::Less, "Less"}, {engine::AnimatorConditionMode::Equals, "Equals"},
                  {engine::AnimatorConditionMode::NotEqual, "NotEqual"});
ENGINE_ENUM_NAMES(engine::AnimatorUpdateMode, {engine::AnimatorUpdateMode::Normal, "Normal"},
                  {engine::AnimatorUpdateMode::AnimatePhysics, "AnimatePhysics"},
                  {engine::AnimatorUpdateMode::UnscaledTime, "UnscaledTime"});
