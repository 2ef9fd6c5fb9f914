// The second half of the match controller: what happens once a round is over (scores, the next
// round or the results), the room's errors, and the single-player exits (retry, retire, continue).
#include <memory>

#include "engine/core/log.h"
#include "engine/core/scene_object.h"
#include "engine/time/routine.h"
#include "game/actor/actor_controller.h"
#include "game/backend/services/ad_manager.h"
#include "game/backend/services/firebase_manager.h"
#include "game/ingame/ingame_actor_manager.h"
#include "game/ingame/ingame_lobby.h"
#include "game/ingame/ingame_manager.h"
#include "game/network/ingame_mode.h"
#include "game/ingame/ingame_timer.h"
#include "game/network/photon_manager.h"
#include "game/playerdata/stage_obj.h"
#include "game/playerdata/user_manager.h"
#include "game/playerdata/user_play_status.h"
#include "game/presentation/scene_loader.h"
#include "game/presentation/scene_loading_manager.h"
#include "game/presentation/ui_collection.h"
#include "game/room_hub/lobby_main_connect.h"

using Project::Networking::LobbyMainConnect;
using Project::Networking::PhotonManager;

namespace {
// Ending the round and a room error both stop the clock this way; ResetTime sets useUpdate again
// when a continue revives the round.
void StopTimer() {
  if (IngameTimer* timer = IngameTimer::instance()) timer->useUpdate = false;
}
// Null when no user manager exists. Callers test for it, so the round can still end without saved
// play data, an ad counter or a focus change.
UserPlayStatus* PlayStatus() { return UserManager::hasInstance() ? UserManager::instance()->playStatus() : nullptr; }
}  // namespace

// Reached from OnContinue when the advertisement is missing or not rewarded. The order matters to
// onFinish listeners: they run with the manager no longer ready, but before isComplated is set and
// before the timer is stopped. Scoring comes last, in its own routine, because it may wait across
// frames.
void IngameManager::OnFinish() {
  isReady(false);
  onFinish.Invoke();
  isComplated = true;
  StopTimer();
  StartRoutine(FinishProcess());
}

// Scores the round, then takes one of two ways out: the stage choice while rounds remain, or a
// mode-specific exit after the last one. It runs as a routine because some exits wait for a delay
// or for the room to disconnect.
engine::Routine IngameManager::FinishProcess() {
  if (PhotonManager::hasInstance()) PhotonManager::isStopRpcMessages(true);
  StopTrackSounds();
  LobbyMainConnect* room = lobby();
  if (!room) {
    engine::Log::Info("IngameManager.FinishProcess > no room: home");
    SceneLoader::LoadScene(SceneNames::_home);
    co_return;
  }
  // Scores and retired users are settled before onResult, so its listeners read a room that
  // already counts this round. Saving follows the event and therefore includes changes the
  // listeners make to the play data.
  IngameLobby::CalcScores(*room);
  IngameLobby::UpdateRetiredUsers(*room);
  onResult.Invoke();
  if (UserPlayStatus* status = PlayStatus()) status->SavePlayData();
  if (UserManager::hasInstance()) UserManager::instance()->Save();
  engine::Log::Info("IngameManager.FinishProcess > round " + std::to_string(room->roomStatus.roundCount) + " scored");

  // More rounds to come: the room stays connected and the stage choice is loaded one second later,
  // once the in-game panels are hidden. Returning here keeps the level-end event below for the
  // last round.
  if (!IngameLobby::IsFinishRound(*room)) {
    co_await engine::Seconds{1.0f};
    engine::Log::Info("IngameManager.FinishProcess > next round: stage choice");
    SetSystemUI("ingameUI", false);
    SetSystemUI("info", false);
    if (stageSelectLoader) stageSelectLoader->LoadScenes();
    co_return;
  }
  const IngameMode mode = IngameConfig::gameMode;
  FirebaseManager::LogLevelEnd(IngameConfig::GetGameModeTypeName(mode));
  engine::Log::Info("IngameManager.FinishProcess > last round of " + IngameConfig::GetGameModeTypeName(mode));
  switch (mode) {
    case IngameMode::Single:
      engine::Log::Info("IngameManager.FinishProcess > single result");
      if (singleResultLoader) singleResultLoader->LoadScenes();
      break;
    // The room is kept for the reloaded stage, so its scores are cleared first; otherwise the next
    // run would start with the points of this one.
    case IngameMode::None:
      engine::Log::Info("IngameManager.FinishProcess > reload the stage");
      IngameLobby::ResetScores(*room);
      SceneLoader::ReloadScene();
      break;
    case IngameMode::Training:
      // The scene change waits until the room reports that it has disconnected, so home is not
      // loaded while the disconnection is still in progress.
      co_await LobbyDisconnect(true);
      engine::Log::Info("IngameManager.FinishProcess > home");
      SceneLoader::LoadScene(SceneNames::_home);
      break;
    default:
      // Passes false, unlike the training and retire paths, which pass true: a result scene
      // follows here instead of a return to a menu.
      co_await LobbyDisconnect(false);
      engine::Log::Info("IngameManager.FinishProcess > result scene");
      IngameConfig::ToResultScene();
      break;
  }
}

