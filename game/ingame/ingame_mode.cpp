#include "game/ingame/ingame_mode.h"

#include "engine/core/component_registry.h"
#include "engine/core/log.h"
#include "game/playerdata/stage_obj.h"

ENGINE_REGISTER_COMPONENT(IngameConfig, "IngameConfig");

IngameMode IngameConfig::gameMode = IngameMode::None;

bool IngameConfig::IsFallFailure() {
  if (gameMode == IngameMode::BattleMatch || gameMode == IngameMode::Challenge) return true;
  IngameConfig* config = instance();
  return config && config->stageObj && config->stageObj->fallAction == StageObj::TransitionAction::Failure;
}

std::string IngameConfig::GetGameModeNameKey(IngameMode mode) {
  switch (mode) {
    case IngameMode::Single: return "mode_single";
    case IngameMode::PointMatch: return "mode_point";
    case IngameMode::BattleMatch: return "mode_battle";
    case IngameMode::Training: return "mode_training";
    case IngameMode::Challenge: return "mode_challenge";
    case IngameMode::Park: return "mode_park";
    case IngameMode::ParkSingle: return "mode_parkSingle";
    case IngameMode::None: break;
  }
  return {};
}

void IngameConfig::Awake() {
  SingletonBehaviour::Awake();
  if (!isThisInstanced()) return;
  if (!stageId.empty()) {
    stageObj = StageObj::Find(stageId);
    if (!stageObj) engine::Log::Warning("IngameConfig.Awake > unknown stage id:" + stageId);
  }
}

void IngameConfig::VisitFields(engine::FieldVisitor& v) {
  SingletonBehaviour::VisitFields(v);
  v("stageId", stageId);
}
