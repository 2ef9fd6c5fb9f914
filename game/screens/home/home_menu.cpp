/*
 * Runs the home hub from scene entry until the next scene is loaded. StartProcess waits for the
 * backend and the player's figure, wires the buttons and refreshes the profile, then lifts the
 * fade, watches the party and sets isReady. Buttons open overlays or leave the hub through
 * isStart, a latch that drops a second departure. A party's start travels through a room property,
 * so host and members leave by the same event. EntryParty, CancelParty and LeaveParty pause the
 * room checks before touching the party. Room state and isMatchReady decide what the button
 * updates draw.
 */
#include "game/screens/home/home_menu.h"

#include <memory>

#include "engine/core/component_registry.h"
#include "engine/core/log.h"
#include "engine/core/object_api.h"
#include "engine/core/scene_object.h"
#include "engine/core/transform.h"
#include "engine/text/format.h"
#include "game/actor/actor_controller.h"
#include "game/backend/core/gs_manager.h"
#include "game/backend/core/gs_schedule.h"
#include "game/backend/core/gs_version.h"
#include "game/backend/services/firebase_manager.h"
#include "game/backend/services/gs_friend.h"
#include "game/room_hub/match_timer.h"
#include "game/network/photon_manager.h"
#include "game/room_hub/room_checker.h"
#include "game/room_hub/room_properties.h"
#include "game/room_hub/team_making.h"
#include "game/backend/services/gs_inbox.h"
#include "game/backend/services/gs_inventory.h"
#include "game/backend/core/gs_limit.h"
#include "game/backend/core/gs_mission.h"
#include "game/core/asset_reference_manager.h"
#include "game/core/date_string.h"
#include "game/playerdata/user_info.h"
#include "game/playerdata/user_manager.h"
#include "game/playerdata/user_play_status.h"
#include "game/presentation/ui_button.h"
#include "game/screens/home/game_mode_select.h"
#include "game/screens/home/home_displays.h"
#include "game/screens/home/room_notice_display.h"
#include "game/screens/progress/season_display.h"
#include "game/screens/social/news_viewer.h"

using Project::Networking::LobbyMainConnect;
using Project::Networking::MatchTimer;
using Project::Networking::PhotonManager;
using Project::Networking::RoomChecker;
using Project::Networking::TeamMaking;

ENGINE_REGISTER_COMPONENT(HomeMenu, "HomeMenu");
ENGINE_REGISTER_COMPONENT(HomeMenuSender, "HomeMenuSender");
ENGINE_REGISTER_OPERATION(HomeMenu, "OnTutorialComplated", &HomeMenu::OnTutorialComplated)
ENGINE_REGISTER_OPERATION(HomeMenuSender, "OnTutorialComplated", &HomeMenuSender::OnTutorialComplated)

void HomeMenuSender::OnTutorialComplated() {
  // The hub is told before the scenes are unloaded; without a hub only the unload happens.
  if (HomeMenu* hub = HomeMenu::instance()) hub->OnTutorialComplated();
  if (unloader) unloader->UnloadScenes();
}

void HomeMenuSender::VisitFields(engine::FieldVisitor& v) {
  Behaviour::VisitFields(v);
  v("unloader", unloader);
}

void HomeMenu::OnTutorialComplated() {
  // StartProcess opens the tutorial instead of the news while this flag is incomplete, so the news
  // is shown from here afterwards.
  if (flag_tutorial) flag_tutorial->SendEntry();
  ShowMails();
}

TeamMaking* HomeMenu::making() { return TeamMaking::instance(); }
MatchTimer* HomeMenu::timer() { return MatchTimer::instance(); }
LobbyMainConnect* HomeMenu::lobby() { return LobbyMainConnect::instance(); }

bool HomeMenu::inRoom() const {
  TeamMaking* party = making();
  // TeamMaking's answer counts when it exists; otherwise the shared screen helper decides.
  return party ? party->InRoom() : screens::InPartyRoom();
}

bool HomeMenu::IsVisibleMissoin() {
  GsSchedule* schedule = GsSchedule::instance();
  // Missions need season 2 or later and an existing daily activity group; a missing schedule hides
  // them.
  if (!schedule || !schedule->IsSeasonNumberOrLater(2)) return false;
  return GsMission::instance().GetGroup(GsSetting::missionGroupName_DailyActivity) != nullptr;
}

// ---- start-up -----------------------------------------------------------------------------------

void HomeMenu::Start() { StartRoutine(StartProcess()); }

