/*
 * Stops game time while the pause scene is enabled and runs its menu. Start shows one of two
 * dialogs, and both lead to the same back, retry and retire handlers. Retry and retire pass
 * through Confirm, which asks for the pause scene to be unloaded before the match manager hears of
 * a "yes".
 */
#include "game/ingame/ingame_pause.h"

#include <string>

#include "engine/core/component_registry.h"
#include "engine/time/time.h"
#include "game/core/localization_string.h"
#include "game/ingame/ingame_manager.h"
#include "game/network/ingame_mode.h"
#include "game/playerdata/user_play_status.h"
#include "game/presentation/message_dialog.h"
#include "game/presentation/scene_loader.h"

ENGINE_REGISTER_COMPONENT(IngamePause, "IngamePause");

void IngamePause::OnEnable() {
  engine::Time::timeScale(0.0f);
  if (IngameManager* manager = IngameManager::instance()) manager->AddPlayTime();
}

void IngamePause::OnDisable() {
  // The scale goes back to a fixed 1, not to the value it had before the pause.
  engine::Time::timeScale(1.0f);
  if (IngameManager* manager = IngameManager::instance()) manager->StartPlayTime();
}

// The level dialog needs both Single mode and the component on levelDlg; if either is missing, the
// pause dialog is used.
void IngamePause::Start() {
  IPauseLevelDialog* level = levelDlg ? levelDlg->GetComponent<IPauseLevelDialog>() : nullptr;
  if (IngameConfig::gameMode == IngameMode::Single && level) {
    if (pauseDlg) pauseDlg->gameObject()->SetActive(false);
    levelDlg->SetActive(true);
    const UserPlayStatus* play = UserPlayStatus::instance();
    // Whatever level its play names, playing from the pause is a retry of this one.
    level->DisplayPause(play ? play->singlePlayData.level : 0, [this] { OnBack(); }, [this] { OnRetire(); },
                        [this] { OnRetry(); });
    return;
  }
  if (levelDlg) levelDlg->SetActive(false);
  if (!pauseDlg) return;
  pauseDlg->Display([this](const std::string& button) {
    if (button == "retry") {
      OnRetry();
    } else if (button == "retire") {
      OnRetire();
    } else {
      // Every button other than the two above counts as resume.
      OnBack();
    }
  });
}

void IngamePause::OnBack() {
  if (unloader) unloader->UnloadScenes();
}

void IngamePause::OnRetry() { Confirm("retryMsg", &IngamePause::DoRetry); }
void IngamePause::OnRetire() { Confirm("retireMsg", &IngamePause::DoRetire); }

void IngamePause::Confirm(const char* messageKey, void (IngamePause::*onYes)()) {
  if (!messageDlg) return;
  messageDlg->message(LocalizationString::GetUIText(messageKey));
  messageDlg->SetActiveButtons({"yes", "no"});
  messageDlg->Display([this, onYes](const std::string& button) {
    // Runs for "no" as well, so declining returns to the game and not to the pause menu.
    OnBack();
    if (button == "yes") (this->*onYes)();
  });
}

void IngamePause::DoRetry() {
  if (IngameManager* manager = IngameManager::instance()) manager->OnRetry();
}

void IngamePause::DoRetire() {
  if (IngameManager* manager = IngameManager::instance()) manager->OnRetire();
}

void IngamePause::VisitFields(engine::FieldVisitor& v) {
  Behaviour::VisitFields(v);
  v("levelDlg", levelDlg)("pauseDlg", pauseDlg)("messageDlg", messageDlg)("unloader", unloader);
}
