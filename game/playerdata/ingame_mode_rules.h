#pragma once
// The game modes and their static rules: the current mode (read everywhere, the saved play
// status and the catalogue included), and what each mode means (seats, scoring, name, result
// scene). The match configuration of game/ingame (IngameConfig) derives from IngameModeRules, so
// IngameConfig::gameMode and the rules read the same through it.
#include <string>

#include "engine/core/fields.h"

enum class SceneNames : int;

enum class IngameMode : int {
  None = 0,
  Single = 1,
  PointMatch = 2,
  BattleMatch = 3,
  Training = 4,
  Challenge = 5,
  Park = 6,
  ParkSingle = 7,
  Count = 8,
};
ENGINE_ENUM_NAMES(IngameMode, {IngameMode::None, "None"}, {IngameMode::Single, "Single"},
                  {IngameMode::PointMatch, "PointMatch"}, {IngameMode::BattleMatch, "BattleMatch"},
                  {IngameMode::Training, "Training"}, {IngameMode::Challenge, "Challenge"},
                  {IngameMode::Park, "Park"}, {IngameMode::ParkSingle, "ParkSingle"});

class IngameModeRules {
 public:
  // The points a mode gives per round: linear from maxScore (first) to minScore (last).
  struct ScoreData {
    int minScore = 0;
    int maxScore = 0;
    int clearBonus = 0;
    int GetScore(int roundRank, int nbOfEntry) const;
  };

  static IngameMode gameMode;

  static bool IsSingleGameMode();
  static bool IsSingleGameMode(IngameMode mode);

  static int maxEntryPlayer() { return MaxEntryPlayer(gameMode); }
  static int minEntryPlayer() { return MinEntryPlayer(gameMode); }
  static int maxConnectPlayer() { return MaxConnectPlayer(gameMode); }
  static int MaxEntryPlayer(IngameMode mode);
  static int MinEntryPlayer(IngameMode mode);
  static int MaxConnectPlayer(IngameMode mode);
  static std::string GetGameModeNameKey(IngameMode mode);
  static std::string GetGameModeName(IngameMode mode);
  static ScoreData GetGameModeScore(IngameMode mode);
  // The mode's enumeration name ("PointMatch"), as analytics and logs name it.
  static std::string GetGameModeTypeName(IngameMode mode);
  // The mode's result scene; false for modes without one.
  static bool GetResultScene(IngameMode mode, SceneNames& scene);
  static void ToResultScene();
};
