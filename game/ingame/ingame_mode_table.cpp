// The per-mode table of the match configuration: entry limits and round points.
#include <algorithm>

#include "game/ingame/ingame_mode.h"

namespace {
// What a mode needs for seating and scoring; the score triple is lowest, highest, clear bonus.
struct ModeRow {
  int maxEntryPlayer;
  int minEntryPlayer;
  IngameConfig::ScoreData score;
};

// Looks a mode up by name, so the order of the cases is free. None, Count and out-of-range values
// fall to the default, which offers no seats and no points.
ModeRow RowOf(IngameMode mode) {
  switch (mode) {
    case IngameMode::Single: return {1, 1, {0, 0, 0}};
    case IngameMode::PointMatch: return {15, 3, {10, 30, 10}};
    case IngameMode::BattleMatch: return {25, 3, {10, 25, 0}};
    case IngameMode::Training: return {1, 1, {0, 0, 0}};
    case IngameMode::Challenge: return {1, 1, {10, 30, 10}};
    case IngameMode::Park: return {10, 1, {0, 0, 0}};
    case IngameMode::ParkSingle: return {1, 1, {0, 0, 0}};
    default: return {0, 0, {0, 0, 0}};
  }
}
}  // namespace

int IngameConfig::ScoreData::GetScore(int roundRank, int nbOfEntry) const {
  if (roundRank < 1) return 0;
  // Guards the division below, which would be by zero for one entrant. Example for BattleMatch
  // with four entrants: the step is 15 / 3 = 5, so the ranks score 25, 20, 15 and 10.
  if (nbOfEntry <= 1) return maxScore;
  // Single precision on purpose: every client must truncate the same value.
  const float step = static_cast<float>(maxScore - minScore) / static_cast<float>(nbOfEntry - 1);
  return static_cast<int>(static_cast<float>(maxScore) - step * static_cast<float>(roundRank - 1));
}

bool IngameConfig::IsSingleGameMode() {
  return gameMode == IngameMode::Single || gameMode == IngameMode::Training || gameMode == IngameMode::Challenge;
}

int IngameConfig::maxEntryPlayer() { return RowOf(gameMode).maxEntryPlayer; }
int IngameConfig::minEntryPlayer() { return RowOf(gameMode).minEntryPlayer; }
// The room's client limit caps the seats: 25 become 20, while 15 stay 15.
int IngameConfig::maxConnectPlayer() { return std::min(maxEntryPlayer(), 20); }
IngameConfig::ScoreData IngameConfig::GetGameModeScore(IngameMode mode) { return RowOf(mode).score; }
