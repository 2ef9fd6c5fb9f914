#pragma once
// UIProgressBar: a progress value 0..1 shown by the slider beside it (which wins) or by the fill
// of the image beside it, changed at once or animated at a fixed speed with easing. An interval
// set before an animated change makes that one change wait first.
#include <memory>

#include "engine/core/behaviour.h"
#include "engine/core/fields.h"
#include "engine/tween/ease.h"
#include "engine/tween/tween.h"
#include "engine/ui/image.h"
#include "engine/ui/slider.h"

class UIProgressBar : public engine::Behaviour {
 public:
  engine::Ref<engine::Image> image;
  engine::Ref<engine::Slider> slider;
  float value = 0.0f;
  float speed = 1.0f;
  engine::Ease easeType = engine::Ease::OutQuad;
  float interval = 0.0f;
  std::shared_ptr<engine::Tween> currentSeq;

  void SetValue(float newValue, bool animate);
  // The shown value: the slider's, else the image's fill, else 0.
  float currentValue() const;
  float GetTime(float newValue) const;
  bool IsAnimate() const;
  void StopAnimate();

  void Awake() override;
  void Start() override;
  void OnDestroy() override;
  void VisitFields(engine::FieldVisitor& v) override;

 private:
  void Show(float v);
};
