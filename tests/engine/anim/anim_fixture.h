#pragma once
// Animators on plain objects, with controllers from content/animators/ or from JSON text.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/anim/animator.h"
#include "engine/core/scene_object.h"
#include "engine/time/runtime.h"

namespace animtest {

using namespace engine;

inline std::shared_ptr<const AnimatorController> Controller(const std::string& json) {
  auto r = AnimatorController::FromJson(Json::parse(json), "inline");
  EXPECT_TRUE(r.ok()) << r.error();
  return r.ok() ? r.value() : nullptr;
}

// Records every clip event as "function:argument@seconds" (three decimals) (seconds of manual updates so far).
struct EventLog {
  std::vector<std::string> entries;
  float clock = 0.0f;
  void Attach(Animator* a) {
    a->onAnimationEvent.Add([this](const AnimationEvent& e) {
      char buf[32];
      std::snprintf(buf, sizeof buf, "@%.3f", clock);
      entries.push_back(e.functionName + ":" + e.stringParameter + buf);
    });
  }
  int Count(const std::string& prefix) const {
    int n = 0;
    for (auto& e : entries) n += e.rfind(prefix, 0) == 0 ? 1 : 0;
    return n;
  }
};

// Advances by hand in steps of dt for `seconds`, keeping the log's clock.
inline void Advance(Animator* a, float seconds, float dt, EventLog* log = nullptr) {
  int steps = static_cast<int>(seconds / dt + 0.5f);
  for (int i = 0; i < steps; ++i) {
    if (log) log->clock += dt;
    a->Update(dt);
  }
}

}  // namespace animtest
