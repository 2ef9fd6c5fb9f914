/*
 * Drives the waiting room through three routines joined by room events. StartProcess prepares the
 * screen, subscribes and then joins; the join event starts PlayerLoadProcess, which brings in the
 * own actor and lifts the fade. Entry events update the cards and recompute the countdown, and its
 * timeout or the start button leads to OnFinishEntry, where the master closes the room and marks
 * the match as started. That property change comes back as an event and starts MatchStartProcess,
 * which waits for the players and loads the next scene.
 */
#include "game/screens/match/matching_room.h"

#include "engine/core/component_registry.h"
#include "engine/core/designer_event.h"
#include "engine/core/log.h"
#include "engine/math/random.h"
#include "engine/text/format.h"
#include "engine/time/time.h"
#include "game/actor/actor_controller.h"
#include "game/actor/actor_input.h"
#include "game/backend/core/gs_manager.h"
#include "game/backend/services/firebase_manager.h"
#include "game/core/debug_object.h"
#include "game/core/localization_string.h"
#include "game/ingame/ingame_actor_manager.h"
#include "game/network/ingame_mode.h"
#include "game/room_hub/actor_net_connector.h"
#include "game/room_hub/match_making.h"
#include "game/room_hub/match_timer.h"
#include "game/playerdata/user_gs2.h"
#include "game/presentation/scene_loader.h"
#include "game/screens/home/home_displays.h"
#include "game/screens/match/match_cards.h"

ENGINE_REGISTER_COMPONENT(MatchingRoom, "MatchingRoom");
ENGINE_REGISTER_OPERATION(MatchingRoom, "OnBack", &MatchingRoom::OnBack)
ENGINE_REGISTER_OPERATION(MatchingRoom, "OnStart", &MatchingRoom::OnStart)
ENGINE_REGISTER_OPERATION(MatchingRoom, "OnRecruit", &MatchingRoom::OnRecruit)
ENGINE_REGISTER_OPERATION(MatchingRoom, "OnNpcSpawn", &MatchingRoom::OnNpcSpawn)

using Project::Networking::MatchMaking;
using Project::Networking::MatchTimer;
using Project::Networking::PhotonManager;
using Project::Networking::ActorNetConnector;

namespace {
MatchMaking* Making() { return MatchMaking::instance(); }
}  // namespace

// The maximum is tested first because a full room also meets the minimum. With a minimum of 2 and
// a maximum of 8, for example, 8 players give 10 s, 5 give 60 s and 1 gives -1.
float MatchingRoom::nextMatchTimer() {
  MatchMaking* making = Making();
  if (!making) return -1.0f;
  if (making->IsPlayedPlayerMaxCount()) return 10.0f;
  if (making->IsPlayedPlayerMinCount()) return 60.0f;
  return -1.0f;
}

// ---- lifecycle ------------------------------------------------------------------------------------

void MatchingRoom::Awake() {
  // A collection assigned through the fields wins; the lookup by name is only the fallback.
  if (!systemUI) systemUI = UICollection::FindCollection("systemUI");
  UICollection* ui = systemUI.get();
  if (!ui) {
    engine::Log::Error("MatchingRoom.Awake > no systemUI");
    return;
  }
  // Each of these is switched on later when its moment comes: "interface" after the own actor has
  // loaded, "start" for the master, "counter" and "back" from the state of the timer.
  for (const char* name : {"back", "interface", "counter", "start", "recruit"}) ui->SetActive(name, false);
  cardTemplate_ = match_screens::TakeTemplate(ui, "playerInfo");
}

void MatchingRoom::Start() { StartRoutine(StartProcess()); }

void MatchingRoom::Update() { UpdateNpcTimer(); }

// The room service can outlive this screen, so its handlers must be taken off before the object
// goes.
void MatchingRoom::OnDestroy() { Subscribe(false); }

