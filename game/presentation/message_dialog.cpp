/*
 * Runs a modal dialog from named buttons, toggles and texts. Awake, or AddButton for later
 * buttons, attaches listeners that send a name to OnButtonDown, which runs the current callbacks
 * and then decides whether to call Close. Open and Close share openCount, and the last Close
 * leaves a routine in delayRoutine that the next Open must stop. Scrolling is separate:
 * ResetScrollPosition starts a countdown that LateUpdate works off.
 */
#include "game/presentation/message_dialog.h"

#include <algorithm>

#include "engine/core/component_registry.h"
#include "engine/core/object_api.h"
#include "engine/ui/text.h"
#include "game/core/transform_helper.h"
#include "game/core/ui_localization.h"
#include "game/presentation/ui_toggle.h"

ENGINE_REGISTER_COMPONENT(MessageDialog, "MessageDialog")

using engine::Ref;

// ---- open and close ----------------------------------------------------------------------------

void MessageDialog::Open() {
  // A hide still pending from the last Close must be stopped first, or it would switch off the
  // dialog that this call shows.
  if (delayRoutine) {
    StopRoutine(delayRoutine);
    delayRoutine = {};
  }
  gameObject()->SetActive(true);
  ResetScrollPosition();
  ++openCount;
}

void MessageDialog::Close() {
  // A Close with no matching Open is ignored, so the count is not driven below zero here.
  if (openCount < 1) return;
  --openCount;
  // After two Opens the first Close takes the count from 2 to 1 and returns here; the second takes
  // it to 0 and goes on to hide the dialog.
  if (openCount > 0) return;
  // The delayed hide is used only while the dialog is active in the hierarchy. Under a
  // switched-off parent it is hidden at once, with no routine.
  if (gameObject()->activeInHierarchy()) {
    delayRoutine = StartRoutine(DelayClose());
  } else {
    gameObject()->SetActive(false);
  }
  if (autoDestroy) engine::Destroy(gameObject());
}

engine::Routine MessageDialog::DelayClose() {
  co_await engine::NextFrame{};
  // The handle is cleared before hiding, so a later Open does not try to stop a routine that has
  // already done its work.
  delayRoutine = {};
  gameObject()->SetActive(false);
}

void MessageDialog::OnButtonDown(const std::string& buttonName) {
  // Each callback runs from a copy: it may set new callbacks (a re-Display) or destroy the
  // dialog while it runs. The deciding callback is the one set when the plain one has returned.
  Ref<MessageDialog> self(this);
  if (onButtonDown1) {
    PlainCallback plain = onButtonDown1;
    plain(buttonName);
    if (!self) return;
  }
  bool close = true;
  if (onButtonDown2) {
    DecidingCallback deciding = onButtonDown2;
    close = deciding(buttonName);
    if (!self) return;
  }
  // Close takes back just one Open. If the callback called Display again, the count went from 1 to
  // 2 and this brings it back to 1, so the dialog stays up with its new content.
  if (close) Close();
}

// ---- texts -------------------------------------------------------------------------------------

std::string MessageDialog::message() const {
  if (messageNames.empty()) return {};
  return GetText(messageNames.front());
}

void MessageDialog::SetMessage(int index, std::string_view text) {
  if (index < 0 || index >= static_cast<int>(messageNames.size())) {
    engine::Log::Error("MessageDialog.SetMessage > no message " + std::to_string(index) + " in " + name());
    return;
  }
  SetTextJp(messageNames[static_cast<std::size_t>(index)], text);
  // A hidden dialog needs no reset here because Open does one itself.
  if (gameObject()->activeSelf()) ResetScrollPosition();
}

MessageDialog::MessageAccessor& MessageDialog::msg() {
  messageAccessor_.owner = this;
  return messageAccessor_;
}

void MessageDialog::ResetScrollPosition() {
  engine::ScrollRect* s = scrollView.get();
  if (!s) return;
  s->verticalNormalizedPosition(1.0f);
  // LateUpdate sets the position again on its next ten calls, so anything else that moves the
  // scroll view in that time is overridden.
  isResetScrollPositionCount = 10;
}

void MessageDialog::LateUpdate() {
  if (isResetScrollPositionCount <= 0) return;
  engine::ScrollRect* s = scrollView.get();
  if (!s) return;
  --isResetScrollPositionCount;
  s->verticalNormalizedPosition(1.0f);
}

// ---- buttons and toggles ---------------------------------------------------------------------

engine::Button* MessageDialog::GetButton(std::string_view buttonName) const {
  // Searches by the name a button has now, while a press reports the name it had when wired, so
  // the two differ after a rename. With equal names the first in the list wins.
  for (auto& b : buttons)
    if (b && b->name() == buttonName) return b.get();
  return nullptr;
}

MessageDialog::ButtonAccessor& MessageDialog::btn() {
  buttonAccessor_.owner = this;
  return buttonAccessor_;
}

namespace {
// The first T on `o` or below it, skipping subtrees switched off themselves. Whether the dialog
// around is shown does not matter: dialogs are set up while hidden, just before they open.
template <class T>
T* FirstInButton(engine::SceneObject* o, bool isRoot = true) {
  if (!isRoot && !o->activeSelf()) return nullptr;
  // The object itself is checked before its children, depth first, so the component nearest the
  // top of a branch is found before deeper ones in it.
  if (T* t = o->GetComponent<T>()) return t;
  for (engine::Transform* c : o->transform()->children())
    if (T* t = FirstInButton<T>(c->gameObject(), false)) return t;
  return nullptr;
}
}  // namespace

