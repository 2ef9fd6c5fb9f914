/*
 * Walks the title screen to the home hub, one look per call to Step. Each tenth look presses the
 * first gate found open, trying the dialogs before the finish and play buttons. Once the hub
 * reports ready the answer is kept, and later calls return true without touching the screen.
 */
#include "apps/parkparty/title_autopilot.h"

#include "engine/core/log.h"
#include "game/screens/home/home_menu.h"

namespace parkparty {

bool TitleAutopilot::Press(const char* path) {
  if (!ui_.IsActive(path) || !ui_.IsInteractable(path)) return false;
  auto r = ui_.Click(path);
  if (r) engine::Log::Info(std::string("TitleAutopilot.Press > ") + path);
  return static_cast<bool>(r);
}

bool TitleAutopilot::Step() {
  if (reachedHome_) return true;
  if (HomeMenu* hub = HomeMenu::instance(); hub && hub->isReady) {
    reachedHome_ = true;
    engine::Log::Info("TitleAutopilot.Step > the home hub is ready");
    return true;
  }
  // A person looks and taps a few times a second, not every frame.
  if (++frame_ % 10 != 0) return false;
  if (Press("TitleScreen/RegalDlg/Panel/Buttons/agree")) return false;
  if (ui_.IsActive("TitleScreen/InputDlg/Panel/inputName")) {
    // Types only into an empty field, so a name already there is kept and later looks do not type
    // again.
    if (ui_.ReadRaw("TitleScreen/InputDlg/Panel/inputName").value_or("").empty())
      (void)ui_.Type("TitleScreen/InputDlg/Panel/inputName", playerName_);
    Press("TitleScreen/InputDlg/Panel/Buttons/confirm");
    return false;
  }
  if (Press("TitleScreen/MessageDlg/Panel/Buttons/yes")) return false;
  if (Press("TitleScreen/MessageDlg/Panel/Buttons/ok")) return false;
  if (Press("TitleScreen/finish")) return false;
  Press("TitleScreen/menuRoot/play");
  return false;
}

}  // namespace parkparty
