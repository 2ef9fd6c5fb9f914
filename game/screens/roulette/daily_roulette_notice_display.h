#pragma once
// DailyRouletteNoticeDisplay: the home screen's roulette mark, shown while any roulette can be
// played (a free daily spin left, or tickets held). Re-evaluated at most once a frame after the
// daily play counter or a ticket count changed.
#include "engine/core/behaviour.h"
#include "engine/core/fields.h"
#include "engine/core/ref.h"
#include "engine/core/scene_object.h"
#include "engine/time/routine.h"

class DailyRouletteNoticeDisplay : public engine::Behaviour {
 public:
  engine::Ref<engine::SceneObject> noticeImage;
  bool isDirty = false;

  void Start() override;
  void Update() override;
  void VisitFields(engine::FieldVisitor& v) override;

 private:
  engine::Routine Watch();

  bool watching_ = false;
};