void MatchingRoom::Subscribe(bool on) {
  MatchMaking* making = Making();
  // The flag makes repeated calls harmless: handlers are added once and removed once. Every
  // handler added below needs its counterpart in the removing branch.
  if (!making || on == subscribed_) return;
  subscribed_ = on;
  if (on) {
    making->onEntryPlayer.Add(this, &MatchingRoom::Making_onEntryPlayer);
    making->onError.Add(this, &MatchingRoom::Making_onError);
    making->onErrorComplated.Add(this, &MatchingRoom::Making_onErrorComplated);
    making->onJoinRoom.Add(this, &MatchingRoom::Making_onJoinRoom);
    making->onUpdateRoomProperty.Add(this, &MatchingRoom::Making_onUpdateRoomProperty);
    // The timeout is heard through MatchMaking, not from MatchTimer directly, despite the
    // handler's name.
    making->onMatchTimeout.Add(this, &MatchingRoom::Timer_onMatchTimeout);
  } else {
    making->onEntryPlayer.Remove(this, &MatchingRoom::Making_onEntryPlayer);
    making->onError.Remove(this, &MatchingRoom::Making_onError);
    making->onErrorComplated.Remove(this, &MatchingRoom::Making_onErrorComplated);
    making->onJoinRoom.Remove(this, &MatchingRoom::Making_onJoinRoom);
    making->onUpdateRoomProperty.Remove(this, &MatchingRoom::Making_onUpdateRoomProperty);
    making->onMatchTimeout.Remove(this, &MatchingRoom::Timer_onMatchTimeout);
  }
}

engine::Routine MatchingRoom::StartProcess() {
  // Taken before the first wait so that the fade cannot lift over a half-prepared screen;
  // PlayerLoadProcess releases it once the own actor is ready.
  fading_.Take();
  engine::Until backendReady{[] { return GsManager::IsReady(); }};
  co_await backendReady;
  UICollection* ui = systemUI.get();
  if (!ui) co_return;
  screens::BindButton(ui, "back", [this] { OnBack(); });
  // This button is optional and is bound only in layouts that have it.
  if (ui->HasKey("debug_start")) screens::BindButton(ui, "debug_start", [this] { OnStart(); });

  MatchMaking* making = Making();
  if (!making) {
    engine::Log::Error("MatchingRoom.Start > no MatchMaking");
    fading_.Release();
    co_return;
  }
  // When the client is already in a room, its entries were announced before this screen
  // subscribed, so they are replayed here as additions.
  if (making->inRoom())
    if (Lobby* lobby = making->lobby())
      for (Lobby::EntryPlayer* e : lobby->joinedEntrys()) Making_onEntryPlayer(*e, 1);
  DisplayTitle();
  DisplayPlayCount();
  // Only the master of a room that was not started by a party gets the start button; OnFinishEntry
  // checks for the master again.
  if (Lobby* lobby = making->lobby(); lobby && !lobby->isPartyStart && lobby->isMaster()) {
    ui->SetActive("start", true);
    screens::BindButton(ui, "start", [this] { OnStart(); });
  }

  // The computer players' profiles are prepared before joining, so they are at hand if the room
  // turns out to have none.
  npcProfiles_.emplace();
  npcProfiles_->CreteNpcs(IngameConfig::maxEntryPlayer());
  co_await engine::NextFrame{};

  // MatchStartProcess stops this queue before its scene change. While it is stopped no room
  // messages are delivered, so it has to run before joining.
  if (PhotonManager::instance()) PhotonManager::isMessageQueueRunning(true);
  // Must come before the join, or the join event that starts PlayerLoadProcess could be missed.
  Subscribe(true);
  co_await making->CreateOrJoinRoom(false);

  // The lobby is fetched again because the join may have created it. A room that already has
  // synchronised profiles keeps them; otherwise the local list is stored and sent to the others.
  if (Lobby* lobby = making->lobby(); lobby && !lobby->roomStatus.npcProfiles.isSync) {
    lobby->roomStatus.npcProfiles = *npcProfiles_;
    lobby->SendNpcProfiles();
  }
}

// ---- room events ----------------------------------------------------------------------------------

void MatchingRoom::Making_onJoinRoom(bool inRoom) {
  if (!inRoom) return;
  Lobby* lobby = Lobby::instance();
  if (!lobby) return;
  // MatchStartProcess later waits for the players to reach Ready.
  lobby->SetPlayerState(Lobby::PlayerState::Busy);
  if (MatchTimer* timer = MatchTimer::instance()) timer->UpdateMatchTimer(nextMatchTimer());
  FirebaseManager::LogMatchRoom(IngameConfig::gameMode, PhotonManager::region());
  StartRoutine(PlayerLoadProcess());
}