engine::Routine HomeMenu::StartProcess() {
  // The fade is held until the profile has been refreshed. The exit for a missing systemUI gives
  // it back as well.
  fading_.Take();
  if (!systemUI) systemUI = UICollection::FindCollection("systemUI");
  UICollection* ui = systemUI.get();
  if (!ui) {
    engine::Log::Error("HomeMenu.Start > no systemUI");
    fading_.Release();
    co_return;
  }
  // Hidden before the first wait, so no party controls are seen while the backend is still
  // starting.
  ui->SetActive("leaveParty", false);
  ui->SetActive("party", false);
  if (engine::SceneObject* selects = ui->Find("selects")) {
    if (!modeSelect) modeSelect = selects->GetComponentInChildren<GameModeSelect>(true);
    if (!accessSelect) accessSelect = selects->GetComponentInChildren<AccessPointSelect>(true);
  }
  if (!gemButton) gemButton = ui->Find<EventDisplay>("gemButton");
  if (modeSelect) modeSelect->ShowMenu(false, {});
  if (accessSelect) accessSelect->ShowMenu(false);
  if (GsInbox* inbox = GsInbox::instance()) {
    // Subscribed before the waits so that an invitation arriving during start-up is kept: the
    // handler only sets inviteDirty, and Update acts on it once isReady is set. The Ref lets the
    // handler notice a destroyed hub.
    engine::Ref<HomeMenu> self(this);
    inbox->onInviteMail.Add(this, [self](const GsInbox::InvaiteMailData*) {
      if (self) self->Inbox_onInviteMail();
    });
  }

  engine::Until wait14{[] { return GsManager::IsReady(); }};
  co_await wait14;
  co_await GsInventory::instance().SendConsumeItems();
  if (GsManager::IsError()) co_return;

  // The player's own figure stands in the hub; a tool's scene without one does not wait.
  if (engine::FindObjectOfType<ActorController>()) {
    engine::Until wait15{[] {
      ActorController* self = ActorController::instance();
      return self && self->isReady();
    }};
    co_await wait15;
  }

  // The buttons are bound only after the waits, so a press cannot run against data that is not
  // ready.
  screens::BindButton(ui, "play", [this] { OnPlay(); });
  screens::BindButton(ui, "ready", [this] { OnReady(); });
  screens::BindButton(ui, "cancel", [this] { OnCancel(); });
  screens::BindButton(ui, "skin", [this] { OnSkin(); });
  screens::BindButton(ui, "emote", [this] { OnEmote(); });
  screens::BindButton(ui, "acce", [this] { OnAcce(); });
  screens::BindButton(ui, "seasonInfo", [this] { OnSeasonInfo(); });
  screens::BindButton(ui, "friend", [this] { LoadOverlay(friendLoader.get()); });
  screens::BindButton(ui, "setting", [this] { LoadOverlay(settingLoader.get()); });
  screens::BindButton(ui, "coinButton", [this] { LoadOverlay(coinStoreLoader.get()); });
  // Stamina and coins open the same store overlay.
  screens::BindButton(ui, "staminaButton", [this] { LoadOverlay(coinStoreLoader.get()); });
  screens::BindButton(ui, "user", [this] { LoadOverlay(rankingLoader.get()); });
  screens::BindButton(ui, "mail", [this] { LoadOverlay(mailLoader.get()); });
  screens::BindButton(ui, "dailyRoulette", [this] { LoadOverlay(dailyRouletteLoader.get()); });
  screens::BindButton(ui, "mission", [this] { LoadOverlay(missionLoader.get()); });
  screens::BindButton(ui, "park", [this] { OnPark(); });
  screens::BindButton(ui, "leaveParty", [this] { OnLeaveParty(); });
  screens::BindButton(ui, "entryParty", [this] { OnEntryParty(); });
  screens::BindButton(ui, "entryPartyCancel", [this] { OnEntryPartyCancel(); });
  if (auto* season = ui->Find<SeasonDisplay>("seasonInfo")) season->onClickNextReward = [this] { OnSeasonInfo(); };
  // The missions overlay's "play" lands here while the hub stands.
  engine::Ref<HomeMenu> self(this);
  // This callback is static and could outlive the hub, so it tests a Ref, and OnDestroy clears it.
  MissionMenu::homeTaskAction = [self](TaskAction action) {
    if (self) self->OnMissionTaskAction(action);
  };
  if (accessSelect) accessSelect->ShowMenu(AccessPointSelect::IsAccessModeDisplay());
  if (UserInfo* info = UserInfo::instance()) UpdatePlayerName(info->displayedPlayerName());
  UpdateJoined();
  UpdateButtons();
  UpdatePlayButton();

  if (sceneLoader) {
    // The condition holds its own Ref, so the wait also ends if the loader is destroyed.
    engine::Ref<SceneLoader> loader = sceneLoader;
    engine::While wait16{[loader] { return loader && loader->IsBusy(); }};
    co_await wait16;
  }
  co_await UpdateMyProfile();
  if (GsManager::IsError()) co_return;

  fading_.Release();
  // The name was already written once above; from here on changes arrive by event.
  if (UserInfo* info = UserInfo::instance()) info->onChangePlayerName.Add(this, &HomeMenu::UpdatePlayerName);
  if (RoomNoticeDisplay* notices = RoomNoticeDisplay::instance())
    notices->onRoomClick.Add(this, [this](const RoomNoticeDisplay::RoomStatus& s) { Instance_onRoomClick(s.gameMode); });
  WatchParty(true);
  co_await engine::Seconds{0.3f};

  if (!inRoom()) {
    StartRoomChecks();
  } else {
    // Home again inside a party room: the party's mode stays chosen and its menu shows.
    if (modeSelect) modeSelect->SetMode(IngameConfig::gameMode, false);
    OnShowGameMode(true);
    // BeginNextSceneProcess paused the queue for the scene switch, so a party returning home needs
    // it running again to receive room events.
    PhotonManager::isMessageQueueRunning(true);
  }
  // A hub without a tutorial flag is treated as having completed it.
  if (!flag_tutorial || flag_tutorial->IsComplated()) ShowMails();
  else LoadOverlay(tutorialLoader.get());
  // Set last, because it lets Update handle invitations and OnApplicationFocus start refreshes.
  isReady = true;
}

