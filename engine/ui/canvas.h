#pragma once
// Canvas: the root of a user-interface tree (or a nested canvas that sorts on its own), with its
// render mode and sort order. A root screen-space canvas drives its own rect from the screen:
// its size is the Screen's size divided by the scale factor and its world x/y are screen pixels
// (origin bottom-left), so every widget below can be hit-tested in screen coordinates. Headless,
// a camera-space canvas is laid out exactly like an overlay one (its camera's depth only sorts
// it among camera canvases); world-space canvases are laid out but not hit by pointers.
// CanvasScaler sets the root canvas's scale factor from the screen size.
#include "engine/core/behaviour.h"
#include "engine/core/fields.h"
#include "engine/render/camera.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/ui_system.h"

namespace engine {

enum class RenderMode { ScreenSpaceOverlay = 0, ScreenSpaceCamera = 1, WorldSpace = 2 };

class Canvas : public Behaviour {
 public:
  RenderMode renderMode() const { return renderMode_; }
  void renderMode(RenderMode m) { renderMode_ = m; }
  int sortingOrder() const { return sortingOrder_; }
  void sortingOrder(int order) { sortingOrder_ = order; }
  bool overrideSorting() const { return overrideSorting_; }
  void overrideSorting(bool v) { overrideSorting_ = v; }
  float planeDistance() const { return planeDistance_; }
  void planeDistance(float d) { planeDistance_ = d; }
  // The camera of a camera-space canvas (it orders camera canvases by its depth).
  Camera* worldCamera() const { return worldCamera_.get(); }
  void worldCamera(Camera* camera) { worldCamera_ = camera; }

  // No enabled canvas above it.
  bool isRootCanvas() const;
  Canvas* rootCanvas() const;
  // The order this canvas sorts by: its own when root or overriding, else its parent canvas's.
  int EffectiveSortingOrder() const;
  // Position of the root canvas in drawing order (scene order), for ties of sort order.
  int renderOrder() const;
  // Scale factor of the root canvas (from an enabled CanvasScaler on it, else the own value).
  float scaleFactor() const;
  void scaleFactor(float f) { scaleFactor_ = f; }

  RectTransform* rectTransform() const { return RectOf(this); }
  // Drives the rect of a root screen-space canvas from the screen (no-op otherwise).
  void ApplyRootRect();

  // Places every rect and runs the layout of every canvas now (what the frame's UI pass does).
  static void ForceUpdateCanvases();

  void OnEnable() override;
  void OnDisable() override;
  void VisitFields(FieldVisitor& v) override;

 private:
  RenderMode renderMode_ = RenderMode::ScreenSpaceOverlay;
  int sortingOrder_ = 0;
  bool overrideSorting_ = false;
  float planeDistance_ = 100.0f;
  float scaleFactor_ = 1.0f;
  Ref<Camera> worldCamera_;
  friend class UiSystem;
  UiSystem::LayoutStamp laidOutAt_;  // when UiSystem last ran this canvas's layout
  // When UiSystem last placed this canvas's rects, and the rect pose changes then.
  UiSystem::LayoutStamp placedAt_;
  uint64_t placedAtPoseChanges_ = 0;
};

class CanvasScaler : public Behaviour {
 public:
  enum class ScaleMode { ConstantPixelSize = 0, ScaleWithScreenSize = 1, ConstantPhysicalSize = 2 };
  enum class ScreenMatchMode { MatchWidthOrHeight = 0, Expand = 1, Shrink = 2 };

  ScaleMode uiScaleMode = ScaleMode::ConstantPixelSize;
  float scaleFactor = 1.0f;
  Vector2 referenceResolution{800.0f, 600.0f};
  ScreenMatchMode screenMatchMode = ScreenMatchMode::MatchWidthOrHeight;
  float matchWidthOrHeight = 0.0f;
  float referencePixelsPerUnit = 100.0f;

  // The factor for a screen of this size.
  float ComputeScaleFactor(Vector2 screen) const;
  void VisitFields(FieldVisitor& v) override;
};

}  // namespace engine

ENGINE_ENUM_NAMES(engine::RenderMode, {engine::RenderMode::ScreenSpaceOverlay, "ScreenSpaceOverlay"},
                  {engine::RenderMode::ScreenSpaceCamera, "ScreenSpaceCamera"},
                  {engine::RenderMode::WorldSpace, "WorldSpace"});
ENGINE_ENUM_NAMES(engine::CanvasScaler::ScaleMode,
                  {engine::CanvasScaler::ScaleMode::ConstantPixelSize, "ConstantPixelSize"},
                  {engine::CanvasScaler::ScaleMode::ScaleWithScreenSize, "ScaleWithScreenSize"},
                  {engine::CanvasScaler::ScaleMode::ConstantPhysicalSize, "ConstantPhysicalSize"});
ENGINE_ENUM_NAMES(engine::CanvasScaler::ScreenMatchMode,
                  {engine::CanvasScaler::ScreenMatchMode::MatchWidthOrHeight, "MatchWidthOrHeight"},
                  {engine::CanvasScaler::ScreenMatchMode::Expand, "Expand"},
                  {engine::CanvasScaler::ScreenMatchMode::Shrink, "Shrink"});
