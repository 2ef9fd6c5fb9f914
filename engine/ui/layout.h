/*
 * Declares the components that report layout sizes and those that act on them. A LayoutElement
 * answers with stored values, while a LayoutGroup answers with totals computed from its children,
 * which is what lets groups nest; LayoutUtility reads both through the same interface. Groups and
 * fitters are tuned through plain public members, so changing one does not request a layout by
 * itself, unlike LayoutElement's setters; a caller follows up with LayoutRebuilder. In every pair
 * of per-axis values, index 0 is horizontal and index 1 vertical.
 */
#pragma once
// Automatic layout: LayoutElement (designer-set sizes), layout groups that place their children
// in a row, a column or a grid, and fitters that size their own rect. The frame's UI pass runs
// it on every canvas in the usual two phases per axis (horizontal, then vertical): sizes are
// gathered children first, then controllers set rects parents first.
#include <functional>
#include <vector>

#include "engine/ui/layout_interfaces.h"
#include "engine/ui/ui_behaviour.h"

namespace engine {

// Overrides or supplies sizes for the object it sits on. Its ignore flag is read by the group on
// the parent, which then leaves the object out of both its totals and its placement.
class LayoutElement : public UIBehaviour, public ILayoutElement, public ILayoutIgnorer {
 public:
  bool ignoreLayout() override { return ignoreLayout_; }
  void ignoreLayout(bool v);
  float minWidth() override { return minWidth_; }
  void minWidth(float v);
  float minHeight() override { return minHeight_; }
  void minHeight(float v);
  float preferredWidth() override { return preferredWidth_; }
  void preferredWidth(float v);
  float preferredHeight() override { return preferredHeight_; }
  void preferredHeight(float v);
  float flexibleWidth() override { return flexibleWidth_; }
  void flexibleWidth(float v);
  float flexibleHeight() override { return flexibleHeight_; }
  void flexibleHeight(float v);
  int layoutPriority() override { return layoutPriority_; }
  void layoutPriority(int v);

  void VisitFields(FieldVisitor& v) override;

 protected:
  bool ignoreLayout_ = false;
  // Below zero means unset, so a fresh element changes nothing until a size is assigned. Zero is a
  // real value and does override lower priorities.
  float minWidth_ = -1.0f;
  float minHeight_ = -1.0f;
  float preferredWidth_ = -1.0f;
  float preferredHeight_ = -1.0f;
  float flexibleWidth_ = -1.0f;
  float flexibleHeight_ = -1.0f;
  // Compared with the priorities of the other layout elements on the same object, separately for
  // each property.
  int layoutPriority_ = 1;
};

// Reading the combined layout sizes of an object (the highest-priority element wins).
class LayoutUtility {
 public:
  static float GetMinSize(RectTransform* rect, Axis axis);
  static float GetPreferredSize(RectTransform* rect, Axis axis);
  static float GetFlexibleSize(RectTransform* rect, Axis axis);
  static float GetMinWidth(RectTransform* rect) { return GetMinSize(rect, Axis::Horizontal); }
  static float GetPreferredWidth(RectTransform* rect) { return GetPreferredSize(rect, Axis::Horizontal); }
  static float GetFlexibleWidth(RectTransform* rect) { return GetFlexibleSize(rect, Axis::Horizontal); }
  static float GetMinHeight(RectTransform* rect) { return GetMinSize(rect, Axis::Vertical); }
  static float GetPreferredHeight(RectTransform* rect) { return GetPreferredSize(rect, Axis::Vertical); }
  static float GetFlexibleHeight(RectTransform* rect) { return GetFlexibleSize(rect, Axis::Vertical); }
  static float GetLayoutProperty(RectTransform* rect, const std::function<float(ILayoutElement*)>& property,
                                 float defaultValue);
};

// Offers a deferred and an immediate rebuild. The immediate one suits code that must read the
// resulting rects straight away.
class LayoutRebuilder {
 public:
  // Asks for a rebuild at the frame's next UI pass.
  static void MarkLayoutForRebuild(RectTransform* rect);
  // Runs the layout of rect's subtree now.
  static void ForceRebuildLayoutImmediate(RectTransform* rect);
};

// Base of the groups, acting in both directions: it reports sizes to its parent and places its own
// children. Derived classes compute the totals and hand them over through SetLayoutInputForAxis.
class LayoutGroup : public UIBehaviour, public ILayoutElement, public ILayoutGroup {
 public:
  RectOffset padding;
  // Places the children as a block when there is room to spare, and also an uncontrolled child
  // within its cell in rows and columns.
  TextAnchor childAlignment = TextAnchor::UpperLeft;

