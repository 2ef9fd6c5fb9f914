/*
 * Computes the sizes and positions of UI rects below a root. RunLayout finishes the horizontal
 * axis before it starts the vertical one, and on each axis gathers sizes first and then lets the
 * controllers set rects. The two halves meet in the groups' stored state: the horizontal gathering
 * step fills rectChildren_, each gathering step stores totals for its axis, and the placing steps
 * read both without recomputing them. LayoutUtility joins the levels, since a group asks it for
 * each child's sizes and a nested group answers with its own totals. Calling a group's steps out
 * of this order makes it work from an old child list or old totals.
 */
#include "engine/ui/layout.h"

#include <climits>
#include <cmath>

#include "engine/core/scene_object.h"
#include "engine/ui/ui_system.h"

namespace engine {

namespace {
// A component that is not a Behaviour has no enabled state to test, so it counts as usable. Both
// the gathering and the placing passes filter through this, so a disabled fitter or group neither
// reports sizes nor moves anything.
bool Usable(Component* c) {
  auto* b = detail::ComponentAs<Behaviour>(c);
  return !b || (b->enabled() && b->isActiveAndEnabled());
}
}  // namespace

// ---- LayoutElement ---------------------------------------------------------------------------

void LayoutElement::ignoreLayout(bool v) { ignoreLayout_ = v; UiSystem::MarkLayoutDirty(); }
// This setter and those below mark the layout dirty even when the value is unchanged. A negative
// value means "not set": GetLayoutProperty skips it, so another component on the object can supply
// the size.
void LayoutElement::minWidth(float v) { minWidth_ = v; UiSystem::MarkLayoutDirty(); }
void LayoutElement::minHeight(float v) { minHeight_ = v; UiSystem::MarkLayoutDirty(); }
void LayoutElement::preferredWidth(float v) { preferredWidth_ = v; UiSystem::MarkLayoutDirty(); }
void LayoutElement::preferredHeight(float v) { preferredHeight_ = v; UiSystem::MarkLayoutDirty(); }
void LayoutElement::flexibleWidth(float v) { flexibleWidth_ = v; UiSystem::MarkLayoutDirty(); }
void LayoutElement::flexibleHeight(float v) { flexibleHeight_ = v; UiSystem::MarkLayoutDirty(); }
void LayoutElement::layoutPriority(int v) { layoutPriority_ = v; UiSystem::MarkLayoutDirty(); }

// Visits the stored members directly instead of going through the setters, so nothing here marks
// the layout dirty.
void LayoutElement::VisitFields(FieldVisitor& v) {
  UIBehaviour::VisitFields(v);
  v("ignoreLayout", ignoreLayout_)("minWidth", minWidth_)("minHeight", minHeight_)("preferredWidth", preferredWidth_)(
      "preferredHeight", preferredHeight_)("flexibleWidth", flexibleWidth_)("flexibleHeight", flexibleHeight_)(
      "layoutPriority", layoutPriority_);
}

// ---- LayoutUtility ---------------------------------------------------------------------------

float LayoutUtility::GetLayoutProperty(RectTransform* rect, const std::function<float(ILayoutElement*)>& property,
                                       float defaultValue) {
  // A null rect gives 0 and not defaultValue; the default is for a rect on which no usable element
  // offers a value.
  if (!rect) return 0.0f;
  float value = defaultValue;
  int maxPriority = INT_MIN;
  for (auto& c : rect->gameObject()->components()) {
    auto* e = detail::ComponentAs<ILayoutElement>(c.get());
    if (!e || !Usable(c.get())) continue;
    int priority = e->layoutPriority();
    // The loop keeps the value of the highest priority seen so far, and a later element of lower
    // priority cannot replace it.
    if (priority < maxPriority) continue;
    float prop = property(e);
    // A negative answer is skipped before maxPriority is raised, so an unset property does not
    // hide lower priorities. With 80 offered at priority 0 and -1 at priority 1, the result is 80;
    // with 50 at priority 1 it is 50.
    if (prop < 0.0f) continue;
    if (priority > maxPriority) {
      // A higher priority wins even with a smaller value. Between equal priorities the larger
      // value wins, whatever the component order.
      value = prop;
      maxPriority = priority;
    } else if (prop > value) {
      value = prop;
    }
  }
  return value;
}

float LayoutUtility::GetMinSize(RectTransform* rect, Axis axis) {
  return axis == Axis::Horizontal ? GetLayoutProperty(rect, [](ILayoutElement* e) { return e->minWidth(); }, 0.0f)
                                  : GetLayoutProperty(rect, [](ILayoutElement* e) { return e->minHeight(); }, 0.0f);
}

// The preferred size is raised to at least the minimum, as the two may come from different
// components. A minimum of 120 with a preferred size of 80 gives 120, and the placing code relies
// on this when it clamps or interpolates between them.
float LayoutUtility::GetPreferredSize(RectTransform* rect, Axis axis) {
  if (axis == Axis::Horizontal)
    return Mathf::Max(GetLayoutProperty(rect, [](ILayoutElement* e) { return e->minWidth(); }, 0.0f),
                      GetLayoutProperty(rect, [](ILayoutElement* e) { return e->preferredWidth(); }, 0.0f));
  return Mathf::Max(GetLayoutProperty(rect, [](ILayoutElement* e) { return e->minHeight(); }, 0.0f),
                    GetLayoutProperty(rect, [](ILayoutElement* e) { return e->preferredHeight(); }, 0.0f));
}

// Elements that report a negative flexible size, as the grid does, are skipped, so the result
// falls back to 0 and the object takes no share of spare room.
float LayoutUtility::GetFlexibleSize(RectTransform* rect, Axis axis) {
  return axis == Axis::Horizontal
             ? GetLayoutProperty(rect, [](ILayoutElement* e) { return e->flexibleWidth(); }, 0.0f)
             : GetLayoutProperty(rect, [](ILayoutElement* e) { return e->flexibleHeight(); }, 0.0f);
}

// ---- rebuilding --------------------------------------------------------------------------------

namespace detail {
namespace {

// Recurses before it visits the object's own components, because a group's totals are built from
// what its children report. An inactive object ends the descent, so nothing below it is
// recalculated.
void CalcInput(SceneObject* o, int axis) {
  if (!o->activeInHierarchy()) return;
  for (Transform* child : o->transform()->children()) CalcInput(child->gameObject(), axis);
  for (auto& c : o->components()) {
    auto* e = detail::ComponentAs<ILayoutElement>(c.get());
    if (!e || !Usable(c.get())) continue;
    if (axis == 0) e->CalculateLayoutInputHorizontal();
    else e->CalculateLayoutInputVertical();
  }
}

void SetLayout(SceneObject* o, int axis) {
  if (!o->activeInHierarchy()) return;
  // Self controllers first (a fitter sizes the rect its group then fills), then the others.
  std::vector<Ref<Component>> selfs, others;
  // The controllers are collected first and called afterwards, so no layout call runs while the
  // component list is being walked. Each entry is cast again before its call and skipped if that
  // gives null.
  for (auto& c : o->components()) {
    if (!detail::ComponentAs<ILayoutController>(c.get()) || !Usable(c.get())) continue;
    (detail::ComponentAs<ILayoutSelfController>(c.get()) ? selfs : others).emplace_back(c.get());
  }
  for (auto* list : {&selfs, &others}) {
    for (auto& r : *list) {
      auto* ctl = detail::ComponentAs<ILayoutController>(r.get());
      if (!ctl) continue;
      if (axis == 0) ctl->SetLayoutHorizontal();
      else ctl->SetLayoutVertical();
    }
  }
  // Children come last because their groups divide up the rect that this object's controllers have
  // just set.
  for (Transform* child : o->transform()->children()) SetLayout(child->gameObject(), axis);
}

}  // namespace

// The vertical passes must follow SetLayout for axis 0, because a height can depend on the final
// width: a flexible grid counts its columns from its rect's width to find how many rows it needs.
void RunLayout(RectTransform* root) {
  if (!root) return;
  SceneObject* o = root->gameObject();
  CalcInput(o, 0);
  SetLayout(o, 0);
  CalcInput(o, 1);
  SetLayout(o, 1);
}

}  // namespace detail

// The rect is not used. The request goes to UiSystem as a whole, so it does not limit the rebuild
// to one subtree.
void LayoutRebuilder::MarkLayoutForRebuild(RectTransform*) { UiSystem::MarkLayoutDirty(); }

// Lays out rect and its descendants before returning. No controller on a parent is run, so a size
// change here does not reach the group that contains rect until that group is laid out itself.
void LayoutRebuilder::ForceRebuildLayoutImmediate(RectTransform* rect) {
  if (!rect) return;
  rect->SyncChain();
  detail::RunLayout(rect);
}

// ---- LayoutGroup -------------------------------------------------------------------------------

void LayoutGroup::CalculateLayoutInputHorizontal() {
  // Rebuilds the child list that the other three steps of the group use, so this step has to come
  // first. Without a RectTransform the list stays empty.
  rectChildren_.clear();
  RectTransform* rt = rectTransform();
  if (!rt) return;
  for (Transform* t : rt->children()) {
    auto* child = detail::ComponentAs<RectTransform>(t);
    if (!child || !child->gameObject()->activeInHierarchy()) continue;
    // One usable ignorer that answers true is enough to leave the child out; others on the same
    // object that answer false do not bring it back.
    bool ignored = false;
    for (auto& c : child->gameObject()->components()) {
      auto* ig = detail::ComponentAs<ILayoutIgnorer>(c.get());
      if (ig && Usable(c.get()) && ig->ignoreLayout()) ignored = true;
    }
    if (!ignored) rectChildren_.push_back(child);
  }
}

// Reads the anchor as a cell of a 3 by 3 table, with the column in a % 3 and the row in a / 3, and
// turns it into 0, 0.5 or 1. Value 5 gives 1.0 horizontally and 0.5 vertically. It depends on the
// numeric order of TextAnchor.
float LayoutGroup::GetAlignmentOnAxis(int axis) const {
  int a = static_cast<int>(childAlignment);
  return axis == 0 ? static_cast<float>(a % 3) * 0.5f : static_cast<float>(a / 3) * 0.5f;
}

// Gives the distance from the left or top edge at which content of the given size starts. With a
// width of 200, padding of 10 on both sides and content of 100, the surplus is 80, so centred
// content starts at 10 + 40 = 50. If the content is too large the surplus is negative, and centred
// content spills over both ends equally.
float LayoutGroup::GetStartOffset(int axis, float requiredSpaceWithoutPadding) {
  float required = requiredSpaceWithoutPadding + static_cast<float>(axis == 0 ? padding.horizontal() : padding.vertical());
  RectTransform* rt = rectTransform();
  float available = rt ? rt->rect().size()[axis] : 0.0f;
  float surplus = available - required;
  return static_cast<float>(axis == 0 ? padding.left : padding.top) + surplus * GetAlignmentOnAxis(axis);
}

void LayoutGroup::SetLayoutInputForAxis(float totalMin, float totalPreferred, float totalFlexible, int axis) {
  totalMin_[axis] = totalMin;
  totalPreferred_[axis] = totalPreferred;
  totalFlexible_[axis] = totalFlexible;
}

// Takes pos as a distance from the parent's left or top edge. Both anchors are put on the parent's
// upper left corner, which makes sizeDelta the actual size and lets the position be worked out
// from the pivot alone.
void LayoutGroup::SetChildAlongAxis(RectTransform* rect, int axis, float pos, float size) {
  if (!rect) return;
  Vector2 up{0.0f, 1.0f};
  if (rect->anchorMin() != up) rect->anchorMin(up);
  if (rect->anchorMax() != up) rect->anchorMax(up);
  Vector2 sd = rect->sizeDelta();
  if (sd[axis] != size) {
    sd[axis] = size;
    rect->sizeDelta(sd);
  }
  Vector2 ap = rect->anchoredPosition();
  // The y axis points up, so distances from the top become negative. With pos 10, size 40 and
  // pivot 0.5 the result is 10 + 20 = 30 on x and -10 - 20 = -30 on y.
  ap[axis] = axis == 0 ? pos + size * rect->pivot()[axis] : -pos - size * (1.0f - rect->pivot()[axis]);
  rect->anchoredPosition(ap);
}

// Places a child whose size the group does not control. Only the anchors and the position on this
// axis are written, and the child's own sizeDelta supplies the size in the pivot calculation.
void LayoutGroup::SetChildAlongAxisKeepSize(RectTransform* rect, int axis, float pos) {
  if (!rect) return;
  Vector2 up{0.0f, 1.0f};
  if (rect->anchorMin() != up) rect->anchorMin(up);
  if (rect->anchorMax() != up) rect->anchorMax(up);
  float size = rect->sizeDelta()[axis];
  Vector2 ap = rect->anchoredPosition();
  ap[axis] = axis == 0 ? pos + size * rect->pivot()[axis] : -pos - size * (1.0f - rect->pivot()[axis]);
  rect->anchoredPosition(ap);
}

void LayoutGroup::VisitFields(FieldVisitor& v) {
  UIBehaviour::VisitFields(v);
  v("padding", padding)("childAlignment", childAlignment);
}

// ---- HorizontalOrVerticalLayoutGroup ---------------------------------------------------------------

void HorizontalOrVerticalLayoutGroup::GetChildSizes(RectTransform* child, int axis, bool controlSize,
                                                    bool forceExpand, float& min, float& preferred, float& flexible) {
  Axis a = axis == 0 ? Axis::Horizontal : Axis::Vertical;
  // An uncontrolled child counts with its current size as both minimum and preferred, so its base
  // cell size cannot shrink, and its layout elements are not consulted.
  if (!controlSize) {
    min = child->sizeDelta()[axis];
    preferred = min;
    flexible = 0.0f;
  } else {
    min = LayoutUtility::GetMinSize(child, a);
    preferred = LayoutUtility::GetPreferredSize(child, a);
    flexible = LayoutUtility::GetFlexibleSize(child, a);
  }
  // Force expand gives every child at least one flexible unit, also an uncontrolled one. Such a
  // child gets a larger cell but keeps its size inside it.
  if (forceExpand) flexible = Mathf::Max(flexible, 1.0f);
}

void HorizontalOrVerticalLayoutGroup::CalcAlongAxis(int axis, bool isVertical) {
  float combinedPadding = static_cast<float>(axis == 0 ? padding.horizontal() : padding.vertical());
  bool controlSize = axis == 0 ? childControlWidth : childControlHeight;
  bool forceExpand = axis == 0 ? childForceExpandWidth : childForceExpandHeight;
  float totalMin = combinedPadding, totalPreferred = combinedPadding, totalFlexible = 0.0f;
  // True when the axis runs across the group's direction: the vertical axis of a row or the
  // horizontal axis of a column. Across, the largest child decides the totals; along the
  // direction, the children add up.
  bool alongOtherAxis = isVertical ^ (axis == 1);
  for (RectTransform* child : rectChildren_) {
    float min, preferred, flexible;
    GetChildSizes(child, axis, controlSize, forceExpand, min, preferred, flexible);
    if (alongOtherAxis) {
      totalMin = Mathf::Max(min + combinedPadding, totalMin);
      totalPreferred = Mathf::Max(preferred + combinedPadding, totalPreferred);
      totalFlexible = Mathf::Max(flexible, totalFlexible);
    } else {
      totalMin += min + spacing;
      totalPreferred += preferred + spacing;
      totalFlexible += flexible;
    }
  }
  // The loop added spacing after every child, so the one behind the last is taken off again.
  // Minimums of 50 and 30 with spacing 10 and total padding 10 give 10 + 60 + 40 - 10 = 100.
  if (!alongOtherAxis && !rectChildren_.empty()) {
    totalMin -= spacing;
    totalPreferred -= spacing;
  }
  totalPreferred = Mathf::Max(totalMin, totalPreferred);
  SetLayoutInputForAxis(totalMin, totalPreferred, totalFlexible, axis);
}

void HorizontalOrVerticalLayoutGroup::SetChildrenAlongAxis(int axis, bool isVertical) {
  RectTransform* rt = rectTransform();
  if (!rt) return;
  float size = rt->rect().size()[axis];
  bool controlSize = axis == 0 ? childControlWidth : childControlHeight;
  bool forceExpand = axis == 0 ? childForceExpandWidth : childForceExpandHeight;
  float alignment = GetAlignmentOnAxis(axis);
  bool alongOtherAxis = isVertical ^ (axis == 1);
  // Reverses a copy, so rectChildren_ keeps the hierarchy order for later steps and for callers of
  // rectChildren().
  std::vector<RectTransform*> order = rectChildren_;
  if (reverseArrangement) std::reverse(order.begin(), order.end());
  float paddingOnAxis = static_cast<float>(axis == 0 ? padding.horizontal() : padding.vertical());

  if (alongOtherAxis) {
    float innerSize = size - paddingOnAxis;
    for (RectTransform* child : order) {
      float min, preferred, flexible;
      GetChildSizes(child, axis, controlSize, forceExpand, min, preferred, flexible);
      // Across the direction each child is sized separately. With an inner size of 180, a minimum
      // of 50 and a preferred size of 100, it gets 100, or the full 180 if it is flexible. A
      // minimum above 180 wins over the available room, and the child then overflows.
      float required = Mathf::Clamp(innerSize, min, flexible > 0.0f ? size : preferred);
      float start = GetStartOffset(axis, required);
      if (controlSize) {
        SetChildAlongAxis(child, axis, start, required);
      } else {
        // The cell was aligned in the group by GetStartOffset; this aligns the child within its
        // cell. A child of 100 in a cell of 180 moves by 40 when centred.
        float offsetInCell = (required - child->sizeDelta()[axis]) * alignment;
        SetChildAlongAxisKeepSize(child, axis, start + offsetInCell);
      }
    }
    return;
  }

  float pos = static_cast<float>(axis == 0 ? padding.left : padding.top);
  float itemFlexibleMultiplier = 0.0f;
  float surplus = size - totalPreferred_[axis];
  if (surplus > 0.0f) {
    // With nothing flexible to absorb the surplus, the whole run of children is shifted by the
    // alignment. The stored total includes padding and GetStartOffset adds it again, so it is
    // subtracted first. Otherwise each flexible unit gets an equal share: a surplus of 100 with
    // flexible sizes 1 and 3 gives 25 per unit, so 25 and 75.
    if (totalFlexible_[axis] == 0.0f) pos = GetStartOffset(axis, totalPreferred_[axis] - paddingOnAxis);
    else if (totalFlexible_[axis] > 0.0f) itemFlexibleMultiplier = surplus / totalFlexible_[axis];
  }
  // Tells how far the children grow from minimum to preferred size. A size of 150 between totals
  // of 100 and 200 gives 0.5 for every child. Below the minimum total it stays 0, so the children
  // keep their minimums and run past the end. Equal totals are left out to avoid dividing by zero;
  // minimum and preferred then match, so 0 serves as well.
  float minMaxLerp = 0.0f;
  if (totalMin_[axis] != totalPreferred_[axis])
    minMaxLerp = Mathf::Clamp01((size - totalMin_[axis]) / (totalPreferred_[axis] - totalMin_[axis]));
  for (RectTransform* child : order) {
    float min, preferred, flexible;
    GetChildSizes(child, axis, controlSize, forceExpand, min, preferred, flexible);
    float childSize = Mathf::Lerp(min, preferred, minMaxLerp) + flexible * itemFlexibleMultiplier;
    if (controlSize) {
      SetChildAlongAxis(child, axis, pos, childSize);
    } else {
      float offsetInCell = (childSize - child->sizeDelta()[axis]) * alignment;
      SetChildAlongAxisKeepSize(child, axis, pos + offsetInCell);
    }
    // Advances by the cell and not by the child's own size, so an uncontrolled child in an
    // expanded cell does not pull the next one closer.
    pos += childSize + spacing;
  }
}

void HorizontalOrVerticalLayoutGroup::VisitFields(FieldVisitor& v) {
  LayoutGroup::VisitFields(v);
  v("spacing", spacing)("childForceExpandWidth", childForceExpandWidth)("childForceExpandHeight",
                                                                        childForceExpandHeight)(
      "childControlWidth", childControlWidth)("childControlHeight", childControlHeight)("reverseArrangement",
                                                                                      reverseArrangement);
}

// The base call must come first, as it collects the children that CalcAlongAxis adds up. The
// vertical step below reuses that list.
void HorizontalLayoutGroup::CalculateLayoutInputHorizontal() {
  LayoutGroup::CalculateLayoutInputHorizontal();
  CalcAlongAxis(0, false);
}
void HorizontalLayoutGroup::CalculateLayoutInputVertical() { CalcAlongAxis(1, false); }
void HorizontalLayoutGroup::SetLayoutHorizontal() { SetChildrenAlongAxis(0, false); }
void HorizontalLayoutGroup::SetLayoutVertical() { SetChildrenAlongAxis(1, false); }

void VerticalLayoutGroup::CalculateLayoutInputHorizontal() {
  LayoutGroup::CalculateLayoutInputHorizontal();
  CalcAlongAxis(0, true);
}
void VerticalLayoutGroup::CalculateLayoutInputVertical() { CalcAlongAxis(1, true); }
void VerticalLayoutGroup::SetLayoutHorizontal() { SetChildrenAlongAxis(0, true); }
void VerticalLayoutGroup::SetLayoutVertical() { SetChildrenAlongAxis(1, true); }

// ---- GridLayoutGroup ---------------------------------------------------------------------------

void GridLayoutGroup::CalculateLayoutInputHorizontal() {
  LayoutGroup::CalculateLayoutInputHorizontal();
  int count = static_cast<int>(rectChildren_.size());
  int minColumns = 0, preferredColumns = 0;
  if (constraint == Constraint::FixedColumnCount) {
    minColumns = preferredColumns = constraintCount;
  } else if (constraint == Constraint::FixedRowCount) {
    int rows = Mathf::Max(1, constraintCount);
    // Rounds up, so 7 children in 3 rows need 3 columns. The small subtraction keeps a rounding
    // error in an exact division, such as 6 by 3, from adding a column.
    minColumns = preferredColumns = static_cast<int>(std::ceil(static_cast<float>(count) / static_cast<float>(rows) - 0.001f));
  } else {
    minColumns = 1;
    // Without a constraint the grid prefers a roughly square shape: 7 children give ceil(2.65) = 3
    // columns, while a single column is the minimum.
    preferredColumns = static_cast<int>(std::ceil(std::sqrt(static_cast<float>(count))));
  }
  float pad = static_cast<float>(padding.horizontal());
  // There is one gap fewer than there are columns, hence the subtraction: 3 columns of 100 with
  // spacing 10 and no padding take 320. The flexible size of -1 means the grid asks for no spare
  // room.
  SetLayoutInputForAxis(pad + (cellSize.x + spacing.x) * static_cast<float>(minColumns) - spacing.x,
                        pad + (cellSize.x + spacing.x) * static_cast<float>(preferredColumns) - spacing.x, -1.0f, 0);
}

void GridLayoutGroup::CalculateLayoutInputVertical() {
  int count = static_cast<int>(rectChildren_.size());
  int minRows = 0;
  if (constraint == Constraint::FixedColumnCount) {
    int cols = Mathf::Max(1, constraintCount);
    minRows = static_cast<int>(std::ceil(static_cast<float>(count) / static_cast<float>(cols) - 0.001f));
  } else if (constraint == Constraint::FixedRowCount) {
    minRows = constraintCount;
  } else {
    // Uses the width set by the horizontal pass. One spacing is added because the last column has
    // no gap after it: a width of 320 without padding, cells of 100 and spacing 10 give 330 / 110
    // = 3 columns. The 0.001 guards that exact fit against rounding down.
    RectTransform* rt = rectTransform();
    float width = rt ? rt->rect().width() : 0.0f;
    int cellCountX = Mathf::Max(1, static_cast<int>(std::floor((width - static_cast<float>(padding.horizontal()) + spacing.x + 0.001f) /
                                                               (cellSize.x + spacing.x))));
    minRows = static_cast<int>(std::ceil(static_cast<float>(count) / static_cast<float>(cellCountX)));
  }
  float minSpace = static_cast<float>(padding.vertical()) + (cellSize.y + spacing.y) * static_cast<float>(minRows) - spacing.y;
  SetLayoutInputForAxis(minSpace, minSpace, -1.0f, 1);
}

void GridLayoutGroup::SetLayoutHorizontal() { SetCellsAlongAxis(0); }
void GridLayoutGroup::SetLayoutVertical() { SetCellsAlongAxis(1); }

void GridLayoutGroup::SetCellsAlongAxis(int axis) {
  int count = static_cast<int>(rectChildren_.size());
  // The horizontal pass only sizes the cells, so that the children's own horizontal layout sees
  // the right width. Positions wait for the vertical pass, when the rect's width and height are
  // both set, and are then written for both axes.
  if (axis == 0) {
    for (RectTransform* child : rectChildren_) {
      Vector2 up{0.0f, 1.0f};
      if (child->anchorMin() != up) child->anchorMin(up);
      if (child->anchorMax() != up) child->anchorMax(up);
      if (child->sizeDelta() != cellSize) child->sizeDelta(cellSize);
    }
    return;
  }
  // The clamps below use count as an upper bound with 1 as the lower one, so an empty grid has to
  // leave before them.
  if (count == 0) return;
  RectTransform* rt = rectTransform();
  if (!rt) return;
  float width = rt->rect().width(), height = rt->rect().height();
  int cellCountX = 1, cellCountY = 1;
  if (constraint == Constraint::FixedColumnCount) {
    cellCountX = Mathf::Max(1, constraintCount);
    if (count > cellCountX) cellCountY = count / cellCountX + (count % cellCountX > 0 ? 1 : 0);
  } else if (constraint == Constraint::FixedRowCount) {
    cellCountY = Mathf::Max(1, constraintCount);
    if (count > cellCountY) cellCountX = count / cellCountY + (count % cellCountY > 0 ? 1 : 0);
  } else {
    // A cell plus spacing of zero or less cannot be divided into the width, so the count is
    // treated as unlimited and actualX and actualY cut it down later.
    cellCountX = cellSize.x + spacing.x <= 0.0f
                     ? INT_MAX
                     : Mathf::Max(1, static_cast<int>(std::floor((width - static_cast<float>(padding.horizontal()) + spacing.x + 0.001f) /
                                                                 (cellSize.x + spacing.x))));
    cellCountY = cellSize.y + spacing.y <= 0.0f
                     ? INT_MAX
                     : Mathf::Max(1, static_cast<int>(std::floor((height - static_cast<float>(padding.vertical()) + spacing.y + 0.001f) /
                                                                 (cellSize.y + spacing.y))));
  }
  // Splits the corner value into its right and lower halves: LowerLeft is 2, which gives cornerX 0
  // and cornerY 1.
  int cornerX = static_cast<int>(startCorner) % 2;
  int cornerY = static_cast<int>(startCorner) / 2;
  int cellsPerMainAxis, actualX, actualY;
  // Works out how many columns and rows are really occupied, so that alignment applies to the
  // filled block and not to the room available. If 5 columns fit but there are 3 children, actualX
  // is 3 and actualY is 1.
  if (startAxis == Axis::Horizontal) {
    cellsPerMainAxis = cellCountX;
    actualX = Mathf::Clamp(cellCountX, 1, count);
    actualY = Mathf::Clamp(cellCountY, 1, static_cast<int>(std::ceil(static_cast<float>(count) / static_cast<float>(cellsPerMainAxis))));
  } else {
    cellsPerMainAxis = cellCountY;
    actualY = Mathf::Clamp(cellCountY, 1, count);
    actualX = Mathf::Clamp(cellCountX, 1, static_cast<int>(std::ceil(static_cast<float>(count) / static_cast<float>(cellsPerMainAxis))));
  }
  Vector2 required{static_cast<float>(actualX) * cellSize.x + static_cast<float>(actualX - 1) * spacing.x,
                   static_cast<float>(actualY) * cellSize.y + static_cast<float>(actualY - 1) * spacing.y};
  Vector2 start{GetStartOffset(0, required.x), GetStartOffset(1, required.y)};
  for (int i = 0; i < count; ++i) {
    int px, py;
    // The remainder is the place within a line and the quotient is the line. With 3 cells per line
    // filled horizontally, index 4 lands in column 1 of row 1.
    if (startAxis == Axis::Horizontal) {
      px = i % cellsPerMainAxis;
      py = i / cellsPerMainAxis;
    } else {
      px = i / cellsPerMainAxis;
      py = i % cellsPerMainAxis;
    }
    // Mirrors the index for a right or lower start corner: in 3 occupied columns, column 0 becomes
    // 2. Mirroring within the occupied block keeps the grid where the alignment put it.
    if (cornerX == 1) px = actualX - 1 - px;
    if (cornerY == 1) py = actualY - 1 - py;
    RectTransform* child = rectChildren_[static_cast<std::size_t>(i)];
    SetChildAlongAxis(child, 0, start.x + (cellSize.x + spacing.x) * static_cast<float>(px), cellSize.x);
    SetChildAlongAxis(child, 1, start.y + (cellSize.y + spacing.y) * static_cast<float>(py), cellSize.y);
  }
}

void GridLayoutGroup::VisitFields(FieldVisitor& v) {
  LayoutGroup::VisitFields(v);
  v("startCorner", startCorner)("startAxis", startAxis)("cellSize", cellSize)("spacing", spacing)(
      "constraint", constraint)("constraintCount", constraintCount);
}

// ---- ContentSizeFitter -------------------------------------------------------------------------

void ContentSizeFitter::Fit(int axis) {
  FitMode mode = axis == 0 ? horizontalFit : verticalFit;
  RectTransform* rt = rectTransform();
  if (mode == FitMode::Unconstrained || !rt) return;
  Axis a = axis == 0 ? Axis::Horizontal : Axis::Vertical;
  // Reads the sizes gathered for this same object, for example the totals of a group beside the
  // fitter. SetLayout runs self controllers first, so that group then fills the fitted rect.
  float size = mode == FitMode::MinSize ? LayoutUtility::GetMinSize(rt, a) : LayoutUtility::GetPreferredSize(rt, a);
  if (rt->rect().size()[axis] != size) rt->SetSizeWithCurrentAnchors(a, size);
}

void ContentSizeFitter::SetLayoutHorizontal() { Fit(0); }
void ContentSizeFitter::SetLayoutVertical() { Fit(1); }

void ContentSizeFitter::VisitFields(FieldVisitor& v) {
  UIBehaviour::VisitFields(v);
  v("horizontalFit", horizontalFit)("verticalFit", verticalFit);
}

// ---- AspectRatioFitter -------------------------------------------------------------------------

void AspectRatioFitter::UpdateRect() {
  RectTransform* rt = rectTransform();
  // Written as a negated comparison so that NaN is refused along with zero and negative ratios,
  // before any division by the ratio.
  if (!rt || !(aspectRatio > 0.0f)) return;
  switch (aspectMode) {
    case AspectMode::None: return;
    case AspectMode::WidthControlsHeight:
      rt->SetSizeWithCurrentAnchors(Axis::Vertical, rt->rect().width() / aspectRatio);
      return;
    case AspectMode::HeightControlsWidth:
      rt->SetSizeWithCurrentAnchors(Axis::Horizontal, rt->rect().height() * aspectRatio);
      return;
    case AspectMode::FitInParent:
    case AspectMode::EnvelopeParent: {
      RectTransform* parent = rt->parentRect();
      if (!parent) return;
      Vector2 ps = parent->rect().size();
      // Stretching the anchors over the whole parent makes sizeDelta the difference from the
      // parent's size, so a zero component means "as large as the parent" on that axis.
      rt->anchorMin(Vector2::zero());
      rt->anchorMax(Vector2::one());
      rt->anchoredPosition(Vector2::zero());
      Vector2 sd = Vector2::zero();
      // The first test asks whether the parent is wider than the ratio, and the XOR swaps the
      // choice between the two modes. For a 400 by 200 parent and ratio 1, fitting changes x by
      // -200 for a 200 by 200 rect, and enveloping changes y by +200 for 400 by 400.
      if ((ps.y * aspectRatio < ps.x) ^ (aspectMode == AspectMode::FitInParent)) sd.y = ps.x / aspectRatio - ps.y;
      else sd.x = ps.y * aspectRatio - ps.x;
      rt->sizeDelta(sd);
      return;
    }
  }
}

void AspectRatioFitter::SetLayoutHorizontal() { UpdateRect(); }
// Empty because UpdateRect, run in the horizontal pass, already handles whichever axis the mode
// changes.
void AspectRatioFitter::SetLayoutVertical() {}

void AspectRatioFitter::VisitFields(FieldVisitor& v) {
  UIBehaviour::VisitFields(v);
  v("aspectMode", aspectMode)("aspectRatio", aspectRatio);
}

}  // namespace engine
