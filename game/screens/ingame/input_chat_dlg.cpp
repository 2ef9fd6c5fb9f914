/*
 * Runs one chat entry from opening to sending and keeps a list of earlier lines beside it. Display
 * empties the field and sets useViewHistory, which both lets the history show and permits one
 * submission. The "send" button and the field's own submit event meet in OnSubmit, which clears
 * that flag, sends the line and closes the dialog a frame later. Chat updates only set
 * isDirtyHistory and Update does the rebuild, so several updates between two frames cost one pass.
 */
#include "game/screens/ingame/input_chat_dlg.h"

#include <algorithm>

#include "engine/core/component_registry.h"
#include "engine/core/object_api.h"
#include "engine/core/scene_object.h"
#include "engine/text/utf.h"
#include "engine/ui/image.h"
#include "engine/ui/input_field.h"
#include "engine/ui/scroll_rect.h"
#include "game/actor/actor_controller.h"
#include "game/actor/actor_input.h"
#include "game/core/date_string.h"
#include "game/core/localization_string.h"
#include "game/ingame/ingame_events.h"
#include "game/presentation/input_controls.h"
#include "game/presentation/message_dialog.h"
#include "game/presentation/ui_collection.h"
#include "game/screens/ingame/emoji_select_dlg.h"
#include "game/screens/match_hud/ingame_ui.h"

ENGINE_REGISTER_COMPONENT(InputChatDlg, "InputChatDlg");

namespace {

// Named parts of the dialog, looked up at each use. The result is null when there is no dialog, so
// callers check it.
engine::InputField* Field(MessageDialog* dlg) { return dlg ? dlg->Find<engine::InputField>("input") : nullptr; }
EmojiSelectDlg* Picker(MessageDialog* dlg) { return dlg ? dlg->Find<EmojiSelectDlg>("emojiDlg") : nullptr; }
UICollection* HistoryPanel(MessageDialog* dlg) { return dlg ? dlg->Find<UICollection>("history") : nullptr; }

}  // namespace

void InputChatDlg::Awake() {
  if (!dlg) dlg = GetComponent<MessageDialog>();
  if (!dlg) return;
  // Both panels start hidden: UpdateHistory brings up the history once there are lines, and the
  // emoji button opens the picker.
  dlg->SetActive("history", false);
  dlg->SetActive("emojiDlg", false);
}

void InputChatDlg::Start() {
  if (IngameUI* hud = IngameUI::instance()) {
    hud->onUpdateChat.Add(this, &InputChatDlg::MarkHistoryDirty);
    subscribed_ = true;
  }
  if (engine::InputField* field = Field(dlg.get())) field->onSubmit.Add(this, &InputChatDlg::OnSubmit);
}

void InputChatDlg::OnDestroy() {
  // Undoes only a subscription that Start really made, and only while the HUD still exists, since
  // it may be destroyed first.
  if (subscribed_ && IngameUI::hasInstance()) IngameUI::instance()->onUpdateChat.Remove(this, &InputChatDlg::MarkHistoryDirty);
}

void InputChatDlg::Update() {
  if (isDirtyHistory) UpdateHistory();
}

// Typed letters are text, not moves, while the dialog is up; the actor shows as thinking.
void InputChatDlg::OnEnable() {
  if (InputCtrlDefaults::hasInstance()) InputCtrlDefaults::instance()->pause(true);
  OnOpen();
}

// Mirrors OnEnable, so however the object gets hidden, the controls come back and the thinking
// state ends, even when Close was not called.
void InputChatDlg::OnDisable() {
  if (InputCtrlDefaults::hasInstance()) InputCtrlDefaults::instance()->pause(false);
  OnClose();
}

void InputChatDlg::OnOpen() {
  if (ActorController* actor = ActorController::instance()) actor->SetThinking(true);
}

void InputChatDlg::OnClose() {
  if (ActorController* actor = ActorController::instance()) actor->SetThinking(false);
}

bool InputChatDlg::IsOpend() const { return gameObject()->activeSelf(); }

void InputChatDlg::Display() {
  if (!dlg) return;
  if (engine::InputField* field = Field(dlg.get())) field->text("");
  useViewHistory = true;
  // Opening changes useViewHistory without any chat update, so the rebuild has to be requested
  // here; otherwise the panel would stay as the last rebuild left it.
  isDirtyHistory = true;
  dlg->SetActive("emojiDlg", false);
  engine::Ref<InputChatDlg> self(this);
  dlg->Display([self](const std::string& name) { return self ? self->OnButton(name) : true; });
  if (engine::InputField* field = Field(dlg.get())) field->ActivateInputField();
}

// The result is the answer given to the MessageDialog's callback. The emoji button answers false,
// since typing goes on after it; other names answer true.
bool InputChatDlg::OnButton(const std::string& name) {
  if (name == "back") {
    // Cleared first, so a submit event raised while the dialog goes away finds the flag down in
    // OnSubmit and sends nothing.
    useViewHistory = false;
    return true;
  }
  if (name == "send") {
    engine::InputField* field = Field(dlg.get());
    OnSubmit(field ? field->text() : std::string());
    return true;
  }
  if (name != "emoji") return true;
  EmojiSelectDlg* picker = Picker(dlg.get());
  if (!picker) return false;
  // The emoji button is a switch: a second tap puts the picker away and returns to typing.
  if (picker->gameObject()->activeSelf()) {
    picker->gameObject()->SetActive(false);
    FocusAtEnd();
    return false;
  }
  engine::Ref<InputChatDlg> self(this);
  picker->Display([self](const std::string& emoji) {
    if (!self) return;
    // The emoji is appended to the end of the text, not inserted at the caret, which is why the
    // caret is then moved to the end.
    if (engine::InputField* field = Field(self->dlg.get())) field->text(field->text() + emoji);
    self->FocusAtEnd();
  });
  return false;
}

