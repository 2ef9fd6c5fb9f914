// Score records: the named award lines of a match, the backend items it won, and the snapshot
// a continued round starts again from.
#include <algorithm>

#include "engine/text/format.h"
#include "game/backend/core/gs_job.h"
#include "game/backend/services/gs_ranking.h"
#include "game/core/localization_string.h"
#include "game/room_hub/lobby_main_connect.h"
#include "game/room_hub/lobby_main_connect_local.h"

namespace Project::Networking {

namespace {
constexpr const char* kRankFormat = "{0}<size=60%>{1}</size>";

// Without a hub the deadline is taken as 0, which in BattleMatch names every round the final one;
// the other modes ignore the deadline.
std::string RoundTitle(int round) {
  const LobbyMainConnect* hub = LobbyMainConnect::instance();
  return hub ? hub->GetRoundName(round) : hub_detail::RoundName(round, 0);
}
}  // namespace

std::string LobbyMainConnect::ScoreHistory::valueString() const {
  return engine::text::Format(isScore ? "{0}<size=22> pt</size>" : "{0}<size=22> exp</size>", value);
}

engine::Routine LobbyMainConnect::RewardItem::AcquireRewards() {
  // Copied first: the record may move while the grant runs.
  std::string name = itemName;
  const int amount = count;
  // Without a GsJob the routine simply ends and nothing is granted.
  if (GsJob* job = GsJob::instance()) co_await job->AcquireItem(std::move(name), amount);
}

// Summed from the lines on every call, so there is no stored total to keep in step when a line is
// added or changed.
int LobbyMainConnect::ScoreStatus::score() const {
  int sum = 0;
  for (const auto& h : history)
    if (h.isScore) sum += h.value;
  return sum;
}

// Counts every line, score lines included: 30 points and a play bonus of 20 give a score() of 30
// and an exp() of 50.
int LobbyMainConnect::ScoreStatus::exp() const {
  int sum = 0;
  for (const auto& h : history) sum += h.value;
  return sum;
}

std::string LobbyMainConnect::ScoreStatus::rankString() const { return GsRanking::GetRankString(rank, kRankFormat); }
std::string LobbyMainConnect::ScoreStatus::roundRankString() const {
  return GsRanking::GetRankString(roundRank, kRankFormat);
}

// Matches the whole name, so round 1 finds neither "round10" nor "round1 clearBonus". Null means
// that no points were recorded for the round. The pointer leads into history, so use it before
// another line is added.
const LobbyMainConnect::ScoreHistory* LobbyMainConnect::ScoreStatus::GetRoundScore(int round) const {
  const std::string name = "round" + std::to_string(round);
  for (const auto& h : history)
    if (h.name == name) return &h;
  return nullptr;
}

// The reference is to the stored line itself, which lets a caller go on changing its value, as
// AddChallengeClearBonus does. Treat it as good only until the next line is added.
LobbyMainConnect::ScoreHistory& LobbyMainConnect::ScoreStatus::AddLine(std::string name, std::string displayName,
                                                                     int value, bool isScore) {
  history.push_back(ScoreHistory{std::move(name), std::move(displayName), value, isScore});
  return history.back();
}

// The title is fixed as text at this moment. In BattleMatch it depends on the current deadline, so
// the line has to be added before SetDeadlineRank moves on to the next round.
void LobbyMainConnect::ScoreStatus::AddRoundScore(int round, int score, int rank) {
  AddLine("round" + std::to_string(round),
          RoundTitle(round) + " (" + GsRanking::GetRankString(rank, kRankFormat) + ")", score, true);
}

void LobbyMainConnect::ScoreStatus::AddClearBonus(int round, int bonus) {
  // The suffix keeps this name apart from the points line, so GetRoundScore still finds the points
  // alone.
  AddLine("round" + std::to_string(round) + " clearBonus", RoundTitle(round) + " " + T("clearBonus"), bonus, true);
}

// Keeps a single line for the whole run: three clears worth 50 each show as one line of 150.
void LobbyMainConnect::ScoreStatus::AddChallengeClearBonus(int bonus) {
  auto it = std::find_if(history.begin(), history.end(), [](const ScoreHistory& h) { return h.name == "clearBonus"; });
  // A new line starts at 0, so the addition below serves the first clear and the later ones alike.
  ScoreHistory& line = it != history.end() ? *it : AddLine("clearBonus", T("clearBonus"), 0, false);
  line.value += bonus;
}

void LobbyMainConnect::ScoreStatus::Add1stBonus() { AddLine("1stBonus", T("1stBonus"), firstBonus, true); }
void LobbyMainConnect::ScoreStatus::AddPlayBonus() { AddLine("playBonus", T("playBonus"), playBonus, false); }

void LobbyMainConnect::ScoreStatus::AddChallengeDistanceScore(std::int64_t distance) {
  // Whole-number division drops the rest, so a distance of 100 earns 33. It is done in 64 bits,
  // before the result is narrowed to int.
  AddLine("distance", T("distanceScore"), static_cast<int>(distance / 3), false);
}

// The ad, ticket and test lines below are all added with isScore false: they raise exp() but
// cannot change score() or a ranking built on it.
LobbyMainConnect::ScoreHistory& LobbyMainConnect::ScoreStatus::AddAdRewardInterstitial(int value) {
  return AddLine("adReward++", T("adReward++"), value, false);
}
LobbyMainConnect::ScoreHistory& LobbyMainConnect::ScoreStatus::AddAdReward(int value) {
  return AddLine("adReward2x", T("adReward2x"), value, false);
}
void LobbyMainConnect::ScoreStatus::AddBoostTicket(int value) { AddLine("boostTicket", T("boostTicket"), value, false); }
LobbyMainConnect::ScoreHistory& LobbyMainConnect::ScoreStatus::AddTest(int value) {
  return AddLine("Test", "Test", value, false);
}

// Merges by item name: 2 of an item and then 3 more become one record of 5. NbOfRewardCount relies
// on this, since it stops at the first match.
void LobbyMainConnect::ScoreStatus::AddReward(const RewardItem& reward) {
  for (auto& r : rewards)
    if (r.itemName == reward.itemName) {
      r.count += reward.count;
      return;
    }
  rewards.push_back(reward);
}

int LobbyMainConnect::ScoreStatus::NbOfRewardCount(const std::string& itemName) const {
  for (const auto& r : rewards)
    if (r.itemName == itemName) return r.count;
  return 0;
}

std::string LobbyMainConnect::ScoreStatus::T(const std::string& key) { return LocalizationString::GetUIText(key); }

// ---- the round snapshot ----

void LobbyMainConnect::EntryPlayer::PushScore() { _pushScore = scoreStatus; }

// Undoes what happened since the last PushScore, except for the time played. With 60000 ms in the
// snapshot and 95000 ms now, points, distance and falls go back but the time stays at 95000.
// Without a snapshot the entry starts from an empty record. The snapshot is kept, so the same
// round can be restored more than once.
void LobbyMainConnect::EntryPlayer::PopScore() {
  // Saved first, because the assignment below overwrites the whole record.
  const std::int64_t time = scoreStatus.totalTimeMs;
  scoreStatus = _pushScore ? *_pushScore : ScoreStatus();
  scoreStatus.totalTimeMs = time;
}

}  // namespace Project::Networking
