#pragma once
// SettingMenu: the settings overlay the home hub loads on top of itself. It edits the player's
// volumes, camera rate and chat bubbles, renames the player after a rewarded advertisement,
// picks the flag and the language, shows the legal texts, asks for a store review, opens the
// contact mail and goes back to the title. Closing it saves, and uploads the player card first
// when the name or the flag changed.
#include <string>

#include "engine/core/behaviour.h"
#include "engine/core/ref.h"
#include "engine/time/routine.h"
#include "game/presentation/message_dialog.h"
#include "game/presentation/scene_loader.h"
#include "game/presentation/ui_collection.h"
#include "game/screens/social/flag_select_dlg.h"
#include "game/screens/social/language_dlg.h"
#include "game/screens/social/screen_widgets.h"

class SettingMenu : public engine::Behaviour {
 public:
  engine::Ref<UICollection> systemUI;
  engine::Ref<SceneLoader> unloader;
  engine::Ref<MessageDialog> nameDlg;
  engine::Ref<MessageDialog> noteDlg;
  engine::Ref<LanguageDlg> langDlg;
  engine::Ref<FlagSelectDlg> flagSelectDlg;
  bool isDirty = false;

  void OnBgmVolumeChanged(float value);
  void OnSfxVolumeChanged(float value);
  void OnCameraCtrlChanged(float value);
  void OnChatChanged(bool isOn, bool enable);
  void OnNameChange();
  void OnFlagSelect();
  void OnFlagChanged();
  void OnLangSelect();
  void OnReview();
  void OnContact();
  void SendMail();
  void OnToTitle();
  void OnTerm();
  void OnPrivacy();
  void OnLicense();
  void OnBack();
  void UpdateSetting();
  void OnUpdateName(const std::string& name);

  void Start() override;
  void OnEnable() override;
  void OnDisable() override;
  void VisitFields(engine::FieldVisitor& v) override;

 private:
  engine::Routine StartProcess();
  engine::Routine SaveProcess();
  engine::Routine ToTitleProcess();
  void ShowLegal(const char* key);
  void UpdateFlagIcon();
  bool leaving_ = false;
  screens::FadingLockHolder fading_;
};
