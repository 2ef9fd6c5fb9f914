#pragma once
// The game modes, and the match configuration: the current mode (static, read everywhere) and
// the scene manager that names the stage being played.
#include <string>

#include "engine/core/fields.h"
#include "game/core/singleton_behaviour.h"

class StageObj;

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

class IngameConfig : public SingletonBehaviour<IngameConfig> {
 public:
  static IngameMode gameMode;

  // The catalogue id of the stage being played (designer-set on the stage scene).
  std::string stageId;
  // Its catalogue entry, resolved when the configuration is created (none for an unknown id).
  const StageObj* stageObj = nullptr;

  // Falls fail the actor in the battle and challenge modes and on stages whose fall fails.
  static bool IsFallFailure();
  // The UI text key of a mode's name ("mode_point"); empty for None.
  static std::string GetGameModeNameKey(IngameMode mode);

  // ---- the per-mode table ----
  // Round points of a mode: linear from maxScore (first) down to minScore (last).
  struct ScoreData {
    int minScore = 0;
    int maxScore = 0;
    int clearBonus = 0;
    int GetScore(int roundRank, int nbOfEntry) const;
  };
  static bool IsSingleGameMode();
  // Entry limits of the current mode (players and computer players together).
  static int maxEntryPlayer();
  static int minEntryPlayer();
  // The networking room's size: maxEntryPlayer, at most 20.
  static int maxConnectPlayer();
  static ScoreData GetGameModeScore(IngameMode mode);

  void Awake() override;
  void VisitFields(engine::FieldVisitor& v) override;
};
