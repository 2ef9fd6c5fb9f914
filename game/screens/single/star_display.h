#pragma once
// StarDisplay: the three stars of a single-play level (bits 1 cleared, 2 fast, 4 no fall). The
// sub-collections "1", "2", "3" each hold "on" and "off" and a tween that announces a star newly
// won; shown stars and announced ones are set apart so that a result can play its effects later.
#include "engine/core/behaviour.h"
#include "engine/core/fields.h"
#include "engine/core/ref.h"
#include "engine/time/routine.h"
#include "game/presentation/ui_collection.h"

class StarDisplay : public engine::Behaviour {
 public:
  static constexpr int starCount = 3;
  static constexpr float delayTime = 0.5f;

  engine::Ref<UICollection> ui;
  int currentFlags = 0;

  // Not new: shows the bits at once and keeps them. New: announces each star whose bit differs
  // from the shown ones, `delay` for the first and 0.5 s more for each further one; returns the
  // delay after the last started effect. The kept bits are not changed by an announcement.
  float SetStars(int flags, bool isNew, float delay);
  void SetStar(int index, bool on);
  // Plays star `index`'s tween after `delay` and turns it on when the tween starts.
  void SetEffect(int index, float delay);

  void Awake() override;
  void VisitFields(engine::FieldVisitor& v) override;

 private:
  UICollection* Star(int index) const;
  engine::Routine EffectProcess(int index, float delay);
};