engine::Routine HomeMenu::UpdateMyProfile() {
  GsManager* m = GsManager::instance();
  // refreshing_ keeps a second refresh from overlapping one that is still waiting.
  if (!m || refreshing_) co_return;
  refreshing_ = true;
  m->busyCount(m->busyCount() + 1);
  co_await m->friend_->UpdateMyProfile();
  if (GsManager::IsError()) {
    refreshing_ = false;
    co_return;
  }
  // The flag is shared between this routine and the callback, so it stays valid however long
  // either of them keeps it.
  auto restart = std::make_shared<bool>(false);
  auto onUpdated = [restart] { *restart = true; };
  co_await m->version.CheckUpdateVersion(onUpdated);
  // After an error or a reported update the busy count stays raised, which also keeps
  // OnApplicationFocus from starting another refresh.
  if (*restart || GsManager::IsError()) {
    refreshing_ = false;
    co_return;
  }
  auto catalogues = std::make_shared<bool>(false);
  auto onCatalogues = [catalogues](std::vector<std::string>) { *catalogues = true; };
  co_await AssetReferenceManager::CheckForCatalogUpdates(onCatalogues);
  // The manager is fetched again because it may have gone while the routine was suspended.
  GsManager* after = GsManager::instance();
  if (!after) co_return;
  GsLimit::CounterData* daily = GsLimit::instance().GetCounterData(GsLimit::LimitName_dailyReset);
  // New catalogues take precedence over a change of day. The busy count is lowered only when
  // neither is pending.
  if (*catalogues) {
    // The busy count stays raised until the restart.
    after->version.UpdateVersionMessage();
  } else if (daily && daily->IsExpired()) {
    after->version.DateChangeMessage();
  } else {
    after->busyCount(after->busyCount() - 1);
  }
  refreshing_ = false;
}

void HomeMenu::OnApplicationFocus(bool hasFocus) {
  // Coming back to the app refreshes the profile only for an idle player: outside a room, not
  // leaving, start-up finished and nothing else busy.
  if (!hasFocus || inRoom() || isStart || !isReady) return;
  GsManager* m = GsManager::instance();
  if (m && m->busyCount() == 0) StartRoutine(UpdateMyProfile());
}

void HomeMenu::OnDestroy() {
  // Player data is not asked for once its manager is gone. The removals here mirror the
  // subscriptions made in StartProcess.
  if (UserManager::hasInstance())
    if (UserInfo* info = UserInfo::instance()) info->onChangePlayerName.Remove(this, &HomeMenu::UpdatePlayerName);
  if (GsInbox* inbox = GsInbox::instance()) inbox->onInviteMail.RemoveAll(this);
  if (RoomNoticeDisplay* notices = RoomNoticeDisplay::instance()) notices->onRoomClick.RemoveAll(this);
  WatchParty(false);
  MissionMenu::homeTaskAction = nullptr;
  SingletonBehaviour::OnDestroy();
}

void HomeMenu::Update() {
  // Several invitation events before this point collapse into one redraw, and those from start-up
  // wait for isReady.
  if (inviteDirty && isReady) UpdateInviteMail();
}

void HomeMenu::UpdatePlayerName(const std::string& name) {
  if (systemUI) systemUI->SetText("playerName", name);
}

// ---- buttons -------------------------------------------------------------------------------------

void HomeMenu::LoadOverlay(SceneLoader* loader) {
  if (!loader) {
    engine::Log::Warning("HomeMenu.LoadOverlay > this overlay has no loader in the scene");
    return;
  }
  loader->LoadScenes();
}

