#pragma once
// The two selectors on the home hub's object "selects". GameModeSelect chooses the mode that
// "play" starts (IngameConfig::gameMode): as a one-shot menu when playing alone (every mode;
// choosing one starts play) or as a lasting menu inside a party room (the match modes and
// training; the choice goes to the room). AccessPointSelect chooses the network access point,
// kept in the player's settings; it is shown only while the backend's access mode is "Manual".
#include <functional>
#include <string>

#include "engine/core/behaviour.h"
#include "engine/core/ref.h"
#include "engine/time/routine.h"
#include "game/network/ingame_mode.h"
#include "game/playerdata/user_info.h"
#include "game/presentation/ui_collection.h"

class GameModeSelect : public engine::Behaviour {
 public:
  IngameMode currentMode = IngameMode::None;
  std::function<void(IngameMode)> onChangeMode;
  engine::Ref<UICollection> ui;
  engine::Ref<UICollection> modeMenuUI;
  bool ready = false;
  bool menuMode = false;

  // The toggle of a mode ("point"), empty for the park modes and None.
  static std::string ToggleName(IngameMode mode);
  // Party use offers only the match modes and training.
  static bool IsAvailableMode(IngameMode mode, bool partyUse);

  void Display(std::function<void(IngameMode)> listener);
  void ShowMenu(bool enable, std::function<void(IngameMode)> listener);
  void SetMode(IngameMode mode, bool autoClose);
  void OnSelect(IngameMode mode);
  void OnAddMode(int step);
  void OnModeSelect();
  void OnBack();
  void UpdateGameModeName();
  void UpdateMenus();
  void UpdateLock();
  void UpdateNew();
  void SetToggle(IngameMode mode);

  void Start() override;
  void VisitFields(engine::FieldVisitor& v) override;

 private:
  engine::Routine StartProcess();
  bool binding_ = false;
};

class AccessPointSelect : public engine::Behaviour {
 public:
  using AccessPoint = UserInfo::AccessPoint;

  std::function<void(AccessPoint)> onChangePoint;
  AccessPoint currentPoint = AccessPoint::Auto;
  engine::Ref<UICollection> ui;

  // The backend's access mode lets the player choose the access point.
  static bool IsAccessModeDisplay();
  static AccessPoint accessPoint();

  void ShowMenu(bool enable);
  void SetPoint(AccessPoint point);
  void OnSelect(AccessPoint point);
  void OnModeSelect();
  void OnBack();
  void SetToggle(AccessPoint point);
  void UpdateAccessIcon();

  void Start() override;
  void VisitFields(engine::FieldVisitor& v) override;

 private:
  engine::Routine StartProcess();
  bool binding_ = false;
};