// Reactivates the field with the caret behind the last character. For "hi" followed by U+1F600 the
// UTF-16 length is 2 + 2 = 4, so the caret goes to 4, although only three characters are visible.
void InputChatDlg::FocusAtEnd() {
  engine::InputField* field = Field(dlg.get());
  if (!field) return;
  field->ActivateInputField();
  // Caret positions count UTF-16 units: an emoji above U+FFFF takes two.
  field->caretPosition(static_cast<int>(engine::text::Utf16Length(field->text())));
}

void InputChatDlg::Close() {
  useViewHistory = false;
  if (dlg)
    while (dlg->IsOpen()) dlg->Close();
  // Deactivating comes last and triggers OnDisable, which gives the controls back.
  gameObject()->SetActive(false);
}

void InputChatDlg::OnSubmit(const std::string& text) {
  // One opening accepts one submission. If the "send" button and the field's submit event both
  // report the same line, the second call ends here.
  if (!useViewHistory) return;
  useViewHistory = false;
  ActorController* actor = ActorController::instance();
  // With an empty text or no actor nothing is sent, but the dialog still closes below.
  if (actor && !text.empty()) {
    actor->SetThinking(false);
    if (IngameEvents* events = IngameEvents::instance()) events->SendIngameChat(actor->syncId(), text);
    if (actor->input) actor->input->ResetNoInput();
  }
  // The close waits a frame so that the button or field event that led here can finish before its
  // dialog is taken down.
  StartRoutine(CloseNextFrame());
}

engine::Routine InputChatDlg::CloseNextFrame() {
  co_await engine::NextFrame{};
  Close();
}

void InputChatDlg::UpdateHistory() {
  isDirtyHistory = false;
  IngameUI* hud = IngameUI::instance();
  UICollection* panel = HistoryPanel(dlg.get());
  if (!hud || !panel) return;
  const auto& history = hud->chatHistory;
  const bool shown = useViewHistory && !history.empty();
  panel->gameObject()->SetActive(shown);
  if (!shown) return;
  engine::SceneObject* rowTemplate = panel->Find("comment");
  engine::SceneObject* content = panel->Find("Content");
  if (!rowTemplate || !content) return;
  rowTemplate->SetActive(false);

  // Drops the rows whose lines have left the HUD's history. With rows 4, 5, 6 and a history of 5,
  // 6, 7, row 4 is destroyed here, 5 and 6 stay as they are, and the loop below builds only 7.
  std::erase_if(historyCashList, [&history](const HistCash& row) {
    const bool kept = std::any_of(history.begin(), history.end(), [&row](const auto& h) { return h.msgId == row.msgId; });
    if (!kept && row.data) engine::Destroy(row.data.get());
    return !kept;
  });
  const std::string clock = LocalizationString::GetText(LocalizeKey::UI, "time_clock");
  for (const IngameUI::ChatHolder& entry : history) {
    const bool built = std::any_of(historyCashList.begin(), historyCashList.end(),
                                   [&entry](const HistCash& row) { return row.msgId == entry.msgId; });
    if (built) continue;
    ActorController* speaker = ActorController::Find(entry.playerSyncId);
    if (!speaker) continue;  // gone: tried again at the next rebuild
    engine::SceneObject* row = engine::Instantiate(rowTemplate, content->transform());
    // Each new row goes above the existing ones, so walking the history from front to back leaves
    // its last entry on top.
    row->transform()->SetAsFirstSibling();
    row->SetActive(true);
    if (auto* texts = row->GetComponent<UICollection>()) {
      texts->SetText("msg", entry.message);
      texts->SetText("name", IngameUI::PlayerName(speaker) + "   <size=16><color=#d0d0d0>" +
                                 DateString::ServerToLocalTime(entry.date).ToString(clock));
      if (auto* icon = texts->Find<engine::Image>("icon")) icon->sprite(engine::Sprite(speaker->skinIcon()));
    }
    historyCashList.push_back({entry.msgId, row});
  }
  if (gameObject()->activeInHierarchy()) StartRoutine(ScrollHistoryToTop());
}

engine::Routine InputChatDlg::ScrollHistoryToTop() {
  // Waits for the end of the frame so the new rows are part of the layout before the list is
  // scrolled.
  co_await engine::EndOfFrame{};
  UICollection* panel = HistoryPanel(dlg.get());
  if (auto* scroll = panel ? panel->Find<engine::ScrollRect>("Scroll View") : nullptr) scroll->verticalNormalizedPosition(1.0f);
}

void InputChatDlg::VisitFields(engine::FieldVisitor& v) {
  Behaviour::VisitFields(v);
  v("dlg", dlg);
}
