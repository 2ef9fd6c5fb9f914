/*
 * Answers questions about a match from two sources: a constant table indexed by the mode, and the
 * catalogue entry of the stage that the scene's IngameConfig resolves in Awake. The current mode
 * is static, so it can be read without an instance and outlives the scene that set it. Stage
 * questions fall back to neutral answers when no configuration or entry exists, and mode questions
 * do so for values outside the table. The access point combines the backend's access mode with the
 * choice stored for the player, and reading it can correct that stored choice.
 */
#include "game/ingame/ingame_mode.h"

#include <array>
#include <cmath>

#include "engine/core/component_registry.h"
#include "engine/core/log.h"
#include "game/backend/core/gs_manager.h"
#include "game/backend/core/gs_version.h"
#include "game/core/localization_string.h"
#include "game/core/scene_names.h"
#include "game/playerdata/stage_obj.h"
#include "game/playerdata/user_info.h"
#include "game/playerdata/user_manager.h"
#include "game/presentation/scene_loader.h"
#include "game/presentation/scene_loading_manager.h"

ENGINE_REGISTER_COMPONENT(IngameConfig, "IngameConfig");

// The mode in force until something assigns another.
IngameMode IngameConfig::gameMode = IngameMode::PointMatch;

namespace {

// One row per mode: what the screens, the room and the scoring read.
struct ModeRow {
  // Zero in resultScene means none, so a scene whose enumeration value is 0 could not serve as a
  // result scene.
  const char* nameKey;
  int maxEntry;
  int minEntry;
  int resultScene;  // 0: none
  IngameConfig::ScoreData score;
};

// Rows are found by position, so their order must follow the IngameMode values: Challenge is 5 and
// takes the sixth row. A mode inserted into the enumeration needs its row at the same place. The
// last triple is the lowest score, the highest score and the clear bonus.
constexpr std::array<ModeRow, 8> kModes{{
    {"", 0, 0, 0, {0, 0, 0}},                                                               // None
    {"mode_single_name", 1, 1, static_cast<int>(SceneNames::_singleSelectMenu), {0, 0, 0}},  // Single
    {"mode_point_name", 15, 3, static_cast<int>(SceneNames::_victoryStandPoint), {10, 30, 10}},
    {"mode_battle_name", 25, 3, static_cast<int>(SceneNames::_victoryStandBattle), {10, 25, 0}},
    {"mode_training_name", 1, 1, 0, {0, 0, 0}},
    {"mode_challenge_name", 1, 1, static_cast<int>(SceneNames::_victoryStandChallenge), {10, 30, 10}},
    {"mode_park_name", 10, 1, 0, {0, 0, 0}},
    {"mode_park_name", 1, 1, 0, {0, 0, 0}},
}};

// The row of a mode; none for a value outside the table.
const ModeRow* Row(IngameMode mode) {
  int i = static_cast<int>(mode);
  if (i < 0 || i >= static_cast<int>(kModes.size())) return nullptr;
  return &kModes[static_cast<std::size_t>(i)];
}

// The networking room holds at most this many clients; computer players fill the rest.
constexpr int kMaxRoomClients = 20;

// The single place that copes with a missing configuration; the stage getters below test just the
// one pointer.
const StageObj* CurrentStage() {
  IngameConfig* config = IngameConfig::instance();
  return config ? config->stageObj : nullptr;
}

}  // namespace

// A rank below 1 means no placing and scores nothing, and a lone entrant takes the maximum, which
// also avoids dividing by zero. In PointMatch with four entrants the step is 20 / 3, about 6.67,
// so second place gets 23.33, truncated to 23. The clear bonus is not included.
int IngameConfig::ScoreData::GetScore(int roundRank, int nbOfEntry) const {
  if (roundRank < 1) return 0;
  if (nbOfEntry == 1) return maxScore;
  // Single precision, truncated, as every client computes it alike.
  float step = static_cast<float>(maxScore - minScore) / static_cast<float>(nbOfEntry - 1);
  float points = static_cast<float>(maxScore) - step * static_cast<float>(roundRank - 1);
  return static_cast<int>(points);
}

StageObj::StageType IngameConfig::stageType() {
  const StageObj* stage = CurrentStage();
  return stage ? stage->stageType : StageObj::StageType::Unknown;
}

bool IngameConfig::isFastestOrderRank() {
  const StageObj* stage = CurrentStage();
  return stage && stage->isFastestOrderRank();
}

