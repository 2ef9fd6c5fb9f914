/*
 * Runs one round of a stage, from loading through the intro and play to the last banner. StartUp
 * hooks the events, waits for the room's members, loads the actors and plays the intro, whose
 * signals first free movement and then start the round. Finishes and the time-up go out as notices
 * through IngameEvents, and the handlers of those notices update ranks and raise display flags.
 * Update turns the flags into banners, one at a time, and calls OnFinish when none is left. The
 * flags isError, isFinished and isComplated are shared by these steps and stop late or repeated
 * events from acting twice.
 */
#include "game/ingame/ingame_manager.h"

#include "engine/core/component_registry.h"
#include "engine/core/log.h"
#include "engine/core/scene_object.h"
#include "engine/text/format.h"
#include "engine/time/time.h"
#include "engine/timeline/director.h"
#include "game/actor/actor_controller.h"
#include "game/actor/actor_input.h"
#include "game/backend/core/gs_manager.h"
#include "game/core/date_string.h"
#include "game/core/localization_string.h"
#include "game/ingame/ingame_actor_manager.h"
#include "game/ingame/ingame_events.h"
#include "game/ingame/ingame_lobby.h"
#include "game/network/ingame_mode.h"
#include "game/ingame/ingame_panels.h"
#include "game/ingame/ingame_round_display.h"
#include "game/ingame/ingame_signal.h"
#include "game/ingame/ingame_timer.h"
#include "game/network/photon_manager.h"
#include "game/playerdata/stage_obj.h"
#include "game/playerdata/user_manager.h"
#include "game/playerdata/user_play_status.h"
#include "game/presentation/audio_manager.h"
#include "game/presentation/scene_loader.h"
#include "game/presentation/scene_loading_manager.h"
#include "game/presentation/sound_players.h"
#include "game/presentation/ui_collection.h"
#include "game/room_hub/lobby_main_connect.h"
#include "game/room_hub/match_making.h"

ENGINE_REGISTER_COMPONENT(IngameManager, "IngameManager");

// The actors and the stage gimmicks sit below the match flow: they follow its round through its
// contract.
namespace {
// The comma expression installs the finder during static initialisation and yields true. The
// constant exists only to make that assignment run.
const bool kMatchRoundFinder = (IMatchRound::find = []() -> IMatchRound* { return IngameManager::instance(); }, true);
}  // namespace

using Project::Networking::LobbyMainConnect;
using Project::Networking::MatchMaking;
using Project::Networking::PhotonManager;

namespace {
// Null when there is no config or no stage is chosen; callers test for it.
const StageObj* CurrentStage() {
  IngameConfig* config = IngameConfig::instance();
  return config ? config->stageObj : nullptr;
}
}  // namespace

// ---- shortcuts ----

LobbyMainConnect* IngameManager::lobby() { return LobbyMainConnect::instance(); }
IngameEvents* IngameManager::noticeEvent() { return IngameEvents::instance(); }
IngameActorManager* IngameManager::actorManager() { return IngameActorManager::instance(); }
bool IngameManager::isMaster() { return IngameLobby::isMaster(); }

// The value is stored before the event fires, so a listener that reads the state back sees the new
// one.
void IngameManager::isReady(bool value) {
  isReady_ = value;
  onChangeReady.Invoke(value);
}

// The count lives in the user's play status, not in this object. Without a user manager or a
// status it reads as 0, and the setter below then drops the value silently.
int IngameManager::continueCount() const {
  UserPlayStatus* status = UserManager::hasInstance() ? UserManager::instance()->playStatus() : nullptr;
  return status ? status->challengePlayData.continueCount : 0;
}

void IngameManager::continueCount(int value) {
  if (UserPlayStatus* status = UserManager::hasInstance() ? UserManager::instance()->playStatus() : nullptr)
    status->challengePlayData.continueCount = value;
}

