#pragma once
// TitleDebugMenu: the title's panel for development builds. It sits under a DebugObject, which
// keeps it inactive unless the build is a debug one with the debug switch on. It switches the
// backend, loads the local data under another save name, toggles promotion mode and the
// maintenance message, resets the instance counter, hides the debug objects and plays a test
// advertisement.
#include <string>

#include "engine/core/behaviour.h"
#include "engine/core/ref.h"
#include "game/presentation/ui_collection.h"

class TitleDebugMenu : public engine::Behaviour {
 public:
  engine::Ref<UICollection> debugUI;
  std::string adTestId = "reward";

  void OnReload();
  void OnSwitchServer();
  void OnResetCounter();
  void OnHideDebug();
  void OnCmTest();
  void OnPromo(bool on);
  void OnNoMainte(bool on);

  void Awake() override;
  void Start() override;
  void VisitFields(engine::FieldVisitor& v) override;
};
