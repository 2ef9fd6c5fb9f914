/*
 * Fills the settings widgets from the player's stored settings and writes each edit straight back
 * into them. StartProcess waits for the user data, sets the widgets, then attaches the handlers.
 * Volume, camera and chat edits mark the user info as changed, while a rename or a new flag also
 * raises isDirty, which makes SaveProcess upload the profile before closing. The two ways out,
 * back and title, share leaving_, so one cannot start while the other is under way, and both save
 * through UserManager.
 */
#include "game/screens/social/setting_menu.h"

#include "engine/core/component_registry.h"
#include "engine/core/designer_event.h"
#include "engine/core/log.h"
#include "engine/platform/application.h"
#include "engine/text/format.h"
#include "engine/ui/image.h"
#include "engine/ui/input_field.h"
#include "engine/ui/slider.h"
#include "engine/ui/toggle.h"
#include "game/backend/core/gs_manager.h"
#include "game/backend/services/ad_manager.h"
#include "game/backend/services/gs_friend.h"
#include "game/core/localization_string.h"
#include "engine/text/strings.h"
#include "game/playerdata/catalogue_object.h"
#include "game/playerdata/google_review.h"
#include "game/playerdata/user_gs2.h"
#include "game/playerdata/user_info.h"
#include "game/playerdata/user_manager.h"

ENGINE_REGISTER_COMPONENT(SettingMenu, "SettingMenu");
ENGINE_REGISTER_OPERATION(SettingMenu, "OnBack", &SettingMenu::OnBack)

namespace {
// Returns a pointer into UserInfo's own setting, so a write through it changes the live data. It
// is null while there is no UserInfo, which is why callers test it before use.
UserSetting* Setting() {
  UserInfo* info = UserInfo::instance();
  return info ? &info->setting : nullptr;
}
// Called after the write through Setting(), so the change is already in place when the user info
// is marked for saving.
void MarkChanged() {
  if (UserInfo* info = UserInfo::instance()) info->SetDirty();
}
}  // namespace

void SettingMenu::Start() { StartRoutine(StartProcess()); }

engine::Routine SettingMenu::StartProcess() {
  // Every way out of this routine after this point has to release fading_, including the early
  // return below.
  fading_.Take();
  // hasInstance() is tested first, so instance() is asked for only once a manager exists. The name
  // and settings read further down need the user data to be ready.
  engine::Until wait1{[] { return UserManager::hasInstance() && UserManager::instance()->isReady(); }};
  co_await wait1;
  UICollection* ui = systemUI.get();
  if (!ui) {
    engine::Log::Warning("SettingMenu.Start > no systemUI");
    fading_.Release();
    co_return;
  }
  // Values go in before the handlers are attached, and through setters that do not notify.
  // Otherwise opening the screen would count as an edit and mark the user info as changed.
  UpdateSetting();
  if (UserInfo* info = UserInfo::instance()) OnUpdateName(info->displayedPlayerName());
  if (auto* s = ui->Find<engine::Slider>("bgmSlider")) s->onValueChanged.Add(this, &SettingMenu::OnBgmVolumeChanged);
  if (auto* s = ui->Find<engine::Slider>("sfxSlider")) s->onValueChanged.Add(this, &SettingMenu::OnSfxVolumeChanged);
  if (auto* s = ui->Find<engine::Slider>("cameraSlider"))
    s->onValueChanged.Add(this, &SettingMenu::OnCameraCtrlChanged);
  // Two toggles stand for one stored flag, so each handler passes along the value its toggle
  // means: true for chat_on, false for chat_off.
  if (auto* t = ui->Find<engine::Toggle>("chat_on")) t->onValueChanged.Add(this, [this](bool on) { OnChatChanged(on, true); });
  if (auto* t = ui->Find<engine::Toggle>("chat_off"))
    t->onValueChanged.Add(this, [this](bool on) { OnChatChanged(on, false); });
  screens::BindButton(ui, "back", [this] { OnBack(); });
  screens::BindButton(ui, "nameChange", [this] { OnNameChange(); });
  screens::BindButton(ui, "review", [this] { OnReview(); });
  screens::BindButton(ui, "contact", [this] { OnContact(); });
  screens::BindButton(ui, "toTitle", [this] { OnToTitle(); });
  screens::BindButton(ui, "term", [this] { OnTerm(); });
  screens::BindButton(ui, "privacy", [this] { OnPrivacy(); });
  screens::BindButton(ui, "license", [this] { OnLicense(); });
  screens::BindButton(ui, "langSelect", [this] { OnLangSelect(); });
  screens::BindButton(ui, "flagSelect", [this] { OnFlagSelect(); });
  UpdateFlagIcon();
  // In a party room these four stay visible but cannot be pressed. Back, the legal texts, language
  // and flag remain usable.
  if (screens::InPartyRoom())
    for (const char* name : {"toTitle", "nameChange", "review", "contact"}) screens::SetInteractable(ui, name, false);
  fading_.Release();
}