void HomeMenu::OnNextMenu(SceneNames scene) {
  // The latch is shared with OnNextPlayScene, so a menu button and play cannot both start a scene
  // change.
  if (isStart) return;
  isStart = true;
  SceneLoader::LoadScene(scene, 0.0f, {});
}

void HomeMenu::OnSkin() { OnNextMenu(SceneNames::_skinSelectMenu); }
void HomeMenu::OnEmote() { OnNextMenu(SceneNames::_emoteSelectMenu); }
void HomeMenu::OnAcce() { OnNextMenu(SceneNames::_acceSelectMenu); }
void HomeMenu::OnSeasonInfo() { OnNextMenu(SceneNames::_seasonProgressMenu); }

void HomeMenu::UpdateButtons() {
  UICollection* ui = systemUI.get();
  if (!ui) return;
  // Being ready in a party locks these buttons, so the player has to cancel before going
  // elsewhere.
  for (const char* name : {"skin", "emote", "acce", "friend", "seasonInfo", "setting", "coinButton", "user", "mail",
                           "dailyRoulette", "mission"})
    screens::SetInteractable(ui, name, !isMatchReady);
  // Park is offered where play is: alone, or as the host of a party in which everybody is ready.
  screens::SetInteractable(ui, "park", CurrentPlayButtonName() == "play");
  ui->SetActive("mission", IsVisibleMissoin());
  // The access point cannot be changed while a lobby connection object exists.
  screens::SetInteractable(ui, "accessIcon", !Project::Networking::LobbyMainConnect::hasInstance());
  if (auto* season = ui->Find<SeasonDisplay>("seasonInfo")) season->gameObject()->SetActive(!inRoom());
}

// Picks the one button that fits the player's part in the room. A host with one entry gets ready,
// or cancel once on Standby; with two entries, both on Standby, the host gets play. Other members
// get ready or cancel by their own state, and a player without an entry yet gets ready. No room or
// no lobby means play.
std::string HomeMenu::CurrentPlayButtonName() const {
  LobbyMainConnect* hub = lobby();
  if (!inRoom() || !hub) return "play";
  using State = LobbyMainConnect::PlayerState;
  // The host starts once at least one friend has come and everybody is ready.
  if (hub->isMaster() && hub->activeEntryCount() > 1 && hub->IsAllPlayersState(State::Standby)) return "play";
  const LobbyMainConnect::EntryPlayer* self = hub->SelfEntry();
  return self && self->state == State::Standby ? "cancel" : "ready";
}

void HomeMenu::UpdatePlayButton() {
  UICollection* ui = systemUI.get();
  if (!ui) return;
  const std::string name = CurrentPlayButtonName();
  // The loop compares each name with the chosen one, so exactly one of the three buttons is
  // active.
  for (const char* b : {"play", "ready", "cancel"}) ui->SetActive(b, name == b);
  screens::SetInteractable(ui, "play", true);
  // The shine runs only while the party waits for its host's start.
  if (engine::SceneObject* play = ui->Find("play"))
    if (engine::Transform* shine = play->transform()->Find("shine")) shine->gameObject()->SetActive(inRoom());
}

void HomeMenu::UpdateJoined() {
  UICollection* ui = systemUI.get();
  if (!ui) return;
  // The countdown stays hidden until a RoomTimer property arrives.
  ui->SetActive("inviteTime", false);
  ui->SetActive("leaveParty", inRoom());
}

void HomeMenu::OnPlay() {
  if (isStart) return;
  if (!inRoom() && modeSelect) {
    // Alone, the mode is asked for first. The selector stores the choice in IngameConfig before it
    // calls back, so PlaySceneProcess reads the new mode.
    modeSelect->Display([this](IngameMode) { OnPlayProcess("play"); });
    return;
  }
  OnPlayProcess(CurrentPlayButtonName());
}

void HomeMenu::OnReady() { OnPlayProcess("ready"); }
void HomeMenu::OnCancel() { OnPlayProcess("cancel"); }

void HomeMenu::OnPlayProcess(const std::string& buttonName) {
  LobbyMainConnect* hub = lobby();
  // A room without a lobby object is handled like playing alone.
  const bool party = inRoom() && hub;
  if (buttonName == "play") {
    if (!party) {
      OnNextPlayScene();
      return;
    }
    // The host's start reaches every member, the host included, as the room property.
    hub->SetPartyStart();
    hub->StopRoomEntry();
    return;
  }
  // Both ready and cancel arrive here. The flag has to change before the two updates below, since
  // UpdateButtons reads it.
  isMatchReady = buttonName == "ready";
  if (party) hub->SetPlayerState(isMatchReady ? LobbyMainConnect::PlayerState::Standby : LobbyMainConnect::PlayerState::None);
  UpdateButtons();
  UpdatePlayButton();
}

