/*
 * Turns controller JSON into an immutable AnimatorController and answers lookups on the result.
 * Load wraps TryLoad, which looks in a shared cache, then reads the file and hands it to FromJson;
 * that works in two stages, first decoding into plain records, then replacing names with indices
 * and hashes. Parameters and clips are indexed before layers, and a layer's states before its
 * transitions, because each later step looks names up in the earlier maps. Errors are gathered in
 * one list, so a single load attempt can report many problems, and no controller is returned if
 * there are any.
 */
#include "engine/anim/animator_controller.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <set>

#include "engine/anim/state_machine_behaviour.h"
#include "engine/core/log.h"
#include "engine/core/name_hash.h"
#include "engine/core/resources.h"

namespace engine {

// `out` is assigned only after every check has passed, so a failed read leaves the caller's value
// untouched.
bool FieldCodec<StateBehaviourSpec>::Read(FieldVisitor& v, const Json& j, StateBehaviourSpec& out) {
  if (!j.is_object()) return v.TypeError("object", j), false;
  auto type = j.find("type");
  if (type == j.end() || !type->is_string()) {
    v.Error("a state behaviour needs a \"type\" string");
    return false;
  }
  StateBehaviourSpec spec;
  spec.type = type->get<std::string>();
  // "type" selects the class and is kept apart from the designer fields; FieldCodec's Write puts
  // it back under the same key.
  for (auto it = j.begin(); it != j.end(); ++it)
    if (it.key() != "type") spec.fields[it.key()] = it.value();
  // The probe is a throwaway instance that exists to test the type name and receive the fields;
  // only the spec is kept.
  auto probe = StateMachineBehaviourRegistry::Create(spec.type);
  if (!probe) {
    v.Error("unknown state behaviour type '" + spec.type + "'");
    return false;
  }
  // The fields are read once here so that bad values fail the load, not the first animator.
  auto errors = ReadRecord(spec.fields, *probe);
  for (auto& e : errors) v.Error(spec.type + ": " + e);
  if (!errors.empty()) return false;
  out = std::move(spec);
  return true;
}

namespace {

struct ParameterSpec {
  std::string name;
  AnimatorControllerParameterType type = AnimatorControllerParameterType::Float;
  float defaultFloat = 0.0f;
  int defaultInt = 0;
  bool defaultBool = false;
  void VisitFields(FieldVisitor& v) {
    v("name", name)("type", type)("defaultFloat", defaultFloat)("defaultInt", defaultInt)("defaultBool", defaultBool);
  }
};

// The top-level shape of the JSON. Layers and clips are read straight into their runtime types,
// while parameters go through ParameterSpec because the runtime type also carries a name hash.
struct ControllerFile {
  std::vector<ParameterSpec> parameters;
  std::vector<AnimationClipData> clips;
  std::vector<AnimatorLayerData> layers;
  void VisitFields(FieldVisitor& v) { v("parameters", parameters)("clips", clips)("layers", layers); }
};

// A function-local static is built on first use. The std::less<> comparator lets TryLoad search
// with a string_view without first making a std::string.
std::map<std::string, std::shared_ptr<const AnimatorController>, std::less<>>& Cache() {
  static std::map<std::string, std::shared_ptr<const AnimatorController>, std::less<>> cache;
  return cache;
}

bool IsNumeric(AnimatorControllerParameterType t) {
  return t == AnimatorControllerParameterType::Float || t == AnimatorControllerParameterType::Int;
}

}  // namespace

// ---- loading ---------------------------------------------------------------------------------

Result<std::shared_ptr<const AnimatorController>> AnimatorController::FromJson(const Json& json, std::string name,
                                                                              std::string file) {
  using R = Result<std::shared_ptr<const AnimatorController>>;
  // FromJson does not open this path; it only prefixes error and warning messages.
  if (file.empty()) file = "animators/" + name + ".json";
  ControllerFile data;
  auto errors = ReadRecord(json, data);
  if (!errors.empty()) {
    // A part that did not read is left out, so checking names now would only add noise.
    std::string all;
    for (auto& e : errors) all += (all.empty() ? "" : "; ") + file + ": " + e;
    return R::Fail(all);
  }
  // Appends to the same `errors` list, which is empty at this point. Checks below call it and
  // carry on, and the list is examined once at the end.
  auto fail = [&](const std::string& where, const std::string& what) { errors.push_back(where + ": " + what); };

  auto ctrl = std::make_shared<AnimatorController>();
  ctrl->name_ = name;

  std::map<std::string, int> paramIndex;
  for (std::size_t i = 0; i < data.parameters.size(); ++i) {
    ParameterSpec& p = data.parameters[i];
    std::string where = "parameters[" + std::to_string(i) + "]";
    if (p.name.empty()) fail(where, "a parameter needs a name");
    else if (paramIndex.count(p.name)) fail(where, "duplicate parameter '" + p.name + "'");
    paramIndex[p.name] = static_cast<int>(i);
    // Pushed even when the name was rejected, so positions in parameters_ always match the indices
    // in paramIndex. The type checks further down index parameters_ with those values.
    ctrl->parameters_.push_back({p.name, NameHash(p.name), p.type, p.defaultFloat, p.defaultInt, p.defaultBool});
  }

  std::map<std::string, int> clipIndex;
  for (std::size_t i = 0; i < data.clips.size(); ++i) {
    AnimationClipData& c = data.clips[i];
    std::string where = "clips[" + std::to_string(i) + "]";
    if (c.name.empty()) fail(where, "a clip needs a name");
    else if (clipIndex.count(c.name)) fail(where, "duplicate clip '" + c.name + "'");
    // Written as a negated comparison so that NaN fails too, since every ordered comparison with
    // NaN is false. Infinity passes the first test and is caught by isfinite.
    if (!(c.length > 0.0f) || !std::isfinite(c.length)) fail(where, "length must be above 0");
    for (std::size_t e = 0; e < c.events.size(); ++e) {
      const AnimationEvent& ev = c.events[e];
      std::string ew = where + ".events[" + std::to_string(e) + "]";
      if (ev.functionName.empty()) fail(ew, "an event needs a functionName");
      // Both ends are allowed: in a 2 s clip an event at 2.0 is accepted and one at 2.1 is
      // refused.
      if (!(ev.time >= 0.0f) || ev.time > c.length) fail(ew, "time must lie within the clip (0.." + std::to_string(c.length) + ")");
    }
    // The stable sort keeps events that share a time in the order the file lists them.
    std::stable_sort(c.events.begin(), c.events.end(),
                     [](const AnimationEvent& a, const AnimationEvent& b) { return a.time < b.time; });
    for (auto& ev : c.events) ev.clipName = c.name;
    clipIndex[c.name] = static_cast<int>(i);
  }
  ctrl->clips_ = data.clips;

  if (data.layers.empty()) fail("layers", "a controller needs at least one layer");
  std::set<std::string> layerNames;
  for (std::size_t li = 0; li < data.layers.size(); ++li) {
    AnimatorLayerData& L = data.layers[li];
    std::string lw = "layers[" + std::to_string(li) + "]";
    // The name must be settled before the states are hashed, as it forms part of their full path.
    // An unnamed first layer with a state "Idle" hashes "Base Layer.Idle"; an unnamed second layer
    // becomes "Layer 1".
    if (L.name.empty()) L.name = li == 0 ? "Base Layer" : "Layer " + std::to_string(li);
    if (!layerNames.insert(L.name).second) fail(lw, "duplicate layer '" + L.name + "'");
    if (L.states.empty()) fail(lw, "a layer needs at least one state");
    // An out-of-range weight is corrected without an error: 1.5 becomes 1 and -0.2 becomes 0.
    L.weight = std::clamp(L.weight, 0.0f, 1.0f);
    std::map<std::string, int> stateIndex;
    for (std::size_t si = 0; si < L.states.size(); ++si) {
      AnimatorStateData& s = L.states[si];
      std::string sw = lw + ".states[" + std::to_string(si) + "]";
      if (s.name.empty()) fail(sw, "a state needs a name");
      else if (stateIndex.count(s.name)) fail(sw, "duplicate state '" + s.name + "'");
      stateIndex[s.name] = static_cast<int>(si);
      s.fullPathHash = NameHash(L.name + "." + s.name);
      s.shortNameHash = NameHash(s.name);
      s.tagHash = NameHash(s.tag);
      if (!s.clip.empty()) {
        auto it = clipIndex.find(s.clip);
        if (it == clipIndex.end()) fail(sw, "unknown clip '" + s.clip + "'");
        else s.clipIndex = it->second;
      }
      if (!s.speedParameter.empty()) {
        auto it = paramIndex.find(s.speedParameter);
        if (it == paramIndex.end() || ctrl->parameters_[static_cast<std::size_t>(it->second)].type !=
                                          AnimatorControllerParameterType::Float)
          fail(sw, "speedParameter '" + s.speedParameter + "' is not a float parameter");
        else s.speedParameterIndex = it->second;
      }
    }
    // With no defaultState given, the first state in file order is used, so reordering states can
    // change where such a layer starts.
    if (L.defaultState.empty() && !L.states.empty()) L.defaultState = L.states.front().name;
    if (auto it = stateIndex.find(L.defaultState); it != stateIndex.end()) L.defaultStateIndex = it->second;
    else fail(lw, "unknown defaultState '" + L.defaultState + "'");

    // Runs only after the state loop has filled stateIndex and the default state is known, so a
    // transition may name a state listed later in the file. It edits the transition in place.
    auto resolve = [&](AnimatorTransition& t, const std::string& tw, const std::string& from) {
      // `exit` takes precedence: when it is set, `to` is not looked at, even if it holds an
      // unknown name.
      if (t.exit) {
        t.destination = L.defaultStateIndex;
      } else if (auto it = stateIndex.find(t.to); it != stateIndex.end()) {
        t.destination = it->second;
      } else {
        fail(tw, "unknown destination state '" + t.to + "'");
      }
      // Zero marks an unnamed transition; AnimatorTransitionInfo::IsName refuses to match a hash
      // of 0.
      t.nameHash = t.name.empty() ? 0 : NameHash(t.name);
      if (!(t.duration >= 0.0f)) fail(tw, "duration must not be negative");
      if (t.hasExitTime && !(t.exitTime >= 0.0f)) fail(tw, "exitTime must not be negative");
      // This only warns, so the controller still loads with such a transition in it.
      if (!t.hasExitTime && t.conditions.empty())
        Log::Warning("AnimatorController.Load > " + file + ": " + tw + " (" + from +
                     ") has neither exit time nor conditions and is never taken");
      for (std::size_t ci = 0; ci < t.conditions.size(); ++ci) {
        AnimatorCondition& c = t.conditions[ci];
        std::string cw = tw + ".conditions[" + std::to_string(ci) + "]";
        auto it = paramIndex.find(c.parameter);
        if (it == paramIndex.end()) {
          fail(cw, "unknown parameter '" + c.parameter + "'");
          continue;
        }
        c.parameterIndex = it->second;
        auto type = ctrl->parameters_[static_cast<std::size_t>(it->second)].type;
        // The mode must suit the parameter type. Greater on a Float passes; Equals on a Float
        // passes the numeric test but fails the int-only one; Equals on a Bool reports both
        // errors; If on an Int fails the third test.
        bool numericMode = c.mode == AnimatorConditionMode::Greater || c.mode == AnimatorConditionMode::Less ||
                           c.mode == AnimatorConditionMode::Equals || c.mode == AnimatorConditionMode::NotEqual;
        bool intOnly = c.mode == AnimatorConditionMode::Equals || c.mode == AnimatorConditionMode::NotEqual;
        if (numericMode && !IsNumeric(type)) fail(cw, "mode needs a float or int parameter");
        if (intOnly && type != AnimatorControllerParameterType::Int) fail(cw, "Equals and NotEqual need an int parameter");
        if (!numericMode && IsNumeric(type)) fail(cw, "If and IfNot need a bool or trigger parameter");
        if (c.mode == AnimatorConditionMode::IfNot && type == AnimatorControllerParameterType::Trigger)
          fail(cw, "IfNot cannot test a trigger");
      }
    };
    for (std::size_t si = 0; si < L.states.size(); ++si)
      for (std::size_t ti = 0; ti < L.states[si].transitions.size(); ++ti)
        resolve(L.states[si].transitions[ti],
                lw + ".states[" + std::to_string(si) + "].transitions[" + std::to_string(ti) + "]", L.states[si].name);
    for (std::size_t ti = 0; ti < L.anyState.size(); ++ti)
      resolve(L.anyState[ti], lw + ".anyState[" + std::to_string(ti) + "]", "Any State");
  }
  // Moved only after all layers are resolved, so the stored copies hold the final indices and
  // hashes.
  ctrl->layers_ = std::move(data.layers);

  if (!errors.empty()) {
    std::string all;
    for (auto& e : errors) all += (all.empty() ? "" : "; ") + file + ": " + e;
    return R::Fail(all);
  }
  return R::Ok(std::move(ctrl));
}

Result<std::shared_ptr<const AnimatorController>> AnimatorController::TryLoad(std::string_view name) {
  using R = Result<std::shared_ptr<const AnimatorController>>;
  auto& cache = Cache();
  // A hit returns the shared instance without touching the file, so edits on disk are not seen
  // until ClearCache is called.
  if (auto it = cache.find(name); it != cache.end()) return R::Ok(it->second);
  std::string file = "animators/" + std::string(name) + ".json";
  // Existence is checked before parsing so that a missing file and malformed JSON give different
  // messages.
  if (name.empty() || !Resources::Resolve("animators/" + std::string(name), {".json"}))
    return R::Fail(file + ": no such controller");
  auto json = Resources::LoadJson("animators/" + std::string(name));
  if (!json) return R::Fail(file + ": not valid JSON");
  auto r = FromJson(*json, std::string(name), file);
  // Failures are not cached, so the next call tries the file again. Controllers built by calling
  // FromJson directly never enter the cache.
  if (r.ok()) cache[std::string(name)] = r.value();
  return r;
}

std::shared_ptr<const AnimatorController> AnimatorController::Load(std::string_view name) {
  auto r = TryLoad(name);
  if (!r.ok()) {
    Log::Error("AnimatorController.Load > " + r.error());
    return nullptr;
  }
  return r.value();
}

// Drops only the cache's own references; controllers still held elsewhere stay alive, and a later
// load builds a separate instance.
void AnimatorController::ClearCache() { Cache().clear(); }

// ---- lookups ---------------------------------------------------------------------------------

int AnimatorController::FindParameter(int32_t hash) const {
  for (std::size_t i = 0; i < parameters_.size(); ++i)
    if (parameters_[i].nameHash == hash) return static_cast<int>(i);
  return -1;
}

int AnimatorController::FindLayer(std::string_view name) const {
  for (std::size_t i = 0; i < layers_.size(); ++i)
    if (layers_[i].name == name) return static_cast<int>(i);
  return -1;
}

int AnimatorController::FindState(int layer, int32_t hash) const {
  // An out-of-range layer gives -1, so the -1 from a failed FindLayer can be passed straight in.
  // The first state matching either hash wins.
  if (layer < 0 || layer >= static_cast<int>(layers_.size())) return -1;
  const auto& states = layers_[static_cast<std::size_t>(layer)].states;
  for (std::size_t i = 0; i < states.size(); ++i)
    if (states[i].shortNameHash == hash || states[i].fullPathHash == hash) return static_cast<int>(i);
  return -1;
}

// Neither index is range-checked: both must be valid, so test a FindState result for -1 first. The
// pointer refers into clips_ and lasts only as long as the controller.
const AnimationClipData* AnimatorController::StateClip(int layer, int state) const {
  const AnimatorStateData& s = layers_[static_cast<std::size_t>(layer)].states[static_cast<std::size_t>(state)];
  return s.clipIndex >= 0 ? &clips_[static_cast<std::size_t>(s.clipIndex)] : nullptr;
}

float AnimatorController::StateLength(int layer, int state) const {
  const AnimationClipData* c = StateClip(layer, state);
  // A state without a clip counts as 1 second long, and StateLoops reports it as not looping.
  return c ? c->length : 1.0f;
}

bool AnimatorController::StateLoops(int layer, int state) const {
  const AnimationClipData* c = StateClip(layer, state);
  return c && c->loop;
}

}  // namespace engine
