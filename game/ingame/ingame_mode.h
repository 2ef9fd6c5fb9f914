#pragma once
// The game modes, and the current one (part of the match configuration).
enum class IngameMode : int {
  None = 0,
  Single = 1,
  PointMatch = 2,
  BattleMatch = 3,
  Training = 4,
  Challenge = 5,
  Park = 6,
  ParkSingle = 7,
};

class IngameConfig {
 public:
  static IngameMode gameMode;
};
