// The account menu behind the title's "takeover" button: register a takeover setting, take
// over another account, log out, delete the account (a long press only). The takeover password
// goes from the form to the backend and the protected record, never into a text or a log.
#include <memory>

#include "engine/core/log.h"
#include "engine/text/format.h"
#include "engine/ui/input_field.h"
#include "game/backend/core/gs_manager.h"
#include "game/core/localization_string.h"
#include "game/playerdata/user_gs2.h"
#include "game/playerdata/user_manager.h"
#include "game/presentation/ui_button_long_tap.h"
#include "game/screens/title/title_menu.h"

namespace {
// A missing dialog, or one without a field of that name, reads as an empty string, so callers can
// pass the result on unchecked.
std::string FieldText(MessageDialog* dlg, const char* name) {
  auto* field = dlg ? dlg->Find<engine::InputField>(name) : nullptr;
  return field ? field->text() : std::string();
}
void SetField(MessageDialog* dlg, const char* name, const std::string& text) {
  if (auto* field = dlg ? dlg->Find<engine::InputField>(name) : nullptr) field->SetTextWithoutNotify(text);
}
}  // namespace

// The "play" entry is hidden while the account menu is in use. Each button hands over to its own
// flow, and the branches that cancel one return through OnTakeoverEnd, which shows "play" again.
void TitleMenu::OnTakeover() {
  if (systemUI) systemUI->SetActive("play", false);
  if (!takeOverDlg) return;
  takeOverDlg->Display([this](const std::string& button) {
    if (button == "register") OnSelectRegister();
    else if (button == "takeover") OnSelectTakeover();
    else if (button == "logout") OnLogout();
    else if (button == "deleteAccount") OnDeleteAccount();
    else OnTakeoverEnd();
  });
}

void TitleMenu::OnTakeoverEnd() {
  if (systemUI) systemUI->SetActive("play", true);
}

// Registering and taking over share registDlg, so each sets the title and both fields before
// displaying it. Otherwise text left from one flow would appear in the other.
void TitleMenu::OnSelectRegister() {
  MessageDialog* dlg = registDlg.get();
  if (!dlg) return OnTakeoverEnd();
  dlg->SetTextKey("title", "register");
  UserGs2* gs2 = UserGs2::instance();
  SetField(dlg, "address", gs2 && gs2->isRegistTakeover() ? gs2->takeover.UserId : std::string());
  // The stored password is never shown.
  SetField(dlg, "password", "");
  // The fields are read when the button is pressed, not when the dialog opens, so the routine
  // receives what was typed.
  dlg->Display([this, dlg](const std::string& button) {
    if (button == "enter") StartRoutine(OnRegistEnterProcess(FieldText(dlg, "address"), FieldText(dlg, "password")));
    else OnTakeoverEnd();
  });
}

void TitleMenu::OnRegistEnter(const std::string& identifier, const std::string& password) {
  StartRoutine(OnRegistEnterProcess(identifier, password));
}

// Both strings are taken by value because the routine suspends at the backend call. References
// could point at the caller's temporaries, which are gone by the time it resumes.
engine::Routine TitleMenu::OnRegistEnterProcess(std::string identifier, std::string password) {
  GsManager* m = GsManager::instance();
  if (!m) co_return;
  // The result is shared with the callback, so the callback never writes into the frame of a
  // routine that has already ended.
  auto answer = std::make_shared<std::string>();
  auto onResult = [answer](const std::string& result) { *answer = result; };
  co_await m->account.AddTakeOverSetting(onResult, identifier, password);
  // Without this exit, an answer still empty after a failed call would differ from "duplicate" and
  // be announced as a successful registration.
  if (GsManager::IsError()) co_return;
  const std::string text = *answer == "duplicate"
                               ? LocalizationString::GetUIText("duplicateErrorMsg")
                               : engine::text::Format(LocalizationString::GetUIText("registerMsg"), identifier);
  ShowMessage(text, {"ok"}, [this](const std::string&) { OnTakeoverEnd(); });
}

void TitleMenu::OnSelectTakeover() {
  MessageDialog* dlg = registDlg.get();
  if (!dlg) return OnTakeoverEnd();
  dlg->SetTextKey("title", "takeover");
  SetField(dlg, "address", "");
  SetField(dlg, "password", "");
  dlg->Display([this, dlg](const std::string& button) {
    if (button == "enter") OnTakeoverEnter(FieldText(dlg, "address"), FieldText(dlg, "password"));
    else OnTakeoverEnd();
  });
}

