/*
 * Answers questions about a game mode from one constant table: its name, player limits, scoring
 * and result scene. Most functions find the mode's row through Row and fall back to zero, an empty
 * text or false when there is none. The static gameMode holds the current mode, which the
 * IsSingleGameMode overload without parameters and ToResultScene read, so it has to be set before
 * they are called.
 */
#include "game/playerdata/ingame_mode_rules.h"

#include <algorithm>
#include <array>

#include "game/core/localization_string.h"
#include "game/presentation/scene_loader.h"
#include "game/presentation/scene_loading_manager.h"
#include "game/core/scene_names.h"

IngameMode IngameModeRules::gameMode = IngameMode::PointMatch;

namespace {

// One row per mode: what the screens, the room and the scoring read.
struct ModeRow {
  const char* nameKey;
  int maxEntry;
  int minEntry;
  int resultScene;  // 0: none
  IngameModeRules::ScoreData score;
};

// Row uses the enum's numeric value as the index, so the order here must follow the enum, and a
// new mode needs its row at the matching position.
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

}  // namespace

// Spreads points evenly from maxScore for rank 1 down to minScore for the last. With 30, 10 and 4
// entrants the step is 6.67, so the ranks get 30, 23, 16 and 10. Ranks below 1 score 0, and a
// single entrant takes maxScore, which also avoids dividing by zero.
int IngameModeRules::ScoreData::GetScore(int roundRank, int nbOfEntry) const {
  if (roundRank < 1) return 0;
  if (nbOfEntry == 1) return maxScore;
  // Single precision, truncated, as every client computes it alike.
  float step = static_cast<float>(maxScore - minScore) / static_cast<float>(nbOfEntry - 1);
  float points = static_cast<float>(maxScore) - step * static_cast<float>(roundRank - 1);
  return static_cast<int>(points);
}

bool IngameModeRules::IsSingleGameMode(IngameMode mode) {
  return mode == IngameMode::Single || mode == IngameMode::Training || mode == IngameMode::Challenge;
}
bool IngameModeRules::IsSingleGameMode() { return IsSingleGameMode(gameMode); }

int IngameModeRules::MaxEntryPlayer(IngameMode mode) {
  const ModeRow* r = Row(mode);
  return r ? r->maxEntry : 0;
}
int IngameModeRules::MinEntryPlayer(IngameMode mode) {
  const ModeRow* r = Row(mode);
  return r ? r->minEntry : 0;
}
// The smaller of the two limits: battle allows 25 entrants but 20 clients, so 20; point match
// stays at 15.
int IngameModeRules::MaxConnectPlayer(IngameMode mode) { return std::min(MaxEntryPlayer(mode), kMaxRoomClients); }

std::string IngameModeRules::GetGameModeNameKey(IngameMode mode) {
  const ModeRow* r = Row(mode);
  return r ? r->nameKey : "";
}

std::string IngameModeRules::GetGameModeName(IngameMode mode) {
  return LocalizationString::GetUIText(GetGameModeNameKey(mode));
}

IngameModeRules::ScoreData IngameModeRules::GetGameModeScore(IngameMode mode) {
  const ModeRow* r = Row(mode);
  return r ? r->score : ScoreData{};
}

std::string IngameModeRules::GetGameModeTypeName(IngameMode mode) {
  for (const auto& [value, name] : engine::EnumNames<IngameMode>::items)
    if (value == mode) return std::string(name);
  // A value without a name comes back as its number in text form.
  return std::to_string(static_cast<int>(mode));
}

// The output is written only on true; otherwise the caller's scene stays as it was.
bool IngameModeRules::GetResultScene(IngameMode mode, SceneNames& scene) {
  const ModeRow* r = Row(mode);
  if (!r || r->resultScene == 0) return false;
  scene = static_cast<SceneNames>(r->resultScene);
  return true;
}

void IngameModeRules::ToResultScene() {
  SceneNames scene{};
  if (GetResultScene(gameMode, scene)) SceneLoader::LoadScene(scene);
  // Runs whether or not the mode has a result scene to load.
  SceneLoadingManager::SetTransitionFader(false, "result");
}
