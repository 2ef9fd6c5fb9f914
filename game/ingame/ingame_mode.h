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

  void Awake() override;
  void VisitFields(engine::FieldVisitor& v) override;
};
