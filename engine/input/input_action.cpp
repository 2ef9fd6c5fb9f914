/*
 * Turns control readings into started, performed and canceled events, and builds actions from JSON
 * assets. On each Process, Gather makes one candidate for each bound control or composite, the
 * strongest gives the new value, and its strength set against the stored one decides which events
 * fire. A callback may disable the action, so Process tests enabled_ again before it goes on.
 * Enable needs a current InputSystem and hands it the action's pointer, which Disable or the
 * destructor takes back. Assets own their maps and maps own their actions; the loader gives up at
 * the first error and returns no partial asset.
 */
#include "engine/input/input_action.h"

#include <algorithm>
#include <cctype>
#include <set>

#include "engine/core/fields.h"
#include "engine/core/log.h"
#include "engine/core/resources.h"
#include "engine/input/input_system.h"

namespace engine {

// ---- bindings ----------------------------------------------------------------------------

InputAction::InputAction(std::string name, InputActionType type, std::string expectedControlType)
    : name_(std::move(name)), type_(type), expectedControlType_(std::move(expectedControlType)) {}

// Enable gave the system a raw pointer to this action, so an enabled one must be taken off before
// it goes. No canceled event is fired.
InputAction::~InputAction() {
  if (!enabled_) return;
  // Quietly: the owners of the callbacks may already be gone.
  if (Runtime* rt = Runtime::current())
    if (InputSystem* s = rt->FindService<InputSystem>()) s->DisableAction(this);
}

void InputAction::AddBinding(std::string path) {
  InputBinding b;
  b.path = std::move(path);
  AddBinding(std::move(b));
}

void InputAction::AddBinding(InputBinding binding) { bindings_.push_back(std::move(binding)); }

void InputAction::AddVector2Composite(std::string up, std::string down, std::string left, std::string right,
                                      CompositeMode mode) {
  InputBinding b;
  b.composite = "2DVector";
  b.mode = mode;
  b.parts = {{"up", std::move(up)}, {"down", std::move(down)}, {"left", std::move(left)}, {"right", std::move(right)}};
  AddBinding(std::move(b));
}

// Lists each control once, in binding order, with the parts of composites flattened in. Without an
// input system the list is empty.
std::vector<InputControl*> InputAction::ResolveControls() const {
  std::vector<InputControl*> out;
  InputSystem* s = InputSystem::current();
  if (!s) return out;
  auto add = [&out](const std::vector<InputControl*>& cs) {
    for (InputControl* c : cs)
      if (std::find(out.begin(), out.end(), c) == out.end()) out.push_back(c);
  };
  for (auto& b : bindings_) {
    if (b.isComposite()) {
      for (auto& [part, path] : b.parts) add(s->FindControls(path));
    } else {
      add(s->FindControls(b.path));
    }
  }
  return out;
}

std::vector<InputAction::Candidate> InputAction::Gather() const {
  std::vector<Candidate> out;
  InputSystem* s = InputSystem::current();
  if (!s) return out;
  // Covers plain bindings only, so a control may stand as its own candidate and also feed a
  // composite.
  std::vector<InputControl*> seen;
  for (auto& b : bindings_) {
    if (!b.isComposite()) {
      for (InputControl* c : s->FindControls(b.path)) {
        if (std::find(seen.begin(), seen.end(), c) != seen.end()) continue;  // bound twice
        seen.push_back(c);
        out.push_back(Candidate{c->value(), c->magnitude(), c, c->wasPressedThisFrame(), c->changedThisFrame()});
      }
      continue;
    }
    // A 2D vector of four buttons.
    Candidate cand;
    float part[4] = {0, 0, 0, 0};  // up, down, left, right
    const char* names[4] = {"up", "down", "left", "right"};
    float best = 0.0f;
    for (int i = 0; i < 4; ++i) {
      auto it = b.parts.find(names[i]);
      if (it == b.parts.end()) continue;
      for (InputControl* c : s->FindControls(it->second)) {
        float m = c->magnitude();
        // In the two digital modes a part is either 0 or 1, decided by the control's own press
        // point. Analog keeps the strength as it is.
        if (b.mode != CompositeMode::Analog) m = m >= c->pressPoint ? 1.0f : 0.0f;
        // Several controls may match one part, and the strongest counts. They are not added up, so
        // two keys for "up" still give 1.
        part[i] = std::max(part[i], m);
        cand.pressEvent = cand.pressEvent || c->wasPressedThisFrame();
        cand.changed = cand.changed || c->changedThisFrame();
        // The strict comparison keeps the first control on a tie. With nothing actuated the
        // candidate names no control.
        if (m > best) best = m, cand.control = c;
      }
    }
    // Opposite parts cancel, so left and right together give 0. Up with right gives (1, 1), of
    // length about 1.41; DigitalNormalized brings it to about (0.71, 0.71), so diagonals are no
    // stronger than straight directions. The zero vector is left out because it has no direction
    // to scale.
    Vector2 v{part[3] - part[2], part[0] - part[1]};
    if (b.mode == CompositeMode::DigitalNormalized && v.sqrMagnitude() > 0.0f) v = v.normalized();
    cand.value = v;
    cand.magnitude = v.magnitude();
    // Pushed even at rest, so that a release reaches Process as a change.
    out.push_back(cand);
  }
  return out;
}

// ---- processing --------------------------------------------------------------------------

void InputAction::Fire(Event<const CallbackContext&>& event, InputActionPhase phase, double time) {
  // Stored before the callbacks run, so one that reads the action's phase sees the same value as
  // in its context. This also means the caller must set Waiting itself after a cancel.
  phase_ = phase;
  CallbackContext ctx{this, phase, activeControl_, time};
  event.Invoke(ctx);
}

// Leaves the phase and the frame numbers of the last press and release alone.
void InputAction::ResetState() {
  value_ = {};
  actuation_ = 0.0f;
  activeControl_ = nullptr;
}

void InputAction::Process(int64_t frame, double time) {
  if (!enabled_) return;
  currentFrame_ = frame;
  auto cands = Gather();
  const Candidate* best = nullptr;
  bool anyPress = false;
  bool anyChanged = false;
  for (auto& c : cands) {
    // On equal strength the earlier binding wins. With no candidates at all the value and the
    // strength are taken as zero.
    if (!best || c.magnitude > best->magnitude) best = &c;
    anyPress = anyPress || c.pressEvent;
    anyChanged = anyChanged || c.changed;
  }
  Vector2 newValue = best ? best->value : Vector2{};
  float newAct = best ? best->magnitude : 0.0f;
  // The old values are read here because the cases below overwrite them before comparing.
  const float prevAct = actuation_;
  const Vector2 prevValue = value_;
  bool initial = wantInitialCheck_;
  // The flag lasts for one Process call after Enable, whatever that call finds.
  wantInitialCheck_ = false;

  if (type_ == InputActionType::Button && ignoreUntilReleased_) {
    // Held since before the action was enabled: it counts only after a release.
    if (newAct < pressPoint) ignoreUntilReleased_ = false;
    // Returns before actuation_ is stored, so it stays at the 0 set by ResetState. The update that
    // sees the release also ends here, and a press can count from the next one on.
    return;
  }

  // Crossings of the press point, with a press and release inside one update counted too.
  bool pressed = prevAct < pressPoint && (newAct >= pressPoint || anyPress);
  // With a press point of 0.5, going from 0.2 to 0.7 is a press and from 0.7 to 0.3 a release.
  // Going from 0 to 0 with a press event in between counts as both, so a quick tap gets both frame
  // numbers.
  bool released = (prevAct >= pressPoint && newAct < pressPoint) || (pressed && newAct < pressPoint);
  if (pressed) pressedFrame_ = frame;
  if (released) releasedFrame_ = frame;
  // At rest the last control is kept, so the canceled event of a release still names the control
  // that was let go.
  if (best && (newAct > 0.0f || pressed)) activeControl_ = best->control;

  switch (type_) {
    case InputActionType::Value: {
      value_ = newValue;
      actuation_ = newAct;
      if (phase_ == InputActionPhase::Waiting) {
        // A Value action starts on anything above zero and does not wait for the press point. The
        // second half lets through a tap that is already over, with a strength of 0.
        if (newAct > 0.0f || (pressed && newAct <= 0.0f)) {
          Fire(started, InputActionPhase::Started, time);
          // Disable has already reset the state and set the Disabled phase; going on would fire
          // events for an action that is switched off.
          if (!enabled_) return;
          performedFrame_ = frame;
          Fire(performed, InputActionPhase::Performed, time);
          if (!enabled_) return;
          if (newAct <= 0.0f) {  // a tap shorter than the update
            Fire(canceled, InputActionPhase::Canceled, time);
            // Only while enabled, or the Disabled phase set by a callback would be overwritten.
            if (enabled_) phase_ = InputActionPhase::Waiting;
          }
        }
      } else if (IsInProgress()) {
        if (newAct <= 0.0f) {
          Fire(canceled, InputActionPhase::Canceled, time);
          if (enabled_) phase_ = InputActionPhase::Waiting;
          activeControl_ = nullptr;
        } else if (!(newValue == prevValue)) {
          // A held control that does not move fires nothing. Moving from (0.5, 0) to (0.6, 0)
          // performs again without a new start.
          performedFrame_ = frame;
          Fire(performed, InputActionPhase::Performed, time);
        }
      }
      break;
    }
    case InputActionType::Button: {
      value_ = newValue;
      actuation_ = newAct;
      // Needs a crossing of the press point, so a button that stays down performs once.
      if (pressed && !IsInProgress()) {
        Fire(started, InputActionPhase::Started, time);
        if (!enabled_) return;
        performedFrame_ = frame;
        Fire(performed, InputActionPhase::Performed, time);
        if (!enabled_) return;
      }
      // Checked in the same update as the press. A tap that is over by now, with a strength of 0,
      // fires started, performed and canceled in this one call.
      if (IsInProgress() && newAct < pressPoint) {
        Fire(canceled, InputActionPhase::Canceled, time);
        if (enabled_) phase_ = InputActionPhase::Waiting;
      }
      break;
    }
    case InputActionType::PassThrough: {
      value_ = newValue;
      actuation_ = newAct;
      // Looks at changes in all the candidates, while the value comes from the strongest. If a
      // weaker control moves, performed fires with the stronger one's value. A change down to zero
      // is also reported as performed, since this type fires neither started nor canceled.
      if (anyChanged || (initial && newAct > 0.0f)) {
        performedFrame_ = frame;
        Fire(performed, InputActionPhase::Performed, time);
      }
      break;
    }
  }
}

void InputAction::Enable() {
  if (enabled_) return;
  InputSystem* s = InputSystem::current();
  if (!s) {
    Log::Warning("InputAction.Enable > '" + name_ + "': no Runtime, the action stays disabled");
    return;
  }
  enabled_ = true;
  phase_ = InputActionPhase::Waiting;
  ResetState();
  // Value actions take in the controls' current state; buttons wait for a fresh press.
  wantInitialCheck_ = type_ != InputActionType::Button;
  ignoreUntilReleased_ = false;
  if (type_ == InputActionType::Button) {
    // One bound control already past the press point is enough to hold the button back until
    // Process sees a strength below it.
    for (InputControl* c : ResolveControls())
      if (c->magnitude() >= pressPoint) ignoreUntilReleased_ = true;
  }
  currentFrame_ = s->frame();
  s->EnableAction(this);
}

void InputAction::Disable() {
  if (!enabled_) return;
  // Fired while the value and the active control are still in place, so a callback can read what
  // was interrupted. There is no update time to pass on here, hence 0.0.
  if (IsInProgress()) Fire(canceled, InputActionPhase::Canceled, 0.0);
  enabled_ = false;
  phase_ = InputActionPhase::Disabled;
  ResetState();
  if (Runtime* rt = Runtime::current())
    if (InputSystem* s = rt->FindService<InputSystem>()) s->DisableAction(this);
}

// ---- maps and assets ---------------------------------------------------------------------

InputActionMap::InputActionMap(std::string name) : name_(std::move(name)) {}
InputActionMap::~InputActionMap() = default;

InputAction* InputActionMap::AddAction(std::string name, InputActionType type, std::string expectedControlType) {
  // Held by unique_ptr, so the returned pointer stays valid as the vector grows. A duplicate name
  // is not refused here; FromJson checks for that before it calls.
  actions_.push_back(std::make_unique<InputAction>(std::move(name), type, std::move(expectedControlType)));
  actions_.back()->map_ = this;
  return actions_.back().get();
}

namespace {
bool EqualsIgnoreCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           // The cast matters for bytes above 127, because tolower is undefined for negative
           // values other than EOF.
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}
}  // namespace