// Turns the callback of DisconnectAndDestroy into something a routine can await. Without a room it
// ends at once, so callers can go straight on to their scene load.
engine::Routine IngameManager::LobbyDisconnect(bool isDestroy) {
  LobbyMainConnect* room = lobby();
  if (!room) co_return;
  // The flag is shared with the callback instead of living in the routine, so a late callback
  // still writes to valid memory if the routine has gone. A callback that fires immediately is
  // handled too: the loop then waits for no frame.
  auto done = std::make_shared<bool>(false);
  auto onDisconnected = [done] { *done = true; };
  IngameLobby::DisconnectAndDestroy(*room, isDestroy, onDisconnected);
  while (!*done) co_await engine::NextFrame{};
}

// The common tail of retiring and of retrying a challenge: silence the music, leave the room, then
// load the scene the caller chose.
engine::Routine IngameManager::RetireGameProcess(SceneNames nextScene) {
  StopTrackSounds();
  co_await LobbyDisconnect(true);
  SceneLoader::LoadScene(nextScene);
}

// ---- room errors ----

void IngameManager::Lobby_onError(const std::string& error) {
  // First of two steps on a room error: it marks the error, freezes the clock and removes the
  // local computer players, but leaves the scene alone. Lobby_onErrorComplated chooses where to
  // go.
  engine::Log::Warning("IngameManager.Lobby_onError > " + error);
  isError = true;
  StopTimer();
  if (IngameActorManager* roster = actorManager()) roster->RemoveLocalNpcPlayers();
}

// The round count decides the exit. With a count of 2 the room is marked as ended by an error and
// the result scene is shown; with 0 there is nothing to show and the player goes home.
void IngameManager::Lobby_onErrorComplated() {
  StopTrackSounds();
  LobbyMainConnect* room = lobby();
  if (room && room->roomStatus.roundCount > 0) {
    // The players see the rounds already scored.
    engine::Log::Info("IngameManager.Lobby_onErrorComplated > result scene of the rounds played");
    IngameLobby::SetErrorResult(*room, true);
    IngameConfig::ToResultScene();
    return;
  }
  engine::Log::Info("IngameManager.Lobby_onErrorComplated > home");
  if (room) {
    // The lambda captures nothing, so it does not depend on this manager still existing when the
    // disconnection completes. Home is loaded from the callback because this method is not a
    // routine and cannot wait.
    auto toHome = [] { SceneLoader::LoadScene(SceneNames::_home); };
    IngameLobby::DisconnectAndDestroy(*room, true, toHome);
    return;
  }
  SceneLoader::LoadScene(SceneNames::_home);
}

// ---- single-player exits ----

engine::Routine IngameManager::AfterAdvertisement(std::function<void()> next) {
  // The action is taken by value so that it is stored in the routine's own frame; a reference
  // could dangle once the caller returns during the wait. The action runs whether or not an
  // advertisement was due.
  UserPlayStatus* status = PlayStatus();
  AdManager* ads = AdManager::instance();
  // The counter is asked last, so a call made without a user or an ad manager does not touch it.
  if (status && ads && status->UpdateAdCounter()) {
    auto closed = std::make_shared<bool>(false);
    // The result passed by the ad manager is ignored: an interstitial earns nothing, and closing
    // it is enough to go on.
    auto onClosed = [closed](bool) { *closed = true; };
    ads->Show("interstitial", onClosed);
    while (!*closed) co_await engine::NextFrame{};
  }
  next();
}

