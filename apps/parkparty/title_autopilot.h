#pragma once
// The main job's player on the title screen: it presses through the title's gates as a person
// would (play, the terms, a name, the download) until the home hub is ready, then asks the run
// to end. Driven once per frame from the play loop through UiDriver.
#include <cstdint>
#include <string>

#include "engine/time/runtime.h"
#include "engine/ui/ui_driver.h"

namespace parkparty {

class TitleAutopilot {
 public:
  explicit TitleAutopilot(engine::Runtime& runtime, std::string playerName = "Autopilot")
      : ui_(runtime), playerName_(std::move(playerName)) {}
  // One look at the screen; true once the home hub is ready.
  bool Step();
  bool reachedHome() const { return reachedHome_; }

 private:
  bool Press(const char* path);
  engine::UiDriver ui_;
  std::string playerName_;
  std::int64_t frame_ = 0;
  bool reachedHome_ = false;
};

}  // namespace parkparty