// An exact match anywhere beats one that differs in case. With "Jump" and "jump" both present,
// each is found by its own spelling, while "JUMP" gives the one added first.
InputAction* InputActionMap::FindAction(std::string_view name) const {
  for (auto& a : actions_)
    if (a->name() == name) return a.get();
  for (auto& a : actions_)
    if (EqualsIgnoreCase(a->name(), name)) return a.get();
  return nullptr;
}

InputAction& InputActionMap::operator[](std::string_view name) const {
  InputAction* a = FindAction(name);
  if (!a) {
    Log::Error("InputActionMap > '" + name_ + "' has no action '" + std::string(name) + "'");
    // One action shared by the failed lookups of all maps, so a caller gets a usable reference
    // without bindings. Callbacks or bindings added to it stay for later failed lookups.
    static InputAction missing("<missing>", InputActionType::Button);
    return missing;
  }
  return *a;
}

void InputActionMap::Enable() {
  for (auto& a : actions_) a->Enable();
}
void InputActionMap::Disable() {
  for (auto& a : actions_) a->Disable();
}
bool InputActionMap::enabled() const {
  // all_of is true for an empty range, so a map without actions needs the first test to count as
  // not enabled.
  return !actions_.empty() && std::all_of(actions_.begin(), actions_.end(), [](auto& a) { return a->enabled(); });
}