void IngameManager::OnRetry() {
  StopTrackSounds();
  // Single and training replay the same stage in the same room, with scores reset. A challenge
  // leaves the room and returns to the stage menu instead. The mode is read when the lambda runs,
  // after any advertisement.
  auto retry = [this] {
    const IngameMode mode = IngameConfig::gameMode;
    if (mode == IngameMode::Single || mode == IngameMode::Training) {
      if (LobbyMainConnect* room = lobby()) IngameLobby::ResetScores(*room);
      IngameConfig* config = IngameConfig::instance();
      if (config && config->stageObj) {
        SceneLoadingManager::SetTransitionFader(false, "");
        SceneLoader::LoadSceneKey(config->stageObj->sceneName);
      }
    } else if (mode == IngameMode::Challenge) {
      StartRoutine(RetireGameProcess(SceneNames::_stageSelectMenu));
    }
  };
  StartRoutine(AfterAdvertisement(retry));
}

void IngameManager::OnRetire() {
  auto retire = [this] {
    // A single game returns to its own stage menu; other modes go home. RetireGameProcess leaves
    // the room before either scene is loaded.
    SceneNames next = IngameConfig::gameMode == IngameMode::Single ? SceneNames::_singleSelectMenu : SceneNames::_home;
    StartRoutine(RetireGameProcess(next));
  };
  StartRoutine(AfterAdvertisement(retire));
}

// Offers the continue in exchange for a rewarded advertisement. A reward revives the round through
// OnContinueDone, and anything else ends it through OnFinish, so the round does not stay
// suspended.
void IngameManager::OnContinue() {
  UserPlayStatus* status = PlayStatus();
  AdManager* ads = AdManager::instance();
  if (!ads) {
    // No advertisement can reward the continue: the round ends as the countdown would end it.
    OnFinish();
    return;
  }
  if (status) status->SetPlayFocus(false);
  // The advertisement may outlast this scene, so the callback holds a Ref and does nothing if the
  // manager has gone, instead of using a dangling this.
  engine::Ref<IngameManager> self(this);
  ads->Show("reward", [self](bool rewarded) {
    IngameManager* manager = self.get();
    if (!manager) return;
    if (UserPlayStatus* s = PlayStatus()) s->SetPlayFocus(true);
    if (rewarded) {
      manager->OnContinueDone();
    } else {
      manager->OnFinish();
    }
  });
}

// Puts a failed round back into play. The end-of-round flags are cleared and the clock and room
// entry restored before the actor retries and OnRoundStart runs, so the restarted round does not
// see itself as already finished.
void IngameManager::OnContinueDone() {
  SetSystemUI("roundFail", false);
  SetSystemUI("roundFailEnd", false);
  isTimeupNoticed = false;
  isFailDisplay = false;
  isPreviewDisplay = false;
  isFinished = false;
  isComplated = false;
  ResetTime();
  if (LobbyMainConnect* room = lobby())
    if (LobbyMainConnect::EntryPlayer* self = IngameLobby::SelfEntry(*room)) {
      self->IsAlive = true;
      IngameLobby::PopScore(*self);
    }
  if (ActorController* actor = ActorController::instance()) actor->Retry();
  PlayTrackSound(false);
  OnRoundStart();
}

// Gives the stage's full time again and restarts the clock. If the configuration, the stage entry
// or the timer is missing, the timer is left as it was. Without a room the time is that of a
// non-final round.
void IngameManager::ResetTime() {
  IngameConfig* config = IngameConfig::instance();
  IngameTimer* timer = IngameTimer::instance();
  if (!config || !config->stageObj || !timer) return;
  LobbyMainConnect* room = lobby();
  timer->time(static_cast<float>(config->stageObj->GetStageTime(room && IngameLobby::IsFinalRound(*room))));
  timer->useUpdate = true;
}
