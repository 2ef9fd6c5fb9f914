// Exact totals under real concurrency on a real database file: balances move only by
// conditional statements, never go negative, and the journal sums to the stored rows.
#include <algorithm>
#include <chrono>
#include <thread>

#include "tests/services/backend/backend_fixture.h"

namespace bktest {
namespace {

using namespace svc::backend;

class ConcurrencyTest : public BackendTest {
 protected:
  bool OnDisk() const override { return true; }  // a real database file on disk
  // The fixture runs synchronous=NORMAL: the totals do not depend on when the WAL reaches
  // the disk, and thousands of commits stay fast. The bench measures the FULL default.
  // Runs `fn(thread, i)` for `perThread` iterations on `threads` threads; counts successes.
  int Parallel(int threads, int perThread, const std::function<bool(int, int)>& fn) {
    std::atomic<int> ok{0};
    std::vector<std::thread> pool;
    for (int t = 0; t < threads; ++t)
      pool.emplace_back([&, t] {
        for (int i = 0; i < perThread; ++i)
          if (fn(t, i)) ++ok;
      });
    for (auto& th : pool) th.join();
    return ok.load();
  }
  bool Ran(const Json& run) { return run.contains("Action"); }
};

TEST_F(ConcurrencyTest, DepositsAndWithdrawalsAddUpExactly) {
  Player p = NewPlayer();
  std::atomic<bool> negative{false};
  std::atomic<int> withdrawn{0};
  std::vector<std::thread> pool;
  for (int t = 0; t < 24; ++t)
    pool.emplace_back([&, t] {
      for (int i = 0; i < 500; ++i) {
        if (t < 16) {
          ASSERT_TRUE(Ran(Exchange(p, "test_coin_1")));
        } else if (Ran(Exchange(p, "test_take_1"))) {
          ++withdrawn;
        }
        if (i % 100 == 0 && Coins(p) < 0) negative = true;
      }
    });
  for (auto& th : pool) th.join();
  EXPECT_FALSE(negative.load());
  EXPECT_EQ(Coins(p), 16 * 500 - withdrawn.load());
  JournalCheck j = service_->control().CheckJournal(p.userId);
  EXPECT_TRUE(j.consistent) << (j.mismatches.empty() ? "" : j.mismatches[0]);
}

// Password digests are made outside the write gate: a storm of logins leaves the writes of
// other users about as fast as they are without it.
TEST_F(ConcurrencyTest, ALoginStormLeavesOtherUsersWritesUnslowed) {
  pbkdf2Iterations_ = 400000;
  OpenService();
  Player writer = NewPlayer();
  Player target = NewPlayer();
  const int64_t coins = Coins(writer);
  Json login = {{"keyId", kAccountKey}, {"userId", target.userId}, {"password", target.password}};
  auto elapsedMs = [](auto t0) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
  };
  auto t0 = std::chrono::steady_clock::now();
  ASSERT_TRUE(Raw("account", "authenticate", login).ok());
  const double digestMs = elapsedMs(t0);
  std::atomic<bool> stop{false};
  std::atomic<int> logins{0};
  std::vector<std::thread> storm;
  for (int t = 0; t < 3; ++t)
    storm.emplace_back([&] {
      while (!stop) {
        Raw("account", "authenticate", login);
        ++logins;
      }
    });
  auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (logins < 3 && std::chrono::steady_clock::now() < until) std::this_thread::yield();
  double slowest = 0;
  for (int i = 0; i < 8; ++i) {
    auto w0 = std::chrono::steady_clock::now();
    EXPECT_TRUE(Ran(Exchange(writer, "test_coin_1")));
    slowest = std::max(slowest, elapsedMs(w0));
  }
  stop = true;
  for (auto& th : storm) th.join();
  // Behind the gate a write waits for whole digests; beside it, for none.
  EXPECT_LT(slowest, digestMs / 2) << "slowest write " << slowest << " ms during the storm; one digest " << digestMs << " ms";
  EXPECT_EQ(Coins(writer), coins + 8);
}

TEST_F(ConcurrencyTest, CountUpsStopExactlyAtTheirMaximum) {
  Player p = NewPlayer();
  int ok = Parallel(16, 4, [&](int, int) { return Ran(Exchange(p, "test_limited_10")); });
  EXPECT_EQ(ok, 10);
  EXPECT_EQ(Coins(p), 10);
}

TEST_F(ConcurrencyTest, ConsumesStopExactlyAtTheHeldCount) {
  Player p = NewPlayer();
  Exchange(p, "test_gems_10", 2);
  ASSERT_EQ(Count(p, "Item", "gem_red"), 20);
  int ok = Parallel(8, 4, [&](int, int) {
    return Raw("inventory", "consumeItemSet", {{"inventoryName", "Item"}, {"itemName", "gem_red"}, {"consumeCount", 1}},
               p.token)
        .ok();
  });
  EXPECT_EQ(ok, 20);
  EXPECT_EQ(Count(p, "Item", "gem_red"), 0);
  EXPECT_TRUE(service_->control().CheckJournal(p.userId).consistent);
}

TEST_F(ConcurrencyTest, OneSheetFromTwoThreadsAppliesOnce) {
  Player p = NewPlayer();
  for (int round = 0; round < 10; ++round) {
    Answer issued = Raw("exchange", "exchange", {{"rateName", "test_coins_100"}, {"count", 1}}, p.token);
    ASSERT_TRUE(issued.ok());
    std::string sheet = issued.body["StampSheet"];
    Parallel(2, 1, [&](int, int) { return Ran(RunSheet(p, sheet)); });
  }
  EXPECT_EQ(Coins(p), 1000);
}

}  // namespace
}  // namespace bktest
