#include "engine/ui/ui_system.h"

#include <algorithm>
#include <cmath>

#include "engine/core/component_epoch.h"
#include "engine/core/component_registry.h"
#include "engine/core/object_api.h"
#include "engine/core/world.h"
#include "engine/render/screen.h"
#include "engine/ui/button.h"
#include "engine/ui/canvas.h"
#include "engine/ui/canvas_group.h"
#include "engine/ui/dropdown.h"
#include "engine/ui/graphic_raycaster.h"
#include "engine/ui/image.h"
#include "engine/ui/input_field.h"
#include "engine/ui/layout.h"
#include "engine/ui/mask.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/scroll_rect.h"
#include "engine/ui/selectable.h"
#include "engine/ui/slider.h"
#include "engine/ui/text.h"
#include "engine/ui/toggle.h"

namespace engine {

namespace {
template <class T>
void Reg(const char* name) {
  if (!ComponentRegistry::Find(name)) ComponentRegistry::Register<T>(name);
}

// Every widget type under its file name ("Image", "Button", "HorizontalLayoutGroup"...).
bool RegisterWidgetTypes() {
  Reg<RectTransform>("RectTransform");
  Reg<Canvas>("Canvas");
  Reg<CanvasScaler>("CanvasScaler");
  Reg<CanvasGroup>("CanvasGroup");
  Reg<GraphicRaycaster>("GraphicRaycaster");
  Reg<Image>("Image");
  Reg<RawImage>("RawImage");
  Reg<Text>("Text");
  Reg<TextLabel>("TextLabel");
  Reg<Selectable>("Selectable");
  Reg<Button>("Button");
  Reg<Toggle>("Toggle");
  Reg<ToggleGroup>("ToggleGroup");
  Reg<Slider>("Slider");
  Reg<InputField>("InputField");
  Reg<RichInputField>("RichInputField");
  Reg<Dropdown>("Dropdown");
  Reg<ScrollRect>("ScrollRect");
  Reg<Mask>("Mask");
  Reg<RectMask2D>("RectMask2D");
  Reg<LayoutElement>("LayoutElement");
  Reg<HorizontalLayoutGroup>("HorizontalLayoutGroup");
  Reg<VerticalLayoutGroup>("VerticalLayoutGroup");
  Reg<GridLayoutGroup>("GridLayoutGroup");
  Reg<ContentSizeFitter>("ContentSizeFitter");
  Reg<AspectRatioFitter>("AspectRatioFitter");
  return true;
}

// Registers at start-up in every program that links this file (RectTransform pulls it in).
[[maybe_unused]] const bool kUiRegistered = RegisterWidgetTypes();
}  // namespace

UiSystem::UiSystem() {
  if (Runtime* rt = Runtime::current()) {
    afterRoutines_ = rt->AddSystem(Phase::AfterRoutines, [this] { UpdateCanvases(); }, 100, "ui.layout");
    lateUpdate_ = rt->AddSystem(Phase::LateUpdate, [this] { UpdateCanvases(); }, 100, "ui.layout.late");
  }
}

UiSystem::~UiSystem() {
  if (Runtime* rt = Runtime::current()) {
    if (afterRoutines_) rt->RemoveSystem(afterRoutines_);
    if (lateUpdate_) rt->RemoveSystem(lateUpdate_);
  }
}

UiSystem* UiSystem::current() {
  Runtime* rt = Runtime::current();
  return rt ? &rt->Service<UiSystem>() : nullptr;
}

Vector2 UiSystem::screenSize() {
  return {static_cast<float>(Screen::width()), static_cast<float>(Screen::height())};
}

void UiSystem::screenSize(Vector2 size) {
  Screen::SetResolution(static_cast<int>(std::lround(size.x)), static_cast<int>(std::lround(size.y)));
}

namespace {
uint64_t g_layoutMarks = 0;
}  // namespace

void UiSystem::MarkLayoutDirty() { ++g_layoutMarks; }

UiSystem::LayoutStamp UiSystem::CurrentLayoutStamp() {
  return {g_layoutMarks, detail::ComponentListsEpoch(), detail::ObjectTreeEpoch()};
}

void UiSystem::RegisterCanvas(Canvas* c) {
  for (auto& e : canvases_)
    if (e == c) return;
  canvases_.emplace_back(c);
  ++canvasesChanged_;
}

void UiSystem::UnregisterCanvas(Canvas* c) {
  canvases_.erase(std::remove_if(canvases_.begin(), canvases_.end(),
                                 [c](const Ref<Canvas>& e) { return e == nullptr || e == c; }),
                  canvases_.end());
  ++canvasesChanged_;
}

void UiSystem::RegisterSelectable(Selectable* s) {
  for (auto& e : selectables_)
    if (e == s) return;
  selectables_.emplace_back(s);
}

void UiSystem::UnregisterSelectable(Selectable* s) {
  selectables_.erase(std::remove_if(selectables_.begin(), selectables_.end(),
                                    [s](const Ref<Selectable>& e) { return e == nullptr || e == s; }),
                     selectables_.end());
}

std::vector<Canvas*> UiSystem::rootCanvases() const {
  std::vector<Canvas*> out;
  for (auto& r : canvases_)
    if (Canvas* c = r.get(); c && c->isActiveAndEnabled() && c->isRootCanvas()) out.push_back(c);
  return out;
}

const std::vector<Canvas*>& UiSystem::canvasesInDrawOrder() const {
  // The enabled canvases of the current world in scene order (the keep-across-loads scene, then
  // the loaded scenes, each depth first), as a walk over every object would meet them; keyed by
  // their place in the hierarchy instead.
  detail::World* w = detail::CurrentWorld();
  DrawOrderStamp now{w, canvasesChanged_, detail::ComponentListsEpoch(), detail::ObjectTreeEpoch()};
  if (now == drawOrderAt_) return drawOrder_;
  drawOrderAt_ = now;
  drawOrder_.clear();
  if (!w) return drawOrder_;
  struct Placed {
    std::vector<int> place;  // scene, then the sibling index of each ancestor from the root
    Canvas* canvas;
  };
  std::vector<Placed> placed;
  for (const Ref<Canvas>& r : canvases_) {
    Canvas* c = r.get();
    if (!c || !c->isActiveAndEnabled()) continue;
    detail::SceneData* s = detail::SceneOf(c->gameObject());
    int scene = 0;
    if (s != w->keepScene) {
      auto it = std::find(w->loadedScenes.begin(), w->loadedScenes.end(), s);
      if (it == w->loadedScenes.end()) continue;  // another world's
      scene = 1 + static_cast<int>(it - w->loadedScenes.begin());
    }
    std::vector<int> place;
    for (Transform* t = c->transform(); t; t = t->parent()) place.push_back(t->GetSiblingIndex());
    place.push_back(scene);
    std::reverse(place.begin(), place.end());
    placed.push_back({std::move(place), c});
  }
  std::stable_sort(placed.begin(), placed.end(), [](const Placed& a, const Placed& b) { return a.place < b.place; });
  for (const Placed& p : placed) drawOrder_.push_back(p.canvas);
  return drawOrder_;
}

void UiSystem::UpdateCanvases() {
  if (updating_) return;
  updating_ = true;
  for (Canvas* c : rootCanvases()) {
    Ref<Canvas> keep(c);
    c->ApplyRootRect();
    if (!keep) continue;
    if (RectTransform* rt = c->rectTransform()) {
      // Placing the rects again would change nothing while no rect moved and nothing a
      // placing reads (sizes, anchors, the tree, its switches) changed since the last time.
      if (c->placedAt_ != CurrentLayoutStamp() || c->placedAtPoseChanges_ != detail::g_rectPoseChanges)
        rt->UpdateActiveRectTransforms();
      // Taken before the layout runs, so what the layout moves is placed on the next pass.
      c->placedAt_ = CurrentLayoutStamp();
      c->placedAtPoseChanges_ = detail::g_rectPoseChanges;
      // The stamp is taken after the layout ran: a layout that moved sizes marked itself dirty
      // and runs once more, until nothing it sets changes any more.
      if (c->laidOutAt_ != CurrentLayoutStamp()) {
        detail::RunLayout(rt);
        c->laidOutAt_ = CurrentLayoutStamp();
      }
    }
  }
  auto list = selectables_;
  for (auto& s : list)
    if (Selectable* p = s.get()) p->EvaluateAndTransitionToSelectionState();
  updating_ = false;
}

}  // namespace engine
