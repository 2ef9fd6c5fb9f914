/*
 * Plays a controller's layered state machines in normalised time. Binding copies the controller's
 * defaults into per-parameter values and per-layer records. An update then goes layer by layer: it
 * applies a queued play or fade, moves time on, takes transitions and queues clip events, and
 * hands those events to handlers once the last layer has moved. State callbacks and event handlers
 * run inside the update and may rebind or destroy the animator, so the code around them checks a
 * self reference and the bind generation before it uses member data again.
 */
#include "engine/anim/animator.h"

#include <algorithm>
#include <cmath>

#include "engine/core/component_registry.h"
#include "engine/core/fields.h"
#include "engine/core/log.h"
#include "engine/core/scene_object.h"
#include "engine/time/runtime.h"
#include "engine/time/time.h"

ENGINE_REGISTER_COMPONENT(engine::Animator, "Animator");

namespace engine {

namespace {

constexpr int kMaxTransitionsPerUpdate = 8;  // a chain of instant transitions stops here
constexpr int kMaxLoopsPerEvent = 64;        // a huge step fires an event at most this often

// Advances every enabled animator: after the frame's routines, or after each fixed step for
// those that animate with the physics. Animators run in the order they were enabled.
struct AnimatorSystem {
  // Kept in the order of enabling. Entries can turn null when an animator is destroyed; Run and
  // Remove sweep those out.
  std::vector<Ref<Animator>> animators;
  SystemId frame = 0, fixed = 0;