InputActionAsset::InputActionAsset(std::string name) : name_(std::move(name)) {}
InputActionAsset::~InputActionAsset() = default;

InputActionMap* InputActionAsset::AddActionMap(std::string name) {
  maps_.push_back(std::make_unique<InputActionMap>(std::move(name)));
  maps_.back()->asset_ = this;
  return maps_.back().get();
}

InputActionMap* InputActionAsset::FindActionMap(std::string_view name) const {
  for (auto& m : maps_)
    if (m->name() == name) return m.get();
  for (auto& m : maps_)
    if (EqualsIgnoreCase(m->name(), name)) return m.get();
  return nullptr;
}

InputAction* InputActionAsset::FindAction(std::string_view nameOrPath) const {
  // Splits at the first slash: "Player/Fire" looks for "Fire" in map "Player" only. If that map is
  // missing, the other maps are not tried.
  if (auto slash = nameOrPath.find('/'); slash != std::string_view::npos) {
    InputActionMap* m = FindActionMap(nameOrPath.substr(0, slash));
    return m ? m->FindAction(nameOrPath.substr(slash + 1)) : nullptr;
  }
  // Without a slash the maps are tried in the order they were added. A match that differs in case
  // in an earlier map therefore beats an exact one in a later map.
  for (auto& m : maps_)
    if (InputAction* a = m->FindAction(nameOrPath)) return a;
  return nullptr;
}

