// The round rules: finishes and failures become round ranks and points, rounds become overall
// ranks and the end of the match. Every client runs them on its own entries from the same
// reliable events, so they must never depend on anything local but the self entry.
#include <algorithm>
#include <cmath>

#include "engine/core/log.h"
#include "engine/text/format.h"
#include "game/actor/actor_controller.h"
#include "game/core/localization_string.h"
#include "game/playerdata/stage_obj.h"
#include "game/room_hub/lobby_main_connect.h"
#include "game/room_hub/lobby_main_connect_local.h"

namespace Project::Networking {

namespace {
bool IsMode(IngameMode mode) { return IngameConfig::gameMode == mode; }

const StageObj* CurrentStage() {
  IngameConfig* config = IngameConfig::instance();
  return config ? config->stageObj : nullptr;
}

// Unknown covers both a missing config and a missing stage. FinishRestUsers then records nobody,
// and IsFinishCondition treats the round as one that is not Survive.
StageObj::StageType CurrentStageType() {
  const StageObj* stage = CurrentStage();
  return stage ? stage->stageType : StageObj::StageType::Unknown;
}
}  // namespace

// Which argument matters depends on the mode. PointMatch looks at the round number alone, so round
// 3 is the last; BattleMatch looks at the deadline alone, so a round with one place left is the
// last whatever its number.
bool hub_detail::IsFinalRound(int round, int roundDeadline) {
  switch (IngameConfig::gameMode) {
    case IngameMode::PointMatch: return round > 2;
    case IngameMode::BattleMatch: return roundDeadline < 2;
    case IngameMode::Single:
    case IngameMode::Challenge: return false;
    default: return true;
  }
}

std::string hub_detail::RoundName(int round, int roundDeadline) {
  if (IsFinalRound(round, roundDeadline)) return LocalizationString::GetUIText("finalRound");
  return LocalizationString::GetUIText("round") + engine::text::Format(" {0}", round);
}

// Clears take ranks from 1 downwards and failures fill up from the bottom. With 8 joined entries
// the first failure gets 8 and the next 7, while the first clear gets 1 and, with addRank, the
// next 2. Without addRank a clear shares the highest rank number given to a clear so far. Only
// joined entries with a roundRank above 0 count as finished.
int LobbyMainConnect::GetRoundRank(bool cleared, bool addRank) const {
  const auto joined = joinedEntrys();
  std::vector<const EntryPlayer*> finished;
  for (const EntryPlayer* e : joined)
    if (e->scoreStatus.roundRank > 0) finished.push_back(e);
  const int joinedCount = static_cast<int>(joined.size());
  if (finished.empty()) return cleared ? 1 : joinedCount;
  if (cleared) {
    int k = 0, highest = 0;
    for (const EntryPlayer* e : finished)
      if (e->scoreStatus.IsRoundClear) {
        ++k;
        highest = std::max(highest, e->scoreStatus.roundRank);
      }
    if (addRank) return k + 1;
    return k == 0 ? 1 : highest;
  }
  int lowestFailed = 0;
  for (const EntryPlayer* e : finished)
    if (!e->scoreStatus.IsRoundClear)
      lowestFailed = lowestFailed == 0 ? e->scoreStatus.roundRank : std::min(lowestFailed, e->scoreStatus.roundRank);
  return lowestFailed == 0 ? joinedCount : lowestFailed - 1;
}

// Returns true only when the finish was recorded. An unknown, retired or already ranked user
// leaves all scores untouched, so a repeated event cannot pay twice.
bool LobbyMainConnect::AddFinishUser(const std::string& userId, std::int64_t timeMs, int distance, int falls,
                                     bool cleared, bool addRank) {
  EntryPlayer* entry = FindEntry(userId);
  if (!entry) {
    engine::Log::Warning("LobbyMainConnect.AddFinishUser > no entry for " + userId);
    return false;
  }
  if (!entry->IsJoined()) {
    engine::Log::Warning("LobbyMainConnect.AddFinishUser > refused for the retired " + userId);
    return false;
  }
  // roundRank doubles as the mark for "already recorded"; ResetRoundScores sets it back to 0 so
  // that the next round accepts the entry again.
  if (entry->scoreStatus.roundRank > 0) return false;

  // Taken before this entry's own rank and clear flag are written, because GetRoundRank counts the
  // entries that already hold a rank.
  const int rank = GetRoundRank(cleared, addRank);
  const bool single = IngameConfig::IsSingleGameMode();
  // A failure knocks the entry out here only in the single modes and BattleMatch; in PointMatch a
  // failed player goes on collecting points. For the self entry this also makes IsFinishRound
  // true.
  if (!cleared && (single || IsMode(IngameMode::BattleMatch))) entry->IsAlive = false;
  ScoreStatus& s = entry->scoreStatus;
  s.IsRoundClear = cleared;
  s.roundRank = rank;
  const IngameConfig::ScoreData table = IngameConfig::GetGameModeScore(IngameConfig::gameMode);
  // roundCount holds the rounds already closed, and CalcScores raises it afterwards. During the
  // first round it is 0, so the lines are filed under round 1.
  const int round = roomStatus.roundCount + 1;
  if (!single) {
    // Players who left mid-round shrink the joined count below earlier failure ranks; the
    // linear table would then go below its last place, so no rank earns less than it.
    int points = table.GetScore(rank, joinedEntryCount());
    if (rank >= 1) points = std::max(points, table.minScore);
    s.AddRoundScore(round, points, rank);
    if (cleared && entry->IsAlive && table.clearBonus > 0) s.AddClearBonus(round, table.clearBonus);
  } else if (cleared && table.clearBonus > 0) {
    // Single modes have no field to rank against, so they earn no round points; the clear bonus
    // grows on one line instead of adding a line per round.
    s.AddChallengeClearBonus(table.clearBonus);
  }
  // These totals run over the whole match: the time breaks ties in the PointMatch ranking, and the
  // distance becomes the Challenge distance line at the end.
  s.totalTimeMs += timeMs;
  s.totalDistance += distance;
  s.totalFallCount += falls;
  return true;
}

std::int64_t LobbyMainConnect::StageTimeMs() const {
  const StageObj* stage = CurrentStage();
  // Widened before the multiplication, so the product is formed in 64 bits: a stage time of 90
  // gives 90000.
  return stage ? static_cast<std::int64_t>(stage->GetStageTime(IsFinalRound())) * 1000 : 0;
}

// Ranks the players still without a result when the round ends. Athletic and CoinRace count them
// as failed, Survive as cleared. With 8 joined, 3 already cleared and five ids left, the last id
// gets rank 8 and the first gets 4. Ids that already hold a rank are turned away by AddFinishUser.
void LobbyMainConnect::FinishRestUsers(const std::vector<std::string>& userIds) {
  const std::int64_t stageTime = StageTimeMs();
  switch (CurrentStageType()) {
    case StageObj::StageType::Athletic:
      // From the last runner up, so the one furthest ahead takes the best rank left.
      for (auto it = userIds.rbegin(); it != userIds.rend(); ++it) {
        int distance = 0, falls = 0;
        // A player whose actor is gone is still ranked, with distance and falls of 0.
        if (ActorController* actor = ActorController::Find(*it)) {
          distance = static_cast<int>(std::trunc(actor->distanceTraveled()));
          falls = actor->fallCount;
        }
        AddFinishUser(*it, stageTime, distance, falls, false, true);
      }
      break;
    case StageObj::StageType::CoinRace:
      for (auto it = userIds.rbegin(); it != userIds.rend(); ++it) AddFinishUser(*it, stageTime, 0, 0, false, true);
      break;
    case StageObj::StageType::Survive:
      // addRank is false, so the survivors tie: the first gets 1 and the others share it. With
      // true they would be ranked by their place in the list.
      for (const auto& id : userIds) AddFinishUser(id, 0, 0, 0, true, false);
      break;
    case StageObj::StageType::Unknown: break;
  }
}

// Closes the round, so it has to run once per round and after the last AddFinishUser: raising
// roundCount changes the number under which round lines are filed.
void LobbyMainConnect::CalcScores() {
  ++roomStatus.roundCount;
  if (IsMode(IngameMode::PointMatch)) {
    std::vector<EntryPlayer*> order;
    for (const auto& e : entryPlayers) order.push_back(e.get());
    // Higher score first, then the shorter total time: 30 points in 61000 ms beats 30 points in
    // 64000 ms. Complete ties keep their order in entryPlayers, and each entry still gets a rank
    // of its own.
    std::stable_sort(order.begin(), order.end(), [](const EntryPlayer* a, const EntryPlayer* b) {
      if (a->scoreStatus.score() != b->scoreStatus.score()) return a->scoreStatus.score() > b->scoreStatus.score();
      return a->scoreStatus.totalTimeMs < b->scoreStatus.totalTimeMs;
    });
    for (size_t i = 0; i < order.size(); ++i) order[i]->scoreStatus.rank = static_cast<int>(i) + 1;
  } else if (IsMode(IngameMode::BattleMatch)) {
    // Points do not decide a BattleMatch; the place in the round just closed becomes the overall
    // rank.
    for (const auto& e : entryPlayers) e->scoreStatus.rank = e->scoreStatus.roundRank;
  }
  // Reads the roundCount raised above: after the third PointMatch round it is 3, which ends the
  // match.
  if (!IsFinishRound()) return;
  for (const auto& e : entryPlayers)
    if (e->scoreStatus.rank == 1) {
      e->scoreStatus.Add1stBonus();
      // Survivors can share rank 1 in BattleMatch, so the search stops at the first one and the
      // bonus is paid once.
      break;
    }
  // Distance and play bonus go to the self entry alone and are not score lines, so they raise its
  // exp() and leave score() as it was.
  if (EntryPlayer* self = SelfEntry()) {
    if (IsMode(IngameMode::Challenge)) self->scoreStatus.AddChallengeDistanceScore(self->scoreStatus.totalDistance);
    self->scoreStatus.AddPlayBonus();
  }
}

// Asks whether the match is over after the rounds closed so far, while IsFinalRound asks whether a
// given round is the last. The two differ: a self entry that is out ends the match here in every
// mode, and Single ends after its one round though IsFinalRound says false for it.
bool LobbyMainConnect::IsFinishRound() const {
  if (const EntryPlayer* self = SelfEntry(); self && !self->IsAlive) return true;
  switch (IngameConfig::gameMode) {
    case IngameMode::PointMatch: return roomStatus.roundCount > 2;
    case IngameMode::BattleMatch: return aliveEntryCount() < 2;
    case IngameMode::Challenge: return false;
    default: return true;
  }
}

bool LobbyMainConnect::IsFinalRound(int round) const { return hub_detail::IsFinalRound(round, roomStatus.roundDeadline); }

std::string LobbyMainConnect::GetRoundName(int round) const { return hub_detail::RoundName(round, roomStatus.roundDeadline); }

// Tells whether the running round can stop. A Survive stage stops with one active entry left,
// other stages with none. BattleMatch may stop sooner: with a deadline of 6, Survive stops once 6
// or fewer are active, and other stages once 6 have cleared.
bool LobbyMainConnect::IsFinishCondition() const {
  const bool survive = CurrentStageType() == StageObj::StageType::Survive;
  const int active = activeEntryCount();
  if (survive ? active <= 1 : active <= 0) return true;
  if (!IsMode(IngameMode::BattleMatch)) return false;
  if (survive) return roomStatus.roundDeadline >= active;
  return clearEntryCount() >= roomStatus.roundDeadline;
}

int LobbyMainConnect::survivalDropCount() const {
  // Halves go to the even neighbour (the default rounding mode): 10 entries drop 2, not 3.
  return static_cast<int>(std::nearbyint(static_cast<double>(entryPlayers.size()) * 0.25));
}

// Sets how many entries may pass the coming round. The drop is a quarter of the full entry list,
// not of those alive: with 8 entries it is 2, so the deadlines go 6, 4, 2 and then 1. A result
// below 2 becomes 1, which IsFinalRound reads as the last round.
void LobbyMainConnect::SetDeadlineRank() {
  if (!IsMode(IngameMode::BattleMatch)) return;
  const int alive = aliveEntryCount();
  const int d = alive - survivalDropCount();
  roomStatus.roundDeadline = (alive <= 2 || d < 2) ? 1 : d;
}

// AddFinishUser only clears IsAlive; the state follows here in a separate step. Entries already
// Retired are skipped, so calling this again does no harm.
void LobbyMainConnect::UpdateRetiredUsers() {
  if (!IsMode(IngameMode::BattleMatch)) return;
  for (const auto& e : entryPlayers)
    if (!e->IsAlive && e->state != PlayerState::Retired) e->SetRetired();
}

// Prepares every entry for the next round. The order matters: the snapshot comes last, so a later
// PopScore returns to a state with no round rank, in which AddFinishUser accepts the entry again.
void LobbyMainConnect::ResetRoundScores() {
  for (const auto& e : entryPlayers) {
    e->scoreStatus.roundRank = 0;
    e->scoreStatus.IsRoundClear = false;
    e->scoreStatus.lastScore = e->scoreStatus.score();
    e->PushScore();
  }
}

// Drops award lines, rewards, ranks and totals together. The snapshot from PushScore is not
// touched; the next ResetRoundScores replaces it.
void LobbyMainConnect::ResetScores() {
  for (const auto& e : entryPlayers) e->scoreStatus = ScoreStatus();
}

}  // namespace Project::Networking