namespace {
// The round's times run on the game's clock (frames), not the wall's: a run paced at another
// clock rate, or as fast as possible, times the same frames the same.
std::int64_t GameClockMs() { return static_cast<std::int64_t>(engine::Time::unscaledTimeAsDouble() * 1000.0); }
}  // namespace

std::int64_t IngameManager::AddPlayTime() {
  playTime += GameClockMs() - startTime;
  return playTime;
}

// Opens a new span of play time without clearing what was added before; OnRoundStart is what
// resets the total.
void IngameManager::StartPlayTime() { startTime = GameClockMs(); }

// Does nothing when the wanted player is missing or already playing. The test comes before the
// current track is stopped, so a stage without a hurry-up track keeps its normal music.
void IngameManager::PlayTrackSound(bool hurryUp) {
  TrackSoundPlayer* player = hurryUp ? trackHurryupPlayer.get() : trackPlayer.get();
  if (!player || player->IsPlaying()) return;
  if (AudioManager* audio = AudioManager::instance()) audio->StopCurrentTrack(1.0f);
  player->Play();
}

void IngameManager::StopTrackSounds() {
  if (AudioManager* audio = AudioManager::instance()) audio->StopCurrentTrack(0.0f);
}

void IngameManager::SetSystemUI(const char* name, bool active) {
  if (UICollection* ui = systemUI.get()) ui->SetActive(name, active);
}

// ---- start-up ----

void IngameManager::Start() { StartRoutine(StartUp()); }

// Ends the same way on success, on error and without a room, so callers must read the error state
// afterwards.
engine::Routine IngameManager::WaitPlayerState(int state) {
  LobbyMainConnect* room = lobby();
  if (!room) co_return;
  // In the shared park players come and go: one coming in finds the others long past the
  // start-up (their state stays ingameReady), so it waits for its own state alone, and for the
  // seat the master gives it, where its actor is placed.
  if (IngameConfig::gameMode == IngameMode::Park) {
    // The state is said again until the room shows it: one said before the room was joined
    // is lost, and the park's screen says Busy once it is in.
    const auto wanted = static_cast<LobbyMainConnect::PlayerState>(state);
    // The hub can go away between frames, so the loop tests this reference on every pass instead
    // of trusting the raw pointer.
    engine::Ref<LobbyMainConnect> hub(room);
    // Starting at the full limit makes the first pass publish at once. After that it repeats about
    // once a second: said with 12.0 s left, nextSay becomes 11.0, and the first frame at or below
    // 11.0 says it again.
    float nextSay = kPlayerStateWait;
    for (float limit = kPlayerStateWait; hub && !hub->isError; limit -= engine::Time::deltaTime()) {
      const LobbyMainConnect::EntryPlayer* self = hub->SelfEntry();
      // Both parts are needed: the state shows that the room heard this client, and an index of 0
      // or more shows that it has a seat.
      if (self && self->state == wanted && self->index >= 0) co_return;
      if (limit <= nextSay) {
        hub->SetPlayerState(wanted);
        nextSay = limit - 1.0f;
      }
      if (limit <= 0.0f) {
        engine::Log::Warning("IngameManager.WaitPlayerState > the own state " + std::to_string(state) +
                             " and seat did not come back from the room within " +
                             std::to_string(static_cast<int>(kPlayerStateWait)) + " s");
        IngameLobby::OnError(*hub, "networkError");
        co_return;
      }
      co_await engine::NextFrame{};
    }
    co_return;
  }
  // The callback below holds a reference, not the raw pointer, because the limit may pass after
  // the hub is gone.
  engine::Ref<LobbyMainConnect> hub(room);
  auto limitOver = [hub] {
    if (LobbyMainConnect* h = hub.get()) IngameLobby::OnError(*h, "networkError");
  };
  co_await IngameLobby::WaitPlayerState(*room, static_cast<LobbyMainConnect::PlayerState>(state), limitOver,
                                        kPlayerStateWait);
}