void HomeMenu::OnNextPlayScene() {
  if (isStart) return;
  isStart = true;
  StartRoutine(PlaySceneProcess());
}

// Leaves the hub in a fixed order: the room checks are stopped, the invitation is deleted, the
// party is prepared for the switch, and only then is the scene for the mode loaded. The busy count
// raised at the start is lowered again once the load has been requested or a room error has ended
// the attempt.
engine::Routine HomeMenu::PlaySceneProcess() {
  GsManager* m = GsManager::instance();
  if (!m) co_return;
  m->busyCount(m->busyCount() + 1);
  co_await StopRoomChecks();
  if (TeamMaking* party = making()) co_await party->DeleteInviteMail();
  if (GsManager::IsError()) co_return;
  co_await BeginNextSceneProcess();
  // A connection error found at this point must not lead to a scene load; the hub becomes usable
  // again instead.
  if (LobbyMainConnect* hub = lobby(); hub && hub->isError) {
    EndPlaySceneOnRoomError();
    co_return;
  }
  switch (IngameConfig::gameMode) {
    case IngameMode::Training:
      co_await NextTraining();
      if (!isStart) co_return;  // a room error ended the start
      break;
    case IngameMode::Single: SceneLoader::LoadScene(SceneNames::_singleSelectMenu, 0.0f, {}); break;
    case IngameMode::Challenge: {
      UserPlayStatus* play = UserPlayStatus::instance();
      // A saved challenge is resumed directly; stage selection and the entry flag are for a fresh
      // start.
      if (play && play->IsPlayData(IngameMode::Challenge)) {
        play->GotoClearScene();
        break;
      }
      if (flag_playChallenge) flag_playChallenge->SendEntry();
      SceneLoader::LoadScene(SceneNames::_stageSelectMenu, 0.0f, {});
      break;
    }
    case IngameMode::Park:
    case IngameMode::ParkSingle:
      if (flag_playPark) flag_playPark->SendEntry();
      SceneLoader::LoadScene(SceneNames::_park_001, 0.0f, {});
      break;
    // Point and battle matches, which have no case of their own, go to the match menu.
    default: SceneLoader::LoadScene(SceneNames::_matchMenu, 0.0f, {}); break;
  }
  if (trackPlayer) trackPlayer->Stop();
  if (GsManager* after = GsManager::instance()) after->busyCount(after->busyCount() - 1);
}

// The room's own error dialog takes over; the hub is idle again, its queue running, and the
// play routine's busy count is lowered.
void HomeMenu::EndPlaySceneOnRoomError() {
  // Releasing the latch lets play be pressed again. PlaySceneProcess also reads it after
  // NextTraining to see that the start was given up.
  isStart = false;
  PhotonManager::isMessageQueueRunning(true);
  if (GsManager* m = GsManager::instance()) m->busyCount(m->busyCount() - 1);
  UpdateButtons();
  UpdatePlayButton();
}

engine::Routine HomeMenu::BeginNextSceneProcess() {
  // Outside a room the queue is left alone. In offline mode it is paused without the one-second
  // wait, as there are no other members to wait for.
  if (inRoom()) {
    // The members' last property writes arrive before the queue pauses for the scene switch.
    if (!PhotonManager::offlineMode()) co_await engine::Seconds{1.0f};
    PhotonManager::isMessageQueueRunning(false);
  }
  if (MatchTimer* t = timer()) t->StopMatchTimer();
  // Invitations still open are withdrawn, so that nobody answers one after the party has left the
  // hub.
  if (TeamMaking* party = making()) co_await party->CancelInviteAll();
}

engine::Routine HomeMenu::NextTraining() {
  GsManager* m = GsManager::instance();
  if (!m) co_return;
  m->busyCount(m->busyCount() + 1);
  // Comes before lobby() is asked, so that a lobby created here is found.
  if (TeamMaking* party = making()) party->CreateLobby();
  LobbyMainConnect* hub = lobby();
  // A party that already has a room trains in it; a single player gets a new one first.
  if (hub && !hub->inRoom()) {
    co_await hub->CreateParty({}, true);
    if (hub->isError) {
      if (GsManager* after = GsManager::instance()) after->busyCount(after->busyCount() - 1);
      EndPlaySceneOnRoomError();
      co_return;
    }
  }
  if (hub) hub->SetMatchStart();
  FirebaseManager::LogLevelStart(IngameConfig::GetGameModeNameKey(IngameConfig::gameMode), 0);
  SceneLoader::LoadScene(SceneNames::_stage_training, 0.0f, {});
  if (GsManager* after = GsManager::instance()) after->busyCount(after->busyCount() - 1);
}

