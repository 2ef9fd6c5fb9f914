// The roster's orders: the rank order shown during a round and the rest order the master sends
// at time-up, per stage kind.
#include <gtest/gtest.h>

#include <vector>

#include "game/ingame/ingame_actor_manager.h"

namespace {

using Key = IngameActorManager::RankKey;
using StageType = StageObj::StageType;

// {entryIdx, distance, coins, finishRank, isRunning}
Key Runner(int idx, float distance, int coins = 0) { return Key{idx, distance, coins, 0, true}; }
// A finisher keeps its rank and no longer runs. The distance is settable so that a row can prove
// it is ignored once the actor has finished.
Key Finisher(int idx, int rank, float distance = 0.0f) { return Key{idx, distance, 0, rank, false}; }

// The orders under test hold positions in keys, not seats. This turns them into entryIdx values,
// so a row's expected list reads as seat numbers however its keys are arranged.
std::vector<int> Seats(const std::vector<Key>& keys, const std::vector<std::size_t>& order) {
  std::vector<int> out;
  for (std::size_t i : order) out.push_back(keys[i].entryIdx);
  return out;
}

TEST(RosterOrderTest, RankOrderPutsFinishersFirstThenProgressThenSeat) {
  struct Row {
    const char* what;
    StageType stage;
    std::vector<Key> keys;
    std::vector<int> seats;
  };
  // In the mixed row the finishers come by rank, seats 2, 3, 1, and runner 0 stays last despite
  // its distance of 50. On the coin race seats 1 and 2 tie at 7 coins, so the seat decides and the
  // distances 1 and 5 play no part.
  const std::vector<Row> rows = {
      {"equal distance: by seat", StageType::Athletic, {Runner(2, 5), Runner(0, 5), Runner(1, 5)}, {0, 1, 2}},
      {"farther first", StageType::Athletic, {Runner(0, 3), Runner(1, 9), Runner(2, 6)}, {1, 2, 0}},
      {"a finisher of rank 3 stays ahead of a farther runner", StageType::Athletic,
       {Runner(0, 50), Finisher(1, 3), Finisher(2, 1), Finisher(3, 2)}, {2, 3, 1, 0}},
      {"coins on a coin race", StageType::CoinRace, {Runner(0, 9, 1), Runner(1, 1, 7), Runner(2, 5, 7)}, {1, 2, 0}},
      {"distance on a survival stage", StageType::Survive, {Runner(0, 1), Runner(1, 2)}, {1, 0}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    EXPECT_EQ(Seats(r.keys, IngameActorManager::RankOrder(r.stage, r.keys)), r.seats);
  }
}

TEST(RosterOrderTest, RestOrderPerStageKind) {
  // Seat 1 has finished, so no row may list it, even with the largest distance of 99.
  const std::vector<Key> keys = {Runner(3, 2, 9), Runner(0, 8, 1), Finisher(1, 1, 99), Runner(2, 8, 4), Runner(4, 1, 9)};
  struct Row {
    StageType stage;
    std::vector<int> seats;
  };
  const std::vector<Row> rows = {
      {StageType::Athletic, {0, 2, 3, 4}},  // distance, ties by seat
      {StageType::Survive, {0, 2, 3, 4}},   // seat only
      {StageType::CoinRace, {3, 4, 2, 0}},  // coins, ties by seat
      {StageType::Unknown, {}},
  };
  // With the keys above, distance order and seat order are both 0, 2, 3, 4. These distances would
  // give 3, 2, 0, 4, so only sorting by seat passes.
  const std::vector<Key> surviveKeys = {Runner(3, 9), Runner(0, 1), Finisher(1, 1), Runner(2, 5), Runner(4, 0)};
  for (const Row& r : rows) {
    SCOPED_TRACE(static_cast<int>(r.stage));
    const auto& k = r.stage == StageType::Survive ? surviveKeys : keys;
    EXPECT_EQ(Seats(k, IngameActorManager::RestOrder(r.stage, k)), r.seats);
  }
}

}  // namespace