// Uses the existing matching object or makes one. The match is marked as started only if a room
// came out of the wait without an error.
engine::Routine IngameManager::OpenOfflineRoom() {
  MatchMaking* matching = MatchMaking::instance();
  if (!matching) matching = engine::SceneObject::Create("MatchMaking")->AddComponent<MatchMaking>();
  co_await matching->CreateOrJoinRoom(true);
  if (LobbyMainConnect* room = lobby(); room && !IngameLobby::isError(*room)) room->SetMatchStart();
}

// The order matters: handlers are added before the messages they serve are let through, and actors
// are loaded between two waits for the room. The error state is read again after these waits,
// since a failed wait also just returns.
engine::Routine IngameManager::StartUp() {
  IngameActorManager* roster = actorManager();
  if (roster) {
    roster->onActorFinished.Add(this, &IngameManager::Actor_onFinished);
    roster->onActorFailure.Add(this, &IngameManager::Actor_onFailure);
  }
  const bool park = IngameConfig::gameMode == IngameMode::Park || IngameConfig::gameMode == IngameMode::ParkSingle;
  if (!lobby() && park) {
    // The park's own screen opens the park's room (offline for a single visit): wait for it
    // rather than open a room of no mode in its place.
    while (!lobby()) co_await engine::NextFrame{};
  } else if (!lobby()) {
    // A stage opened on its own plays in an offline room.
    IngameConfig::gameMode = IngameMode::None;
    co_await OpenOfflineRoom();
  }
  // The lobby is looked up again because it may have appeared during the waits above, or may still
  // be missing if no room opened.
  if (LobbyMainConnect* room = lobby()) {
    IngameLobby::onError(*room).Add(this, &IngameManager::Lobby_onError);
    IngameLobby::onErrorCompleted(*room).Add(this, &IngameManager::Lobby_onErrorComplated);
  }
  // The lock spans the loading below; its release comes after the wait for ingameReady.
  SceneLoadingManager* loading = SceneLoadingManager::hasInstance() ? SceneLoadingManager::instance() : nullptr;
  if (loading) loading->FadingLock();
  UserManager* users = UserManager::instance();
  while (users && !users->isReady()) co_await engine::NextFrame{};
  while (uiLoader && uiLoader->IsBusy()) co_await engine::NextFrame{};
  if (IngameEvents* events = noticeEvent()) {
    events->onFinishedNotice.Add(this, &IngameManager::Events_OnFinishedNotice);
    events->onTimeupNotice.Add(this, &IngameManager::Events_OnTimeupNotice);
  }
  co_await GsManager::LoadAudio();
  // Looked up only after the UI loader has finished. If it is not found, SetSystemUI does nothing
  // and the round runs without these panels.
  systemUI = UICollection::FindCollection("systemUI");
  if (!systemUI) engine::Log::Warning("IngameManager.StartUp > no \"systemUI\" collection");
  co_await engine::NextFrame{};

  // The notice handlers were added above, so messages that start flowing now find their listeners.
  if (PhotonManager::hasInstance()) PhotonManager::isMessageQueueRunning(true);
  OnRoundDisplay();
  // Members meet here before actors are loaded, and again at ingameReady once their actors are in
  // place.
  co_await WaitPlayerState(static_cast<int>(LobbyMainConnect::PlayerState::ingameWait));

  if (isError) co_return;
  if (roster) {
    roster->LoadSelfPlayer();
    roster->LoadNpcPlayers();
    co_await roster->PlayerAllLoadWait();
  }

  if (isError) co_return;
  co_await WaitPlayerState(static_cast<int>(LobbyMainConnect::PlayerState::ingameReady));

  // Reads the room's own error flag here, where the earlier checks read this object's.
  if (LobbyMainConnect* room = lobby(); room && IngameLobby::isError(*room)) co_return;
  if (roster) {
    // Actors start frozen. OnInterfaceReady gives back movement and OnStartSignal gives back
    // actions.
    roster->SetUseActionForAllActors(false);
    roster->SetUseMoveForAllActors(false);
    // Added only now, so a player who leaves during loading does not trigger a finish check on a
    // round that has not begun.
    roster->onActorExit.Add(this, &IngameManager::Actor_onExit);
  }
  // The loading pointer was taken many frames ago, so the instance is checked again before it is
  // used.
  if (loading && SceneLoadingManager::hasInstance()) loading->FadingUnlock();
  // A stage without an item box plays on without one.
  if (currentItemBox) currentItemBox->SetActive(true);
  // ErrorCheck can itself raise an error when too few players are left, and the intro then stays
  // unplayed.
  if (!ErrorCheck()) PlayIntro();
  // The stage's track name must be set before the next line plays it.
  InitTrackSound();
  PlayTrackSound(false);
  isLoaded = true;
  engine::Log::Info("IngameManager.StartUp > loaded, mode " + std::to_string(static_cast<int>(IngameConfig::gameMode)));
}