engine::Routine MatchingRoom::PlayerLoadProcess() {
  // Looks the lobby up at every call, since the room can disappear or fail between two frames of
  // the loop below.
  auto lobbyFailed = [] {
    Lobby* lobby = Lobby::instance();
    return !lobby || lobby->isError;
  };
  if (lobbyFailed()) co_return;
  const std::string selfId = UserGs2::instance() ? UserGs2::instance()->userId() : std::string();
  // The seat comes with the room's entry list, which can trail the join by a few frames.
  while (true) {
    if (lobbyFailed()) co_return;
    const Lobby::EntryPlayer* self = Lobby::instance()->FindEntry(selfId);
    if (self && self->index >= 0) break;
    co_await engine::NextFrame{};
  }
  if (!DebugObject::IsPromotionMode() && pupaActor) {
    pupaActor->gameObject()->SetActive(true);
    co_await engine::NextFrame{};
  }
  if (IngameActorManager* roster = IngameActorManager::instance()) roster->LoadSelfPlayer();
  engine::Until actorReady{[] {
    ActorController* self = ActorController::instance();
    return self && self->isReady() && self->isSync();
  }};
  co_await actorReady;
  // The fade lock is still held here, so the camera is reset and another half second passes before
  // the screen is uncovered.
  if (ActorController* self = ActorController::instance(); self && self->input) self->input->ResetCameraPosition(180.0f);
  co_await engine::Seconds{0.5f};

  fading_.Release();
  if (UICollection* ui = systemUI.get()) ui->SetActive("interface", true);
  if (trackPlayer) trackPlayer->Play();
  if (AcquisitionDisplay* title = AcquisitionDisplay::instance())
    title->ShowTitle(LocalizationString::GetText(LocalizeKey::Stage, "match_name"), "title");
  // Draws a fresh interval from the moment the interface appears.
  SetNextNpcTimer();
}

// The order matters: the timer gets its new length before DisplayCounter and UpdateBackButton read
// it.
void MatchingRoom::Making_onEntryPlayer(Lobby::EntryPlayer& entry, int add) {
  AddPlayer(entry, add);
  DisplayPlayCount();
  if (MatchTimer* timer = MatchTimer::instance()) timer->UpdateMatchTimer(nextMatchTimer());
  DisplayCounter();
  UpdateBackButton();
}

void MatchingRoom::AddPlayer(Lobby::EntryPlayer& entry, int add) {
  Lobby* lobby = Lobby::instance();
  const bool master = lobby && lobby->isMaster();
  // The sign of `add` decides: negative removes the entry, zero changes nothing, positive adds it.
  if (add < 0) {
    match_screens::RemovePlayerCard(playerList, entry.userId);
    // Every client drops the card, but only the master destroys the computer player's network
    // actor, just as only the master creates it below.
    if (master && entry.IsNpc)
      if (ActorNetConnector* actor = ActorNetConnector::Find(entry.userId)) actor->Destroy();
    SetNextNpcTimer();
    return;
  }
  if (add == 0) return;
  // An entry reported twice (the screen's own catch-up and the room's event) keeps one card.
  match_screens::RemovePlayerCard(playerList, entry.userId);
  if (entrySe) entrySe->Play();
  UICollection* ui = systemUI.get();
  if (UICollection* card = match_screens::AddPlayerCard(cardTemplate_.get(), ui ? ui->Find("list") : nullptr, entry))
    playerList.emplace_back(card);
  if (master && entry.IsNpc) {
    IngameActorManager* roster = IngameActorManager::instance();
    // The seat index picks the spawn point; without a point the card stays but no network actor is
    // created.
    engine::Transform* point = roster ? roster->GetSpawnPoint(entry.index) : nullptr;
    if (point) lobby->CreateNetworkNpc(entry.userId, point->position(), point->rotation());
  }
  // Each arrival or departure restarts the wait, so a computer player does not follow directly on
  // another entry.
  SetNextNpcTimer();
  match_screens::ScrollToBottom(ui, "Scroll View");
}