void HomeMenu::OnPark() {
  MessageDialog* dlg = messageDlg.get();
  if (!dlg || isStart) return;
  dlg->message(LocalizationString::GetUIText("goParkMsg"));
  dlg->SetActiveButtons({"one", "two", "cancel"});
  dlg->Display([this](const std::string& button) {
    // Cancelling leaves the stored mode untouched, because it is written only after this test.
    if (button != "one" && button != "two") return;
    IngameConfig::gameMode = button == "one" ? IngameMode::ParkSingle : IngameMode::Park;
    // In a party the room learns of the park mode before the start is sent.
    if (LobbyMainConnect* hub = lobby(); hub && inRoom()) hub->SetGameMode();
    // The button name is worked out when the answer comes, since the party's state may have
    // changed while the dialog was open.
    OnPlayProcess(CurrentPlayButtonName());
  });
}

void HomeMenu::OnMissionTaskAction(TaskAction action) {
  // The play tasks set the mode and leave at once, without the mode menu; the roulette opens over
  // the hub and does not touch the latch.
  switch (action) {
    case TaskAction::PointMatch: IngameConfig::gameMode = IngameMode::PointMatch; OnNextPlayScene(); break;
    case TaskAction::BattleMatch: IngameConfig::gameMode = IngameMode::BattleMatch; OnNextPlayScene(); break;
    case TaskAction::Park: IngameConfig::gameMode = IngameMode::Park; OnNextPlayScene(); break;
    case TaskAction::DailyRoulette: LoadOverlay(dailyRouletteLoader.get()); break;
    case TaskAction::None: break;
  }
}

void HomeMenu::Instance_onRoomClick(IngameMode mode) {
  // Going through the selector also refreshes the mode name on screen; without one the mode is
  // stored directly.
  if (modeSelect) modeSelect->SetMode(mode, true);
  else IngameConfig::gameMode = mode;
  OnNextPlayScene();
}

// ---- news and the challenge question ----------------------------------------------------------

void HomeMenu::ShowMails() {
  auto ask = [this] {
    UserPlayStatus* play = UserPlayStatus::instance();
    // The question is asked only when a challenge was saved and there is a dialog to ask with.
    if (!play || !play->IsPlayData(IngameMode::Challenge) || !messageDlg) return;
    messageDlg->message(LocalizationString::GetUIText("challengeReturnMsg"));
    messageDlg->SetActiveButtons({"yes", "no"});
    messageDlg->Display([this](const std::string& button) {
      if (button == "yes") {
        OnChallengeReturn();
        return;
      }
      // Any answer other than yes discards the saved challenge and saves the player's data, so the
      // question does not return on the next visit.
      if (UserPlayStatus* status = UserPlayStatus::instance()) status->ResetPlayData();
      if (UserManager* um = UserManager::instance()) um->Save();
    });
  };
  // The question is handed to the news viewer as its callback; without a viewer it is asked at
  // once.
  if (auto* news = GetComponent<NewsViewer>()) news->ShowAllNews(ask);
  else ask();
}

void HomeMenu::OnChallengeReturn() {
  // With the mode set, PlaySceneProcess finds the saved challenge and resumes it through
  // GotoClearScene.
  IngameConfig::gameMode = IngameMode::Challenge;
  OnNextPlayScene();
}

// ---- party invitation ---------------------------------------------------------------------------

void HomeMenu::Inbox_onInviteMail() { inviteDirty = true; }

void HomeMenu::ShowParty(bool show) {
  // A timer left from an earlier invitation would otherwise hide a newer one too soon.
  if (inviteHideRoutine.running()) StopRoutine(inviteHideRoutine);
  inviteHideRoutine = {};
  if (systemUI) systemUI->SetActive("party", show);
}

void HomeMenu::UpdateInviteMail() {
  // Cleared before the mail is read, so an event arriving later triggers a fresh update.
  inviteDirty = false;
  GsInbox* inbox = GsInbox::instance();
  const GsInbox::InvaiteMailData* mail = inbox ? inbox->recvInviteMail() : nullptr;
  // An invitation is of no use inside a room or after it has expired, so the panel is hidden in
  // those cases too.
  if (!mail || inRoom() || mail->IsExpired()) {
    ShowParty(false);
    return;
  }
  if (systemUI)
    systemUI->SetText("entryName", engine::text::Format(LocalizationString::GetUIText("entryParty"),
                                                        screens::PlayerText(mail->playerName)));
  ShowParty(true);
  // The difference is divided by 1000 to get seconds: 30000 left gives a wait of 30.
  const double seconds = static_cast<double>((mail->expiresAt - DateString::NowServerTime()) / 1000);
  // Must follow ShowParty, which stops and clears the hide routine.
  inviteHideRoutine = StartRoutine(HideInvite(seconds));
}

