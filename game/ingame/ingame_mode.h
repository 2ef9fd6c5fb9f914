#pragma once
// The game modes, and the match configuration: the current mode (static, read everywhere) and
// the scene manager that names the stage being played.
#include <string>

#include "engine/core/fields.h"
#include "game/core/singleton_behaviour.h"
#include "game/playerdata/user_info.h"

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

ENGINE_ENUM_NAMES(IngameMode, {IngameMode::None, "None"}, {IngameMode::Single, "Single"},
                  {IngameMode::PointMatch, "PointMatch"}, {IngameMode::BattleMatch, "BattleMatch"},
                  {IngameMode::Training, "Training"}, {IngameMode::Challenge, "Challenge"}, {IngameMode::Park, "Park"},
                  {IngameMode::ParkSingle, "ParkSingle"});

class IngameConfig : public SingletonBehaviour<IngameConfig> {
 public:
  static IngameMode gameMode;

  // The catalogue id of the stage being played (designer-set on the stage scene).
  std::string stageId;
  // Its catalogue entry, resolved when the configuration is created (none for an unknown id).
  const StageObj* stageObj = nullptr;

  // Falls fail the actor in the battle and challenge modes and on stages whose fall fails.
  static bool IsFallFailure();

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

  // ---- the network access point (ingame_access_point.cpp) ----
  // The backend's access mode ("Auto" without a backend manager); "Manual" lets the player pick.
  static std::string CurrentAccessMode();
  static bool IsAccessModeDisplay();
  static UserInfo::AccessPoint accessPoint();
  static void accessPoint(UserInfo::AccessPoint value);
  // The room service's region of the access point; "" lets the service pick the best one.
  static std::string accessPointRegion();

  void Awake() override;
  void VisitFields(engine::FieldVisitor& v) override;
};