void SettingMenu::OnEnable() {
  if (UserManager::hasInstance())
    if (UserInfo* info = UserInfo::instance()) info->onChangePlayerName.Add(this, &SettingMenu::OnUpdateName);
}

// Mirrors OnEnable, so a disabled menu gets no name events. The hasInstance() test keeps the code
// from reaching for UserInfo once the manager is gone.
void SettingMenu::OnDisable() {
  if (UserManager::hasInstance())
    if (UserInfo* info = UserInfo::instance()) info->onChangePlayerName.Remove(this, &SettingMenu::OnUpdateName);
}

void SettingMenu::UpdateSetting() {
  UICollection* ui = systemUI.get();
  const UserSetting* s = Setting();
  if (!ui || !s) return;
  if (auto* slider = ui->Find<engine::Slider>("bgmSlider")) slider->SetValueWithoutNotify(s->bgmVolume);
  if (auto* slider = ui->Find<engine::Slider>("sfxSlider")) slider->SetValueWithoutNotify(s->sfxVolume);
  if (auto* slider = ui->Find<engine::Slider>("cameraSlider")) slider->SetValueWithoutNotify(s->cameraControlRate);
  // Switches on just the toggle that matches the stored flag and does not touch its partner.
  if (auto* t = ui->Find<engine::Toggle>(s->chatDisplay ? "chat_on" : "chat_off")) t->SetIsOnWithoutNotify(true);
}

void SettingMenu::OnUpdateName(const std::string& name) {
  if (systemUI) systemUI->SetText("nameInput", name);
}

// The order is store, apply, mark: Apply() works on the setting object itself, so the new value
// has to be in it first. The sound effect handler below follows the same order.
void SettingMenu::OnBgmVolumeChanged(float value) {
  if (UserSetting* s = Setting()) {
    s->bgmVolume = value;
    s->Apply();
    MarkChanged();
  }
}

void SettingMenu::OnSfxVolumeChanged(float value) {
  if (UserSetting* s = Setting()) {
    s->sfxVolume = value;
    s->Apply();
    MarkChanged();
  }
}

// Unlike the volumes, the camera rate is stored without a call to Apply().
void SettingMenu::OnCameraCtrlChanged(float value) {
  if (UserSetting* s = Setting()) {
    s->cameraControlRate = value;
    MarkChanged();
  }
}

void SettingMenu::OnChatChanged(bool isOn, bool enable) {
  // Changing the choice can raise an event from both toggles. Picking chat_off arrives as isOn
  // true, enable false and stores false. The event of chat_on going off has isOn false, enable
  // true, and is dropped here, since storing its enable would turn the chat back on.
  if (!isOn) return;
  if (UserSetting* s = Setting()) {
    s->chatDisplay = enable;
    MarkChanged();
  }
}

// Renaming takes two callbacks in a row: the dialog's answer starts the advertisement, and the
// advertisement's result writes the name. Cancelling either step leaves the stored name as it was.
void SettingMenu::OnNameChange() {
  MessageDialog* dlg = nameDlg.get();
  UserInfo* info = UserInfo::instance();
  if (!dlg || !info) return;
  if (auto* field = dlg->Find<engine::InputField>("inputName")) field->SetTextWithoutNotify(info->displayedPlayerName());
  dlg->SetActiveButtons({"adConfirm", "cancel"});
  // Both callbacks can run after this menu is gone, so they hold a Ref and test it instead of
  // relying on a captured this.
  engine::Ref<SettingMenu> self(this);
  dlg->Display([self, dlg](const std::string& button) {
    if (!self || button != "adConfirm") return;
    auto* field = dlg->Find<engine::InputField>("inputName");
    // The text is copied out now, so the reward callback does not depend on what the dialog holds
    // after the advertisement.
    std::string entered = field ? field->text() : std::string();
    AdManager* ads = AdManager::instance();
    if (!ads) {
      engine::Log::Warning("SettingMenu.OnNameChange > no advertisement manager");
      return;
    }
    ads->Show("reward", [self, entered](bool rewarded) {
      if (!self || !rewarded) return;
      // Spaces around the entry are cut off first, so " Ann " is stored as "Ann".
      if (UserInfo* info = UserInfo::instance()) info->SetPlayerName(engine::text::Trim(entered));
      // Makes SaveProcess upload the profile when the player leaves with back.
      self->isDirty = true;
    });
  });
}

void SettingMenu::OnFlagSelect() {
  if (!flagSelectDlg) return;
  engine::Ref<SettingMenu> self(this);
  flagSelectDlg->Display([self] {
    if (self) self->OnFlagChanged();
  });
}