engine::Routine HomeMenu::HideInvite(double seconds) {
  // With no time left the panel is hidden at once. It is switched off directly because ShowParty
  // would stop this very routine.
  if (seconds > 0.0) co_await engine::Seconds{static_cast<float>(seconds)};
  if (systemUI) systemUI->SetActive("party", false);
}

void HomeMenu::OnEntryParty() { StartRoutine(EntryParty()); }
void HomeMenu::OnEntryPartyCancel() { StartRoutine(CancelParty()); }
void HomeMenu::OnLeaveParty() { StartRoutine(LeaveParty()); }

// Asks the checker to stop and then looks once a frame until its callback has confirmed it.
// Callers can therefore change rooms knowing that no check is still running; without a checker it
// returns at once.
engine::Routine HomeMenu::StopRoomChecks() {
  RoomChecker* checker = RoomChecker::instance();
  if (!checker) co_return;
  auto stopped = std::make_shared<bool>(false);
  checker->StopChecking([stopped] { *stopped = true; });
  while (!*stopped) co_await engine::NextFrame{};
}

void HomeMenu::StartRoomChecks() {
  if (RoomChecker* checker = RoomChecker::instance()) checker->StartChecking();
}

engine::Routine HomeMenu::EntryParty() {
  co_await StopRoomChecks();
  ShowParty(false);
  TeamMaking* party = making();
  const GsInbox::InvaiteMailData* mail = party ? party->recvInviteMail() : nullptr;
  if (!party || !mail) {
    engine::Log::Warning("HomeMenu.EntryParty > no invitation to join");
    StartRoomChecks();
    co_return;
  }
  // The inviter's access point is taken over before joining, and while the mail still exists.
  if (accessSelect) accessSelect->SetPoint(mail->ap);
  auto joined = std::make_shared<bool>(false);
  // A named callback, not a lambda made in the awaited call: GCC 12 destroys such a temporary's
  // captures twice when the call is a coroutine, which freed `joined` while it was still read.
  std::function<void(bool)> onJoined = [joined](bool inParty) { *joined = inParty; };
  co_await party->EntryInviteParty(onJoined);
  if (GsManager::IsError()) co_return;
  // The invitation is deleted whether or not the join succeeded. TeamMaking is fetched again
  // because it may have gone during the wait.
  if (TeamMaking* after = making()) co_await after->DeleteInviteMail();
  // A party that could not be joined (gone, full, closed) leaves the player where he was.
  if (!*joined && !inRoom()) StartRoomChecks();
}

engine::Routine HomeMenu::CancelParty() {
  co_await StopRoomChecks();
  ShowParty(false);
  if (MatchTimer* t = timer()) t->StopMatchTimer();
  if (TeamMaking* party = making()) {
    co_await party->DeleteInviteMail();
  } else if (GsInbox* inbox = GsInbox::instance()) {
    // Without TeamMaking the mail is deleted straight from the inbox, by its own name.
    if (const GsInbox::InvaiteMailData* mail = inbox->recvInviteMail()) co_await inbox->DeleteInviteMail(mail->Name);
  }
  if (!inRoom()) StartRoomChecks();
}

engine::Routine HomeMenu::LeaveParty() {
  co_await StopRoomChecks();
  if (MatchTimer* t = timer()) t->StopMatchTimer();
  TeamMaking* party = making();
  if (!party) co_return;
  // Open invitations are withdrawn before the room is left.
  co_await party->CancelInviteAll();
  if (TeamMaking* after = making()) co_await after->LeaveInviteParty();
  // The room's "left" event restarts the checks; a room already gone has none to send.
  if (!inRoom()) {
    // These steps match what Making_onJoinRoom does when a room is left, because no event will run
    // it here.
    isMatchReady = false;
    UpdateJoined();
    UpdateButtons();
    UpdatePlayButton();
    OnShowGameMode(false);
    StartRoomChecks();
  }
}

void HomeMenu::WatchParty(bool enable) {
  TeamMaking* party = making();
  if (!party) return;
  // The removals cover the same five events that are added below; a new subscription needs a line
  // in both places.
  if (!enable) {
    party->onJoinRoom.RemoveAll(this);
    party->onEntryPlayer.RemoveAll(this);
    party->onUpdatePlayerState.RemoveAll(this);
    party->onErrorComplated.RemoveAll(this);
    party->onUpdateRoomProperty.RemoveAll(this);
    return;
  }
  party->onJoinRoom.Add(this, &HomeMenu::Making_onJoinRoom);
  party->onEntryPlayer.Add(this, &HomeMenu::Making_onEntryPlayer);
  party->onUpdatePlayerState.Add(this, &HomeMenu::Making_onUpdatePlayerState);
  party->onErrorComplated.Add(this, &HomeMenu::Making_onError);
  party->onUpdateRoomProperty.Add(this, &HomeMenu::Making_onUpdateRoomProperty);
}

