/*
 * Holds a toggle's on/off value and lets a group keep at most one of its toggles on. Clicks and
 * submits pass through InternalToggle. Set stores the value and, in an active group, calls
 * NotifyToggleOn, which switches the other members off. A toggle must be registered with its group
 * before it notifies it, and SetToggleGroup keeps that order.
 */
#include "engine/ui/toggle.h"

#include <algorithm>

#include "engine/core/log.h"

namespace engine {

// ---- Toggle ----------------------------------------------------------------------------------

void Toggle::Set(bool value, bool sendCallback) {
  // Also ends the round trip through the group, since members that are already off do nothing.
  if (isOn_ == value) return;
  // Stored before the group is asked, because AnyTogglesOn reads it. When B goes on and A is
  // switched off in turn, A finds B on and may stay off.
  isOn_ = value;
  ToggleGroup* g = group_.get();
  if (g && g->isActiveAndEnabled() && IsActive()) {
    // Switching off the last toggle that is on is refused unless the group allows it: the value
    // returns to true, and the callback below passes isOn_, not the requested value.
    if (isOn_ || (!g->AnyTogglesOn() && !g->allowSwitchOff)) {
      isOn_ = true;
      g->NotifyToggleOn(this, sendCallback);
    }
  }
  PlayEffect(toggleTransition == ToggleTransition::None);
  if (sendCallback) onValueChanged.Invoke(isOn_);
}

void Toggle::InternalToggle() {
  if (!IsActive() || !IsInteractable()) return;
  isOn(!isOn_);
}

void Toggle::OnPointerClick(PointerEventData& e) {
  if (e.button != PointerButton::Left) return;
  InternalToggle();
}

void Toggle::OnSubmit(BaseEventData&) { InternalToggle(); }

void Toggle::PlayEffect(bool instant) {
  if (Graphic* g = graphic.get()) g->CrossFadeAlpha(isOn_ ? 1.0f : 0.0f, instant ? 0.0f : 0.1f, true);
}

// Leaves the old group before group_ changes and registers before notifying, as NotifyToggleOn
// rejects non-members. An inactive toggle only remembers the group and joins it in OnEnable. One
// that is already on switches the others off as it joins.
void Toggle::SetToggleGroup(ToggleGroup* g, bool setMemberValue) {
  if (ToggleGroup* old = group_.get()) old->UnregisterToggle(this);
  if (setMemberValue) group_ = g;
  if (g && IsActive()) g->RegisterToggle(this);
  if (g && isOn_ && IsActive()) g->NotifyToggleOn(this);
}

void Toggle::OnEnable() {
  Selectable::OnEnable();
  SetToggleGroup(group_.get(), false);
  PlayEffect(true);
}

void Toggle::OnDisable() {
  // group_ is kept, so OnEnable can join the same group again.
  if (ToggleGroup* g = group_.get()) g->UnregisterToggle(this);
  Selectable::OnDisable();
}

void Toggle::VisitFields(FieldVisitor& v) {
  Selectable::VisitFields(v);
  v("isOn", isOn_)("toggleTransition", toggleTransition)("graphic", graphic)("group", group_)(
      "onValueChanged", onValueChanged.calls);
}

// ---- ToggleGroup -----------------------------------------------------------------------------

std::vector<Toggle*> ToggleGroup::toggles() const {
  // Returns a separate list without dead references, so callers can loop over it while callbacks
  // change the membership.
  std::vector<Toggle*> out;
  for (auto& t : toggles_)
    if (Toggle* p = t.get()) out.push_back(p);
  return out;
}

void ToggleGroup::NotifyToggleOn(Toggle* toggle, bool sendCallback) {
  bool member = false;
  for (auto& t : toggles_)
    if (t == toggle) member = true;
  if (!toggle || !member) {
    Log::Error("ToggleGroup.NotifyToggleOn > the toggle is not in group " + name());
    return;
  }
  for (Toggle* t : toggles()) {
    if (t == toggle) continue;
    if (sendCallback) t->isOn(false);
    else t->SetIsOnWithoutNotify(false);
  }
}

void ToggleGroup::RegisterToggle(Toggle* toggle) {
  for (auto& t : toggles_)
    if (t == toggle) return;
  toggles_.emplace_back(toggle);
}

// Clears out dead references along the way.
void ToggleGroup::UnregisterToggle(Toggle* toggle) {
  toggles_.erase(std::remove_if(toggles_.begin(), toggles_.end(),
                                [toggle](const Ref<Toggle>& t) { return t == nullptr || t == toggle; }),
                 toggles_.end());
}

bool ToggleGroup::AnyTogglesOn() const {
  for (Toggle* t : toggles())
    if (t->isOn()) return true;
  return false;
}

// Active here means switched on; whether the object is enabled is not checked.
std::vector<Toggle*> ToggleGroup::ActiveToggles() const {
  std::vector<Toggle*> out;
  for (Toggle* t : toggles())
    if (t->isOn()) out.push_back(t);
  return out;
}

Toggle* ToggleGroup::GetFirstActiveToggle() const {
  auto on = ActiveToggles();
  return on.empty() ? nullptr : on.front();
}

void ToggleGroup::SetAllTogglesOff(bool sendCallback) {
  bool old = allowSwitchOff;
  // Without this, a toggle's Set would turn the last one straight back on. The caller's setting is
  // restored at the end.
  allowSwitchOff = true;
  for (Toggle* t : toggles()) {
    if (sendCallback) t->isOn(false);
    else t->SetIsOnWithoutNotify(false);
  }
  allowSwitchOff = old;
}

// Turns on the first registered toggle if one is required and none is on, then keeps only the
// first of several. With A off, B on and C on, C goes off.
void ToggleGroup::EnsureValidState() {
  auto all = toggles();
  if (!allowSwitchOff && !AnyTogglesOn() && !all.empty()) {
    all.front()->isOn(true);
    NotifyToggleOn(all.front());
  }
  auto on = ActiveToggles();
  if (on.size() > 1) {
    Toggle* first = on.front();
    for (Toggle* t : on)
      if (t != first) t->isOn(false);
  }
}

// Both calls consider only the toggles registered so far.
void ToggleGroup::Start() { EnsureValidState(); }
void ToggleGroup::OnEnable() { EnsureValidState(); }

void ToggleGroup::VisitFields(FieldVisitor& v) {
  UIBehaviour::VisitFields(v);
  // The members are not visited; toggles register themselves again when enabled.
  v("allowSwitchOff", allowSwitchOff);
}

}  // namespace engine