void MatchingRoom::Making_onUpdateRoomProperty(Lobby::PropertyType type) {
  if (type == Lobby::PropertyType::MatchStart) {
    // A start reported twice must not run the closing routine and the scene change twice.
    if (finishProcessed) return;
    finishProcessed = true;
    StartRoutine(MatchStartProcess());
  } else if (type == Lobby::PropertyType::RoomTimer) {
    // The countdown text is redrawn when the room's timer property changes, not from Update.
    DisplayCounter();
    UpdateBackButton();
  }
}

engine::Routine MatchingRoom::MatchStartProcess() {
  if (MatchTimer* timer = MatchTimer::instance()) timer->StopMatchTimer();
  UpdateBackButton();
  Lobby* lobby = Lobby::instance();
  if (!lobby) co_return;
  engine::Ref<Lobby> hub(lobby);
  // If the players are not all ready within 15 s this raises a network error, and the check after
  // the wait then ends the routine. The reference guards against a lobby that has gone by that
  // time.
  std::function<void()> onLimit = [hub] {
    if (hub) hub->OnError("networkError");
  };
  co_await lobby->WaitPlayerState(Lobby::PlayerState::Ready, onLimit, 15.0f);
  if (!hub || hub->isError) co_return;
  // Remote calls stop first and the whole queue one second later, so that no room message is
  // handled while the next scene is loading.
  PhotonManager::isStopRpcMessages(true);
  co_await engine::Seconds{1.0f};
  PhotonManager::isMessageQueueRunning(false);
  OnNextScene();
}

void MatchingRoom::Making_onError() {
  // An error can arrive while the fade lock is still held; without the reset the screen would stay
  // covered.
  if (SceneLoadingManager* loading = SceneLoadingManager::instance()) loading->ResetFadingLock();
  // UpdateBackButton returns early during an error, so the button stays hidden and the way out is
  // Making_onErrorComplated.
  if (UICollection* ui = systemUI.get()) ui->SetActive("back", false);
}

void MatchingRoom::Making_onErrorComplated() {
  if (trackPlayer) trackPlayer->Stop();
  NextScene(SceneNames::_home);
}

void MatchingRoom::Timer_onMatchTimeout() {
  MatchMaking* making = Making();
  Lobby* lobby = Lobby::instance();
  if (!making || !lobby) return;
  // Enough players means the match starts, although OnFinishEntry acts on the master only and
  // other clients wait for the property event. Too few raises an error, unless one is already
  // being handled.
  if (making->IsPlayedPlayerMinCount()) {
    OnFinishEntry();
  } else if (!lobby->isError) {
    lobby->OnError("noMatchError");
  }
}

// ---- computer players ------------------------------------------------------------------------------

void MatchingRoom::SetNextNpcTimer() {
  // At least one seat is assumed, which keeps the division below valid.
  MatchMaking* making = Making();
  const int seats = making ? std::max(1, making->matchingMaxCount()) : 1;
  // More seats shorten the wait: 8 seats give 1 to 7.5 s, and 6 to 12.5 s while no computer player
  // has been spawned yet.
  npcSpawnTimer = engine::Random::Range(1.0f, 60.0f / static_cast<float>(seats));
  Lobby* lobby = Lobby::instance();
  if (lobby && lobby->roomStatus.npcSpawnCount == 0) npcSpawnTimer += 5.0f;
}

void MatchingRoom::UpdateNpcTimer() {
  // Zero or less means that no spawn is pending.
  if (npcSpawnTimer <= 0.0f) return;
  MatchMaking* making = Making();
  Lobby* lobby = Lobby::instance();
  if (!making || making->IsPlayedPlayerMaxCount()) return;
  // These checks stand before the subtraction, so the wait pauses rather than runs out while this
  // client is not the master or the profiles are not synchronised.
  if (!lobby || !lobby->inRoom() || !lobby->isMaster() || !lobby->roomStatus.npcProfiles.isSync) return;
  npcSpawnTimer -= engine::Time::deltaTime();
  if (npcSpawnTimer > 0.0f) return;
  lobby->SpawnNpc(1);
  SetNextNpcTimer();
}

