#pragma once
// Time: the clock of the running Runtime, as the game reads it. Simulated: every frame advances
// by the Runtime's frame delta, so runs are reproducible and tests never sleep. Inside a fixed
// step, deltaTime is fixedDeltaTime and time is fixedTime. Without a Runtime everything is 0.
#include <cstdint>

namespace engine {

class Time {
 public:
  static float deltaTime();
  static float unscaledDeltaTime();
  static float fixedDeltaTime();
  static void fixedDeltaTime(float seconds);
  static float maximumDeltaTime();
  static void maximumDeltaTime(float seconds);
  static float time();
  static double timeAsDouble();
  static float unscaledTime();
  static double unscaledTimeAsDouble();
  static float fixedTime();
  static double fixedTimeAsDouble();
  // 0 pauses scaled time, Seconds waits and fixed steps; 1 is normal speed.
  static float timeScale();
  static void timeScale(float scale);
  static int frameCount();
  static float realtimeSinceStartup();
  static double realtimeSinceStartupAsDouble();
  static bool inFixedTimeStep();
};

}  // namespace engine
