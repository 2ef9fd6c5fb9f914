#pragma once
// RandomExtensions: three shaped random numbers over the shared generator.
class RandomExtensions {
 public:
  // Alternates cos and sin of successive Box-Muller draws; process-wide, starts false.
  static bool normIs;

  // sin(value * pi/2): in [0, 1], biased towards 1.
  static float Sin();
  // value squared: in [0, 1], biased towards 0.
  static float Square();
  // A standard normal number (Box-Muller), always finite.
  static float Norm();
};
