#pragma once
// The layout contracts. An ILayoutElement reports min, preferred and flexible sizes (a negative
// value means "no opinion"); among the elements of one object the highest layoutPriority wins.
// ILayoutControllers set sizes and positions: groups their children, self controllers (fitters)
// their own rect. An ILayoutIgnorer that ignores layout is left out by its parent's group.
namespace engine {

class ILayoutElement {
 public:
  virtual ~ILayoutElement() = default;
  virtual void CalculateLayoutInputHorizontal() {}
  virtual void CalculateLayoutInputVertical() {}
  virtual float minWidth() { return 0.0f; }
  virtual float preferredWidth() { return 0.0f; }
  virtual float flexibleWidth() { return -1.0f; }
  virtual float minHeight() { return 0.0f; }
  virtual float preferredHeight() { return 0.0f; }
  virtual float flexibleHeight() { return -1.0f; }
  virtual int layoutPriority() { return 0; }
};

class ILayoutController {
 public:
  virtual ~ILayoutController() = default;
  virtual void SetLayoutHorizontal() = 0;
  virtual void SetLayoutVertical() = 0;
};

class ILayoutGroup : public ILayoutController {};
class ILayoutSelfController : public ILayoutController {};

class ILayoutIgnorer {
 public:
  virtual ~ILayoutIgnorer() = default;
  virtual bool ignoreLayout() = 0;
};

}  // namespace engine
