#pragma once
// StateMachineBehaviour: a small script that designers attach to a state of an animator
// controller, by type name, with designer fields:
//   "behaviours": [ {"type": "AnimatorStateAction", "actionName": "punch"} ]
// Every Animator gets its own instances (one per attachment), owned by the animator and made
// when its controller is bound. The animator calls OnStateEnter when the state starts (for a
// blended transition: when the blend starts), OnStateUpdate on every update the state is
// playing, and OnStateExit when the state ends (when a blend away from it completes).
//
//   class AnimatorStateAction : public engine::StateMachineBehaviour { ... };
//   ENGINE_REGISTER_STATE_BEHAVIOUR(AnimatorStateAction, "AnimatorStateAction");   // in its .cpp
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/anim/animator_types.h"
#include "engine/core/fields.h"

namespace engine {

class Animator;

class StateMachineBehaviour {
 public:
  virtual ~StateMachineBehaviour() = default;

  // Designer fields, read from the controller file (see fields.h).
  virtual void VisitFields(FieldVisitor& v) { (void)v; }

  virtual void OnStateEnter(Animator& animator, const AnimatorStateInfo& stateInfo, int layerIndex) {
    (void)animator, (void)stateInfo, (void)layerIndex;
  }
  virtual void OnStateUpdate(Animator& animator, const AnimatorStateInfo& stateInfo, int layerIndex) {
    (void)animator, (void)stateInfo, (void)layerIndex;
  }
  virtual void OnStateExit(Animator& animator, const AnimatorStateInfo& stateInfo, int layerIndex) {
    (void)animator, (void)stateInfo, (void)layerIndex;
  }

  // The registered type name.
  const std::string& typeName() const { return typeName_; }

 private:
  friend class StateMachineBehaviourRegistry;
  std::string typeName_;
};

class StateMachineBehaviourRegistry {
 public:
  using Factory = std::function<std::unique_ptr<StateMachineBehaviour>()>;
  template <class T>
  static bool Register(std::string name) {
    return Add(std::move(name), [] { return std::unique_ptr<StateMachineBehaviour>(new T()); });
  }
  static bool Add(std::string name, Factory factory);
  static bool Has(std::string_view name);
  // A new instance, or nullptr for an unknown name.
  static std::unique_ptr<StateMachineBehaviour> Create(std::string_view name);
  static std::vector<std::string> Names();
};

}  // namespace engine

#define ENGINE_SMB_CONCAT2(a, b) a##b
#define ENGINE_SMB_CONCAT(a, b) ENGINE_SMB_CONCAT2(a, b)
#define ENGINE_REGISTER_STATE_BEHAVIOUR(Type, Name)                                           \
  namespace {                                                                                 \
  [[maybe_unused]] const bool ENGINE_SMB_CONCAT(engine_smb_registered_, __COUNTER__) =        \
      ::engine::StateMachineBehaviourRegistry::Register<Type>(Name);                          \
  }
