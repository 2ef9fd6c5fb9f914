/*
 * Lets the player choose the game mode and the network access point through menus of toggles. Both
 * selectors wait for the backend manager before they take over the stored choice and subscribe to
 * their toggles. A click runs from the toggle to OnSelect, which stores the choice through SetMode
 * or SetPoint and then calls the listener. Code that switches toggles itself raises binding_
 * meanwhile, so the handlers can tell it from a click. In GameModeSelect, menuMode decides which
 * modes are offered and whether a choice closes the menu, so Display and ShowMenu settle it before
 * they call UpdateMenus.
 */
#include "game/screens/home/game_mode_select.h"

#include "engine/core/component_registry.h"
#include "engine/core/log.h"
#include "engine/ui/image.h"
#include "engine/ui/toggle.h"
#include "game/backend/core/gs_formation.h"
#include "game/backend/core/gs_manager.h"
#include "game/backend/core/gs_schedule.h"
#include "game/backend/core/gs_version.h"
#include "game/playerdata/single_level_data.h"
#include "game/screens/social/screen_widgets.h"

ENGINE_REGISTER_COMPONENT(GameModeSelect, "GameModeSelect");
ENGINE_REGISTER_COMPONENT(AccessPointSelect, "AccessPointSelect");
ENGINE_REGISTER_OPERATION(GameModeSelect, "OnModeSelect", &GameModeSelect::OnModeSelect)
ENGINE_REGISTER_OPERATION(GameModeSelect, "OnBack", &GameModeSelect::OnBack)
ENGINE_REGISTER_OPERATION(GameModeSelect, "OnAddMode", &GameModeSelect::OnAddMode)

namespace {
constexpr IngameMode kToggleModes[] = {IngameMode::Single, IngameMode::PointMatch, IngameMode::BattleMatch,
                                       IngameMode::Training, IngameMode::Challenge};
bool IsPartyMode(IngameMode mode) {
  return mode == IngameMode::PointMatch || mode == IngameMode::BattleMatch || mode == IngameMode::Training;
}
// Gives null without a menu or for a mode that has no toggle name, so callers test the result.
engine::Toggle* ToggleOf(UICollection* menu, IngameMode mode) {
  const std::string name = GameModeSelect::ToggleName(mode);
  return menu && !name.empty() ? menu->Find<engine::Toggle>(name) : nullptr;
}
}  // namespace

// ---- GameModeSelect -----------------------------------------------------------------------------

std::string GameModeSelect::ToggleName(IngameMode mode) {
  switch (mode) {
    case IngameMode::Single: return "single";
    case IngameMode::PointMatch: return "point";
    case IngameMode::BattleMatch: return "battle";
    case IngameMode::Training: return "training";
    case IngameMode::Challenge: return "challenge";
    default: return {};
  }
}

// Outside party use the answer is true for every mode, even one that has no toggle.
bool GameModeSelect::IsAvailableMode(IngameMode mode, bool partyUse) { return !partyUse || IsPartyMode(mode); }

void GameModeSelect::Start() { StartRoutine(StartProcess()); }

engine::Routine GameModeSelect::StartProcess() {
  engine::Until wait19{[] { return GsManager::IsReady(); }};
  co_await wait19;
  currentMode = IngameConfig::gameMode;
  // ShowMenu may have turned the party menu on before the backend was ready; a solo mode read here
  // is then replaced by a party mode.
  if (menuMode && !IsPartyMode(currentMode)) SetMode(IngameMode::BattleMatch, false);
  UICollection* menu = modeMenuUI.get();
  for (IngameMode mode : kToggleModes) {
    if (engine::Toggle* t = ToggleOf(menu, mode)) {
      t->onValueChanged.Add(this, [this, mode](bool on) {
        // Only a switch to on counts as a choice, since in a toggle group the same click also
        // turns the previous toggle off.
        if (on && !binding_) OnSelect(mode);
      });
    }
  }
  screens::BindButton(menu, "back", [this] { OnBack(); });
  screens::BindButton(ui.get(), "modeTitle", [this] { OnModeSelect(); });
  UpdateGameModeName();
  UpdateNew();
  UpdateLock();
  ready = true;
}

void GameModeSelect::Display(std::function<void(IngameMode)> listener) {
  // Cleared first because OnModeSelect and UpdateMenus read it. The listener is stored last, once
  // the toggles have been reset.
  menuMode = false;
  gameObject()->SetActive(true);
  OnModeSelect();
  UpdateMenus();
  onChangeMode = std::move(listener);
}

