#include "game/presentation/frame_interval_changer.h"

#include "engine/core/component_registry.h"
#include "engine/core/fields.h"
#include "game/presentation/dynamic_resolution_manager.h"

ENGINE_REGISTER_COMPONENT(FrameIntervalChanger, "FrameIntervalChanger");

void FrameIntervalChanger::Apply(bool enable) {
  if (isAppled == enable) return;
  isAppled = enable;
  DynamicResolutionManager* m = DynamicResolutionManager::instance();
  if (!m) return;
  if (enable) {
    last_isAutoFrameInterval = m->isAutoFrameInterval;
    last_lowFrameIntervalFpsRate = m->lowFrameIntervalFpsRate;
    last_lowFrameIntervalNoInputTime = m->lowFrameIntervalNoInputTime;
    m->isAutoFrameInterval = isAutoFrameInterval;
    m->lowFrameIntervalFpsRate = lowFrameIntervalFpsRate;
    m->lowFrameIntervalNoInputTime = lowFrameIntervalNoInputTime;
    lent_ = true;
  } else if (lent_) {
    // Only values that were saved from the manager go back to it: a changer that found no
    // manager when it was enabled has nothing of the manager's to restore.
    m->isAutoFrameInterval = last_isAutoFrameInterval;
    m->lowFrameIntervalFpsRate = last_lowFrameIntervalFpsRate;
    m->lowFrameIntervalNoInputTime = last_lowFrameIntervalNoInputTime;
    lent_ = false;
  }
}

void FrameIntervalChanger::VisitFields(engine::FieldVisitor& v) {
  Behaviour::VisitFields(v);
  v("isAutoFrameInterval", isAutoFrameInterval)("lowFrameIntervalFpsRate", lowFrameIntervalFpsRate);
  v("lowFrameIntervalNoInputTime", lowFrameIntervalNoInputTime);
}