// Does not receive the chosen flag: the icon is redrawn from UserInfo's nationalFlag, so the new
// flag must already be stored there when this runs.
void SettingMenu::OnFlagChanged() {
  isDirty = true;
  UpdateFlagIcon();
}

void SettingMenu::UpdateFlagIcon() {
  UserInfo* info = UserInfo::instance();
  auto* image = systemUI ? systemUI->Find<engine::Image>("flagIcon") : nullptr;
  if (!info || !image) return;
  ImageAsset* icon = UserInfo::GetFlagIcon(info->nationalFlag);
  // A flag without an icon gets an empty sprite, so the picture of the previous flag does not stay
  // on screen.
  image->sprite(icon ? engine::Sprite(icon->name) : engine::Sprite());
}

void SettingMenu::OnLangSelect() {
  if (langDlg) langDlg->Display();
}

// The terms, privacy and license texts share one dialog, so message and buttons are set again
// before each display.
void SettingMenu::ShowLegal(const char* key) {
  if (!noteDlg) return;
  noteDlg->message(LocalizationString::GetText(LocalizeKey::Legal, key));
  noteDlg->SetActiveButtons({"ok"});
  noteDlg->Display();
}

void SettingMenu::OnTerm() { ShowLegal("legalNote"); }
void SettingMenu::OnPrivacy() { ShowLegal("privacyNote"); }
void SettingMenu::OnLicense() { ShowLegal("license_msg"); }

void SettingMenu::OnReview() {
  if (auto* review = GetComponent<GoogleReview>()) review->RequestReview();
}

void SettingMenu::OnContact() { SendMail(); }

// A missing manager, account or user info turns into an empty string, so the mail is still opened
// with whatever is known.
void SettingMenu::SendMail() {
  GsManager* m = GsManager::instance();
  UserGs2* gs2 = UserGs2::instance();
  UserInfo* info = UserInfo::instance();
  const std::string subject = LocalizationString::GetUIText("contactMail");
  // The order of the arguments is tied to the placeholders in the localized text: user id, player
  // name, version, the fixed word, platform. Moving one here means changing the text in each
  // language.
  const std::string body = engine::text::Format(LocalizationString::GetUIText("contactMailBody"),
                                                gs2 ? gs2->userId() : std::string(),
                                                info ? info->displayedPlayerName() : std::string(),
                                                engine::Application::version(), std::string("headless"),
                                                engine::Application::platform());
  const std::string address = m ? m->supportMailAddress : std::string();
  // Subject and body are escaped separately, because a raw space, line break or "&" in them would
  // break the link or cut the text short.
  GsManager::OpenURL("mailto:" + address + "?subject=" + GsManager::EscapeUriData(subject) +
                     "&body=" + GsManager::EscapeUriData(body));
}

void SettingMenu::OnToTitle() {
  // Drops a second press, and also a press on title while SaveProcess is still uploading after
  // back.
  if (leaving_) return;
  leaving_ = true;
  StartRoutine(ToTitleProcess());
}

engine::Routine SettingMenu::ToTitleProcess() {
  // The recruiting-room checks stop with the room hub's own scene switch hook.
  if (UserManager* m = UserManager::instance()) m->Save();
  // The save above comes first, because this load leads away from the screen.
  SceneLoader::LoadScene(SceneNames::_title, 0.0f, {});
  co_return;
}

void SettingMenu::OnBack() {
  if (leaving_) return;
  leaving_ = true;
  StartRoutine(SaveProcess());
}

// Closes the overlay in a fixed order: upload if needed, local save, unload. With nothing renamed
// and no new flag, the upload and its error check are skipped.
engine::Routine SettingMenu::SaveProcess() {
  if (isDirty) {
    if (GsFriend* f = GsFriend::instance()) {
      // The profile is marked dirty before the update is requested, and the routine waits for the
      // upload so that its result can be checked.
      f->SetMyProfileDirty();
      co_await f->UpdateMyProfile();
    }
    if (GsManager::IsError()) {
      // After a failed upload the menu stays open. Clearing leaving_ lets back be pressed again,
      // and isDirty is still true, so the next try repeats the upload.
      leaving_ = false;
      co_return;
    }
    isDirty = false;
  }
  if (UserManager* m = UserManager::instance()) m->Save();
  if (unloader) unloader->UnloadScenes();
}

// Lists the references for the engine's field visitor. The run-time flags isDirty and leaving_ are
// not part of it.
void SettingMenu::VisitFields(engine::FieldVisitor& v) {
  Behaviour::VisitFields(v);
  v("systemUI", systemUI);
  v("unloader", unloader);
  v("nameDlg", nameDlg);
  v("noteDlg", noteDlg);
  v("langDlg", langDlg);
  v("flagSelectDlg", flagSelectDlg);
}