  // Both systems capture this, so the object must stay at one address for as long as the runtime
  // calls them.
  AnimatorSystem() {
    if (Runtime* rt = Runtime::current()) {
      frame = rt->AddSystem(
          Phase::AfterRoutines, [this] { Run(false); }, 0, "anim.animators");
      fixed = rt->AddSystem(
          Phase::FixedUpdate, [this] { Run(true); }, 100, "anim.animators.physics");
    }
  }
  // The update mode is read on each pass, so a change of mode moves an animator between the frame
  // pass and the physics pass without registering it again.
  void Run(bool physics) {
    // Walks a copy because callbacks inside Update can enable or disable animators, which edits
    // the member list. One added meanwhile waits for the next pass; one disabled meanwhile is
    // caught by the isActiveAndEnabled check.
    auto list = animators;
    for (auto& r : list) {
      Animator* a = r.get();
      if (!a || !a->isActiveAndEnabled()) continue;
      bool wantsPhysics = a->updateMode() == AnimatorUpdateMode::AnimatePhysics;
      if (wantsPhysics != physics) continue;
      float dt = physics ? Time::fixedDeltaTime()
                         : (a->updateMode() == AnimatorUpdateMode::UnscaledTime ? Time::unscaledDeltaTime()
                                                                                 : Time::deltaTime());
      a->Update(dt);
    }
    std::erase_if(animators, [](const Ref<Animator>& r) { return !r; });
  }
  // An animator already listed keeps its place, so adding it twice neither updates it twice nor
  // changes the order.
  void Add(Animator* a) {
    for (auto& r : animators)
      if (r.get() == a) return;
    animators.emplace_back(a);
  }
  void Remove(Animator* a) {
    std::erase_if(animators, [a](const Ref<Animator>& r) { return !r || r.get() == a; });
  }
};

// Null without a current runtime. Enabling and disabling then skip the list, and the animator
// moves only when Update(dt) is called by hand.
AnimatorSystem* System() {
  Runtime* rt = Runtime::current();
  return rt ? &rt->Service<AnimatorSystem>() : nullptr;
}

std::string Describe(const Animator* a) { return a->gameObject() ? a->gameObject()->name() : std::string("?"); }

}  // namespace

Animator::Animator() = default;
Animator::~Animator() = default;

void Animator::VisitFields(FieldVisitor& v) {
  Behaviour::VisitFields(v);
  v("controller", controllerName_)("speed", speed_)("applyRootMotion", applyRootMotion_)("updateMode", updateMode_)(
      "keepAnimatorStateOnDisable", keepStateOnDisable_);
}

// ---- lifecycle -------------------------------------------------------------------------------

void Animator::Awake() {
  // A controller assigned in code before this point wins; the name is used only when there is
  // none.
  if (!controller_ && !controllerName_.empty()) LoadController(controllerName_);
}

void Animator::OnEnable() {
  if (System()) System()->Add(this);
  // The reset asked for by OnDisable happens here, on the way back in, so parameters and states
  // can still be read while the animator is disabled. The flag starts false, so the first enable
  // does not bind again.
  if (needsRebind_) {
    needsRebind_ = false;
    Rebind();
  }
}

void Animator::OnDisable() {
  if (System()) System()->Remove(this);
  needsRebind_ = !keepStateOnDisable_;
}

// ---- controller ------------------------------------------------------------------------------

bool Animator::LoadController(std::string_view name) {
  controllerName_ = std::string(name);
  auto c = AnimatorController::Load(name);
  if (!c) {
    Log::Error("Animator.LoadController > " + Describe(this) + ": controller '" + std::string(name) +
               "' did not load");
    // A failed load also drops the controller that was playing. controllerName_ keeps the
    // requested name, because a null controller does not overwrite it.
    runtimeAnimatorController(nullptr);
    return false;
  }
  runtimeAnimatorController(std::move(c));
  return true;
}

// There is no test for the same controller, so assigning the one already playing also resets
// parameters and states.
void Animator::runtimeAnimatorController(std::shared_ptr<const AnimatorController> controller) {
  controller_ = std::move(controller);
  if (controller_) controllerName_ = controller_->name();
  Bind();
}

void Animator::Rebind() { Bind(); }

// Rebuilds the run-time state from the controller. With none, the arrays stay empty and
// layerCount() is 0, which makes the range checks elsewhere reject every layer. Event handlers and
// the record of warnings already given survive a rebind.
void Animator::Bind() {
  // Raised so that an Enter, Exit, UpdateCallbacks or Dispatch further up the call stack sees that
  // its references into the arrays cleared below are dead.
  ++bindGeneration_;
  values_.clear();
  layers_.clear();
  behaviours_.clear();
  fired_.clear();
  if (!controller_) return;
  // values_ runs parallel to the controller's parameter list; conditions and speed multipliers
  // index it directly.
  for (auto& p : controller_->parameters()) values_.push_back({p.defaultFloat, p.defaultInt, p.defaultBool});
  const auto& layers = controller_->layers();
  layers_.resize(layers.size());
  behaviours_.resize(layers.size());
  for (std::size_t l = 0; l < layers.size(); ++l) {
    const AnimatorLayerData& D = layers[l];
    LayerState& L = layers_[l];
    L.current = D.defaultStateIndex;
    // Time is normalised, so a cycle offset of 0.25 starts a quarter of the way through. `entered`
    // stays false here: OnStateEnter runs in the first update, not during binding.
    L.time = D.states[static_cast<std::size_t>(D.defaultStateIndex)].cycleOffset;
    L.weight = l == 0 ? 1.0f : D.weight;
    behaviours_[l].resize(D.states.size());
    for (std::size_t s = 0; s < D.states.size(); ++s) {
      for (const StateBehaviourSpec& spec : D.states[s].behaviours) {
        auto b = StateMachineBehaviourRegistry::Create(spec.type);
        if (!b) continue;  // checked at load; a type unregistered since then is skipped
        // Field errors are logged, and the behaviour is added all the same.
        for (auto& e : ReadRecord(spec.fields, *b))
          Log::Error("Animator.Bind > " + controller_->name() + ": " + spec.type + ": " + e);
        behaviours_[l][s].push_back(std::move(b));
      }
    }
  }
}

// ---- parameters ------------------------------------------------------------------------------

int Animator::ParamIndex(int32_t id, AnimatorControllerParameterType want, const char* op) const {
  // Warns once per operation and id: a bad id 7 gives one warning for "GetFloat:7" and another for
  // "SetFloat:7". The key leaves out the cause, so an id first reported for want of a controller
  // stays quiet later if it has the wrong type.
  auto report = [&](const std::string& what) {
    std::string key = std::string(op) + ":" + std::to_string(id);
    if (reportedMissing_[key]) return;
    reportedMissing_[key] = true;
    Log::Warning("Animator." + std::string(op) + " > " + Describe(this) + ": " + what);
  };
  if (!controller_) {
    report("no controller is playing");
    return -1;
  }
  int i = controller_->FindParameter(id);
  if (i < 0) {
    report("parameter " + std::to_string(id) + " does not exist in '" + controller_->name() + "'");
    return -1;
  }
  auto type = controller_->parameters()[static_cast<std::size_t>(i)].type;
  // A trigger may be used as a bool, so GetBool and SetBool accept one. The reverse is refused:
  // SetTrigger on a plain bool warns and does nothing.
  bool ok = type == want || (want == AnimatorControllerParameterType::Bool && type == AnimatorControllerParameterType::Trigger);
  if (!ok) {
    report("parameter '" + controller_->parameters()[static_cast<std::size_t>(i)].name + "' is not of that type");
    return -1;
  }
  return i;
}

bool Animator::HasParameter(int32_t id) const { return controller_ && controller_->FindParameter(id) >= 0; }

int Animator::parameterCount() const { return controller_ ? static_cast<int>(controller_->parameters().size()) : 0; }

const std::vector<AnimatorControllerParameter>& Animator::parameters() const {
  static const std::vector<AnimatorControllerParameter> empty;
  return controller_ ? controller_->parameters() : empty;
}

// Gives the definition with its default values; the current value comes from GetFloat, GetInteger
// or GetBool.
AnimatorControllerParameter Animator::GetParameter(int index) const {
  if (index < 0 || index >= parameterCount()) {
    Log::Error("Animator.GetParameter > index " + std::to_string(index) + " is out of range");
    return {};
  }
  return controller_->parameters()[static_cast<std::size_t>(index)];
}

float Animator::GetFloat(int32_t id) const {
  int i = ParamIndex(id, AnimatorControllerParameterType::Float, "GetFloat");
  return i < 0 ? 0.0f : values_[static_cast<std::size_t>(i)].f;
}
int Animator::GetInteger(int32_t id) const {
  int i = ParamIndex(id, AnimatorControllerParameterType::Int, "GetInteger");
  return i < 0 ? 0 : values_[static_cast<std::size_t>(i)].i;
}
bool Animator::GetBool(int32_t id) const {
  int i = ParamIndex(id, AnimatorControllerParameterType::Bool, "GetBool");
  return i >= 0 && values_[static_cast<std::size_t>(i)].b;
}
void Animator::SetFloat(int32_t id, float value) {
  int i = ParamIndex(id, AnimatorControllerParameterType::Float, "SetFloat");
  if (i >= 0) values_[static_cast<std::size_t>(i)].f = value;
}
void Animator::SetFloat(int32_t id, float value, float dampTime, float deltaTime) {
  int i = ParamIndex(id, AnimatorControllerParameterType::Float, "SetFloat");
  if (i < 0) return;
  Value& v = values_[static_cast<std::size_t>(i)];
  // dampVelocity carries the motion from one call to the next, so the value approaches its target
  // only while this is called repeatedly. A dampTime of 0 or less sets the value at once.
  v.f = dampTime > 0.0f ? Mathf::SmoothDamp(v.f, value, v.dampVelocity, dampTime, Mathf::Infinity, deltaTime) : value;
}
void Animator::SetInteger(int32_t id, int value) {
  int i = ParamIndex(id, AnimatorControllerParameterType::Int, "SetInteger");
  if (i >= 0) values_[static_cast<std::size_t>(i)].i = value;
}
void Animator::SetBool(int32_t id, bool value) {
  int i = ParamIndex(id, AnimatorControllerParameterType::Bool, "SetBool");
  if (i >= 0) values_[static_cast<std::size_t>(i)].b = value;
}
void Animator::SetTrigger(int32_t id) {
  int i = ParamIndex(id, AnimatorControllerParameterType::Trigger, "SetTrigger");
  // Shares the bool slot and stays set across updates until a transition that lists it is taken or
  // it is reset.
  if (i >= 0) values_[static_cast<std::size_t>(i)].b = true;
}
void Animator::ResetTrigger(int32_t id) {
  int i = ParamIndex(id, AnimatorControllerParameterType::Trigger, "ResetTrigger");
  if (i >= 0) values_[static_cast<std::size_t>(i)].b = false;
}

// ---- layers ----------------------------------------------------------------------------------

int Animator::layerCount() const { return static_cast<int>(layers_.size()); }

std::string Animator::GetLayerName(int layer) const {
  if (!controller_ || layer < 0 || layer >= layerCount()) return {};
  return controller_->layers()[static_cast<std::size_t>(layer)].name;
}

int Animator::GetLayerIndex(std::string_view layerName) const {
  return controller_ ? controller_->FindLayer(layerName) : -1;
}

float Animator::GetLayerWeight(int layer) const {
  if (layer < 0 || layer >= layerCount()) return 0.0f;
  return layers_[static_cast<std::size_t>(layer)].weight;
}

void Animator::SetLayerWeight(int layer, float weight) {
  if (layer < 0 || layer >= layerCount()) {
    Log::Warning("Animator.SetLayerWeight > " + Describe(this) + ": no layer " + std::to_string(layer));
    return;
  }
  if (layer == 0) return;  // the base layer always counts fully
  // A weight of 0 also stops the layer's clip events from being collected, though its states,
  // transitions and callbacks go on.
  layers_[static_cast<std::size_t>(layer)].weight = Mathf::Clamp01(weight);
}

// ---- states ----------------------------------------------------------------------------------

float Animator::StateRate(int layer, int state) const {
  const AnimatorStateData& s =
      controller_->layers()[static_cast<std::size_t>(layer)].states[static_cast<std::size_t>(state)];
  float mult = s.speedParameterIndex >= 0 ? values_[static_cast<std::size_t>(s.speedParameterIndex)].f : 1.0f;
  // A 2 second state at speed 1 with a multiplier of 0.5 gives 1 * 0.5 / 2 = 0.25 per second, so
  // one cycle takes 4 seconds. A negative speed gives a negative rate and plays backwards. The
  // state length must not be 0.
  return s.speed * mult / controller_->StateLength(layer, state);
}

AnimatorStateInfo Animator::InfoOf(int layer, int state, float time) const {
  AnimatorStateInfo info;
  if (!controller_ || state < 0) return info;
  const AnimatorStateData& s =
      controller_->layers()[static_cast<std::size_t>(layer)].states[static_cast<std::size_t>(state)];
  info.fullPathHash = info.nameHash = s.fullPathHash;
  info.shortNameHash = s.shortNameHash;
  info.tagHash = s.tagHash;
  info.normalizedTime = time;
  float len = controller_->StateLength(layer, state);
  // Seconds at the state's own speed: 2 seconds at speed 0.5 or -0.5 reads as 4. The parameter
  // multiplier and the animator's speed are left out, and a stopped state reports its plain length
  // instead of dividing by 0.
  info.length = s.speed != 0.0f ? len / std::fabs(s.speed) : len;
  info.speed = s.speed;
  info.speedMultiplier = s.speedParameterIndex >= 0 ? values_[static_cast<std::size_t>(s.speedParameterIndex)].f : 1.0f;
  info.loop = controller_->StateLoops(layer, state);
  return info;
}

AnimatorStateInfo Animator::GetCurrentAnimatorStateInfo(int layer) const {
  if (layer < 0 || layer >= layerCount()) return {};
  const LayerState& L = layers_[static_cast<std::size_t>(layer)];
  return InfoOf(layer, L.current, L.time);
}

AnimatorStateInfo Animator::GetNextAnimatorStateInfo(int layer) const {
  if (layer < 0 || layer >= layerCount()) return {};
  const LayerState& L = layers_[static_cast<std::size_t>(layer)];
  return L.next >= 0 ? InfoOf(layer, L.next, L.nextTime) : AnimatorStateInfo{};
}

AnimatorTransitionInfo Animator::GetAnimatorTransitionInfo(int layer) const {
  AnimatorTransitionInfo t;
  if (layer < 0 || layer >= layerCount()) return t;
  const LayerState& L = layers_[static_cast<std::size_t>(layer)];
  if (L.next < 0) return t;
  t.duration = L.duration;
  // A transition without duration counts as finished, which also avoids dividing by 0.
  t.normalizedTime = L.duration > 0.0f ? Mathf::Clamp01(L.elapsed / L.duration) : 1.0f;
  t.anyState = L.anyState;
  // Stays 0 for a blend started by CrossFade, which has no transition record behind it.
  t.nameHash = L.transitionHash;
  const auto& D = controller_->layers()[static_cast<std::size_t>(layer)];
  // Hashes text of the form "Base.Idle -> Base.Run", with the layer name on both sides.
  t.fullPathHash = NameHash(D.name + "." + D.states[static_cast<std::size_t>(L.current)].name + " -> " + D.name + "." +
                            D.states[static_cast<std::size_t>(L.next)].name);
  return t;
}

bool Animator::IsInTransition(int layer) const {
  return layer >= 0 && layer < layerCount() && layers_[static_cast<std::size_t>(layer)].next >= 0;
}

bool Animator::HasState(int layer, int32_t stateHash) const {
  return controller_ && controller_->FindState(layer, stateHash) >= 0;
}

// ---- play requests ---------------------------------------------------------------------------

int Animator::ResolveLayerForState(int32_t hash, int layer, const char* op) const {
  if (!controller_) {
    Log::Warning("Animator." + std::string(op) + " > " + Describe(this) + ": no controller is playing");
    return -1;
  }
  if (layer >= layerCount()) {
    Log::Warning("Animator." + std::string(op) + " > " + Describe(this) + ": no layer " + std::to_string(layer));
    return -1;
  }
  // A given layer is checked alone; a negative one searches upwards from layer 0 and takes the
  // first match. A result of 0 or more guarantees that FindState succeeds on that layer, which the
  // callers rely on when they build the request.
  if (layer >= 0) return controller_->FindState(layer, hash) >= 0 ? layer : -1;
  for (int l = 0; l < layerCount(); ++l)
    if (controller_->FindState(l, hash) >= 0) return l;
  return -1;
}

// Each layer has one slot, so a later request replaces an earlier one: Play("A") followed by
// CrossFade("B") on one layer before the update only fades to B. The layer must already be valid.
void Animator::Request(int layer, Pending p) {
  LayerState& L = layers_[static_cast<std::size_t>(layer)];
  L.pending = p;
  L.hasPending = true;
}

void Animator::Play(std::string_view stateName, int layer, float normalizedTime) {
  Play(NameHash(stateName), layer, normalizedTime);
}

void Animator::Play(int32_t hash, int layer, float normalizedTime) {
  int l = ResolveLayerForState(hash, layer, "Play");
  if (l < 0) {
    Log::Warning("Animator.Play > " + Describe(this) + ": no state " + std::to_string(hash));
    return;
  }
  Request(l, {controller_->FindState(l, hash), normalizedTime, false, -1.0f, false});
}

void Animator::PlayInFixedTime(std::string_view stateName, int layer, float fixedTime) {
  int32_t hash = NameHash(stateName);
  int l = ResolveLayerForState(hash, layer, "PlayInFixedTime");
  if (l < 0) {
    Log::Warning("Animator.PlayInFixedTime > " + Describe(this) + ": no state '" + std::string(stateName) + "'");
    return;
  }
  // The true marks the time as seconds; ApplyPending turns it into normalised time once it has the
  // state's length.
  Request(l, {controller_->FindState(l, hash), fixedTime, true, -1.0f, false});
}

void Animator::CrossFade(std::string_view stateName, float d, int layer, float offset) {
  CrossFade(NameHash(stateName), d, layer, offset);
}

void Animator::CrossFade(int32_t hash, float d, int layer, float offset) {
  int l = ResolveLayerForState(hash, layer, "CrossFade");
  if (l < 0) {
    Log::Warning("Animator.CrossFade > " + Describe(this) + ": no state " + std::to_string(hash));
    return;
  }
  // Clamped because ApplyPending takes a negative fade to mean Play. A fade of 0 is still a blend,
  // which StepLayer completes in the same update.
  Request(l, {controller_->FindState(l, hash), offset, false, std::max(0.0f, d), false});
}

void Animator::CrossFadeInFixedTime(std::string_view stateName, float d, int layer, float offset) {
  CrossFadeInFixedTime(NameHash(stateName), d, layer, offset);
}

void Animator::CrossFadeInFixedTime(int32_t hash, float d, int layer, float offset) {
  int l = ResolveLayerForState(hash, layer, "CrossFadeInFixedTime");
  if (l < 0) {
    Log::Warning("Animator.CrossFadeInFixedTime > " + Describe(this) + ": no state " + std::to_string(hash));
    return;
  }
  // Only the fade is in seconds here; the offset remains normalised.
  Request(l, {controller_->FindState(l, hash), offset, false, std::max(0.0f, d), true});
}

// ---- evaluation ------------------------------------------------------------------------------

bool Animator::ConditionsHold(const AnimatorTransition& t) const {
  // Conditions are joined by "and". An empty list holds, which is why FindTransition itself turns
  // away transitions with neither conditions nor an exit time.
  for (const AnimatorCondition& c : t.conditions) {
    const Value& v = values_[static_cast<std::size_t>(c.parameterIndex)];
    auto type = controller_->parameters()[static_cast<std::size_t>(c.parameterIndex)].type;
    bool ok = false;
    switch (c.mode) {
      case AnimatorConditionMode::If: ok = v.b; break;
      case AnimatorConditionMode::IfNot: ok = !v.b; break;
      case AnimatorConditionMode::Greater:
        ok = type == AnimatorControllerParameterType::Int ? static_cast<float>(v.i) > c.threshold : v.f > c.threshold;
        break;
      case AnimatorConditionMode::Less:
        ok = type == AnimatorControllerParameterType::Int ? static_cast<float>(v.i) < c.threshold : v.f < c.threshold;
        break;
      // Equality uses the integer slot, converted to float to match the threshold; that is exact
      // for magnitudes up to 16777216.
      case AnimatorConditionMode::Equals: ok = static_cast<float>(v.i) == c.threshold; break;
      case AnimatorConditionMode::NotEqual: ok = static_cast<float>(v.i) != c.threshold; break;
    }
    if (!ok) return false;
  }
  return true;
}

// Called only for a transition that is taken, so a trigger tested by one that fails stays set.
// Parameters are shared by the layers, which step in ascending order: the first layer to use a
// trigger clears it for those after it.
void Animator::ConsumeTriggers(const AnimatorTransition& t) {
  for (const AnimatorCondition& c : t.conditions)
    if (controller_->parameters()[static_cast<std::size_t>(c.parameterIndex)].type ==
        AnimatorControllerParameterType::Trigger)
      values_[static_cast<std::size_t>(c.parameterIndex)].b = false;
}

// The first transition ready in the time window (from, to] of the current state: any-state
// transitions first, then the state's own, each in file order. `overshoot` gets the seconds by
// which an exit time was passed, so the destination starts exactly on time.
const AnimatorTransition* Animator::FindTransition(int layer, float from, float to, float& overshoot) const {
  const AnimatorLayerData& D = controller_->layers()[static_cast<std::size_t>(layer)];
  const LayerState& L = layers_[static_cast<std::size_t>(layer)];
  float rate = StateRate(layer, L.current);
  bool loops = controller_->StateLoops(layer, L.current);
  auto ready = [&](const AnimatorTransition& t, float& over) {
    over = 0.0f;
    if (!t.hasExitTime && t.conditions.empty()) return false;
    if (t.hasExitTime) {
      // Exit times are met only while playing forwards. This also keeps the division by rate below
      // away from 0.
      if (rate <= 0.0f) return false;
      float passed = 0.0f;
      if (loops && t.exitTime < 1.0f) {
        // Checked once per loop, at the exit time.
        if (to < t.exitTime) return false;
        // Counts exit points passed before and after the step. With exit time 0.75, a step from
        // 1.6 to 1.8 gives floor(0.85) = 0 and floor(1.05) = 1, so one was crossed. It was passed
        // by 1.8 - 1.75 = 0.05, which at a rate of 0.5 is 0.1 seconds of overshoot. If the
        // conditions fail at that moment, the transition waits for the next loop.
        float kTo = std::floor(to - t.exitTime), kFrom = std::floor(from - t.exitTime);
        if (!(kTo > kFrom || (from < t.exitTime && to >= t.exitTime))) return false;
        passed = to - (t.exitTime + kTo);
      } else {
        if (to < t.exitTime) return false;
        // Here the exit time stays passed, so the transition can wait for its conditions. Only the
        // step that crosses it has overshoot: with exit time 0.9, moving from 0.8 to 1.0 passes it
        // by 0.1, and later steps start the blend with 0.
        passed = from < t.exitTime ? to - t.exitTime : 0.0f;
      }
      over = std::max(0.0f, passed / rate);
    }
    return ConditionsHold(t);
  };
  for (const AnimatorTransition& t : D.anyState) {
    // Without this, a condition that stays true would restart the state it has just led to.
    if (!t.canTransitionToSelf && t.destination == L.current) continue;
    if (!t.hasExitTime && ready(t, overshoot)) return &t;  // any-state transitions have no source time
  }
  for (const AnimatorTransition& t : D.states[static_cast<std::size_t>(L.current)].transitions)
    if (ready(t, overshoot)) return &t;
  return nullptr;
}

void Animator::CollectEvents(int layer, int state, float from, float to, bool inclusive) {
  // Tested when events are collected, so a layer raised from 0 later in the update does not
  // recover the events it skipped.
  if (layer != 0 && layers_[static_cast<std::size_t>(layer)].weight <= 0.0f) return;
  const AnimationClipData* clip = controller_->StateClip(layer, state);
  // An empty window matches nothing unless inclusive, which is how the start point of a newly
  // entered state is tested.
  if (!clip || clip->events.empty() || (from == to && !inclusive)) return;
  bool forward = to >= from;
  float lo = forward ? from : to, hi = forward ? to : from;
  bool loops = clip->loop;
  for (const AnimationEvent& ev : clip->events) {
    float e = ev.time / clip->length;
    if (!loops) {
      // The window leaves out its starting edge so that neighbouring steps do not share an event:
      // one at 0.5 fires in (0.2, 0.5] and not again in (0.5, 0.8]. Playing backwards mirrors
      // this, and inclusive adds the starting edge for a state just entered.
      bool in = forward ? ((inclusive ? e >= lo : e > lo) && e <= hi) : (e >= lo && (inclusive ? e <= hi : e < hi));
      if (in) fired_.push_back({&ev, layer, state});
      continue;
    }
    // An event at e recurs at k + e for each loop k. For e = 0.5 and the window (0.9, 2.6], k runs
    // from -1 to 3 and the hits are 1.5 and 2.5. Starting one loop early matters for an event at
    // the clip's very end: e = 1 with a window opening at 1 is found at k = 0.
    float k0 = std::floor(lo) - 1.0f;
    int fired = 0;
    for (float k = k0; k <= std::floor(hi) + 1.0f && fired < kMaxLoopsPerEvent; k += 1.0f) {
      float t = k + e;
      bool in = forward ? ((inclusive ? t >= lo : t > lo) && t <= hi) : (t >= lo && (inclusive ? t <= hi : t < hi));
      if (in) {
        fired_.push_back({&ev, layer, state});
        ++fired;
      }
    }
  }
}

// False tells the caller to return at once without touching layers_ or behaviours_. `info` is
// taken once, so each behaviour on the state sees the same snapshot.
bool Animator::Enter(int layer, int state, float time) {
  Ref<Animator> self(this);
  uint64_t gen = bindGeneration_;
  AnimatorStateInfo info = InfoOf(layer, state, time);
  auto& list = behaviours_[static_cast<std::size_t>(layer)][static_cast<std::size_t>(state)];
  for (std::size_t i = 0; i < list.size(); ++i) {
    list[i]->OnStateEnter(*this, info, layer);
    // Must come before the loop tests list.size() again, because a rebind has destroyed what
    // `list` refers to.
    if (!self || gen != bindGeneration_) return false;
  }
  return true;
}

// State and time are passed in because the layer record may already describe the state that
// follows. The result means the same as for Enter.
bool Animator::Exit(int layer, int state, float time) {
  Ref<Animator> self(this);
  uint64_t gen = bindGeneration_;
  AnimatorStateInfo info = InfoOf(layer, state, time);
  auto& list = behaviours_[static_cast<std::size_t>(layer)][static_cast<std::size_t>(state)];
  for (std::size_t i = 0; i < list.size(); ++i) {
    list[i]->OnStateExit(*this, info, layer);
    if (!self || gen != bindGeneration_) return false;
  }
  return true;
}

bool Animator::UpdateCallbacks(int layer) {
  Ref<Animator> self(this);
  uint64_t gen = bindGeneration_;
  // The first pass serves the current state and the second the one being blended to, so both get
  // OnStateUpdate during a transition.
  for (int pass = 0; pass < 2; ++pass) {
    const LayerState& L = layers_[static_cast<std::size_t>(layer)];
    int state = pass == 0 ? L.current : L.next;
    if (state < 0) continue;
    AnimatorStateInfo info = InfoOf(layer, state, pass == 0 ? L.time : L.nextTime);
    auto& list = behaviours_[static_cast<std::size_t>(layer)][static_cast<std::size_t>(state)];
    for (std::size_t i = 0; i < list.size(); ++i) {
      list[i]->OnStateUpdate(*this, info, layer);
      if (!self || gen != bindGeneration_) return false;
    }
  }
  return true;
}

bool Animator::ApplyPending(int layer) {
  LayerState& L = layers_[static_cast<std::size_t>(layer)];
  if (!L.hasPending) return true;
  Pending p = L.pending;
  // Cleared before any callback runs, so a Play or CrossFade made from a callback on this layer is
  // kept for the next update instead of being lost.
  L.hasPending = false;
  float len = controller_->StateLength(layer, p.state);
  const AnimatorStateData& target =
      controller_->layers()[static_cast<std::size_t>(layer)].states[static_cast<std::size_t>(p.state)];
  bool keep = p.time == kKeepTime;
  // With no time given the state starts at its cycle offset. Seconds are divided by the length:
  // 0.5 seconds into a 2 second state is 0.25.
  float start = keep ? target.cycleOffset : (p.fixedTime ? p.time / len : p.time);

  if (p.fade < 0.0f) {
    // Play: nothing to do for the state already playing with no time given.
    if (keep && p.state == L.current && L.next < 0) return true;
    // Copied first, since the layer record changes before and between the Exit calls that need
    // these values.
    int leavingNext = L.next;
    float leavingNextTime = L.nextTime;
    int leaving = L.current;
    float leavingTime = L.time;
    bool wasEntered = L.entered;
    L.next = -1;
    if (leavingNext >= 0 && !Exit(layer, leavingNext, leavingNextTime)) return false;
    // A default state that was never entered gets no exit: after a Play made before the first
    // update, only the requested state sees a callback. Playing the current state with an explicit
    // time does exit and enter it again.
    if (wasEntered && leaving >= 0 && !Exit(layer, leaving, leavingTime)) return false;
    LayerState& L2 = layers_[static_cast<std::size_t>(layer)];
    L2.current = p.state;
    L2.time = start;
    L2.entered = true;
    if (!Enter(layer, p.state, start)) return false;
    // Catches events placed exactly at the start time. The StepLayer call that follows leaves that
    // point out, so they fire once.
    CollectEvents(layer, p.state, start, start, true);
    return true;
  }

  // CrossFade: a blend from the current state (a blend under way is cut short first).
  if (L.next >= 0) {
    // The blend's destination becomes the current state at once and the old source exits, so a
    // layer never holds more than two states.
    int from = L.current;
    float fromTime = L.time;
    L.current = L.next;
    L.time = L.nextTime;
    L.next = -1;
    if (!Exit(layer, from, fromTime)) return false;
  }
  LayerState& L2 = layers_[static_cast<std::size_t>(layer)];
  // A blend needs a source that has been entered, so a fade requested before the first update
  // enters the default state first.
  if (!L2.entered) {
    L2.entered = true;
    if (!Enter(layer, L2.current, L2.time)) return false;
  }
  LayerState& L3 = layers_[static_cast<std::size_t>(layer)];
  // Seconds for one cycle of the source, used for fades given as a fraction: at a rate of 0.5 a
  // cycle takes 2 seconds, so a fade of 0.25 lasts 0.5 seconds. The floor avoids dividing by 0 for
  // a stopped state.
  float curSeconds = 1.0f / std::max(1e-6f, std::fabs(StateRate(layer, L3.current)));
  L3.next = p.state;
  L3.nextTime = start;
  L3.elapsed = 0.0f;
  L3.duration = p.fadeFixed ? p.fade : p.fade * curSeconds;
  L3.anyState = false;
  L3.transitionHash = 0;
  if (!Enter(layer, p.state, start)) return false;
  CollectEvents(layer, p.state, start, start, true);
  return true;
}

// Advances one layer: enter if needed, move time, collect events, run update callbacks, finish a
// blend, then look for transitions. L is fetched again after callbacks, and a false result means
// the animator was rebound or destroyed.
bool Animator::StepLayer(int layer, float dt) {
  LayerState* L = &layers_[static_cast<std::size_t>(layer)];
  if (L->current < 0) return true;
  bool inclusive = false;
  if (!L->entered) {
    L->entered = true;
    // The first step of a default state includes its starting point, so an event at that exact
    // time fires.
    inclusive = true;
    if (!Enter(layer, L->current, L->time)) return false;
    L = &layers_[static_cast<std::size_t>(layer)];
  }

  float from = L->time;
  L->time += StateRate(layer, L->current) * dt;
  float nextFrom = L->nextTime;
  if (L->next >= 0) {
    L->nextTime += StateRate(layer, L->next) * dt;
    L->elapsed += dt;
  }
  // Covers the whole step, even when an exit time inside it makes the state leave further down.
  CollectEvents(layer, L->current, from, L->time, inclusive);
  if (L->next >= 0) CollectEvents(layer, L->next, nextFrom, L->nextTime, false);
  if (!UpdateCallbacks(layer)) return false;
  L = &layers_[static_cast<std::size_t>(layer)];

  // Turns the blend's destination into the current state. The record is updated before Exit so
  // that callbacks already see the new state, and no Enter follows because that ran when the blend
  // began.
  auto complete = [&]() -> bool {
    int leaving = L->current;
    float leavingTime = L->time;
    L->current = L->next;
    L->time = L->nextTime;
    L->next = -1;
    L->entered = true;
    if (!Exit(layer, leaving, leavingTime)) return false;
    L = &layers_[static_cast<std::size_t>(layer)];
    return true;
  };
  if (L->next >= 0 && L->elapsed >= L->duration) {
    if (!complete()) return false;
    // The new current state moved through its own window during this step; using its start lets
    // the search below notice exit times crossed in it.
    from = nextFrom;
  }

  // Searches only while no blend is running, so a transition under way is not interrupted by
  // another. Only CrossFade or Play can cut it short.
  for (int guard = 0; guard < kMaxTransitionsPerUpdate && L->next < 0; ++guard) {
    float overshoot = 0.0f;
    const AnimatorTransition* t = FindTransition(layer, from, L->time, overshoot);
    if (!t) break;
    // Done before Enter, so a trigger set again by OnStateEnter is not wiped.
    ConsumeTriggers(*t);
    const AnimatorLayerData& D = controller_->layers()[static_cast<std::size_t>(layer)];
    // t points into either the any-state list or the current state's own list, so its address
    // tells which.
    bool anyState = t >= D.anyState.data() && t < D.anyState.data() + D.anyState.size();
    float curSeconds = 1.0f / std::max(1e-6f, std::fabs(StateRate(layer, L->current)));
    L->next = t->destination;
    // The destination gets the time that passed since the exit point: an overshoot of 0.1 seconds
    // at a rate of 0.5 from offset 0 starts it at 0.05, with 0.1 seconds of the blend already
    // elapsed.
    L->nextTime = t->offset + StateRate(layer, t->destination) * overshoot;
    L->elapsed = overshoot;
    L->duration = t->hasFixedDuration ? t->duration : t->duration * curSeconds;
    L->anyState = anyState;
    L->transitionHash = t->nameHash;
    float destFrom = t->offset;
    int dest = t->destination;
    if (!Enter(layer, dest, L->nextTime)) return false;
    L = &layers_[static_cast<std::size_t>(layer)];
    CollectEvents(layer, dest, destFrom, L->nextTime, true);
    // A duration of 0, or one shorter than the overshoot, completes now, and the loop goes on to
    // the destination's transitions.
    if (L->elapsed < L->duration) break;
    if (!complete()) return false;
    from = destFrom;
  }
  return true;
}

void Animator::Update(float deltaTime) {
  if (!controller_ || updating_) return;  // an update from inside a callback is ignored
  updating_ = true;
  Ref<Animator> self(this);
  uint64_t gen = bindGeneration_;
  auto keep = controller_;  // the clips' events stay valid while they are dispatched
  float dt = deltaTime * speed_;
  bool ok = true;
  for (int l = 0; ok && l < layerCount(); ++l) {
    // The request goes first, so a state started by it also advances by dt in this update.
    ok = ApplyPending(l) && StepLayer(l, dt);
    if (ok && (!self || gen != bindGeneration_)) ok = false;
  }
  // After destruction no member may be touched, updating_ included.
  if (!self) return;
  // Runs after the last layer so that handlers see the finished update. updating_ is still set, so
  // a handler that calls Update(dt) has no effect. After a rebind nothing is sent, as Bind has
  // emptied the queue.
  if (ok) Dispatch();
  if (self) updating_ = false;
}

void Animator::Dispatch() {
  if (fired_.empty()) return;
  // Taken out of the member because a handler may rebind, and Bind clears fired_ while this loop
  // would be walking it.
  auto events = std::move(fired_);
  fired_.clear();
  Ref<Animator> self(this);
  uint64_t gen = bindGeneration_;
  for (const FiredEvent& f : events) {
    if (gen != bindGeneration_) return;  // rebound by a handler: the rest belonged to the old binding
    // A copy, because the layer and state info are filled in per firing while the clip's own event
    // is shared and const.
    AnimationEvent e = *f.event;
    e.layerIndex = f.layer;
    const LayerState& L = layers_[static_cast<std::size_t>(f.layer)];
    e.animatorStateInfo = InfoOf(f.layer, f.state, f.state == L.next ? L.nextTime : L.time);
    bool handled = false;
    auto handlers = handlers_;  // handlers may register or unregister others meanwhile
    for (const Handler& h : handlers) {
      if (h.functionName != e.functionName) continue;
      // Index and generation together identify the owner without touching its memory. A handler
      // skipped here does not count as handling the event, so the warning below can still appear.
      if (h.watchesOwner && !detail::HandleAlive(h.ownerIndex, h.ownerGeneration)) continue;
      handled = true;
      h.fn(e);
      // Only destruction stops the event midway. After a rebind the remaining handlers still get
      // it, and the generation check ends the loop before the next event.
      if (!self) return;
    }
    if (!handled) {
      std::string key = "event:" + e.functionName;
      if (!reportedMissing_[key]) {
        reportedMissing_[key] = true;
        Log::Warning("Animator.Event > " + Describe(this) + ": clip '" + e.clipName + "' calls '" + e.functionName +
                     "' but nothing registered for it");
      }
    }
    onAnimationEvent.Invoke(e);
    if (!self) return;
  }
  // Handlers whose owner has died are removed here, after the last event. An update without events
  // does not reach this, so they may stay listed for a while but are not called.
  std::erase_if(handlers_, [](const Handler& h) {
    return h.watchesOwner && !detail::HandleAlive(h.ownerIndex, h.ownerGeneration);
  });
}

// ---- clip event handlers ---------------------------------------------------------------------

EventToken Animator::RegisterEvent(std::string functionName, EventHandler handler, const Object* owner) {
  Handler h;
  // Tokens only count upwards, so a token that has been unregistered does not match a later
  // handler.
  h.token = nextToken_++;
  h.functionName = std::move(functionName);
  h.fn = std::move(handler);
  // Without a live owner the handler is not tied to anything: it runs until its token is
  // unregistered, and whatever it captures must live that long.
  if (owner && owner->alive()) {
    h.watchesOwner = true;
    h.ownerIndex = owner->handleIndex();
    h.ownerGeneration = owner->handleGeneration();
  }
  handlers_.push_back(std::move(h));
  return EventToken{handlers_.back().token};
}

bool Animator::UnregisterEvent(EventToken token) {
  auto before = handlers_.size();
  std::erase_if(handlers_, [&](const Handler& h) { return h.token == token.id; });
  return handlers_.size() != before;
}

// Handlers registered without an owner are not matched and need their token.
void Animator::UnregisterEvents(const Object* owner) {
  if (!owner) return;
  std::erase_if(handlers_, [&](const Handler& h) {
    return h.watchesOwner && h.ownerIndex == owner->handleIndex() && h.ownerGeneration == owner->handleGeneration();
  });
}

}  // namespace engine
