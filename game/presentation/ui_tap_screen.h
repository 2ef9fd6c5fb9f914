#pragma once
// UITapScreen: the full-screen catcher of taps behind a dialog's panel. A tap is a press that
// both starts and ends with this object topmost under the pointer (as its canvas's raycaster
// sees it), so a press that starts or ends on the panel or a button above it is no tap.
#include "engine/core/behaviour.h"
#include "engine/core/event.h"
#include "engine/ui/event_data.h"
#include "engine/ui/graphic_raycaster.h"

class UITapScreen : public engine::Behaviour, public engine::IPointerDownHandler, public engine::IPointerUpHandler {
 public:
  engine::Event<> onTap;
  bool touchOn = false;
  engine::Ref<engine::GraphicRaycaster> raycaster;

  void OnPointerDown(engine::PointerEventData& e) override;
  void OnPointerUp(engine::PointerEventData& e) override;
  void Awake() override;
  void OnEnable() override;

 private:
  bool HitTest(const engine::PointerEventData& e);
};