  void CalculateLayoutInputHorizontal() override;
  // These getters return the totals stored by the last gathering step and compute nothing, so they
  // are 0 before the first pass and do not follow later changes until the next one.
  float minWidth() override { return totalMin_[0]; }
  float preferredWidth() override { return totalPreferred_[0]; }
  float flexibleWidth() override { return totalFlexible_[0]; }
  float minHeight() override { return totalMin_[1]; }
  float preferredHeight() override { return totalPreferred_[1]; }
  float flexibleHeight() override { return totalFlexible_[1]; }

  // Holds the children as of the last horizontal gathering step, without inactive or ignored ones.
  // Children added or removed since then are not reflected.
  const std::vector<RectTransform*>& rectChildren() const { return rectChildren_; }
  void VisitFields(FieldVisitor& v) override;

 protected:
  float GetStartOffset(int axis, float requiredSpaceWithoutPadding);
  float GetAlignmentOnAxis(int axis) const;
  void SetLayoutInputForAxis(float totalMin, float totalPreferred, float totalFlexible, int axis);
  static void SetChildAlongAxis(RectTransform* rect, int axis, float pos, float size);
  static void SetChildAlongAxisKeepSize(RectTransform* rect, int axis, float pos);

  // Plain pointers that own nothing. They are replaced at each horizontal gathering step, so they
  // should not be relied on across hierarchy changes.
  std::vector<RectTransform*> rectChildren_;
  float totalMin_[2] = {0.0f, 0.0f};
  float totalPreferred_[2] = {0.0f, 0.0f};
  float totalFlexible_[2] = {0.0f, 0.0f};
};

// Shared code of rows and columns. The subclasses differ just in the isVertical flag they pass,
// which together with the axis decides whether children are summed or compared for the largest.
class HorizontalOrVerticalLayoutGroup : public LayoutGroup {
 public:
  float spacing = 0.0f;
  // Treats each child as having a flexible size of at least 1 on that axis, so spare room is
  // divided among all of them and not left to alignment.
  bool childForceExpandWidth = true;
  bool childForceExpandHeight = true;
  // When on, the group writes the child's size from its layout sizes. When off, the child keeps
  // its sizeDelta and is only positioned.
  bool childControlWidth = true;
  bool childControlHeight = true;
  // Changes the order of placement only; the totals do not depend on it.
  bool reverseArrangement = false;

  void VisitFields(FieldVisitor& v) override;

 protected:
  void CalcAlongAxis(int axis, bool isVertical);
  void SetChildrenAlongAxis(int axis, bool isVertical);

 private:
  void GetChildSizes(RectTransform* child, int axis, bool controlSize, bool forceExpand, float& min, float& preferred,
                     float& flexible);
};

class HorizontalLayoutGroup : public HorizontalOrVerticalLayoutGroup {
 public:
  void CalculateLayoutInputHorizontal() override;
  void CalculateLayoutInputVertical() override;
  void SetLayoutHorizontal() override;
  void SetLayoutVertical() override;
};

class VerticalLayoutGroup : public HorizontalOrVerticalLayoutGroup {
 public:
  void CalculateLayoutInputHorizontal() override;
  void CalculateLayoutInputVertical() override;
  void SetLayoutHorizontal() override;
  void SetLayoutVertical() override;
};

// Gives every child the same cellSize and disregards the sizes the children report. How many
// columns and rows there are comes from the constraint or, without one, from the rect.
class GridLayoutGroup : public LayoutGroup {
 public:
  // The numeric values matter: the placing code takes value % 2 as right and value / 2 as lower.
  enum class Corner { UpperLeft = 0, UpperRight = 1, LowerLeft = 2, LowerRight = 3 };
  enum class Constraint { Flexible = 0, FixedColumnCount = 1, FixedRowCount = 2 };

