#pragma once
// Animator: plays an AnimatorController's state machines on its object. It poses no bones; what
// the game sees is real: parameters, layer weights, states and their normalised times,
// transitions (conditions, exit times, blend durations, any-state), state behaviours and timed
// clip events.
//
// Updates: once per frame after the frame's routines (updateMode Normal), in unscaled time
// (UnscaledTime), or after each fixed step (AnimatePhysics); Update(dt) advances by hand.
// Play and CrossFade take effect at the next update, as parameters set meanwhile do.
//
// Clip events go to handlers registered by function name, usually by the behaviours on the
// animator's object:
//   animator->RegisterEvent("OnCallAction", this, &ActorAnimation::OnCallAction);   // (string)
// An event nobody registered is reported once per name.
#include <cstdint>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "engine/anim/animator_controller.h"
#include "engine/anim/animator_types.h"
#include "engine/anim/state_machine_behaviour.h"
#include "engine/core/behaviour.h"
#include "engine/core/event.h"

namespace engine {

class Animator : public Behaviour {
 public:
  Animator();
  ~Animator() override;

  static int32_t StringToHash(std::string_view name) { return NameHash(name); }

  // ---- controller ----
  // The content name the controller is loaded from ("actor" -> content/animators/actor.json).
  const std::string& controllerName() const { return controllerName_; }
  std::shared_ptr<const AnimatorController> runtimeAnimatorController() const { return controller_; }
  // Swapping the controller rebinds: parameters, states and behaviours start afresh.
  void runtimeAnimatorController(std::shared_ptr<const AnimatorController> controller);
  bool LoadController(std::string_view name);
  bool isInitialized() const { return controller_ != nullptr; }
  // Back to the controller's defaults: parameter values, default states at time 0, weights.
  void Rebind();

  // ---- playback ----
  float speed() const { return speed_; }
  void speed(float value) { speed_ = value; }
  AnimatorUpdateMode updateMode() const { return updateMode_; }
  void updateMode(AnimatorUpdateMode mode) { updateMode_ = mode; }
  bool applyRootMotion() const { return applyRootMotion_; }
  void applyRootMotion(bool value) { applyRootMotion_ = value; }
  // Keep parameters and states when the object is deactivated (else they reset on re-enable).
  bool keepAnimatorStateOnDisable() const { return keepStateOnDisable_; }
  void keepAnimatorStateOnDisable(bool value) { keepStateOnDisable_ = value; }
  // Advances every layer by deltaTime × speed.
  void Update(float deltaTime);
  void Update() override {}

  // Plays a state at once (next update). layer -1: the first layer that has the state.
  // normalizedTime: where to start; the default keeps a state that is already playing going.
  void Play(std::string_view stateName, int layer = -1, float normalizedTime = kKeepTime);
  void Play(int32_t stateNameHash, int layer = -1, float normalizedTime = kKeepTime);
  void PlayInFixedTime(std::string_view stateName, int layer = -1, float fixedTime = kKeepTime);
  // Blends to a state over a duration (a fraction of the current state, or seconds).
  void CrossFade(std::string_view stateName, float normalizedTransitionDuration, int layer = -1,
                 float normalizedTimeOffset = kKeepTime);
  void CrossFade(int32_t stateNameHash, float normalizedTransitionDuration, int layer = -1,
                 float normalizedTimeOffset = kKeepTime);
  void CrossFadeInFixedTime(std::string_view stateName, float fixedTransitionDuration, int layer = -1,
                            float normalizedTimeOffset = kKeepTime);
  void CrossFadeInFixedTime(int32_t stateNameHash, float fixedTransitionDuration, int layer = -1,
                            float normalizedTimeOffset = kKeepTime);
  static constexpr float kKeepTime = -std::numeric_limits<float>::infinity();

  // ---- states ----
  AnimatorStateInfo GetCurrentAnimatorStateInfo(int layer) const;
  // The state being blended to; a zero record when the layer is not in a transition.
  AnimatorStateInfo GetNextAnimatorStateInfo(int layer) const;
  AnimatorTransitionInfo GetAnimatorTransitionInfo(int layer) const;
  bool IsInTransition(int layer) const;
  bool HasState(int layer, int32_t stateHash) const;

  // ---- layers ----
  int layerCount() const;
  std::string GetLayerName(int layer) const;
  int GetLayerIndex(std::string_view layerName) const;  // -1 when none
  float GetLayerWeight(int layer) const;
  // 0..1; the base layer always weighs 1.
  void SetLayerWeight(int layer, float weight);

  // ---- parameters ----
  int parameterCount() const;
  const std::vector<AnimatorControllerParameter>& parameters() const;
  AnimatorControllerParameter GetParameter(int index) const;
  float GetFloat(std::string_view name) const { return GetFloat(NameHash(name)); }
  float GetFloat(int32_t id) const;
  int GetInteger(std::string_view name) const { return GetInteger(NameHash(name)); }
  int GetInteger(int32_t id) const;
  // For a trigger: whether it is set and not yet consumed by a transition.
  bool GetBool(std::string_view name) const { return GetBool(NameHash(name)); }
  bool GetBool(int32_t id) const;
  void SetFloat(std::string_view name, float value) { SetFloat(NameHash(name), value); }
  void SetFloat(int32_t id, float value);
  // Moves towards value, reaching it in about dampTime (critically damped).
  void SetFloat(std::string_view name, float value, float dampTime, float deltaTime) {
    SetFloat(NameHash(name), value, dampTime, deltaTime);
  }
  void SetFloat(int32_t id, float value, float dampTime, float deltaTime);
  void SetInteger(std::string_view name, int value) { SetInteger(NameHash(name), value); }
  void SetInteger(int32_t id, int value);
  void SetBool(std::string_view name, bool value) { SetBool(NameHash(name), value); }
  void SetBool(int32_t id, bool value);
  void SetTrigger(std::string_view name) { SetTrigger(NameHash(name)); }
  void SetTrigger(int32_t id);
  void ResetTrigger(std::string_view name) { ResetTrigger(NameHash(name)); }
  void ResetTrigger(int32_t id);
  bool HasParameter(int32_t id) const;

