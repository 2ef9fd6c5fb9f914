// The push channel with a real receive thread: handlers run on it in arrival order and only
// append; the main thread drains; nothing arrives after Close(). Stamping, relation checks,
// the per-connection bound and the disconnect signals.
#include <condition_variable>
#include <thread>

#include "tests/services/backend/backend_fixture.h"

namespace bktest {
namespace {

using namespace svc::backend;
using namespace std::chrono_literals;

// Collects messages from the receive thread; tests wait on it (bounded), never sleep.
class Sink {
 public:
  std::function<void(const PushMessage&)> Handler() {
    return [this](const PushMessage& m) {
      {
        std::lock_guard lock(mutex_);
        got_.push_back(m);
        threads_.push_back(std::this_thread::get_id());
      }
      cv_.notify_all();
    };
  }
  bool WaitFor(std::size_t n) {
    std::unique_lock lock(mutex_);
    return cv_.wait_for(lock, 5s, [&] { return got_.size() >= n; });
  }
  std::vector<PushMessage> got() {
    std::lock_guard lock(mutex_);
    return got_;
  }
  std::vector<std::thread::id> threads() {
    std::lock_guard lock(mutex_);
    return threads_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable cv_;
  std::vector<PushMessage> got_;
  std::vector<std::thread::id> threads_;
};

class PushTest : public BackendTest {
 protected:
  // A player whose client has its push channel open and bound.
  struct Online {
    std::unique_ptr<Client> client;
    Player player;
    Sink sink;
  };
  std::unique_ptr<Online> Connect() {
    auto o = std::make_unique<Online>();
    o->client = MakeClient();
    o->client->SetPushHandler(o->sink.Handler());
    o->client->EnablePush();
    o->player = Login(*o->client);
    auto bound = Await(*o->client, o->client->gateway().setUserId({{"allowConcurrentAccess", true}}));
    EXPECT_TRUE(bound.ok()) << bound.error().message();
    return o;
  }
  Answer Notify(const Player& from, const Player& to, const char* subject, Json payload) {
    return Raw("gateway", "sendNotification",
               {{"userId", to.userId}, {"subject", subject}, {"payload", payload.dump()}, {"sound", ""},
                {"enableTransferMobileNotification", false}},
               from.token);
  }
};

TEST_F(PushTest, MessagesArriveOnTheReceiveThreadInOrderAndStamped) {
  auto to = Connect();
  Player from = NewPlayer();
  Raw("friend", "updateProfile", {{"publicProfile", R"({"playerName":"Taro"})"}}, from.token);
  ASSERT_TRUE(Raw("friend", "sendRequest", {{"targetUserId", to->player.userId}}, from.token).ok());
  // A forged sender id arrives as the real sender.
  ASSERT_TRUE(Notify(from, to->player, "GsFriend:SendRequest", {{"userId", "forged"}, {"extra", 1}}).ok());
  // Friends from here on: invitations go to friends only.
  ASSERT_TRUE(Raw("friend", "accept", {{"fromUserId", from.userId}}, to->player.token).ok());
  for (int i = 0; i < 5; ++i)
    ASSERT_TRUE(Notify(from, to->player, "GsInbox:Invite", {{"userId", "x"}, {"playerName", "Boss"}, {"password", std::to_string(i)}}).ok());
  ASSERT_TRUE(to->sink.WaitFor(6));
  auto got = to->sink.got();
  EXPECT_EQ(got[0].issuer, "user:" + from.userId);
  EXPECT_EQ(got[0].subject, "GsFriend:SendRequest");
  EXPECT_EQ(got[0].payload, Json({{"userId", from.userId}, {"extra", 1}}).dump());  // key order kept
  for (int i = 0; i < 5; ++i) {
    Json p = Json::parse(got[std::size_t(i + 1)].payload);
    EXPECT_EQ(p["password"], std::to_string(i));
    EXPECT_EQ(p["playerName"], "Taro");
    EXPECT_EQ(p["userId"], from.userId);
  }
  for (auto id : to->sink.threads()) EXPECT_NE(id, std::this_thread::get_id());
  // The main thread drains an inbox filled from the receive thread.
  PushInbox inbox;
  inbox.Push(got[0]);
  EXPECT_EQ(inbox.Drain().size(), 1u);
  EXPECT_TRUE(inbox.Drain().empty());
  to->client->Close();
}

TEST_F(PushTest, FriendPushesWithoutTheirRelationAreDropped) {
  auto to = Connect();
  Player from = NewPlayer();
  // No pending request: a SendRequest push is dropped, yet answers success.
  EXPECT_TRUE(Notify(from, to->player, "GsFriend:SendRequest", Json::object()).ok());
  EXPECT_TRUE(Notify(from, to->player, "GsFriend:Accept", Json::object()).ok());
  // DeleteRequest only when nothing is pending: this one goes through and marks the end.
  EXPECT_TRUE(Notify(from, to->player, "GsFriend:DeleteRequest", Json::object()).ok());
  ASSERT_TRUE(to->sink.WaitFor(1));
  auto got = to->sink.got();
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].subject, "GsFriend:DeleteRequest");
  // Nor does an invitation from someone who is not a friend; a blocker gets nothing.
  EXPECT_TRUE(Notify(from, to->player, "GsInbox:Invite", Json::object()).ok());
  Raw("friend", "registerBlackList", {{"targetUserId", from.userId}}, to->player.token);
  EXPECT_TRUE(Notify(from, to->player, "GsInbox:Invite", Json::object()).ok());
  Player other = NewPlayer();
  EXPECT_TRUE(Notify(other, to->player, "GsFriend:DeleteRequest", Json::object()).ok());
  ASSERT_TRUE(to->sink.WaitFor(2));
  EXPECT_EQ(to->sink.got()[1].issuer, "user:" + other.userId);
  to->client->Close();
}

TEST_F(PushTest, UnboundOrUnconnectedTargetsAreOffline) {
  Player from = NewPlayer(), to = NewPlayer();
  Answer a = Notify(from, to, "GsFriend:DeleteRequest", Json::object());
  EXPECT_TRUE(IsErrorWith(a, "offline"));
  EXPECT_TRUE(IsErrorWith(Notify(from, to, "GsFriend:DeleteRequest", Json::array()), "badRequest"));
  EXPECT_TRUE(IsErrorWith(Notify(from, to, "GsFriend:DeleteRequest", {{"big", std::string(3000, 'x')}}), "badRequest"));
}

TEST_F(PushTest, NoHandlerRunsAfterClose) {
  auto to = Connect();
  Player from = NewPlayer();
  ASSERT_TRUE(Notify(from, to->player, "GsFriend:DeleteRequest", Json::object()).ok());
  ASSERT_TRUE(to->sink.WaitFor(1));
  to->client->Close();  // joins the receive thread
  std::size_t seen = to->sink.got().size();
  // The session and its connection are revoked: the target is offline now.
  EXPECT_TRUE(IsErrorWith(Notify(from, to->player, "GsFriend:DeleteRequest", Json::object()), "offline"));
  EXPECT_EQ(to->sink.got().size(), seen);
  EXPECT_TRUE(to->client->restDisconnected());
}

TEST_F(PushTest, DisconnectFaultAndRevocationSignalTheClient) {
  auto to = Connect();
  Player from = NewPlayer();
  FaultRule f;
  f.operation = "gateway.sendNotification";
  f.kind = FaultKind::PushDisconnect;
  f.count = 1;
  service_->control().AddFault(f);
  EXPECT_TRUE(Notify(from, to->player, "GsFriend:DeleteRequest", Json::object()).ok());
  // The receive thread sees the server close the connection.
  auto deadline = std::chrono::steady_clock::now() + 5s;
  while (!to->client->pushDisconnected() && std::chrono::steady_clock::now() < deadline)
    std::this_thread::yield();
  EXPECT_TRUE(to->client->pushDisconnected());
  EXPECT_TRUE(to->sink.got().empty());
  to->client->Close();
}

TEST_F(PushTest, DelayedAndDroppedPushes) {
  auto to = Connect();
  Player from = NewPlayer();
  Befriend(from, to->player);
  FaultRule drop;
  drop.operation = "gateway.sendNotification";
  drop.kind = FaultKind::PushDrop;
  drop.count = 1;
  service_->control().AddFault(drop);
  EXPECT_TRUE(Notify(from, to->player, "GsInbox:Invite", {{"n", 1}}).ok());
  FaultRule delay;
  delay.operation = "gateway.sendNotification";
  delay.kind = FaultKind::PushDelay;
  delay.seconds = 3;
  delay.count = 1;
  service_->control().AddFault(delay);
  EXPECT_TRUE(Notify(from, to->player, "GsInbox:Invite", {{"n", 2}}).ok());
  EXPECT_TRUE(Notify(from, to->player, "GsInbox:Invite", {{"n", 3}}).ok());
  clock_->Advance(3000);  // the delayed one becomes due and still leads
  ASSERT_TRUE(to->sink.WaitFor(2));
  auto got = to->sink.got();
  EXPECT_EQ(Json::parse(got[0].payload)["n"], 2);
  EXPECT_EQ(Json::parse(got[1].payload)["n"], 3);
  to->client->Close();
}

TEST(PushHubTest, KeepsAtMost256PerConnection) {
  auto clock = std::make_shared<ManualClock>(1000);
  PushHub hub(clock);
  std::string id = hub.Open("tok", "u");
  ASSERT_TRUE(hub.Bind("tok", "u", true, nullptr));
  for (int i = 0; i < 300; ++i) hub.Deliver("u", PushMessage{"user:s", "GsInbox:Invite", std::to_string(i), 0, 0});
  PollResult r = hub.Poll(id, 0, 0);
  ASSERT_EQ(r.messages.size(), 256u);
  EXPECT_EQ(r.messages.front().payload, "44");  // the oldest were dropped
  EXPECT_EQ(hub.Poll(id, r.messages.back().seq, 0).messages.size(), 0u);
  // Sixty seconds unpolled: closed.
  clock->Advance(60001);
  EXPECT_FALSE(hub.HasBound("u"));
  bool duplicate = false;
  std::string a = hub.Open("t1", "v");
  hub.Bind("t1", "v", false, &duplicate);
  hub.Open("t2", "v");
  EXPECT_FALSE(hub.Bind("t2", "v", false, &duplicate));
  EXPECT_TRUE(duplicate);
  EXPECT_TRUE(hub.Bind("t2", "v", true, &duplicate));
  (void)a;
}

}  // namespace
}  // namespace bktest