bool IngameConfig::IsFallFailure() {
  // The mode is tested first, so these two modes give their answer even when no stage entry is
  // available.
  if (gameMode == IngameMode::BattleMatch || gameMode == IngameMode::Challenge) return true;
  const StageObj* stage = CurrentStage();
  return stage && stage->fallAction == StageObj::TransitionAction::Failure;
}

bool IngameConfig::IsSingleGameMode(IngameMode mode) {
  return mode == IngameMode::Single || mode == IngameMode::Training || mode == IngameMode::Challenge;
}
bool IngameConfig::IsSingleGameMode() { return IsSingleGameMode(gameMode); }

int IngameConfig::MaxEntryPlayer(IngameMode mode) {
  const ModeRow* r = Row(mode);
  return r ? r->maxEntry : 0;
}
int IngameConfig::MinEntryPlayer(IngameMode mode) {
  const ModeRow* r = Row(mode);
  return r ? r->minEntry : 0;
}
// Seats and connections differ: BattleMatch has 25 seats but accepts 20 clients, while PointMatch
// stays at its 15.
int IngameConfig::MaxConnectPlayer(IngameMode mode) { return std::min(MaxEntryPlayer(mode), kMaxRoomClients); }

std::string IngameConfig::GetGameModeNameKey(IngameMode mode) {
  const ModeRow* r = Row(mode);
  return r ? r->nameKey : "";
}

std::string IngameConfig::GetGameModeName(IngameMode mode) {
  return LocalizationString::GetUIText(GetGameModeNameKey(mode));
}

IngameConfig::ScoreData IngameConfig::GetGameModeScore(IngameMode mode) {
  const ModeRow* r = Row(mode);
  return r ? r->score : ScoreData{};
}

std::string IngameConfig::GetGameModeTypeName(IngameMode mode) {
  // Values missing from the name list come back as their number: Count gives "8". Logs and
  // analytics thus get a usable label for an unexpected mode.
  for (const auto& [value, name] : engine::EnumNames<IngameMode>::items)
    if (value == mode) return std::string(name);
  return std::to_string(static_cast<int>(mode));
}

// On false the caller's scene is left untouched, so the return value must be checked before using
// it.
bool IngameConfig::GetResultScene(IngameMode mode, SceneNames& scene) {
  const ModeRow* r = Row(mode);
  if (!r || r->resultScene == 0) return false;
  scene = static_cast<SceneNames>(r->resultScene);
  return true;
}

void IngameConfig::ToResultScene() {
  SceneNames scene{};
  if (GetResultScene(gameMode, scene)) SceneLoader::LoadScene(scene);
  SceneLoadingManager::SetTransitionFader(false, "result");
}

std::string IngameConfig::CurrentAccessMode() {
  if (!GsManager::hasInstance()) return "Auto";
  return GsVersion::settings().currentAccessMode;
}

// Reading has a side effect. In manual access mode the player's stored choice is returned. In
// other modes the backend decides, and a leftover choice is set back to Auto and marked for
// saving. That write happens just when the value differs, so repeated reads do not keep dirtying
// the user data.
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
  // Outside manual mode a choice is refused; the getter would reset it on the next read anyway.
  if (!IsAccessModeDisplay()) return;
  UserInfo* info = UserManager::hasInstance() ? UserInfo::instance() : nullptr;
  if (!info) return;
  info->accessPoint = value;
  info->SetDirty();
}

std::string IngameConfig::accessPointRegion() {
  // Goes through the getter, so asking for the region can also reset a stored choice.
  if (accessPoint() != AccessPoint::Global) return "";
  return GsVersion::settings().globalAccessPoint;
}

void IngameConfig::Awake() {
  ClientSingleton::Awake();
  // The base Awake must run first, since it settles which object is the instance. A surplus
  // configuration stops here and does not look up a stage.
  if (!isThisInstanced()) return;
  // An empty id is accepted silently and leaves stageObj null; an unknown id does the same but is
  // logged.
  if (!stageId.empty()) {
    stageObj = StageObj::Find(stageId);
    if (!stageObj) engine::Log::Warning("IngameConfig.Awake > unknown stage id:" + stageId);
  }
}

void IngameConfig::VisitFields(engine::FieldVisitor& v) {
  ClientSingleton::VisitFields(v);
  // The id alone is a scene field; stageObj is derived from it in Awake.
  v("stageId", stageId);
}
