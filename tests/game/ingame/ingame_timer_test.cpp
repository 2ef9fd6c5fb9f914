// The round's countdown: its text, its one time-up, and holding it.
#include <gtest/gtest.h>

#include <memory>

#include "engine/core/scene_object.h"
#include "engine/time/runtime.h"
#include "engine/time/time.h"
#include "engine/ui/text.h"
#include "game/ingame/ingame_timer.h"

namespace {

TEST(IngameTimerTest, TimeTexts) {
  struct Row {
    float time;
    const char* text;
  };
  engine::Runtime rt;
  auto* textObject = engine::SceneObject::Create("time");
  auto* text = textObject->AddComponent<engine::Text>();
  auto* timer = engine::SceneObject::Create("timer")->AddComponent<IngameTimer>();
  timer->textUI = text;
  // Seconds are rounded up before they are split: 90.2 becomes 91 and shows 1:31, and 59.01
  // already shows 1:00. So 0:00 appears only when no time is left, and negative times show it too.
  for (const Row& r : {Row{90.2f, "1:31"}, Row{59.01f, "1:00"}, Row{60.0f, "1:00"}, Row{0.4f, "0:01"},
                       Row{0.0f, "0:00"}, Row{600.0f, "10:00"}, Row{-3.0f, "0:00"}}) {
    timer->time(r.time);
    EXPECT_EQ(text->text(), r.text) << r.time;
  }
  timer->timeMs(1500);
  EXPECT_FLOAT_EQ(timer->time(), 1.5f);
  EXPECT_EQ(timer->timeMs(), 1500);
  // The whole seconds round up like the text, 1.5 to 2, while timeMs keeps the exact value.
  EXPECT_EQ(timer->timeInt(), 2);
}

TEST(IngameTimerTest, TimeUpIsRaisedOnceAndHoldingFreezesTheCountdown) {
  engine::Runtime rt;
  auto* timer = engine::SceneObject::Create("timer")->AddComponent<IngameTimer>();
  int timeups = 0;
  timer->onTimeUp.Add([&timeups] { ++timeups; });
  timer->time(2.0f);
  timer->useUpdate = true;
  rt.RunFor(1.0);
  timer->pause = true;
  const float held = timer->time();
  rt.RunFor(5.0);
  EXPECT_FLOAT_EQ(timer->time(), held);
  EXPECT_TRUE(timer->useUpdate) << "holding does not stop the countdown";
  EXPECT_EQ(timeups, 0);
  timer->pause = false;
  // About one second was left when held, so three seconds run well past zero and would expose a
  // second time-up.
  rt.RunFor(3.0);
  EXPECT_EQ(timer->time(), 0.0f);
  EXPECT_EQ(timeups, 1);
  EXPECT_FALSE(timer->useUpdate);
  rt.RunFor(2.0);
  EXPECT_EQ(timeups, 1);
  // With the time scale at 0 (a pause screen is up) the countdown stands still.
  timer->time(5.0f);
  // The time-up switched useUpdate off, so a new countdown needs both a time and this flag.
  timer->useUpdate = true;
  engine::Time::timeScale(0.0f);
  rt.RunFor(2.0);
  EXPECT_FLOAT_EQ(timer->time(), 5.0f);
  // The time scale is global and would otherwise stay at 0 for later tests.
  engine::Time::timeScale(1.0f);
}

}  // namespace