  Corner startCorner = Corner::UpperLeft;
  // The direction in which a line is filled before the next one starts: Horizontal fills row by
  // row, Vertical column by column.
  Axis startAxis = Axis::Horizontal;
  Vector2 cellSize{100.0f, 100.0f};
  Vector2 spacing{0.0f, 0.0f};
  Constraint constraint = Constraint::Flexible;
  // The number of columns or of rows, depending on constraint; it has no effect when that is
  // Flexible.
  int constraintCount = 2;

  void CalculateLayoutInputHorizontal() override;
  void CalculateLayoutInputVertical() override;
  void SetLayoutHorizontal() override;
  void SetLayoutVertical() override;
  void VisitFields(FieldVisitor& v) override;

 private:
  void SetCellsAlongAxis(int axis);
};

// Resizes its own rect to the sizes reported on its object. As a self controller it runs before a
// group on the same object, so the group arranges its children in the fitted size.
class ContentSizeFitter : public UIBehaviour, public ILayoutSelfController {
 public:
  // Set separately for each axis; Unconstrained leaves the rect's size on that axis alone.
  enum class FitMode { Unconstrained = 0, MinSize = 1, PreferredSize = 2 };
  FitMode horizontalFit = FitMode::Unconstrained;
  FitMode verticalFit = FitMode::Unconstrained;

  void SetLayoutHorizontal() override;
  void SetLayoutVertical() override;
  void VisitFields(FieldVisitor& v) override;

 private:
  void Fit(int axis);
};

class AspectRatioFitter : public UIBehaviour, public ILayoutSelfController {
 public:
  enum class AspectMode { None = 0, WidthControlsHeight = 1, HeightControlsWidth = 2, FitInParent = 3, EnvelopeParent = 4 };
  AspectMode aspectMode = AspectMode::None;
  // Width divided by height, so 2 means twice as wide as high. Zero or a negative value leaves the
  // rect untouched.
  float aspectRatio = 1.0f;

  void SetLayoutHorizontal() override;
  void SetLayoutVertical() override;
  // Applies the mode at once. The horizontal layout step calls it too, and code can call it
  // directly after changing the mode or the ratio.
  void UpdateRect();
  void VisitFields(FieldVisitor& v) override;
};

namespace detail {
// The layout passes over a subtree (both axes).
void RunLayout(RectTransform* root);
}  // namespace detail

}  // namespace engine

// This table and the three after it list every enumerator of their enums by hand, so one added
// above needs its entry here as well.
ENGINE_ENUM_NAMES(engine::GridLayoutGroup::Corner, {engine::GridLayoutGroup::Corner::UpperLeft, "UpperLeft"},
                  {engine::GridLayoutGroup::Corner::UpperRight, "UpperRight"},
                  {engine::GridLayoutGroup::Corner::LowerLeft, "LowerLeft"},
                  {engine::GridLayoutGroup::Corner::LowerRight, "LowerRight"});
ENGINE_ENUM_NAMES(engine::GridLayoutGroup::Constraint, {engine::GridLayoutGroup::Constraint::Flexible, "Flexible"},
                  {engine::GridLayoutGroup::Constraint::FixedColumnCount, "FixedColumnCount"},
                  {engine::GridLayoutGroup::Constraint::FixedRowCount, "FixedRowCount"});
ENGINE_ENUM_NAMES(engine::ContentSizeFitter::FitMode, {engine::ContentSizeFitter::FitMode::Unconstrained, "Unconstrained"},
                  {engine::ContentSizeFitter::FitMode::MinSize, "MinSize"},
                  {engine::ContentSizeFitter::FitMode::PreferredSize, "PreferredSize"});
ENGINE_ENUM_NAMES(engine::AspectRatioFitter::AspectMode, {engine::AspectRatioFitter::AspectMode::None, "None"},
                  {engine::AspectRatioFitter::AspectMode::WidthControlsHeight, "WidthControlsHeight"},
                  {engine::AspectRatioFitter::AspectMode::HeightControlsWidth, "HeightControlsWidth"},
                  {engine::AspectRatioFitter::AspectMode::FitInParent, "FitInParent"},
                  {engine::AspectRatioFitter::AspectMode::EnvelopeParent, "EnvelopeParent"});