// The lambda keeps its own copies of both values until the player answers the confirmation;
// nothing is sent to the backend before "yes".
void TitleMenu::OnTakeoverEnter(const std::string& identifier, const std::string& password) {
  ShowMessage(LocalizationString::GetUIText("takeoverConfirm"), {"yes", "no"},
              [this, identifier, password](const std::string& button) {
                if (button == "yes") StartRoutine(OnTakeoverEnterProcess(identifier, password));
                else OnTakeoverEnd();
              });
}

engine::Routine TitleMenu::OnTakeoverEnterProcess(std::string identifier, std::string password) {
  GsManager* m = GsManager::instance();
  if (!m) co_return;
  // Starts as false, so a callback that never runs counts as a refused takeover and not as a
  // success.
  auto taken = std::make_shared<bool>(false);
  auto onResult = [taken](bool ok) { *taken = ok; };
  co_await m->account.DoTakeOver(onResult, identifier, password);
  if (GsManager::IsError()) co_return;
  // A successful takeover restarts the game after "ok", while a refused one only returns to the
  // title.
  if (*taken) {
    ShowMessage(LocalizationString::GetUIText("takeoverMsg"), {"ok"}, [this](const std::string&) { OnTakeoverRestert(); });
  } else {
    ShowMessage(LocalizationString::GetUIText("takeoverErrorMsg"), {"ok"}, [this](const std::string&) { OnTakeoverEnd(); });
  }
}

void TitleMenu::OnTakeoverRestert() {
  if (GsManager* m = GsManager::instance()) m->Restart(false, false);
}

void TitleMenu::OnLogout() {
  ShowMessage(LocalizationString::GetUIText("logoutConfirm"), {"yes", "no"}, [this](const std::string& button) {
    if (button == "yes") {
      if (GsManager* m = GsManager::instance()) m->Quit();
    } else {
      OnTakeoverEnd();
    }
  });
}

void TitleMenu::OnDeleteAccount() {
  MessageDialog* dlg = deleteDlg.get();
  if (!dlg) return OnTakeoverEnd();
  // The dialog is reused, so addDelete keeps later openings from adding the handler again. It is
  // set only once the handler is in place, so a missing long-press component is looked for again
  // next time.
  if (!addDelete) {
    engine::Button* yes = dlg->GetButton("yes");
    UIButtonLongTap* longTap = yes ? yes->GetComponent<UIButtonLongTap>() : nullptr;
    if (longTap) {
      longTap->onLongTapped.Add(this, &TitleMenu::OnDelete);
      addDelete = true;
    } else {
      engine::Log::Warning("TitleMenu.OnDeleteAccount > the deletion button has no long press");
    }
  }
  // Only "no" closes; a short press of "yes" leaves the dialog as it is.
  dlg->Display([this](const std::string& button) {
    if (button != "no") return false;
    OnTakeoverEnd();
    return true;
  });
}

// leaving_ lets one long press through and ignores further ones while the deletion runs. Only an
// unconfirmed deletion in DeleteProcess clears it, which makes another attempt possible.
void TitleMenu::OnDelete() {
  if (leaving_) return;
  leaving_ = true;
  if (deleteDlg && deleteDlg->IsOpen()) deleteDlg->Close();
  StartRoutine(DeleteProcess());
}

engine::Routine TitleMenu::DeleteProcess() {
  GsManager* m = GsManager::instance();
  if (!m) co_return;
  // Only the job's callback sets this flag, so the end of the wait alone does not count as a
  // deletion.
  auto deleted = std::make_shared<bool>(false);
  auto onDone = [deleted] { *deleted = true; };
  co_await m->job.DeleteAccount(onDone);
  if (!*deleted) {
    // The backend's dialog has taken over; the local data stays.
    leaving_ = false;
    co_return;
  }
  // Local data goes only after the backend has confirmed; in the reverse order, a failed request
  // would leave an existing account without its local record.
  UserManager::Delete();
  ShowMessage(LocalizationString::GetUIText("deletedAccountMsg"), {"ok"}, [](const std::string&) {
    if (GsManager* manager = GsManager::instance()) manager->Restart(false, false);
  });
}
