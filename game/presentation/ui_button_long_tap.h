#pragma once
// UIButtonLongTap: turns holding the UIButton beside it into one long-tap event (Once) or a
// repeating one (Repeat: at the press, after longTapTime, then every repeatDelay), with an
// optional image filling from 0 to 1 while the hold runs. Timed on game time.
#include "engine/core/behaviour.h"
#include "engine/core/event.h"
#include "engine/core/fields.h"
#include "engine/ui/image.h"
#include "game/presentation/ui_button.h"

class UIButtonLongTap : public engine::Behaviour {
 public:
  enum class TriggerType { Once = 0, Repeat = 1 };

  float longTapTime = 5.0f;
  TriggerType triggerType = TriggerType::Once;
  float repeatDelay = 0.1f;
  engine::Ref<engine::Image> progressImage;
  engine::Event<> onLongTapped;
  engine::Ref<UIButton> button;
  float timer = 0.0f;
  bool isPressed = false;

  void OnPressed(bool pressed);

  void Awake() override;
  void OnEnable() override;
  void Update() override;
  void VisitFields(engine::FieldVisitor& v) override;

 private:
  void UpdateProgress();
};

ENGINE_ENUM_NAMES(UIButtonLongTap::TriggerType, {UIButtonLongTap::TriggerType::Once, "Once"},
                  {UIButtonLongTap::TriggerType::Repeat, "Repeat"});
