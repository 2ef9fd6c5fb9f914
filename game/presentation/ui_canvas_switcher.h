#pragma once
// UICanvasSwitcher: among several overlay canvases (dialogs, menus), only the one enabled last
// takes input and is drawn above the others (its sort order one above the base). Disabling a
// switcher changes nothing; destroying one hands input back to the next in line.
#include <vector>

#include "engine/core/behaviour.h"
#include "engine/ui/canvas.h"
#include "engine/ui/graphic_raycaster.h"

class UICanvasSwitcher : public engine::Behaviour {
 public:
  static std::vector<engine::Ref<UICanvasSwitcher>>& activeList();
  static int& currentPriority();

  engine::Ref<engine::Canvas> canvas;
  engine::Ref<engine::GraphicRaycaster> raycaster;
  int priority = 0;
  int baseOrder = 0;

  void SwitchCanvas();

  void Awake() override;
  void OnEnable() override;
  void OnDestroy() override;
};
