#pragma once
// IngameTimer: the round's countdown and its on-screen "m:ss" text. It runs only while the match
// flow lets it (useUpdate) and is not held (pause); it raises onTimeUp once, when the display
// first reaches 0:00.
#include <cstdint>
#include <string>

#include "engine/core/event.h"
#include "engine/core/fields.h"
#include "engine/core/ref.h"
#include "game/network/client_singleton.h"

namespace engine {
class TextGraphic;
}

class IngameTimer : public Project::Networking::ClientSingleton<IngameTimer> {
 public:
  engine::Event<> onTimeUp;

  // ---- designer fields ----
  engine::Ref<engine::TextGraphic> textUI;

  // ---- state ----
  bool pause = false;
  bool useUpdate = false;

  float time() const { return time_; }
  void time(float value);
  std::int64_t timeMs() const { return static_cast<std::int64_t>(time_ * 1000.0f); }
  void timeMs(std::int64_t value) { time_ = static_cast<float>(value) / 1000.0f; }
  int timeInt() const;
  // Sets the time and plays the text's animation (the cut to the last seconds).
  void ChangeTime(int seconds);
  void OnUpdateTime();
  // The "m:ss" text of a whole number of seconds.
  static std::string TimeText(int seconds);

  void Update() override;
  void VisitFields(engine::FieldVisitor& v) override;

 private:
  float time_ = 0.0f;
  int lastTimeInt_ = 0;
};