void IngameManager::OnRoundDisplay() {
  SetSystemUI("round", true);
  SetSystemUI("time", true);
  if (const StageObj* stage = CurrentStage()) {
    if (IngameRoundDisplay* display = IngameRoundDisplay::instance()) {
      display->SetTitle(stage->displayName());
      display->SetValue(LocalizationString::GetText(LocalizeKey::Stage, stage->stageOverview));
    }
    if (IngameTimer* timer = IngameTimer::instance()) {
      LobbyMainConnect* room = lobby();
      // The stage time may differ for the last round, so the timer is told whether this is one;
      // without a room it counts as not final.
      timer->time(static_cast<float>(stage->GetStageTime(room && IngameLobby::IsFinalRound(*room))));
    }
  }
  if (IngameTimer* timer = IngameTimer::instance()) {
    timer->OnUpdateTime();
    timer->onTimeUp.Add(this, &IngameManager::Timer_onTimeUp);
  }
}

// More than a query: in a point match with one joined entry or none it raises noPlayerError, so a
// match of two ends when one leaves. It also returns true for a round that is over, so callers can
// use it as a general stop.
bool IngameManager::ErrorCheck() {
  if (isError || isFinished || isComplated) return true;
  LobbyMainConnect* room = lobby();
  if (IngameConfig::gameMode == IngameMode::PointMatch && room && IngameLobby::joinedEntryCount(*room) <= 1)
    IngameLobby::OnError(*room, "noPlayerError");
  return isError;
}

// If the intro or its signal component is missing, both steps are called directly, since no signal
// would ever come to start the round.
void IngameManager::PlayIntro() {
  engine::Director* director = introDirector.get();
  if (!director) {
    // A stage without an intro starts its round at once.
    engine::Log::Info("IngameManager.PlayIntro > no intro, the round starts at once");
    OnInterfaceReady();
    OnStartSignal();
    return;
  }
  director->gameObject()->SetActive(true);
  if (auto* signal = director->gameObject()->GetComponent<IngameSignal>()) {
    // Hooked before Play, so a signal at the very start of the intro is not missed.
    signal->onReaction.Add(this, &IngameManager::Signal_onReaction);
  } else {
    engine::Log::Warning("IngameManager.PlayIntro > the intro has no IngameSignal; the round starts at once");
    OnInterfaceReady();
    OnStartSignal();
    return;
  }
  director->Play();
}

// "count" frees movement while the countdown shows, "start" begins the round, and other keys are
// ignored.
void IngameManager::Signal_onReaction(const std::string& key) {
  if (key == "count") {
    OnInterfaceReady();
  } else if (key == "start") {
    if (introDirector) introDirector->gameObject()->SetActive(false);
    OnStartSignal();
  }
}

// The flag lets this run once, so a repeated signal does not notify the listeners again.
void IngameManager::OnInterfaceReady() {
  if (isInterfaceReady) return;
  SetSystemUI("startOrder", true);
  if (IngameActorManager* roster = actorManager()) roster->SetUseMoveForAllActors(true);
  isInterfaceReady = true;
  onInterfaceReady.Invoke();
}

