/*
 * Runs the end of a single-play level as one routine started from Start: it rates the play, sends
 * stars, reward and best time to the backend one after another, then shows the level dialog and
 * wires its buttons to this menu. The dialog stays hidden until that work is done, and a backend
 * error ends the routine before it is shown. The button handlers stop the music before handing
 * over to the match flow, the dialog or the scene loader.
 */
#include "game/screens/single/single_result_menu.h"

#include "engine/core/component_registry.h"
#include "engine/core/log.h"
#include "game/backend/core/gs_formation.h"
#include "game/backend/core/gs_job.h"
#include "game/backend/core/gs_manager.h"
#include "game/backend/services/ad_manager.h"
#include "game/ingame/ingame_lobby.h"
#include "game/ingame/ingame_manager.h"
#include "game/playerdata/user_item_condition.h"
#include "game/playerdata/user_manager.h"
#include "game/playerdata/user_play_status.h"

ENGINE_REGISTER_COMPONENT(SingleResultMenu, "SingleResultMenu")

using Project::Networking::LobbyMainConnect;

int SingleResultMenu::currentLevel() {
  const UserPlayStatus* status = UserPlayStatus::instance();
  return status ? status->singlePlayData.level : 0;
}

void SingleResultMenu::Awake() {
  if (levelDlg) levelDlg->gameObject()->SetActive(false);
}

void SingleResultMenu::Start() { StartRoutine(StartProcess()); }

engine::Routine SingleResultMenu::StartProcess() {
  const int level = currentLevel();
  if (!levelDlg) {
    engine::Log::Error("SingleResultMenu.Start > no level dialog");
    co_return;
  }
  GsBase::busyCount(GsBase::busyCount() + 1);
  const int bits = PlayLevelDlg::GetResultStar();
  const int stored = PlayLevelDlg::GetStarFlag(level);
  // Bits 1, 2 and 4 are the three stars, so 7 is a full set. A play worth 1 over a stored 6 merges
  // to 7 and gives ResultComplate; a play worth 0 is ResultFailed even over a stored 7.
  const int merged = bits | stored;
  PlayLevelDlg::FrameMode mode = PlayLevelDlg::FrameMode::ResultClear;
  if (bits == 0) {
    mode = PlayLevelDlg::FrameMode::ResultFailed;
  } else if (merged == 7) {
    mode = PlayLevelDlg::FrameMode::ResultComplate;
  }
  // Filled before the backend calls, while the stored record is still the one from before this
  // play; UpdateDisplay runs once the new results are in.
  levelDlg->Display(level, mode);

  if (GsJob* job = GsJob::instance()) co_await job->SetSingleLevelAchievement(level, merged);
  if (GsManager::IsError()) co_return;
  // Looked up after the achievement call, so that a task completed by this very play can be
  // collected at once.
  GsMission::TaskInfo* task = PlayLevelDlg::GetLevelTask(level);
  if (task && task->IsComplated() && !task->isReceived) {
    co_await task->RecieveReward();
    if (GsManager::IsError()) co_return;
  }
  SingleLevelData* clear = GsFormation::singleClearData();
  // A play without stars records no time, and nothing is sent when SetClearData returns false.
  if (bits > 0 && clear && clear->SetClearData(level, PlayLevelDlg::GetResultClearTimeMs())) {
    if (GsFormation* formation = GsFormation::instance()) co_await formation->SendSingleClearData();
    if (GsManager::IsError()) co_return;
  }

  if (UserManager* users = UserManager::instance()) users->Save();
  GsBase::busyCount(GsBase::busyCount() - 1);
  if (bgmTrack) bgmTrack->Play();
  levelDlg->gameObject()->SetActive(true);
  if (bits > 0) levelDlg->DisplayClearEffect();
  co_await engine::Seconds{0.5f};
  levelDlg->UpdateDisplay(level);
  levelDlg->onPlay = [this](int next) { OnLevelPlay(next); };
  levelDlg->onBack = [this] { OnBack(); };
  levelDlg->onContinue = [this] { OnContinue(); };
  co_await engine::Seconds{buttonDelayTime};
  levelDlg->DisplayResultButton();
}

void SingleResultMenu::StopMusic() {
  if (bgmTrack) bgmTrack->Stop();
}

void SingleResultMenu::AfterInterstitial(std::function<void()> next) {
  AdManager* ads = AdManager::instance();
  if (UserItemCondition::HasNoAdsTicket() || !ads) {
    next();
    return;
  }
  ads->Show("interstitial", [next](bool) { next(); });
}

void SingleResultMenu::OnLevelPlay(int level) {
  StopMusic();
  if (level == currentLevel()) {
    // The match flow's retry decides on its own advertisement.
    if (IngameManager* manager = IngameManager::instance()) manager->OnRetry();
    return;
  }
  engine::Ref<PlayLevelDlg> dlg = levelDlg;
  // The dialog's own Ref is captured, so starting the level does not depend on this menu.
  AfterInterstitial([dlg, level] {
    if (dlg) dlg->PlayLevel(level, {});
  });
}

void SingleResultMenu::OnContinue() {
  StopMusic();
  if (unloader) unloader->UnloadScenes();
  if (IngameManager* manager = IngameManager::instance()) manager->OnContinue();
}

void SingleResultMenu::OnBack() {
  engine::Ref<SingleResultMenu> self(this);
  // Runs when the room calls back, or at once without a room. The menu may be gone by then, so the
  // Ref is tested before each use.
  auto toList = [self] {
    if (self) self->StopMusic();
    // The menu's scene replaces the stage with this overlay, whatever happens to `self`.
    std::function<void()> load = [] { SceneLoader::LoadScene(SceneNames::_singleSelectMenu); };
    if (self) {
      self->AfterInterstitial(load);
    } else {
      load();
    }
  };
  if (LobbyMainConnect* room = LobbyMainConnect::instance()) {
    room->DisconnectAndDestroy(true, toList);
  } else {
    toList();
  }
}

void SingleResultMenu::VisitFields(engine::FieldVisitor& v) {
  Behaviour::VisitFields(v);
  v("levelDlg", levelDlg)("buttonDelayTime", buttonDelayTime)("bgmTrack", bgmTrack)("unloader", unloader);
}