void MessageDialog::SetButtonText(std::string_view buttonName, std::string_view text) {
  engine::Button* b = GetButton(buttonName);
  if (!b) return;
  // Both kinds of text component are looked for independently, so a button carrying either one, or
  // both, is updated.
  if (auto* t = FirstInButton<engine::Text>(b->gameObject())) t->text(std::string(text));
  if (auto* label = FirstInButton<engine::TextLabel>(b->gameObject())) label->text(std::string(text));
}

void MessageDialog::SetButtonTextKey(std::string_view buttonName, std::string_view textKey) {
  engine::Button* b = GetButton(buttonName);
  if (!b) return;
  if (auto* loc = FirstInButton<UILocalization>(b->gameObject())) loc->Key(std::string(textKey));
}

void MessageDialog::SetActiveButtons(const std::vector<std::string>& names) {
  // Works on a copy, so code that runs on activation and adds buttons cannot disturb these loops.
  auto list = buttons;
  for (auto& b : list)
    if (b) b->gameObject()->SetActive(false);
  for (const std::string& n : names) {
    for (auto& b : list) {
      if (!b || b->name() != n) continue;
      b->gameObject()->SetActive(true);
      // Moving each named button to the end in turn leaves them in the order of names: for "ok",
      // "back", first "ok" goes last, then "back" goes behind it. Names that match no button are
      // skipped.
      b->transform()->SetAsLastSibling();
      b->interactable(true);
      break;
    }
  }
}

void MessageDialog::SetInteractableButtons(const std::vector<std::string>& names) {
  // Buttons that are not named become non-interactable, and which ones are shown does not change.
  for (auto& b : buttons)
    if (b) b->interactable(std::find(names.begin(), names.end(), b->name()) != names.end());
}

// Tests and records in one step: the first call for a component returns false and remembers it,
// later calls return true. Callers must therefore attach their listeners right after a false
// answer.
bool MessageDialog::Wired(engine::Component* c) {
  for (auto& w : wired_)
    if (w == c) return true;
  wired_.emplace_back(c);
  return false;
}

void MessageDialog::WireButton(engine::Button* button) {
  if (Wired(button)) return;
  std::string buttonName = button->name();  // the name it has now, whatever it is renamed to
  button->onClick.Add([self = Ref<MessageDialog>(this), buttonName] {
    // The listener holds a Ref and tests it, since the button may still be clicked after the
    // dialog is gone.
    if (self) self->OnButtonDown(buttonName);
  });
}

void MessageDialog::AddButton(engine::Button* button) {
  if (!button || Transform_Helper::IsDestroyed(button->transform())) return;
  buttons.emplace_back(button);
  WireButton(button);
}

void MessageDialog::AddButtons(const std::vector<engine::Button*>& list) {
  for (engine::Button* b : list) AddButton(b);
}

void MessageDialog::WireToggle(engine::Toggle* toggle) {
  if (Wired(toggle)) return;
  std::string toggleName = toggle->name();
  Ref<MessageDialog> self(this);
  toggle->onValueChanged.Add([self, toggleName](bool on) {
    // onToggleDown is read when the value changes, so a callback set or replaced after wiring is
    // the one that runs.
    if (self && self->onToggleDown) self->onToggleDown(toggleName, on);
  });
  // A toggle that also has a UIToggle counts as a button when clicked: the click goes through
  // OnButtonDown and can close the dialog.
  if (auto* ui = toggle->GetComponent<UIToggle>()) {
    ui->onClick.Add([self, toggleName] {
      if (self) self->OnButtonDown(toggleName);
    });
  }
}

engine::Toggle* MessageDialog::GetToggle(std::string_view toggleName) const {
  for (auto& t : toggles)
    if (t && t->name() == toggleName) return t.get();
  return nullptr;
}

void MessageDialog::SetToggleOn(std::string_view toggleName) {
  if (engine::Toggle* t = GetToggle(toggleName)) t->isOn(true);
}

engine::ToggleGroup* MessageDialog::GetToggleGroup(std::string_view groupName) const {
  for (auto& g : toggleGroups)
    if (g && g->name() == groupName) return g.get();
  return nullptr;
}

int MessageDialog::GetToggleIndex(std::string_view toggleName, const std::vector<std::string>& nameList) {
  for (std::size_t i = 0; i < nameList.size(); ++i)
    if (nameList[i] == toggleName) return static_cast<int>(i);
  // A name missing from the list gives -1, so check the result before using it as an index.
  return -1;
}

void MessageDialog::Awake() {
  for (auto& b : buttons)
    if (b) WireButton(b.get());
  // Toggles found under the groups join the list before the wiring loop, so one pass covers them
  // and those listed directly. A toggle that arrives both ways is still wired once, through Wired.
  for (auto& g : toggleGroups) {
    if (!g) continue;
    for (engine::Toggle* t : g->GetComponentsInChildren<engine::Toggle>(false)) toggles.emplace_back(t);
  }
  for (auto& t : toggles)
    if (t) WireToggle(t.get());
  // The flag is read only here, so changing it after the dialog has woken has no effect.
  // outsideTapName, by contrast, is read at each tap, and the tap goes through the callbacks like
  // a button press.
  if (outsideTapToClose && outsideScreen) {
    outsideScreen->onTap.Add([self = Ref<MessageDialog>(this)] {
      if (self) self->OnButtonDown(self->outsideTapName);
    });
  }
}

void MessageDialog::VisitFields(engine::FieldVisitor& v) {
  UICollection::VisitFields(v);
  v("messageNames", messageNames)("buttons", buttons)("toggleGroups", toggleGroups)("toggles", toggles)(
      "scrollView", scrollView)("outsideTapToClose", outsideTapToClose)("outsideScreen", outsideScreen)(
      "outsideTapName", outsideTapName)("autoDestroy", autoDestroy);
}