void InputActionAsset::Enable() {
  for (auto& m : maps_) m->Enable();
}
void InputActionAsset::Disable() {
  for (auto& m : maps_) m->Disable();
}
bool InputActionAsset::enabled() const {
  return !maps_.empty() && std::all_of(maps_.begin(), maps_.end(), [](auto& m) { return m->enabled(); });
}

namespace {

// Turns a misspelled key into an error that names it, instead of letting it pass unnoticed.
bool CheckKeys(const Json& j, std::initializer_list<std::string_view> allowed, const std::string& where,
               std::string& error) {
  for (auto it = j.begin(); it != j.end(); ++it) {
    if (std::find(allowed.begin(), allowed.end(), it.key()) == allowed.end()) {
      error = where + ": unknown key '" + it.key() + "'";
      return false;
    }
  }
  return true;
}

bool ReadString(const Json& j, const char* key, std::string& out, bool required, const std::string& where,
                std::string& error) {
  auto it = j.find(key);
  // An absent optional key succeeds and leaves `out` untouched, so callers put the default there
  // beforehand.
  if (it == j.end()) {
    if (required) error = where + ": '" + key + "' is missing";
    return !required;
  }
  if (!it->is_string()) {
    error = where + ": '" + key + "' must be a string";
    return false;
  }
  out = it->get<std::string>();
  return true;
}

bool ReadBinding(const Json& j, InputBinding& b, const std::string& where, std::string& error) {
  if (!j.is_object()) {
    error = where + ": a binding is an object";
    return false;
  }
  if (!CheckKeys(j, {"path", "composite", "mode", "parts", "groups", "interactions", "processors"}, where, error))
    return false;
  if (!ReadString(j, "path", b.path, false, where, error) || !ReadString(j, "composite", b.composite, false, where, error) ||
      !ReadString(j, "groups", b.groups, false, where, error) ||
      !ReadString(j, "interactions", b.interactions, false, where, error) ||
      !ReadString(j, "processors", b.processors, false, where, error))
    return false;
  // Both keys are allowed above, so empty strings pass; anything in them fails, since ignoring it
  // would change how the binding behaves.
  if (!b.interactions.empty() || !b.processors.empty()) {
    error = where + ": interactions and processors are not supported";
    return false;
  }
  if (b.isComposite()) {
    if (b.composite != "2DVector") {
      error = where + ": unknown composite '" + b.composite + "'";
      return false;
    }
    std::string mode = "DigitalNormalized";
    if (!ReadString(j, "mode", mode, false, where, error)) return false;
    if (mode == "DigitalNormalized") b.mode = CompositeMode::DigitalNormalized;
    else if (mode == "Digital") b.mode = CompositeMode::Digital;
    else if (mode == "Analog") b.mode = CompositeMode::Analog;
    else {
      error = where + ": unknown composite mode '" + mode + "'";
      return false;
    }
    auto parts = j.find("parts");
    // At least one part is needed, but not all four. With only "left" and "right" given, Gather
    // leaves the vertical axis at 0.
    if (parts == j.end() || !parts->is_object() || parts->empty()) {
      error = where + ": a composite needs 'parts'";
      return false;
    }
    for (auto it = parts->begin(); it != parts->end(); ++it) {
      static const std::set<std::string> kParts = {"up", "down", "left", "right"};
      if (!kParts.count(it.key()) || !it->is_string() || !InputSystem::IsValidPath(it->get<std::string>())) {
        error = where + ": bad composite part '" + it.key() + "'";
        return false;
      }
      b.parts[it.key()] = it->get<std::string>();
    }
    if (!b.path.empty()) {
      error = where + ": a composite has parts, not a path";
      return false;
    }
    return true;
  }
  // Catches a binding that gives parts but leaves out "composite", which would otherwise be judged
  // by its path alone.
  if (j.contains("parts") || j.contains("mode")) {
    error = where + ": 'parts' and 'mode' belong to composites";
    return false;
  }
  // An absent path arrives here as an empty string, so this test also decides about a binding with
  // no path.
  if (!InputSystem::IsValidPath(b.path)) {
    error = where + ": bad control path '" + b.path + "'";
    return false;
  }
  return true;
}

}  // namespace