// A second start signal is dropped here; otherwise it would reset the play time in the middle of a
// round.
void IngameManager::OnStartSignal() {
  if (isReady_) return;
  OnRoundStart();
  IngameActorManager* roster = actorManager();
  if (roster) roster->SetUseActionForAllActors(true);
  if (roster && !isRankTaskStarted_ && IngameConfig::stageType() == StageObj::StageType::Athletic) {
    // The flag keeps a second rank task from running beside the first. The task is started on the
    // roster, so the roster and not this object carries it.
    isRankTaskStarted_ = true;
    roster->StartRoutine(roster->UpdatePlayerRankTask());
  }
}

// A stage that names no track leaves the player's own sound name in place.
void IngameManager::InitTrackSound() {
  const StageObj* stage = CurrentStage();
  if (trackPlayer && stage && !stage->stageTrack.empty()) trackPlayer->soundName = stage->stageTrack;
}

void IngameManager::OnRoundStart() {
  // Listeners are told before the play time is reset and the timer runs, so they must not read
  // either as the new round's.
  isReady(true);
  if (UICollection* start = UICollection::FindCollection("start")) start->SetActive("gate", false);
  playTime = 0;
  startTime = GameClockMs();
  if (IngameTimer* timer = IngameTimer::instance()) timer->useUpdate = true;
  if (ActorController* self = ActorController::instance(); self && self->input) self->input->isNoTimelimt = false;
  engine::Log::Info("IngameManager.OnRoundStart > the round runs");
}

// ---- the round ----

void IngameManager::Actor_onFinished(ActorController* actor) { SendFinished(actor, true); }
void IngameManager::Actor_onFailure(ActorController* actor) { SendFinished(actor, false); }

// Only the client that owns the actor sends, so one finish gives one sender. No flag is set here;
// the local banners follow from the notice in Events_OnFinishedNotice.
void IngameManager::SendFinished(ActorController* actor, bool isClear) {
  if (isError || isFinished || isComplated || !actor || !actor->isMine()) return;
  if (IngameEvents* events = noticeEvent()) events->SendIngameFinishedNotice(actor->syncId(), isClear, AddPlayTime());
}

void IngameManager::Actor_onExit(ActorController*) {
  // The empty id stands for no actor, so only the finish condition is checked and no banner is
  // raised.
  if (!ErrorCheck()) OnCheckFinished("");
}

void IngameManager::Events_OnFinishedNotice(const std::string& userId) {
  if (isError) return;
  IngameActorManager* roster = actorManager();
  if (IngameConfig::isFastestOrderRank() && roster && roster->entryPlayers.size() > 1) {
    IngameTimer* timer = IngameTimer::instance();
    // Only shortens the time: a timer already at or below the mark keeps what it has.
    if (timer && timer->time() > static_cast<float>(kHurryUpSeconds)) timer->ChangeTime(kHurryUpSeconds);
    if (!isHurryUp) {
      isHurryUp = true;
      PlayTrackSound(true);
    }
  }
  // Ranks are brought up to date before the listeners and the finish check run, so both see the
  // new order.
  if (roster) roster->UpdatePlayerRank();
  onFinishedUserId.Invoke(userId);
  OnCheckFinished(userId);
}

void IngameManager::OnCheckFinished(const std::string& userId) {
  if (isError || isFinished || isComplated) return;
  ActorController* actor = userId.empty() ? nullptr : ActorController::Find(userId);
  if (actor && actor->isMyself) {
    const auto* entry = actor->entry();
    // A missing entry counts as a failure, not as a clear.
    if (entry && entry->scoreStatus.IsRoundClear) {
      isClearDisplay = true;
    } else {
      isFailDisplay = true;
      isPreviewDisplay = true;
    }
    if (IngameConfig::IsSingleGameMode()) {
      if (IngameTimer* timer = IngameTimer::instance()) timer->useUpdate = false;
      // A single game ends here without a time-up notice, because the flag also closes the
      // master's branch below.
      isFinished = true;
    }
  }
  LobbyMainConnect* room = lobby();
  // The master ends the round early once the finish condition holds, through the same notice as a
  // real time-up.
  if (isMaster() && room && !isTimeupNoticed && !isFinished && !isComplated && IngameLobby::IsFinishCondition(*room))
    SendTimeup();
}

