/*
 * Builds each device's fixed set of named controls and turns incoming values into per-frame press,
 * release and change flags. Device constructors register controls through AddControl, which owns
 * them in the base class, and keep raw pointers for the typed accessors; FindControl reaches the
 * same objects by name. In a frame, BeginFrame has to clear a control's flags before ApplyValue
 * stores new values and adds to them. The static current() lookups go through the current
 * InputSystem and give nullptr when there is none.
 */
#include "engine/input/input_device.h"

#include <algorithm>
#include <cmath>

#include "engine/input/input_system.h"

namespace engine {

// ---- controls ----------------------------------------------------------------------------

InputControl::InputControl(InputDevice* device, std::string name, InputControlKind kind)
    : device_(device), name_(std::move(name)), kind_(kind) {}

// The control name is appended as it stands, so one that contains a slash adds a level:
// "/Gamepad/dpad/up".
std::string InputControl::path() const { return "/" + (device_ ? device_->name() : std::string()) + "/" + name_; }

// The sign is dropped for axes, so -0.8 has magnitude 0.8 and counts as pressed at the default
// press point of 0.5.
float InputControl::magnitude() const {
  if (kind_ == InputControlKind::Vector2) return value_.magnitude();
  return std::fabs(value_.x);
}

// The value itself is kept, so a held button stays pressed in the next frame without being
// reported as newly pressed.
void InputControl::BeginFrame() { pressedThisFrame_ = releasedThisFrame_ = changedThisFrame_ = false; }

void InputControl::ApplyValue(Vector2 v) {
  // NaN compares unequal even to itself and would pass through the clamp, so non-finite parts
  // become zero first.
  if (!std::isfinite(v.x)) v.x = 0.0f;
  if (!std::isfinite(v.y)) v.y = 0.0f;
  if (kind_ != InputControlKind::Vector2) v.y = 0.0f;
  if (kind_ == InputControlKind::Button) v.x = std::clamp(v.x, 0.0f, 1.0f);
  bool was = isPressed();
  // Compared after the cleanup above, so a button resting at 1 that receives 3 is clamped to 1 and
  // does not count as changed.
  if (!(v == value_)) changedThisFrame_ = true;
  value_ = v;
  // Needs the new value in place, just as the earlier reading needed the old one; the two together
  // show a crossing of the press point.
  bool now = isPressed();
  if (!was && now) pressedThisFrame_ = true;
  if (was && !now) releasedThisFrame_ = true;
}

// ---- devices -----------------------------------------------------------------------------

InputDevice::InputDevice(std::string layout, std::vector<std::string> baseLayouts, std::string name)
    : layout_(std::move(layout)), baseLayouts_(std::move(baseLayouts)), name_(std::move(name)) {}

InputDevice::~InputDevice() = default;

bool InputDevice::IsLayout(std::string_view layout) const {
  if (layout == layout_) return true;
  return std::any_of(baseLayouts_.begin(), baseLayouts_.end(), [&](const std::string& b) { return b == layout; });
}

// Each control is allocated separately, so the returned pointer survives later growth of the list.
// Names are not checked for duplicates.
InputControl* InputDevice::AddControl(std::string name, InputControlKind kind) {
  controls_.push_back(std::make_unique<InputControl>(this, std::move(name), kind));
  return controls_.back().get();
}

// The match is exact and case-sensitive; with duplicate names the control added first wins.
InputControl* InputDevice::FindControl(std::string_view name) const {
  for (auto& c : controls_)
    if (c->name() == name) return c.get();
  return nullptr;
}

// Sticks and axes are skipped, even when pushed past their press point.
bool InputDevice::anyPressed() const {
  return std::any_of(controls_.begin(), controls_.end(), [](const std::unique_ptr<InputControl>& c) {
    return c->kind() == InputControlKind::Button && c->isPressed();
  });
}

// ---- keyboard ----------------------------------------------------------------------------

namespace {
// Indexed by the Key value, so the order here must follow the enum.
constexpr std::string_view kKeyNames[] = {
    "",          "space",      "enter",     "tab",        "backquote", "quote",     "semicolon", "comma",
    "period",    "slash",      "backslash", "leftBracket", "rightBracket", "minus", "equals",
    "a",         "b",          "c",         "d",          "e",         "f",         "g",         "h",
    "i",         "j",          "k",         "l",          "m",         "n",         "o",         "p",
    "q",         "r",          "s",         "t",          "u",         "v",         "w",         "x",
    "y",         "z",          "1",         "2",          "3",         "4",         "5",         "6",
    "7",         "8",          "9",         "0",          "leftShift", "rightShift", "leftAlt",  "rightAlt",
    "leftCtrl",  "rightCtrl",  "escape",    "leftArrow",  "rightArrow", "upArrow",  "downArrow", "backspace",
    "pageDown",  "pageUp",     "home",      "end",        "insert",    "delete",    "f1",        "f2",
    "f3",        "f4",         "f5",        "f6",         "f7",        "f8",        "f9",        "f10",
    "f11",       "f12"};
// This checks the count only; two swapped names would still compile and bind the wrong keys.
static_assert(std::size(kKeyNames) == static_cast<std::size_t>(Key::Count), "one name per key");

// Indexed by GamepadButton, in enum order. The stick presses are named apart from the "leftStick"
// and "rightStick" vectors that Build adds.
constexpr std::string_view kPadButtonNames[] = {
    "buttonNorth", "buttonEast",  "buttonSouth",     "buttonWest",       "leftShoulder", "rightShoulder",
    "leftTrigger", "rightTrigger", "start",          "select",           "leftStickPress", "rightStickPress",
    "dpad/up",     "dpad/down",   "dpad/left",       "dpad/right"};
static_assert(std::size(kPadButtonNames) == static_cast<std::size_t>(GamepadButton::Count), "one name per button");
}  // namespace

Keyboard::Keyboard() : InputDevice("Keyboard", {}, "Keyboard") {
  // Slot 0 belongs to Key::None, so key(Key::None) yields this control instead of a null
  // reference.
  keys_[0] = AddControl("anyKey", InputControlKind::Button);
  for (int i = 1; i < static_cast<int>(Key::Count); ++i)
    keys_[i] = AddControl(std::string(kKeyNames[i]), InputControlKind::Button);
}

Keyboard* Keyboard::current() {
  InputSystem* s = InputSystem::current();
  return s ? s->keyboard() : nullptr;
}

// The view points at static text, so it stays valid without a keyboard. None, Count and
// out-of-range values give an empty view.
std::string_view Keyboard::KeyName(Key k) {
  auto i = static_cast<int>(k);
  if (i <= 0 || i >= static_cast<int>(Key::Count)) return {};
  return kKeyNames[i];
}

Key Keyboard::KeyFromName(std::string_view name) {
  for (int i = 1; i < static_cast<int>(Key::Count); ++i)
    if (kKeyNames[i] == name) return static_cast<Key>(i);
  // Accepts the long form of number keys too: "digit7" is cut to "7" and looked up again, giving
  // Key::Digit7. The shortened name cannot match this test, so the recursion stops after one step.
  if (name.size() == 6 && name.substr(0, 5) == "digit" && name[5] >= '0' && name[5] <= '9')
    return KeyFromName(name.substr(5));
  return Key::None;
}

// ---- gamepads ----------------------------------------------------------------------------

Gamepad::Gamepad() : InputDevice("Gamepad", {}, "Gamepad") { Build(); }

Gamepad::Gamepad(std::string layout, std::vector<std::string> baseLayouts, std::string name)
    : InputDevice(std::move(layout), std::move(baseLayouts), std::move(name)) {
  Build();
}

// Both constructors call this, so derived layouts have the same control names as a plain gamepad.
void Gamepad::Build() {
  for (int i = 0; i < static_cast<int>(GamepadButton::Count); ++i)
    buttons_[i] = AddControl(std::string(kPadButtonNames[i]), InputControlKind::Button);
  leftStick_ = AddControl("leftStick", InputControlKind::Vector2);
  rightStick_ = AddControl("rightStick", InputControlKind::Vector2);
  // A separate control from the four "dpad/..." buttons; setting one does not update the other
  // here.
  dpad_ = AddControl("dpad", InputControlKind::Vector2);
}

Gamepad* Gamepad::current() {
  InputSystem* s = InputSystem::current();
  return s ? s->gamepad() : nullptr;
}

std::vector<Gamepad*> Gamepad::all() {
  InputSystem* s = InputSystem::current();
  return s ? s->gamepads() : std::vector<Gamepad*>{};
}

std::string_view Gamepad::ButtonName(GamepadButton b) {
  auto i = static_cast<int>(b);
  if (i < 0 || i >= static_cast<int>(GamepadButton::Count)) return {};
  return kPadButtonNames[i];
}

SwitchProController::SwitchProController()
    : Gamepad("SwitchProControllerHID", {"Gamepad"}, "SwitchProControllerHID") {}

// ---- pointers ----------------------------------------------------------------------------

Mouse::Mouse() : InputDevice("Mouse", {"Pointer"}, "Mouse") {
  position_ = AddControl("position", InputControlKind::Vector2);
  delta_ = AddControl("delta", InputControlKind::Vector2);
  scroll_ = AddControl("scroll", InputControlKind::Vector2);
  buttons_[0] = AddControl("leftButton", InputControlKind::Button);
  buttons_[1] = AddControl("rightButton", InputControlKind::Button);
  buttons_[2] = AddControl("middleButton", InputControlKind::Button);
  // No pointer is kept, so this one is reached by name or through controls(), and it is distinct
  // from "leftButton".
  AddControl("press", InputControlKind::Button);
}

Mouse* Mouse::current() {
  InputSystem* s = InputSystem::current();
  return s ? s->mouse() : nullptr;
}

Touchscreen::Touchscreen() : InputDevice("Touchscreen", {"Pointer"}, "Touchscreen") {
  // The accessors primaryPosition() and press() return the two "primaryTouch/..." controls; the
  // plain "position" and "press" below are separate objects found by name.
  position_ = AddControl("primaryTouch/position", InputControlKind::Vector2);
  press_ = AddControl("primaryTouch/press", InputControlKind::Button);
  AddControl("position", InputControlKind::Vector2);
  AddControl("press", InputControlKind::Button);
}

Touchscreen* Touchscreen::current() {
  InputSystem* s = InputSystem::current();
  return s ? s->touchscreen() : nullptr;
}

// The pointer refers into the touch list, so use it at once and do not keep it across input
// updates.
const Touch* Touchscreen::FindTouch(int fingerId) const {
  for (auto& t : touches_)
    if (t.fingerId == fingerId) return &t;
  return nullptr;
}

}  // namespace engine