  // ---- clip events ----
  using EventHandler = std::function<void(const AnimationEvent&)>;
  // `owner` (optional) ties the handler to an engine object: it is skipped once that is destroyed.
  EventToken RegisterEvent(std::string functionName, EventHandler handler, const Object* owner = nullptr);
  template <class T>
  EventToken RegisterEvent(std::string functionName, T* obj, void (T::*method)(const AnimationEvent&)) {
    return RegisterEvent(std::move(functionName), [obj, method](const AnimationEvent& e) { (obj->*method)(e); },
                         AsOwner(obj));
  }
  template <class T, class S>
    requires std::is_convertible_v<const std::string&, S>
  EventToken RegisterEvent(std::string functionName, T* obj, void (T::*method)(S)) {
    return RegisterEvent(std::move(functionName),
                         [obj, method](const AnimationEvent& e) { (obj->*method)(e.stringParameter); }, AsOwner(obj));
  }
  template <class T>
  EventToken RegisterEvent(std::string functionName, T* obj, void (T::*method)()) {
    return RegisterEvent(std::move(functionName), [obj, method](const AnimationEvent&) { (obj->*method)(); },
                         AsOwner(obj));
  }
  bool UnregisterEvent(EventToken token);
  // Removes every handler tied to owner.
  void UnregisterEvents(const Object* owner);
  // Raised for every clip event after its handlers ran (tests and tools watch events here).
  Event<const AnimationEvent&> onAnimationEvent;

  // ---- state behaviours ----
  template <class T>
  T* GetBehaviour() const {
    for (auto& layer : behaviours_)
      for (auto& state : layer)
        for (auto& b : state)
          if (auto* t = dynamic_cast<T*>(b.get())) return t;
    return nullptr;
  }
  template <class T>
  std::vector<T*> GetBehaviours() const {
    std::vector<T*> out;
    for (auto& layer : behaviours_)
      for (auto& state : layer)
        for (auto& b : state)
          if (auto* t = dynamic_cast<T*>(b.get())) out.push_back(t);
    return out;
  }

  // ---- engine ----
  void VisitFields(FieldVisitor& v) override;
  void Awake() override;
  void OnEnable() override;
  void OnDisable() override;

 private:
  struct Value {
    float f = 0.0f;
    int i = 0;
    bool b = false;
    float dampVelocity = 0.0f;  // SetFloat with damping
  };
  struct Pending {
    int state = -1;
    float time = kKeepTime;  // normalised, or seconds when fixedTime
    bool fixedTime = false;
    float fade = -1.0f;      // < 0: play at once
    bool fadeFixed = false;
  };
  struct LayerState {
    int current = -1;
    float time = 0.0f;  // normalised time of `current`
    bool entered = false;  // OnStateEnter has run for `current`
    int next = -1;
    float nextTime = 0.0f;
    float elapsed = 0.0f;   // seconds into the transition
    float duration = 0.0f;  // seconds
    bool anyState = false;
    int32_t transitionHash = 0;
    float weight = 1.0f;
    bool hasPending = false;
    Pending pending;
  };
  struct Handler {
    uint64_t token = 0;
    std::string functionName;
    EventHandler fn;
    bool watchesOwner = false;
    uint32_t ownerIndex = 0, ownerGeneration = 0;
  };
  struct FiredEvent {
    const AnimationEvent* event;
    int layer;
    int state;
  };

  template <class T>
  static const Object* AsOwner(T* obj) {
    if constexpr (std::is_base_of_v<Object, T>) return obj;
    else return nullptr;
  }

  void Bind();
  int ParamIndex(int32_t id, AnimatorControllerParameterType want, const char* op) const;
  int ResolveLayerForState(int32_t hash, int layer, const char* op) const;
  void Request(int layer, Pending p);
  AnimatorStateInfo InfoOf(int layer, int state, float time) const;
  float StateRate(int layer, int state) const;  // normalised time per second
  bool ConditionsHold(const AnimatorTransition& t) const;
  void ConsumeTriggers(const AnimatorTransition& t);
  const AnimatorTransition* FindTransition(int layer, float from, float to, float& overshoot) const;
  void CollectEvents(int layer, int state, float from, float to, bool inclusive);
  // Callbacks; false when the animator was rebound or destroyed by the callback.
  bool Enter(int layer, int state, float time);
  bool Exit(int layer, int state, float time);
  bool UpdateCallbacks(int layer);
  bool StepLayer(int layer, float dt);
  bool ApplyPending(int layer);
  void Dispatch();

  std::string controllerName_;
  std::shared_ptr<const AnimatorController> controller_;
  float speed_ = 1.0f;
  AnimatorUpdateMode updateMode_ = AnimatorUpdateMode::Normal;
  bool applyRootMotion_ = false;
  bool keepStateOnDisable_ = false;

  std::vector<Value> values_;
  std::vector<LayerState> layers_;
  std::vector<std::vector<std::vector<std::unique_ptr<StateMachineBehaviour>>>> behaviours_;  // [layer][state]
  std::vector<Handler> handlers_;
  uint64_t nextToken_ = 1;
  std::vector<FiredEvent> fired_;
  mutable std::map<std::string, bool, std::less<>> reportedMissing_;  // warnings said once
  uint64_t bindGeneration_ = 0;
  bool needsRebind_ = false;
  bool updating_ = false;
};

}  // namespace engine
