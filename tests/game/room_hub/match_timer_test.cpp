// The gathering room's countdown on two clients of one room: whole seconds rounded up, only ever
// shortened while it runs, published by the master and followed by the other, the time-out
// raised by the master only (and by a client that becomes master at zero).
#include <gtest/gtest.h>

#include "engine/core/scene_object.h"
#include "game/room_hub/match_timer.h"
#include "tests/game/room_hub/hub_test_support.h"

namespace netgame {
namespace {

class MatchTimers : public HubTest {
 protected:
  void SetUp() override {
    HubTest::SetUp();
    a = &NewClient("ua");
    b = &NewClient("ub");
    ha = AttachHub(*a);
    hb = AttachHub(*b);
    ASSERT_TRUE(IntoNewRoom(*a, MatchOption()));
    ASSERT_TRUE(IntoRoomOf(*b, *a));
    ta = Timer(*a, timeoutsA);
    tb = Timer(*b, timeoutsB);
    rt->Step();  // Start subscribes the timers to their hubs
  }
  MatchTimer* Timer(GameClient& c, int& timeouts) {
    return c.As([&] {
      MatchTimer* t = engine::SceneObject::Create("MatchTimer." + c.userId)->AddComponent<MatchTimer>();
      t->onMatchTimeout.Add([&timeouts] { ++timeouts; });
      return t;
    });
  }

  GameClient* a = nullptr;
  GameClient* b = nullptr;
  std::unique_ptr<HubClient> ha, hb;
  MatchTimer* ta = nullptr;
  MatchTimer* tb = nullptr;
  int timeoutsA = 0, timeoutsB = 0;
};

TEST_F(MatchTimers, WholeSecondsRoundUpAndARunningCountdownOnlyShortens) {
  struct Case {
    float time;
    int whole;
  };
  ta->SetDelayTime(100.0f);  // holds the countdown where it was set
  for (Case c : {Case{9.2f, 10}, Case{0.01f, 1}, Case{-1.0f, -1}, Case{3.0f, 3}}) {
    ta->StartMatchTimer(c.time, false);
    EXPECT_EQ(ta->currentTimeInt(), c.whole) << c.time;
    EXPECT_EQ(ta->IsTimeValid(), c.time >= 0.0f);
    EXPECT_EQ(ta->IsRunningMatchTimer(), c.time >= 0.0f);
  }
  ta->SetDelayTime(0.0f);
  ta->StartMatchTimer(10.0f, false);
  ta->UpdateMatchTimer(60.0f);
  EXPECT_EQ(ta->currentTimeInt(), 10) << "a longer time is ignored";
  ta->StartMatchTimer(45.0f, false);
  ta->UpdateMatchTimer(10.0f);
  EXPECT_EQ(ta->currentTimeInt(), 10);
  ta->UpdateMatchTimer(-1.0f);
  EXPECT_FALSE(ta->IsRunningMatchTimer());
  EXPECT_FALSE(ta->IsTimeValid());
  ta->UpdateMatchTimer(5.0f);
  EXPECT_TRUE(ta->IsRunningMatchTimer()) << "without a running countdown an update starts one";
  EXPECT_FALSE(ta->isTimeoutClose());
  ta->SetDelayTime(2.0f);
  ta->SetDelayTime(1.0f);
  EXPECT_EQ(ta->delayTime(), 1.0f) << "replaces, does not add";
  ta->StopMatchTimer();
  EXPECT_EQ(ta->currentTimeInt(), 5) << "stopping keeps the time";
}

TEST_F(MatchTimers, TheMasterPublishesTheOtherFollowsAndOnlyTheMasterCallsTime) {
  ta->StartMatchTimer(3.0f, false);
  tb->StartMatchTimer(30.0f, false);
  WAIT_FOR(hb->hub->roomStatus.timer == 2);
  EXPECT_LE(tb->currentTimeInt(), 3) << "the other client takes the master's seconds";
  WAIT_FOR(timeoutsA == 1);
  EXPECT_EQ(ta->currentTime(), 0.0f);
  EXPECT_FALSE(ta->IsRunningMatchTimer());
  WAIT_FOR(hb->hub->roomStatus.timer == 0);
  RunFor(2.0);
  EXPECT_EQ(timeoutsB, 0) << "b waits at zero: it is not the master";
  EXPECT_TRUE(tb->IsRunningMatchTimer());
  // The master leaves: b becomes master and calls time itself.
  (*a)->LeaveRoom();
  WAIT_FOR(timeoutsB == 1);
  EXPECT_EQ(timeoutsA, 1);
}

TEST_F(MatchTimers, ZeroOnTheMasterTimesOutAtOnceAndAnErrorStops) {
  ta->StartMatchTimer(0.0f, true);
  WAIT_FOR(timeoutsA == 1);
  EXPECT_EQ(ta->currentTimeInt(), 0);
  WAIT_FOR(ha->hub->isError) << "automatic close reports the time-out";
  tb->StartMatchTimer(20.0f, false);
  hb->hub->OnError("networkError");
  EXPECT_FALSE(tb->IsRunningMatchTimer()) << "a room error stops the countdown";
}

// The match menu holds its timer from the moment the screen opens; the room hub comes later,
// when the matching starts. The timer still follows the room's seconds.
class MatchTimersBeforeTheHub : public HubTest {
 protected:
  MatchTimer* Timer(GameClient& c) {
    return c.As([&] { return engine::SceneObject::Create("MatchTimer." + c.userId)->AddComponent<MatchTimer>(); });
  }
};

TEST_F(MatchTimersBeforeTheHub, TheOtherClientFollowsTheMastersSeconds) {
  GameClient& a = NewClient("ua");
  GameClient& b = NewClient("ub");
  MatchTimer* ta = Timer(a);
  MatchTimer* tb = Timer(b);
  rt->Step();  // the timers start with no hub about
  auto ha = AttachHub(a);
  auto hb = AttachHub(b);
  ASSERT_TRUE(IntoNewRoom(a, MatchOption()));
  ASSERT_TRUE(IntoRoomOf(b, a));
  // As the matching screen does on joining: each client sets the time it would wait.
  a.As([&] { ta->UpdateMatchTimer(10.0f); });
  b.As([&] { tb->UpdateMatchTimer(60.0f); });
  WAIT_FOR(hb->hub->roomStatus.timer > 0 && hb->hub->roomStatus.timer <= 8);
  RunFor(0.5);
  EXPECT_LE(tb->currentTimeInt(), 9) << "b counts the room's seconds, not its own";
  EXPECT_GE(tb->currentTimeInt(), ta->currentTimeInt());
  // A room error on the later hub stops b's countdown too.
  b.As([&] { hb->hub->OnError("networkError"); });
  EXPECT_FALSE(tb->IsRunningMatchTimer());
}

}  // namespace
}  // namespace netgame
