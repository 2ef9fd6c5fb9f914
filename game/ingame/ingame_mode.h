#pragma once
// The game modes, and the match configuration: the current mode (static, read everywhere), what
// each mode means (seats, scoring, name, result scene), the network access point, and the scene
// manager that names the stage being played.
#include <string>

#include "engine/core/fields.h"
#include "game/network/client_singleton.h"
#include "game/playerdata/stage_obj.h"
#include "game/playerdata/user_info.h"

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

using AccessPoint = UserInfo::AccessPoint;

class IngameConfig : public Project::Networking::ClientSingleton<IngameConfig> {
 public:
  // The points a mode gives per round: linear from maxScore (first) to minScore (last).
  struct ScoreData {
    int minScore = 0;
    int maxScore = 0;
    int clearBonus = 0;
    int GetScore(int roundRank, int nbOfEntry) const;
  };

  static IngameMode gameMode;

  // The catalogue id of the stage being played (designer-set on the stage scene).
  std::string stageId;
  // Its catalogue entry, resolved when the configuration is created (none for an unknown id).
  const StageObj* stageObj = nullptr;

  // The current stage's kind and ranking; their defaults when no stage scene is loaded.
  static StageObj::StageType stageType();
  static bool isFastestOrderRank();
  // Falls fail the actor in the battle and challenge modes and on stages whose fall fails.
  static bool IsFallFailure();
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

  // The backend's access mode ("Auto" without a backend manager) and the player's access point.
  static std::string CurrentAccessMode();
  static bool IsAccessModeDisplay() { return CurrentAccessMode() == "Manual"; }
  static AccessPoint accessPoint();
  static void accessPoint(AccessPoint value);
  static std::string accessPointRegion();

  void Awake() override;
  void VisitFields(engine::FieldVisitor& v) override;
};
