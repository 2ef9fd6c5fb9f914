#pragma once
// TitleMenu: the title scene's screen. It takes the game from a cold start (or a restart) to
// the home scene: waits for the local data, refuses to go on offline, brings the delivered
// assets up to date, logs in and loads the backend state, then leads the player through the
// gates of "play" (tracking consent, the terms, the name, the download of the "preload"
// assets). Behind "takeover" it keeps the account menu: register a takeover setting, take over
// another account, log out, delete the account.
#include <cstdint>
#include <string>

#include "engine/core/behaviour.h"
#include "engine/core/ref.h"
#include "engine/time/routine.h"
#include "game/backend/core/gs_dictionary.h"
#include "game/presentation/message_dialog.h"
#include "game/presentation/scene_loader.h"
#include "game/presentation/sound_players.h"
#include "game/presentation/ui_collection.h"
#include "game/screens/social/language_dlg.h"

class ActorController;

class TitleMenu : public engine::Behaviour {
 public:
  static constexpr const char* preloadLabel = "preload";
  static constexpr int preloadRetry = 3;

  engine::Ref<UICollection> systemUI;
  engine::Ref<ActorController> actor;
  engine::Ref<SceneLoader> sceneLoader;
  engine::Ref<MessageDialog> takeOverDlg;
  engine::Ref<MessageDialog> registDlg;
  engine::Ref<MessageDialog> messageDlg;
  engine::Ref<MessageDialog> regalDlg;
  engine::Ref<MessageDialog> noteDlg;
  engine::Ref<MessageDialog> inputDlg;
  engine::Ref<MessageDialog> deleteDlg;
  engine::Ref<LanguageDlg> langDlg;
  engine::Ref<GsFlagSender> teamsFlagSender;
  engine::Ref<GsFlagSender> enteredNameFlagSender;
  engine::Ref<TrackSoundPlayer> trackPlayer;
  bool isRoomLoaded = false;
  bool isActorLoaded = false;
  std::int64_t downloadSize = 0;
  bool addDelete = false;

  // MB(b) = (b + 999999) / 1000000: every megabyte figure on this screen is rounded up.
  static std::int64_t ByteToMB(std::int64_t size) { return (size + 999999) / 1000000; }

  // ---- title ----
  void OnPlay();
  void OnNextScene();
  void OnLanguage();
  void OnDisplayTracking();
  void OnAgree();
  void OnPrivacyPolicy();
  void OnTermsOfservice();
  void Instance_onProgress(float value);
  void ShowMegaByte(float percent, std::int64_t totalBytes, bool animate);

  // ---- account menu ----
  void OnTakeover();
  void OnSelectRegister();
  void OnSelectTakeover();
  void OnRegistEnter(const std::string& identifier, const std::string& password);
  void OnTakeoverEnter(const std::string& identifier, const std::string& password);
  void OnTakeoverRestert();
  void OnLogout();
  void OnDeleteAccount();
  void OnDelete();
  void OnTakeoverEnd();

  void Start() override;
  void OnDestroy() override;
  void VisitFields(engine::FieldVisitor& v) override;

 private:
  engine::Routine StartProcess();
  engine::Routine LoginServer();
  engine::Routine LoadServer();
  engine::Routine ClearCash();
  engine::Routine DownloadAsset();
  engine::Routine AssetPreload();
  engine::Routine NextSceneProcess();
  engine::Routine LoadingActor();
  engine::Routine LoadingRoom();
  engine::Routine OnRegistEnterProcess(std::string identifier, std::string password);
  engine::Routine OnTakeoverEnterProcess(std::string identifier, std::string password);
  engine::Routine DeleteProcess();

  void ShowMessage(const std::string& text, const std::vector<std::string>& buttons,
                   MessageDialog::PlainCallback onButton);
  void PlayTween(engine::SceneObject* target, const std::string& animationName);
  static void NetworkErrorRestart();
  bool leaving_ = false;
};