void IngameManager::Timer_onTimeUp() { StartRoutine(TimeupRoutine()); }

// Tries again every frame because SendTimeup does nothing on a client that is not the master. If
// the master leaves, the client that takes over sends the notice on its next pass.
engine::Routine IngameManager::TimeupRoutine() {
  while (!isError && !isFinished && !isComplated) {
    SendTimeup();
    co_await engine::NextFrame{};
  }
}

void IngameManager::SendTimeup() {
  if (isError || isFinished || isComplated || isTimeupNoticed || !isMaster()) return;
  IngameTimer* timer = IngameTimer::instance();
  // The timer is stopped before it is read, so the time sent is the time it stopped at.
  if (timer) timer->useUpdate = false;
  const std::int64_t left = timer ? timer->timeMs() : 0;
  if (IngameEvents* events = noticeEvent()) events->SendIngameTimeupNotice(left);
  isTimeupNoticed = true;
}

void IngameManager::Events_OnTimeupNotice(std::int64_t time, const std::vector<std::string>& restUsers) {
  if (isError) return;
  IngameActorManager* roster = actorManager();
  // A round that is already over keeps its banners and flags, but the ranks and the actors'
  // OnTimeup below still run.
  if (!isFinished && !isComplated) {
    if (IngameTimer* timer = IngameTimer::instance()) {
      timer->useUpdate = false;
      // The notice carries milliseconds and the timer takes seconds: 12500 sets it to 12.5, so
      // clients show the sender's time.
      timer->time(static_cast<float>(time) / 1000.0f);
    }
    if (lobby()) {
      ActorController* self = roster ? roster->selfPlayer() : nullptr;
      const auto* entry = self ? self->entry() : nullptr;
      if (entry && entry->IsAlive) {
        const StageObj* stage = CurrentStage();
        if (stage && stage->timeupAction == StageObj::TransitionAction::Clear && entry->scoreStatus.IsRoundClear)
          isClearDisplay = true;
        // The finish banner is left out when a clear or fail banner is pending, or when one is
        // still on show.
        if (!isClearDisplay && !isFailDisplay && displayDelay <= 0.0f) isFinishDisplay = true;
      } else {
        isFinishDisplay = true;
      }
    }
    // Does not leave the round at once: UpdateDisplay first shows what is pending and then calls
    // OnFinish.
    isFinished = true;
    StopTrackSounds();
    if (PhotonManager::hasInstance()) PhotonManager::isStopRpcMessages(true);
  }
  if (roster) {
    roster->UpdatePlayerRank();
    for (const auto& a : roster->entryPlayers)
      if (a) a->OnTimeup();
  }
  for (const auto& id : restUsers) onFinishedUserId.Invoke(id);
}

// ---- banners ----

void IngameManager::Update() { UpdateDisplay(); }

