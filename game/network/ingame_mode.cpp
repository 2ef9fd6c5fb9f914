/*
 * Answers questions about the current match from the game mode, the stage's catalogue entry and
 * the player's access point setting. Awake resolves stageId once into stageObj, and the stage
 * rules read it through CurrentStage, falling back to a default when there is no configuration or
 * entry. The access point functions follow the backend's access mode instead, and the player's
 * stored choice counts only while that mode is "Manual".
 */
#include "game/network/ingame_mode.h"

#include "engine/core/component_registry.h"
#include "engine/core/log.h"
#include "game/backend/core/gs_manager.h"
#include "game/backend/core/gs_version.h"
#include "game/playerdata/stage_obj.h"
#include "game/playerdata/user_info.h"
#include "game/playerdata/user_manager.h"
#include "game/presentation/scene_loader.h"
#include "game/presentation/scene_loading_manager.h"

ENGINE_REGISTER_COMPONENT(IngameConfig, "IngameConfig");

namespace {

const StageObj* CurrentStage() {
  IngameConfig* config = IngameConfig::instance();
  return config ? config->stageObj : nullptr;
}

}  // namespace

StageObj::StageType IngameConfig::stageType() {
  const StageObj* stage = CurrentStage();
  return stage ? stage->stageType : StageObj::StageType::Unknown;
}

bool IngameConfig::isFastestOrderRank() {
  const StageObj* stage = CurrentStage();
  return stage && stage->isFastestOrderRank();
}

bool IngameConfig::IsFallFailure() {
  if (gameMode == IngameMode::BattleMatch || gameMode == IngameMode::Challenge) return true;
  const StageObj* stage = CurrentStage();
  return stage && stage->fallAction == StageObj::TransitionAction::Failure;
}

std::string IngameConfig::CurrentAccessMode() {
  if (!GsManager::hasInstance()) return "Auto";
  return GsVersion::settings().currentAccessMode;
}

// Reading can also write: outside "Manual" mode a stored choice other than Auto is reset to Auto
// and marked dirty. A player who chose Global under "Manual" loses that choice at the first read
// after the mode changes to "Auto", and gets Auto.
AccessPoint IngameConfig::accessPoint() {
  UserInfo* info = UserManager::hasInstance() ? UserInfo::instance() : nullptr;
  if (IsAccessModeDisplay()) return info ? info->accessPoint : AccessPoint::Auto;
  if (info && info->accessPoint != AccessPoint::Auto) {
    info->accessPoint = AccessPoint::Auto;
    info->SetDirty();
  }
  return CurrentAccessMode() == "Global" ? AccessPoint::Global : AccessPoint::Auto;
}

void IngameConfig::accessPoint(AccessPoint value) {
  if (!IsAccessModeDisplay()) return;
  UserInfo* info = UserManager::hasInstance() ? UserInfo::instance() : nullptr;
  if (!info) return;
  info->accessPoint = value;
  info->SetDirty();
}

std::string IngameConfig::accessPointRegion() {
  // This goes through accessPoint(), so asking for the region can trigger the same reset.
  if (accessPoint() != AccessPoint::Global) return "";
  return GsVersion::settings().globalAccessPoint;
}

void IngameConfig::Awake() {
  ClientSingleton::Awake();
  // A duplicate that the base has just switched off stops here and leaves its stageObj empty.
  if (!isThisInstanced()) return;
  if (!stageId.empty()) {
    stageObj = StageObj::Find(stageId);
    if (!stageObj) engine::Log::Warning("IngameConfig.Awake > unknown stage id:" + stageId);
  }
}

void IngameConfig::VisitFields(engine::FieldVisitor& v) {
  ClientSingleton::VisitFields(v);
  v("stageId", stageId);
}
