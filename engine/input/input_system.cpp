/*
 * Collects input events in a queue and replays them in order once per update onto the device
 * objects that game code polls. An update first resets per-frame state, then drains the queue,
 * then derives the combined controls (any key, primary touch), and last processes the enabled
 * actions, so each stage relies on the one before it. devices_ owns the devices; typed pointers
 * such as mouse_ and lastGamepad_ only alias entries in it and must be cleared when a device goes.
 * The static Input functions at the end poll the devices and queue nothing.
 */
#include "engine/input/input_system.h"

#include <algorithm>

#include "engine/core/log.h"
#include "engine/time/time.h"
#include "engine/ui/event_system.h"

namespace engine {

InputSystem::InputSystem() {
  keyboard_ = AddDevice<Keyboard>();
  mouse_ = AddDevice<Mouse>();
  touchscreen_ = AddDevice<Touchscreen>();
  // With no current Runtime nothing is scheduled: system_ stays 0, and input advances only when
  // somebody calls Update directly.
  if (Runtime* rt = Runtime::current()) {
    // First thing in the frame: everything after it sees this frame's input.
    system_ = rt->AddSystem(Phase::FrameStart, [this] { Update(); }, -200, "input");
  }
}

InputSystem::~InputSystem() {
  // The scheduled callback captures this, so it has to be unregistered before the object dies.
  if (system_)
    if (Runtime* rt = Runtime::current()) rt->RemoveSystem(system_);
  // Actions outliving the Runtime must not reach back into it.
  for (InputAction* a : actions_) a->Disable();
}

InputSystem* InputSystem::current() {
  Runtime* rt = Runtime::current();
  return rt ? &rt->Service<InputSystem>() : nullptr;
}

// ---- devices -----------------------------------------------------------------------------

void InputSystem::Adopt(std::unique_ptr<InputDevice> device, std::string name) {
  // Ids start at 1 and only count up, so the id of a removed device is not handed out again.
  device->deviceId_ = nextDeviceId_++;
  device->added_ = true;
  // An empty name leaves the device with the one it already has.
  if (!name.empty()) device->name_ = std::move(name);
  // A new gamepad becomes the current one as soon as it is added, before it has sent any input.
  // onScreenGamepad() has to undo this for its own pad.
  if (auto* pad = dynamic_cast<Gamepad*>(device.get())) lastGamepad_ = pad;
  devices_.push_back(std::move(device));
}

void InputSystem::RemoveDevice(InputDevice* device) {
  // Looked up by address, so null or a device that is not in the list is simply ignored.
  auto it = std::find_if(devices_.begin(), devices_.end(), [device](auto& d) { return d.get() == device; });
  if (it == devices_.end()) return;
  // Queued events for it go with it.
  queue_.erase(std::remove_if(queue_.begin(), queue_.end(),
                              [device](const QueuedEvent& e) { return e.control && e.control->device() == device; }),
               queue_.end());
  // The aliases are cleared while the device still exists; the erase below destroys it and would
  // leave them dangling.
  if (device == keyboard_) keyboard_ = nullptr;
  if (device == mouse_) mouse_ = nullptr;
  if (device == touchscreen_) touchscreen_ = nullptr;
  if (device == scriptedGamepad_) scriptedGamepad_ = nullptr;
  if (device == onScreenGamepad_) onScreenGamepad_ = nullptr;
  bool wasLast = device == lastGamepad_;
  devices_.erase(it);
  if (wasLast) {
    lastGamepad_ = nullptr;
    // The loop keeps overwriting its result, so the gamepad added last wins: with pads A, B, C and
    // C removed, B becomes current. With no pad left it stays null.
    for (auto& d : devices_)
      if (auto* pad = dynamic_cast<Gamepad*>(d.get())) lastGamepad_ = pad;
  }
}

// Only addresses are compared; d itself is not dereferenced.
bool InputSystem::DeviceAlive(const InputDevice* d) const {
  return std::any_of(devices_.begin(), devices_.end(), [d](auto& x) { return x.get() == d; });
}

std::vector<Gamepad*> InputSystem::gamepads() const {
  std::vector<Gamepad*> out;
  for (auto& d : devices_)
    if (auto* pad = dynamic_cast<Gamepad*>(d.get())) out.push_back(pad);
  return out;
}

// RemoveDevice resets the pointer, so asking again after a removal adds a fresh pad.
Gamepad* InputSystem::scriptedGamepad() {
  if (!scriptedGamepad_) scriptedGamepad_ = AddDevice<Gamepad>("Gamepad");
  return scriptedGamepad_;
}

Gamepad* InputSystem::onScreenGamepad() {
  if (!onScreenGamepad_) {
    // Adding the virtual pad makes it current, so the previous pad is put back. If there was none,
    // the virtual pad stays current.
    Gamepad* keep = lastGamepad_;
    onScreenGamepad_ = AddDevice<Gamepad>("OnScreenGamepad");
    if (keep) lastGamepad_ = keep;
  }
  return onScreenGamepad_;
}

bool InputSystem::IsValidPath(std::string_view path) {
  if (path.size() < 4 || path[0] != '<') return false;
  auto close = path.find('>');
  // Both parts must be non-empty. "<A>/b" has its '>' at 2, a '/' at 3 and one character after it,
  // so it passes; "<>/ab" fails because '>' is at 1.
  return close != std::string_view::npos && close > 1 && close + 2 < path.size() && path[close + 1] == '/';
}

std::vector<InputControl*> InputSystem::FindControls(std::string_view path) const {
  std::vector<InputControl*> out;
  if (!IsValidPath(path)) return out;
  auto close = path.find('>');
  // For "<Gamepad>/dpad/up" the '>' is at 8, which gives the layout "Gamepad" and the control
  // "dpad/up". Later slashes stay part of the control name.
  std::string_view layout = path.substr(1, close - 1);
  std::string_view control = path.substr(close + 2);
  for (auto& d : devices_) {
    if (!d->IsLayout(layout)) continue;
    auto add = [&out](InputControl* c) {
      // Drops controls the device lacks as well as duplicates, so callers get distinct, non-null
      // pointers.
      if (c && std::find(out.begin(), out.end(), c) == out.end()) out.push_back(c);
    };
    if (d->IsLayout("Keyboard")) {
      // A side-neutral modifier name yields both physical keys, and a "digit" prefix is cut off:
      // "digit7" looks up "7". Other names go to the device unchanged.
      if (control == "shift") add(d->FindControl("leftShift")), add(d->FindControl("rightShift"));
      else if (control == "ctrl") add(d->FindControl("leftCtrl")), add(d->FindControl("rightCtrl"));
      else if (control == "alt") add(d->FindControl("leftAlt")), add(d->FindControl("rightAlt"));
      else if (control.size() == 6 && control.substr(0, 5) == "digit") add(d->FindControl(control.substr(5)));
      else add(d->FindControl(control));
      continue;
    }
    // The short names stand for the primary touch, whose controls Update fills in after the queue
    // is drained.
    if (d->IsLayout("Touchscreen") && (control == "position" || control == "press")) {
      add(d->FindControl(std::string("primaryTouch/") + std::string(control)));
      continue;
    }
    // On a mouse "press" resolves to the left button itself, not to the separate "press" control
    // that ApplyMouseButton keeps in step with it.
    if (d->IsLayout("Mouse") && control == "press") {
      add(d->FindControl("leftButton"));
      continue;
    }
    add(d->FindControl(control));
  }
  return out;
}

// ---- events ------------------------------------------------------------------------------

void InputSystem::QueueValue(InputControl* control, Vector2 value) {
  // Null is dropped here, so the result of a failed control lookup can be passed straight in.
  if (!control) return;
  QueuedEvent e;
  e.kind = QueuedEvent::Kind::Value;
  e.control = control;
  e.value = value;
  queue_.push_back(std::move(e));
}

void InputSystem::QueueTouch(int fingerId, TouchPhase phase, Vector2 position) {
  QueuedEvent e;
  e.kind = QueuedEvent::Kind::Touch;
  e.fingerId = fingerId;
  e.phase = phase;
  e.value = position;
  queue_.push_back(std::move(e));
}

void InputSystem::QueueMouseButton(MouseButton button, bool down) {
  QueuedEvent e;
  e.kind = QueuedEvent::Kind::MouseButton;
  e.button = button;
  e.down = down;
  queue_.push_back(std::move(e));
}

void InputSystem::QueueMousePosition(Vector2 position) {
  QueuedEvent e;
  e.kind = QueuedEvent::Kind::MousePosition;
  e.value = position;
  queue_.push_back(std::move(e));
}

void InputSystem::QueueCall(std::function<void()> fn) {
  QueuedEvent e;
  e.kind = QueuedEvent::Kind::Call;
  e.call = std::move(fn);
  queue_.push_back(std::move(e));
}

void InputSystem::ApplyTouch(const QueuedEvent& e, double now) {
  if (!touchscreen_) return;
  auto& touches = touchscreen_->touches_;
  // Touches that ended earlier in this update are still in the list, so they must not count as a
  // finger that is down.
  auto active = std::find_if(touches.begin(), touches.end(), [&](const Touch& t) {
    return t.fingerId == e.fingerId && t.phase != TouchPhase::Ended && t.phase != TouchPhase::Canceled;
  });
  // Null either because forwarding is off or because there is no event system; each use below
  // tests it.
  EventSystem* es = forwardPointersToUI ? EventSystem::current() : nullptr;
  switch (e.phase) {
    case TouchPhase::Began: {
      if (active != touches.end()) {
        Log::Warning("Touchscreen > finger " + std::to_string(e.fingerId) + " is already down; taken as a move");
        // The recursion goes one level deep: the copy is a Moved event, and that case does not
        // call back in here.
        QueuedEvent move = e;
        move.phase = TouchPhase::Moved;
        ApplyTouch(move, now);
        return;
      }
      // A finger that ended in this same update makes way for the new touch.
      touches.erase(std::remove_if(touches.begin(), touches.end(), [&](const Touch& t) { return t.fingerId == e.fingerId; }),
                    touches.end());
      Touch t;
      t.fingerId = e.fingerId;
      t.phase = TouchPhase::Began;
      t.position = t.startPosition = e.value;
      t.startTime = now;
      touches.push_back(t);
      if (es) es->PointerDown(e.fingerId, e.value);
      break;
    }
    case TouchPhase::Moved: {
      if (active == touches.end()) return;  // no such finger down: nothing to move
      // Deltas add up over the update. A finger going from x 10 to 14 and then to 20 ends with 4 +
      // 6 = 10, not just the last step.
      active->deltaPosition = active->deltaPosition + (e.value - active->position);
      active->position = e.value;
      // A touch that begins and moves in one update keeps Began, otherwise pollers would miss its
      // start.
      if (active->phase != TouchPhase::Began) active->phase = TouchPhase::Moved;
      if (es) es->PointerMove(e.fingerId, e.value);
      break;
    }
    // Nothing to apply: Update marks the touches stationary by itself at its start.
    case TouchPhase::Stationary:
      break;
    case TouchPhase::Ended:
    case TouchPhase::Canceled: {
      if (active == touches.end()) return;
      // The position sent with a cancel is ignored, so the pointer is released at the last known
      // place.
      if (e.phase == TouchPhase::Ended) {
        active->deltaPosition = active->deltaPosition + (e.value - active->position);
        active->position = e.value;
      }
      // The touch is only marked here. It stays in the list until the next update begins, which
      // gives pollers one frame to see it end.
      active->phase = e.phase;
      if (es) es->PointerUp(e.fingerId, active->position);
      break;
    }
  }
}

void InputSystem::ApplyMouseButton(const QueuedEvent& e) {
  if (!mouse_) return;
  InputControl& b = mouse_->button(e.button);
  b.ApplyValue({e.down ? 1.0f : 0.0f, 0.0f});
  if (e.button == MouseButton::Left) {
    if (InputControl* press = mouse_->FindControl("press")) press->ApplyValue({e.down ? 1.0f : 0.0f, 0.0f});
    // The UI gets the mouse's position as applied so far, so a position meant for this click must
    // be queued before the button.
    if (EventSystem* es = forwardPointersToUI ? EventSystem::current() : nullptr) {
      // The mouse is pointer -1; fingers use their ids.
      if (e.down) es->PointerDown(-1, mouse_->position().value());
      else es->PointerUp(-1, mouse_->position().value());
    }
  }
}

void InputSystem::ApplyMousePosition(const QueuedEvent& e) {
  if (!mouse_) return;
  Vector2 old = mouse_->position().value();
  mouse_->position().ApplyValue(e.value);
  // Summed like touch deltas, since several moves can arrive in one update: x from 5 to 8 to 12
  // gives 3 + 4 = 7.
  mouse_->delta().ApplyValue(mouse_->delta().value() + (e.value - old));
  // Moves reach the UI only while the left button is held, that is, as drags; plain hovering is
  // not forwarded.
  if (mouse_->leftButton().isPressed())
    if (EventSystem* es = forwardPointersToUI ? EventSystem::current() : nullptr) es->PointerMove(-1, e.value);
}

// ---- actions -----------------------------------------------------------------------------

void InputSystem::EnableAction(InputAction* action) {
  // An action is listed at most once, so enabling it twice does not process it twice per update.
  if (std::find(actions_.begin(), actions_.end(), action) == actions_.end()) actions_.push_back(action);
}

void InputSystem::DisableAction(InputAction* action) {
  actions_.erase(std::remove(actions_.begin(), actions_.end(), action), actions_.end());
}

// ---- the update --------------------------------------------------------------------------

void InputSystem::Update() {
  // A handler or action that calls Update from inside an update gets no nested one, which would
  // replay the queue from its start.
  if (updating_) return;
  updating_ = true;
  ++frame_;
  double now = Time::unscaledTimeAsDouble();

  for (auto& d : devices_)
    for (auto& c : d->controls_) c->BeginFrame();
  // ApplyMousePosition adds to the delta, so without this reset the motion of earlier frames would
  // pile up.
  if (mouse_) mouse_->delta().ApplyValue({0.0f, 0.0f});
  if (touchscreen_) {
    auto& touches = touchscreen_->touches_;
    // These ended during the previous update and have been visible for their one frame. The
    // survivors count as stationary until a move arrives.
    touches.erase(std::remove_if(touches.begin(), touches.end(),
                                 [](const Touch& t) { return t.phase == TouchPhase::Ended || t.phase == TouchPhase::Canceled; }),
                  touches.end());
    for (auto& t : touches) {
      t.phase = TouchPhase::Stationary;
      t.deltaPosition = {};
    }
  }

  // Handlers reached from here (UI pointer events, on-screen controls) may queue more events:
  // they are applied in this same update.
  for (std::size_t i = 0; i < queue_.size(); ++i) {
    // Copied, because a handler that queues another event can reallocate queue_ and invalidate a
    // reference into it. The loop uses an index and re-reads the size for the same reason.
    QueuedEvent e = queue_[i];
    switch (e.kind) {
      case QueuedEvent::Kind::Value:
        if (e.control && DeviceAlive(e.control->device())) {
          e.control->ApplyValue(e.value);
          e.control->device()->lastUpdateTime_ = now;
          // Value events make their pad the current one, except on the on-screen pad, so using a
          // widget does not displace another gamepad.
          if (auto* pad = dynamic_cast<Gamepad*>(e.control->device()); pad && pad != onScreenGamepad_) lastGamepad_ = pad;
        }
        break;
      case QueuedEvent::Kind::Touch: ApplyTouch(e, now); break;
      case QueuedEvent::Kind::MouseButton: ApplyMouseButton(e); break;
      case QueuedEvent::Kind::MousePosition: ApplyMousePosition(e); break;
      case QueuedEvent::Kind::Call:
        if (e.call) e.call();
        break;
    }
  }
  queue_.clear();

  // The slot of Key::None carries the any-key state. It is computed from the final key states, so
  // a key pressed and released within this update does not show in it.
  if (keyboard_) {
    bool any = false;
    for (int k = 1; k < static_cast<int>(Key::Count); ++k) any = any || keyboard_->key(static_cast<Key>(k)).isPressed();
    keyboard_->key(Key::None).ApplyValue({any ? 1.0f : 0.0f, 0.0f});
  }
  if (touchscreen_) {
    // New touches are appended, so the first one still down is the finger that has been down
    // longest. When it lifts, the next in the list takes over.
    const Touch* primary = nullptr;
    for (auto& t : touchscreen_->touches_)
      if (t.phase != TouchPhase::Ended && t.phase != TouchPhase::Canceled) {
        primary = &t;
        break;
      }
    bool down = primary != nullptr;
    // With no finger down the position keeps its last value and only press drops to 0.
    if (primary) touchscreen_->position_->ApplyValue(primary->position);
    touchscreen_->press_->ApplyValue({down ? 1.0f : 0.0f, 0.0f});
    if (InputControl* p = touchscreen_->FindControl("position")) p->ApplyValue(touchscreen_->position_->value());
    if (InputControl* p = touchscreen_->FindControl("press")) p->ApplyValue(touchscreen_->press_->value());
  }

  // Processing an action may enable or disable others. The copy keeps the loop valid, the lookup
  // skips actions taken off the list meanwhile, and those added now wait for the next update.
  std::vector<InputAction*> run = actions_;
  for (InputAction* a : run)
    if (std::find(actions_.begin(), actions_.end(), a) != actions_.end()) a->Process(frame_, now);
  updating_ = false;
}

// ---- polling view ------------------------------------------------------------------------

bool Input::GetKey(Key key) {
  Keyboard* k = Keyboard::current();
  // Key::None is refused because its slot holds the any-key state and would answer for whatever
  // key is down.
  return k && key != Key::None && k->key(key).isPressed();
}
bool Input::GetKeyDown(Key key) {
  Keyboard* k = Keyboard::current();
  return k && key != Key::None && k->key(key).wasPressedThisFrame();
}
bool Input::GetKeyUp(Key key) {
  Keyboard* k = Keyboard::current();
  return k && key != Key::None && k->key(key).wasReleasedThisFrame();
}
bool Input::anyKey() {
  Keyboard* k = Keyboard::current();
  return k && k->key(Key::None).isPressed();
}
bool Input::GetMouseButton(int button) {
  Mouse* m = Mouse::current();
  // The range is checked before the cast, so only 0, 1 and 2 ever become a MouseButton.
  return m && button >= 0 && button < 3 && m->button(static_cast<MouseButton>(button)).isPressed();
}
bool Input::GetMouseButtonDown(int button) {
  Mouse* m = Mouse::current();
  return m && button >= 0 && button < 3 && m->button(static_cast<MouseButton>(button)).wasPressedThisFrame();
}
bool Input::GetMouseButtonUp(int button) {
  Mouse* m = Mouse::current();
  return m && button >= 0 && button < 3 && m->button(static_cast<MouseButton>(button)).wasReleasedThisFrame();
}
Vector2 Input::mousePosition() {
  Mouse* m = Mouse::current();
  return m ? m->position().value() : Vector2{};
}
int Input::touchCount() {
  Touchscreen* t = Touchscreen::current();
  // Includes touches that ended in the latest update, so a lifted finger is still counted for one
  // frame.
  return t ? static_cast<int>(t->touches().size()) : 0;
}
Touch Input::GetTouch(int index) {
  Touchscreen* t = Touchscreen::current();
  if (!t || index < 0 || index >= static_cast<int>(t->touches().size())) {
    Touch none;  // no such touch: nothing a caller could take for a finger that is down
    none.fingerId = -1;
    none.phase = TouchPhase::Canceled;
    return none;
  }
  return t->touches()[static_cast<std::size_t>(index)];
}
std::vector<Touch> Input::touches() {
  Touchscreen* t = Touchscreen::current();
  return t ? t->touches() : std::vector<Touch>{};
}

}  // namespace engine
