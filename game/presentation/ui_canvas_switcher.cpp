/*
 * Keeps a static list of switchers, filled in Awake, and stamps each with a rising number when it
 * is enabled. When several are listed, SwitchCanvas gives raycasting and the raised sort order to
 * the holder of the highest number. It runs after each enable and each destroy, so Awake must have
 * listed the object and cached its canvas and raycaster first.
 */
#include "game/presentation/ui_canvas_switcher.h"

#include <algorithm>

#include "engine/core/component_registry.h"

ENGINE_REGISTER_COMPONENT(UICanvasSwitcher, "UICanvasSwitcher")

std::vector<engine::Ref<UICanvasSwitcher>>& UICanvasSwitcher::activeList() {
  static std::vector<engine::Ref<UICanvasSwitcher>> list;
  return list;
}

int& UICanvasSwitcher::currentPriority() {
  static int priority = 0;
  return priority;
}

void UICanvasSwitcher::Awake() {
  activeList().emplace_back(this);
  canvas = GetComponent<engine::Canvas>();
  raycaster = GetComponent<engine::GraphicRaycaster>();
  baseOrder = canvas ? canvas->sortingOrder() : 0;
}

void UICanvasSwitcher::OnEnable() {
  // Enabling A, B, then A again hands out 0, 1, 2, so A is back on top.
  priority = currentPriority()++;
  SwitchCanvas();
}

void UICanvasSwitcher::OnDestroy() {
  auto& list = activeList();
  auto it = std::find(list.begin(), list.end(), this);
  if (it != list.end()) list.erase(it);
  SwitchCanvas();
}

void UICanvasSwitcher::SwitchCanvas() {
  auto& list = activeList();
  // An object being destroyed can still have a live reference here, so this one is also dropped by
  // its destroy request; otherwise it could win the choice below.
  list.erase(std::remove_if(list.begin(), list.end(),
                            [this](const engine::Ref<UICanvasSwitcher>& s) { return s == nullptr || (s == this && destroyRequested()); }),
             list.end());
  if (list.empty()) return;
  if (list.size() == 1) {
    UICanvasSwitcher* only = list.front().get();
    if (engine::GraphicRaycaster* r = only->raycaster.get()) r->enabled(true);
    if (engine::Canvas* c = only->canvas.get()) c->sortingOrder(baseOrder);
    return;
  }
  UICanvasSwitcher* top = nullptr;
  for (auto& s : list)
    if (!top || s->priority >= top->priority) top = s.get();
  for (auto& s : list) {
    engine::GraphicRaycaster* r = s->raycaster.get();
    if (!r) continue;
    bool isTop = s.get() == top;
    r->enabled(isTop);
    if (engine::Canvas* c = s->canvas.get()) c->sortingOrder(isTop ? baseOrder + 1 : baseOrder);
  }
}