Result<std::shared_ptr<InputActionAsset>> InputActionAsset::FromJson(const std::string& name, const std::string& text) {
  using R = Result<std::shared_ptr<InputActionAsset>>;
  // With exceptions turned off, broken text comes back as a discarded value, which the next line
  // reports as a failure.
  Json j = Json::parse(text, nullptr, false);
  if (j.is_discarded() || !j.is_object()) return R::Fail(name + ": not a JSON object");
  std::string error;
  if (!CheckKeys(j, {"name", "maps", "controlSchemes"}, name, error)) return R::Fail(error);
  // Only the type is checked; the contents of the schemes are not read.
  if (j.contains("controlSchemes") && !j["controlSchemes"].is_array()) return R::Fail(name + ": 'controlSchemes' is an array");
  // A "name" in the file replaces the caller's name for the asset, while error messages keep to
  // the caller's.
  std::string assetName = name;
  if (!ReadString(j, "name", assetName, false, name, error)) return R::Fail(error);
  auto asset = std::make_shared<InputActionAsset>(assetName);
  auto maps = j.find("maps");
  if (maps == j.end() || !maps->is_array()) return R::Fail(name + ": 'maps' must be an array");
  for (std::size_t mi = 0; mi < maps->size(); ++mi) {
    const Json& m = (*maps)[mi];
    std::string where = name + ": maps[" + std::to_string(mi) + "]";
    if (!m.is_object()) return R::Fail(where + " is not an object");
    if (!CheckKeys(m, {"name", "actions"}, where, error)) return R::Fail(error);
    std::string mapName;
    if (!ReadString(m, "name", mapName, true, where, error)) return R::Fail(error);
    // The lookup may return a map that differs only in case, so the names are compared again.
    // "Player" and "player" may both be declared, but "Player" twice may not.
    if (asset->FindActionMap(mapName) && asset->FindActionMap(mapName)->name() == mapName)
      return R::Fail(where + ": map '" + mapName + "' is declared twice");
    InputActionMap* map = asset->AddActionMap(mapName);
    auto actions = m.find("actions");
    if (actions == m.end() || !actions->is_array()) return R::Fail(where + ": 'actions' must be an array");
    for (std::size_t ai = 0; ai < actions->size(); ++ai) {
      const Json& a = (*actions)[ai];
      std::string aw = where + "." + std::to_string(ai);
      if (!a.is_object()) return R::Fail(aw + " is not an object");
      if (!CheckKeys(a, {"name", "type", "expectedControlType", "bindings"}, aw, error)) return R::Fail(error);
      // An action without a "type" is a Button.
      std::string actionName, type = "Button", control;
      if (!ReadString(a, "name", actionName, true, aw, error) || !ReadString(a, "type", type, false, aw, error) ||
          !ReadString(a, "expectedControlType", control, false, aw, error))
        return R::Fail(error);
      InputActionType t;
      if (type == "Value") t = InputActionType::Value;
      else if (type == "Button") t = InputActionType::Button;
      else if (type == "PassThrough") t = InputActionType::PassThrough;
      else return R::Fail(aw + ": unknown action type '" + type + "'");
      if (InputAction* dup = map->FindAction(actionName); dup && dup->name() == actionName)
        return R::Fail(aw + ": action '" + actionName + "' is declared twice");
      InputAction* action = map->AddAction(actionName, t, control);
      // Bindings may be left out, unlike "maps" and "actions"; the action then exists with none
      // and can be given some in code.
      if (auto bs = a.find("bindings"); bs != a.end()) {
        if (!bs->is_array()) return R::Fail(aw + ": 'bindings' must be an array");
        for (std::size_t bi = 0; bi < bs->size(); ++bi) {
          InputBinding b;
          if (!ReadBinding((*bs)[bi], b, aw + " (" + actionName + ") binding " + std::to_string(bi), error))
            return R::Fail(error);
          action->AddBinding(std::move(b));
        }
      }
    }
  }
  return R::Ok(std::move(asset));
}

std::shared_ptr<InputActionAsset> InputActionAsset::Load(std::string_view name) {
  std::string n(name);
  // Refusing ".." keeps the lookup below the input folder. Names with a slash are let through.
  if (n.empty() || n.find("..") != std::string::npos) {
    Log::Error("InputActionAsset.Load > bad asset name '" + n + "'");
    return nullptr;
  }
  auto text = Resources::LoadText("input/" + n);
  if (!text) {
    Log::Error("InputActionAsset.Load > no input asset content/input/" + n + ".json");
    return nullptr;
  }
  auto result = FromJson(n, *text);
  if (!result) {
    // The messages of FromJson begin with the name, so the prefix makes them read like
    // "input/player: not a JSON object".
    Log::Error("InputActionAsset.Load > input/" + result.error());
    return nullptr;
  }
  return std::move(result).value();
}

}  // namespace engine