// Not zero, because UpdateNpcTimer treats zero as switched off; the usual conditions for a spawn
// still apply.
void MatchingRoom::OnNpcSpawn() { npcSpawnTimer = 0.1f; }

// ---- buttons ------------------------------------------------------------------------------------

void MatchingRoom::OnBack() {
  if (trackPlayer) trackPlayer->Stop();
  NextScene(SceneNames::_home);
}

void MatchingRoom::OnStart() {
  // Disabled at once so that a second press cannot close the room again.
  screens::SetInteractable(systemUI.get(), "start", false);
  OnFinishEntry();
}

void MatchingRoom::OnFinishEntry() {
  Lobby* lobby = Lobby::instance();
  if (!lobby || !lobby->isMaster()) return;
  // The timer stops first so that its timeout cannot ask for the same finish, and entry closes
  // before the start is announced so that nobody joins a match already under way.
  if (MatchTimer* timer = MatchTimer::instance()) timer->StopMatchTimer();
  lobby->StopRoomEntry();
  lobby->SetMatchStart();
}

void MatchingRoom::OnRecruit() {
  if (UICollection* ui = systemUI.get()) ui->SetActive("recruit", false);
  if (Lobby* lobby = Lobby::instance()) lobby->RecruitOtherPlayers();
}

void MatchingRoom::NextScene(SceneNames scene) {
  // The back button and the end of an error both lead here; only the first may disconnect and
  // load.
  if (leaving_) return;
  leaving_ = true;
  if (MatchTimer* timer = MatchTimer::instance()) timer->StopMatchTimer();
  match_screens::LeaveRoomAndLoad(scene);
}

void MatchingRoom::OnNextScene() {
  // Unlike NextScene this does not disconnect, so the room carries over into the stage selection.
  SceneLoader::LoadScene(SceneNames::_stageSelectMenu);
  if (trackPlayer) trackPlayer->Stop();
}

// ---- displays --------------------------------------------------------------------------------------

void MatchingRoom::DisplayPlayCount() {
  UICollection* ui = systemUI.get();
  if (!ui) return;
  MatchMaking* making = Making();
  if (!making || !Lobby::instance()) {
    ui->SetText("matchMsg", "");
    return;
  }
  ui->SetText("matchMsg", engine::text::Format(LocalizationString::GetUIText("matchingMsg"), making->InRoomPlayerCount(),
                                               making->matchingMaxCount()));
}

void MatchingRoom::DisplayCounter() {
  UICollection* ui = systemUI.get();
  if (!ui) return;
  MatchTimer* timer = MatchTimer::instance();
  const bool valid = timer && timer->IsTimeValid();
  ui->SetActive("counter", valid);
  if (valid) ui->SetText("counter", timer->currentTimeInt());
  ui->SetActive("matchTitle", valid);
}

void MatchingRoom::DisplayTitle() {
  UICollection* ui = systemUI.get();
  if (!ui) return;
  ui->SetText("matchTitle", engine::text::Format(LocalizationString::GetUIText("startOf"),
                                                 IngameConfig::GetGameModeName(IngameConfig::gameMode)));
  MatchTimer* timer = MatchTimer::instance();
  ui->SetActive("matchTitle", timer && timer->IsTimeValid());
}

void MatchingRoom::UpdateBackButton() {
  MatchMaking* making = Making();
  UICollection* ui = systemUI.get();
  if (!ui || (making && making->isError())) return;
  MatchTimer* timer = MatchTimer::instance();
  Lobby* lobby = Lobby::instance();
  const bool started = lobby && lobby->isMatchStart;
  if (started || (timer && timer->IsTimeValid())) {
    // With 11 whole seconds left the button shows, with 10 it is hidden. A started match without a
    // timer hides it as well.
    ui->SetActive("back", timer && timer->currentTimeInt() > NotCancelTime);
  } else {
    ui->SetActive("back", true);
  }
}

void MatchingRoom::VisitFields(engine::FieldVisitor& v) {
  Behaviour::VisitFields(v);
  v("pupaActor", pupaActor)("trackPlayer", trackPlayer)("entrySe", entrySe)("systemUI", systemUI);
}