void GameModeSelect::ShowMenu(bool enable, std::function<void(IngameMode)> listener) {
  // The old listener is dropped before the mode and the toggle are set up, so preparing the menu
  // cannot reach it.
  onChangeMode = nullptr;
  menuMode = false;
  gameObject()->SetActive(enable);
  // A party cannot use a solo mode: entering with Single selected changes both currentMode and
  // IngameConfig::gameMode to PointMatch.
  if (enable && !IsPartyMode(currentMode)) SetMode(IngameMode::PointMatch, false);
  SetToggle(currentMode);
  menuMode = enable;
  UpdateMenus();
  onChangeMode = std::move(listener);
}

void GameModeSelect::SetMode(IngameMode mode, bool autoClose) {
  // Closing comes before the equality test, so picking the mode already selected still closes the
  // party menu.
  if (menuMode && autoClose && modeMenuUI) modeMenuUI->gameObject()->SetActive(false);
  if (mode == currentMode) return;
  currentMode = mode;
  UpdateGameModeName();
  IngameConfig::gameMode = mode;
}

void GameModeSelect::OnSelect(IngameMode mode) {
  SetMode(mode, true);
  if (onChangeMode) {
    // The copy keeps the running function alive if the callback replaces onChangeMode through
    // Display or ShowMenu.
    auto listener = onChangeMode;
    listener(currentMode);
  }
}

void GameModeSelect::OnAddMode(int step) {
  if (step == 0) return;
  int value = static_cast<int>(currentMode);
  // Walks the mode values 1 to 7 and wraps at both ends: from 7 a step of 1 gives 8 and so 1, from
  // 1 a step of -1 gives 0 and so 7. Outside menuMode the first value is accepted; in a party the
  // walk goes on to the next party mode. Eight tries let single steps visit all seven values and
  // bound the loop for other steps.
  for (int tries = 0; tries < 8; ++tries) {
    value += step;
    if (value < 1) value = 7;
    if (value > 7) value = 1;
    if (IsAvailableMode(static_cast<IngameMode>(value), menuMode)) break;
  }
  OnSelect(static_cast<IngameMode>(value));
}

void GameModeSelect::OnModeSelect() {
  UICollection* menu = modeMenuUI.get();
  if (!menu) return;
  menu->gameObject()->SetActive(true);
  auto* group = menu->Find<engine::ToggleGroup>("Content");
  // The one-shot menu opens with no toggle on, which the group has to permit. Even the current
  // mode then goes from off to on when clicked and so reaches OnSelect.
  if (group) group->allowSwitchOff = !menuMode;
  binding_ = true;
  if (!menuMode) {
    for (IngameMode mode : kToggleModes)
      if (engine::Toggle* t = ToggleOf(menu, mode)) t->SetIsOnWithoutNotify(false);
  } else if (ready) {
    // Until StartProcess has finished, currentMode may not have been read from IngameConfig, so no
    // toggle is marked.
    SetToggle(currentMode);
  }
  binding_ = false;
}

void GameModeSelect::OnBack() {
  if (modeMenuUI) modeMenuUI->gameObject()->SetActive(false);
}

void GameModeSelect::UpdateGameModeName() {
  if (ui) ui->SetTextKey("name", IngameConfig::GetGameModeNameKey(currentMode));
}

void GameModeSelect::UpdateMenus() {
  UICollection* menu = modeMenuUI.get();
  if (!menu) return;
  menu->SetActive("single", !menuMode);
  menu->SetActive("challenge", !menuMode);
}

void GameModeSelect::UpdateLock() {
  GsSchedule* schedule = GsSchedule::instance();
  // A missing schedule counts as locked; season 1 locks the battle toggle and season 2 opens it.
  const bool locked = !(schedule && schedule->IsSeasonNumberOrLater(2));
  engine::Toggle* battle = ToggleOf(modeMenuUI.get(), IngameMode::BattleMatch);
  if (!battle) return;
  battle->interactable(!locked);
  if (auto* marks = battle->GetComponent<UICollection>()) marks->SetActive("lock", locked);
}

void GameModeSelect::UpdateNew() {
  engine::Toggle* single = ToggleOf(modeMenuUI.get(), IngameMode::Single);
  auto* marks = single ? single->GetComponent<UICollection>() : nullptr;
  if (!marks) return;
  const SingleLevelData* clear = GsFormation::singleClearData();
  marks->SetActive("new", clear && clear->IsAnyUnreadPage());
}

void GameModeSelect::SetToggle(IngameMode mode) {
  // The flag must be up before isOn, or the change handler would treat this as the player's
  // choice.
  binding_ = true;
  if (engine::Toggle* t = ToggleOf(modeMenuUI.get(), mode)) t->isOn(true);
  binding_ = false;
}