// Shows at most one banner per pass, in the order clear, fail, finish, and then holds for
// kDisplayDelay. With a clear pending and the round finished, the first pass shows roundClear, the
// next ones wait, and the pass after the delay finds nothing left and calls OnFinish.
void IngameManager::UpdateDisplay() {
  if (isError || isComplated) return;
  displayDelay -= engine::Time::deltaTime();
  if (displayDelay > 0.0f) return;
  bool shown = true;
  if (isClearDisplay) {
    isClearDisplay = false;
    SetSystemUI("roundClear", true);
    const int bonus = IngameConfig::GetGameModeScore(IngameConfig::gameMode).clearBonus;
    // A bonus of 3 reads "+3" with a smaller "pt"; a bonus of 0 gives an empty text, which is
    // still set so that no earlier value stays visible.
    const std::string text = bonus >= 1 ? engine::text::Format("+{0}<size=35> pt", bonus) : std::string();
    if (UICollection* ui = systemUI.get())
      if (auto* clear = ui->Find<UICollection>("roundClear")) {
        clear->SetText("point", text);
        clear->SetText("pointShadow", text);
      }
  } else if (isFailDisplay) {
    isFailDisplay = false;
    StopTrackSounds();
    // Three cases: a round still running shows roundFail and leads to the preview, a finished one
    // ends, and a finished challenge with no continue used yet offers one.
    if (!isFinished) {
      SetSystemUI("roundFail", true);
    } else if (IngameConfig::gameMode != IngameMode::Challenge || continueCount() != 0) {
      SetSystemUI("roundFailEnd", true);
    } else {
      // Counted when the offer is made, not when it is accepted, so the next failure takes the
      // roundFailEnd branch.
      continueCount(continueCount() + 1);
      SetSystemUI("roundFailContinue", true);
      if (UICollection* ui = systemUI.get())
        if (auto* panel = ui->Find<IngameContinueUI>("roundFailContinue")) {
          panel->onContinue = [this] { OnContinue(); };
          panel->onFinish = [this] { OnFinish(); };
        }
      // Stops Update from going on to OnFinish; from here the panel's two callbacks decide.
      isComplated = true;
    }
  } else if (isFinishDisplay) {
    isFinishDisplay = false;
    SetSystemUI("roundFinish", true);
  } else {
    shown = false;
  }
  if (shown) {
    displayDelay = kDisplayDelay;
    return;
  }
  if (isPreviewDisplay && !isFinished) {
    isPreviewDisplay = false;
    OpenPreview();
  }
  if (isFinished) {
    // Cleared before the call, so OnFinish is not started again on the next frame.
    isFinished = false;
    OnFinish();
  }
}

// Lets a player who failed watch the round go on. Only a battle match offers a way back.
void IngameManager::OpenPreview() {
  SetSystemUI("roundFail", false);
  SetSystemUI("interface", false);
  if (UICollection* ui = systemUI.get())
    if (auto* preview = ui->Find<IngamePreviewUI>("preview")) {
      const bool battle = IngameConfig::gameMode == IngameMode::BattleMatch;
      preview->useBack = battle;
      // Going back only raises isFinished, and the next UpdateDisplay does the leaving. In other
      // modes an empty function replaces any callback set earlier.
      preview->onBack = battle ? std::function<void()>([this] { isFinished = true; }) : std::function<void()>();
    }
  SetSystemUI("preview", true);
}

// ---- lifecycle ----

void IngameManager::OnDestroy() {
  // Tests for the instance first, since the roster may be gone before this object when a scene is
  // torn down.
  if (IngameActorManager::hasInstance()) {
    IngameActorManager* roster = IngameActorManager::instance();
    roster->onActorFinished.Remove(this, &IngameManager::Actor_onFinished);
    roster->onActorFailure.Remove(this, &IngameManager::Actor_onFailure);
    // Added late in StartUp, so a round that broke off while loading gets here without it.
    roster->onActorExit.Remove(this, &IngameManager::Actor_onExit);
  }
  if (LobbyMainConnect* room = LobbyMainConnect::instance()) {
    IngameLobby::onError(*room).Remove(this, &IngameManager::Lobby_onError);
    IngameLobby::onErrorCompleted(*room).Remove(this, &IngameManager::Lobby_onErrorComplated);
  }
  ClientSingleton::OnDestroy();
}

void IngameManager::VisitFields(engine::FieldVisitor& v) {
  ClientSingleton::VisitFields(v);
  v("introDirector", introDirector)("uiLoader", uiLoader)("trackPlayer", trackPlayer)(
      "trackHurryupPlayer", trackHurryupPlayer)("singleResultLoader", singleResultLoader)(
      "stageSelectLoader", stageSelectLoader)("currentItemBox", currentItemBox);
}
