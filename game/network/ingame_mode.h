#pragma once
// The match configuration: the game modes' static rules (IngameModeRules: the current mode, what
// each mode means), the rules that read the current stage, the network access point, and the
// scene manager that names the stage being played.
#include <string>

#include "engine/core/fields.h"
#include "game/network/client_singleton.h"
#include "game/playerdata/ingame_mode_rules.h"
#include "game/playerdata/stage_obj.h"
#include "game/playerdata/user_info.h"

using AccessPoint = UserInfo::AccessPoint;

class IngameConfig : public Project::Networking::ClientSingleton<IngameConfig>, public IngameModeRules {
 public:
  // The catalogue id of the stage being played (designer-set on the stage scene).
  std::string stageId;
  // Its catalogue entry, resolved when the configuration is created (none for an unknown id).
  const StageObj* stageObj = nullptr;

  // The current stage's kind and ranking; their defaults when no stage scene is loaded.
  static StageObj::StageType stageType();
  static bool isFastestOrderRank();
  // Falls fail the actor in the battle and challenge modes and on stages whose fall fails.
  static bool IsFallFailure();

  // The backend's access mode ("Auto" without a backend manager) and the player's access point.
  static std::string CurrentAccessMode();
  static bool IsAccessModeDisplay() { return CurrentAccessMode() == "Manual"; }
  static AccessPoint accessPoint();
  static void accessPoint(AccessPoint value);
  static std::string accessPointRegion();

  void Awake() override;
  void VisitFields(engine::FieldVisitor& v) override;
};
