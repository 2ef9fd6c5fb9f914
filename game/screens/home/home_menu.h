#pragma once
// HomeMenu: the home scene's hub between the title and everything else. When it starts it
// sends the locally consumed items, refreshes the player's card, re-checks the backend version,
// the asset catalogue and the day change, and shows the tutorial or the unread news. Its
// buttons open the collection scenes and the overlays; "play" starts the chosen mode.
// HomeMenuSender forwards the end of the tutorial to the hub from the tutorial's scenes.
#include <string>

#include "engine/core/behaviour.h"
#include "engine/core/ref.h"
#include "engine/time/routine.h"
#include "game/backend/core/gs_dictionary.h"
#include "game/core/localization_string.h"
#include "game/core/singleton_behaviour.h"
#include "game/network/ingame_mode.h"
#include "game/room_hub/lobby_main_connect.h"
#include "game/presentation/message_dialog.h"
#include "game/presentation/scene_loader.h"
#include "game/presentation/sound_players.h"
#include "game/presentation/ui_collection.h"
#include "game/screens/progress/mission_menu.h"
#include "game/screens/social/screen_widgets.h"

namespace Project::Networking {
class MatchTimer;
class TeamMaking;
}  // namespace Project::Networking

class GameModeSelect;
class AccessPointSelect;
class EventDisplay;
class NewsViewer;

class HomeMenu : public SingletonBehaviour<HomeMenu> {
 public:
  // A mission's jump target: the missions overlay hands its "play" to OnMissionTaskAction, in
  // the overlay's own numbering.
  using TaskAction = MissionMenu::TaskAction;

  engine::Ref<TrackSoundPlayer> trackPlayer;
  engine::Ref<SceneLoader> sceneLoader;
  engine::Ref<SceneLoader> coinStoreLoader;
  engine::Ref<SceneLoader> settingLoader;
  engine::Ref<SceneLoader> friendLoader;
  engine::Ref<SceneLoader> rankingLoader;
  engine::Ref<SceneLoader> tutorialLoader;
  engine::Ref<SceneLoader> mailLoader;
  engine::Ref<SceneLoader> dailyRouletteLoader;
  engine::Ref<SceneLoader> missionLoader;
  engine::Ref<MessageDialog> messageDlg;
  engine::Ref<GsFlagSender> flag_tutorial;
  engine::Ref<GsFlagSender> flag_playChallenge;
  engine::Ref<GsFlagSender> flag_playPark;
  LocalizationString timeLeftString;
  engine::Ref<UICollection> systemUI;
  bool isMatchReady = false;
  bool isStart = false;
  bool isReady = false;
  bool inviteDirty = true;
  engine::Ref<GameModeSelect> modeSelect;
  engine::Ref<AccessPointSelect> accessSelect;
  engine::Ref<EventDisplay> gemButton;
  engine::RoutineHandle inviteHideRoutine;

  static Project::Networking::TeamMaking* making();
  static Project::Networking::MatchTimer* timer();
  static Project::Networking::LobbyMainConnect* lobby();
  bool inRoom() const;
  static bool IsVisibleMissoin();

  void OnMissionTaskAction(TaskAction action);
  void ShowMails();
  // The tutorial's end: its flag is recorded, then the news show.
  void OnTutorialComplated();
  void OnNextPlayScene();
  std::string CurrentPlayButtonName() const;

  void OnPlay();
  void OnReady();
  void OnCancel();
  void OnSkin();
  void OnEmote();
  void OnAcce();
  void OnSeasonInfo();
  void OnPark();
  void OnLeaveParty();
  void OnEntryParty();
  void OnEntryPartyCancel();
  void OnChallengeReturn();
  void OnShowGameMode(bool show);
  void Making_onJoinRoom(bool joined);
  void Making_onEntryPlayer(int change);
  void Making_onUpdatePlayerState();
  void Making_onError();
  void Making_onUpdateRoomProperty(Project::Networking::LobbyMainConnect::PropertyType type);
  void GameMode_onChangeMode(IngameMode mode);
  void Inbox_onInviteMail();
  void Instance_onRoomClick(IngameMode mode);
  void UpdatePlayerName(const std::string& name);
  void UpdateButtons();
  void UpdatePlayButton();
  void UpdateJoined();

  void Start() override;
  void Update() override;
  void OnDestroy() override;
  void OnApplicationFocus(bool hasFocus) override;
  void VisitFields(engine::FieldVisitor& v) override;

 private:
  engine::Routine StartProcess();
  engine::Routine UpdateMyProfile();
  engine::Routine PlaySceneProcess();
  void EndPlaySceneOnRoomError();
  engine::Routine BeginNextSceneProcess();
  engine::Routine NextTraining();
  // Stops the recruiting-room checks and waits until they have stopped.
  engine::Routine StopRoomChecks();
  engine::Routine EntryParty();
  engine::Routine CancelParty();
  engine::Routine LeaveParty();
  void StartRoomChecks();
  void WatchParty(bool enable);
  engine::Routine HideInvite(double seconds);
  void OnPlayProcess(const std::string& buttonName);
  void OnNextMenu(SceneNames scene);
  void LoadOverlay(SceneLoader* loader);
  void UpdateInviteMail();
  void ShowParty(bool show);
  bool refreshing_ = false;
  screens::FadingLockHolder fading_;
};

class HomeMenuSender : public engine::Behaviour {
 public:
  // The tutorial overlay's own loader, which closes it once the hub has been told.
  engine::Ref<SceneLoader> unloader;
  void OnTutorialComplated();
  void VisitFields(engine::FieldVisitor& v) override;
};