void HomeMenu::OnShowGameMode(bool show) {
  if (modeSelect) {
    if (show) {
      modeSelect->ShowMenu(true, [this](IngameMode mode) { GameMode_onChangeMode(mode); });
    } else {
      modeSelect->ShowMenu(false, {});
    }
  }
  // The event button gives way to the party's mode menu, and comes back only if its event is
  // valid.
  if (gemButton) gemButton->Show(!show);
}

void HomeMenu::GameMode_onChangeMode(IngameMode) {
  // The selector has already stored the new mode, so the lobby only has to be told to publish it.
  if (LobbyMainConnect* hub = lobby(); hub && inRoom()) hub->SetGameMode();
}

void HomeMenu::Making_onJoinRoom(bool joined) {
  // Rooms in offline mode leave the hub's party display as it is.
  if (TeamMaking::offlineMode()) return;
  // Readiness does not carry over from one room to another, and it is reset before the buttons are
  // redrawn.
  isMatchReady = false;
  UpdateJoined();
  UpdateButtons();
  UpdatePlayButton();
  ShowParty(false);
  LobbyMainConnect* hub = lobby();
  if (!joined) {
    OnShowGameMode(false);
    if (hub) hub->ClearInvite();
    StartRoomChecks();
    return;
  }
  OnShowGameMode(true);
  if (MatchTimer* t = timer()) t->StartMatchTimer(static_cast<float>(TeamMaking::matchingTime()), true);
  if (!hub) return;
  // The host's mode counts for the party, so the host publishes it and the other members read it
  // from the room.
  if (hub->isMaster()) {
    hub->SetGameMode();
    return;
  }
  int mode = 0;
  // A missing property or a mode that parties cannot use leaves the member's own selection in
  // place.
  if (PhotonManager::TryGetRoomPropertie(Project::Networking::RoomPropertyKey::gameMode, mode) && modeSelect &&
      GameModeSelect::IsAvailableMode(static_cast<IngameMode>(mode), true))
    modeSelect->SetMode(static_cast<IngameMode>(mode), true);
}

void HomeMenu::Making_onEntryPlayer(int) {
  if (TeamMaking::offlineMode()) return;
  UpdateButtons();
  UpdatePlayButton();
}

void HomeMenu::Making_onUpdatePlayerState() {
  if (TeamMaking::offlineMode()) return;
  UpdateButtons();
  UpdatePlayButton();
}

void HomeMenu::Making_onError() {
  if (LobbyMainConnect* hub = lobby()) hub->DisconnectAndDestroy(true, {});
  // Reset before UpdateButtons, which would otherwise keep the menu buttons locked after the
  // connection is gone.
  isMatchReady = false;
  UpdateButtons();
}

void HomeMenu::Making_onUpdateRoomProperty(LobbyMainConnect::PropertyType type) {
  if (TeamMaking::offlineMode()) return;
  using Type = LobbyMainConnect::PropertyType;
  UICollection* ui = systemUI.get();
  switch (type) {
    // The host also arrives here, since OnPlayProcess only sends the property. The latch in
    // OnNextPlayScene drops repeats.
    case Type::PartyStart: OnNextPlayScene(); break;
    case Type::RoomTimer:
      if (ui) {
        // Stays 0 if the property cannot be read, so the countdown then shows zero.
        int seconds = 0;
        PhotonManager::TryGetRoomPropertie(Project::Networking::RoomPropertyKey::roomTimer, seconds);
        ui->SetActive("inviteTime", true);
        ui->SetText("inviteTime", engine::text::Format(timeLeftString.text(), seconds));
      }
      break;
    case Type::GameModeChange:
      // SetMode returns early if the selector already has this mode, so a player whose own choice
      // caused the change sees no second redraw.
      if (modeSelect) modeSelect->SetMode(IngameConfig::gameMode, true);
      break;
    default: break;
  }
}

void HomeMenu::VisitFields(engine::FieldVisitor& v) {
  SingletonBehaviour::VisitFields(v);
  // The two selectors and the event button are not visited; StartProcess finds them under
  // systemUI.
  v("trackPlayer", trackPlayer);
  v("sceneLoader", sceneLoader);
  v("coinStoreLoader", coinStoreLoader);
  v("settingLoader", settingLoader);
  v("friendLoader", friendLoader);
  v("rankingLoader", rankingLoader);
  v("tutorialLoader", tutorialLoader);
  v("mailLoader", mailLoader);
  v("dailyRouletteLoader", dailyRouletteLoader);
  v("missionLoader", missionLoader);
  v("messageDlg", messageDlg);
  v("flag_tutorial", flag_tutorial);
  v("flag_playChallenge", flag_playChallenge);
  v("flag_playPark", flag_playPark);
  v("timeLeftString", timeLeftString);
  v("systemUI", systemUI);
}