void GameModeSelect::VisitFields(engine::FieldVisitor& v) {
  Behaviour::VisitFields(v);
  v("ui", ui);
  v("modeMenuUI", modeMenuUI);
}

// ---- AccessPointSelect --------------------------------------------------------------------------

bool AccessPointSelect::IsAccessModeDisplay() { return GsVersion::settings().currentAccessMode == "Manual"; }

AccessPointSelect::AccessPoint AccessPointSelect::accessPoint() {
  UserInfo* info = UserInfo::instance();
  // Auto is the answer while there is no player data.
  return info ? info->accessPoint : AccessPoint::Auto;
}

namespace {
// Any point other than Global maps to the auto toggle.
const char* PointToggle(UserInfo::AccessPoint point) {
  return point == UserInfo::AccessPoint::Global ? "global" : "auto";
}
UICollection* AccessMenu(UICollection* ui) {
  engine::SceneObject* o = ui ? ui->Find("accessMenu") : nullptr;
  return o ? o->GetComponent<UICollection>() : nullptr;
}
}  // namespace

void AccessPointSelect::Start() { StartRoutine(StartProcess()); }

engine::Routine AccessPointSelect::StartProcess() {
  engine::Until wait20{[] { return GsManager::IsReady(); }};
  co_await wait20;
  currentPoint = accessPoint();
  // The toggle is set before the handlers are added. The icon is drawn directly at the end because
  // SetPoint skips an unchanged point.
  SetToggle(currentPoint);
  UICollection* menu = AccessMenu(ui.get());
  for (AccessPoint point : {AccessPoint::Auto, AccessPoint::Global}) {
    if (auto* t = menu ? menu->Find<engine::Toggle>(PointToggle(point)) : nullptr) {
      t->onValueChanged.Add(this, [this, point](bool on) {
        if (on && !binding_) OnSelect(point);
      });
    }
  }
  screens::BindButton(menu, "back", [this] { OnBack(); });
  screens::BindButton(ui.get(), "accessIcon", [this] { OnModeSelect(); });
  UpdateAccessIcon();
}

void AccessPointSelect::ShowMenu(bool enable) { gameObject()->SetActive(enable); }

void AccessPointSelect::SetPoint(AccessPoint point) {
  // The menu closes even for an unchanged point; only a new one is written to the player's data
  // and marked dirty.
  if (UICollection* menu = AccessMenu(ui.get())) menu->gameObject()->SetActive(false);
  if (point == currentPoint) return;
  currentPoint = point;
  UpdateAccessIcon();
  if (UserInfo* info = UserInfo::instance()) {
    info->accessPoint = point;
    info->SetDirty();
  }
}

void AccessPointSelect::OnSelect(AccessPoint point) {
  SetPoint(point);
  // The listener is called for a repeat of the current point too.
  if (onChangePoint) onChangePoint(currentPoint);
}

void AccessPointSelect::OnModeSelect() {
  UICollection* menu = AccessMenu(ui.get());
  if (!menu) return;
  menu->gameObject()->SetActive(true);
  SetToggle(currentPoint);
}

void AccessPointSelect::OnBack() {
  if (UICollection* menu = AccessMenu(ui.get())) menu->gameObject()->SetActive(false);
}

void AccessPointSelect::SetToggle(AccessPoint point) {
  UICollection* menu = AccessMenu(ui.get());
  binding_ = true;
  if (auto* t = menu ? menu->Find<engine::Toggle>(PointToggle(point)) : nullptr) t->isOn(true);
  binding_ = false;
}

void AccessPointSelect::UpdateAccessIcon() {
  UICollection* menu = AccessMenu(ui.get());
  engine::SceneObject* icon = ui ? ui->Find("accessIcon") : nullptr;
  // The chosen toggle's own icon is copied into the first child of accessIcon. If either image is
  // missing, the old sprite stays.
  engine::SceneObject* chosen = menu ? menu->Find(PointToggle(currentPoint)) : nullptr;
  auto* from = chosen && chosen->GetComponent<UICollection>() ? chosen->GetComponent<UICollection>()->Find<engine::Image>("icon")
                                                               : nullptr;
  auto* to = icon && icon->transform()->childCount() > 0
                 ? icon->transform()->GetChild(0)->gameObject()->GetComponent<engine::Image>()
                 : nullptr;
  if (from && to) to->sprite(from->sprite());
}

void AccessPointSelect::VisitFields(engine::FieldVisitor& v) {
  Behaviour::VisitFields(v);
  v("ui", ui);
}
