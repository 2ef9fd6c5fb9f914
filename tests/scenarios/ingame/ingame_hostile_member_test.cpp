// Three honest game clients and a fourth member "ux" in one point-match room on the in-process
// room server, each honest one with the whole stage scene and its own match flow. The fourth
// plays the same game but also speaks the room protocol itself (its own connection): what it
// forges is refused on every client with a line naming it, and the honest clients' round comes
// out as it would without it. A member who never comes (no state, no actor) is dropped after
// the wait, and the others play their round.
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "engine/core/log.h"
#include "engine/core/scene_manager.h"
#include "engine/platform/asset_delivery.h"
#include "engine/platform/clock.h"
#include "engine/time/time.h"
#include "game/actor/actor_controller.h"
#include "game/actor/actor_mover.h"
#include "game/actor/actor_sync.h"
#include "game/ingame/ingame_actor_manager.h"
#include "game/ingame/ingame_lobby.h"
#include "game/ingame/ingame_manager.h"
#include "game/network/ingame_mode.h"
#include "game/network/photon_event.h"
#include "game/playerdata/save_data.h"
#include "game/playerdata/user_manager.h"
#include "game/room_hub/lobby_main_connect.h"
#include "tests/game/network/net_test_support.h"

namespace netgame {
namespace {

const engine::Vector3 kCastleGoal(0.0f, 0.2f, 37.0f);
using PlayerState = LobbyMainConnect::PlayerState;

// What the fourth member does besides being in the room.
enum class Fourth { PlaysTheStage, NeverSaysItsState, NeverMakesAnActor };

// Keeps the four clients in all_ in the order ua, ub, uc, ux; honest_ holds the first three and
// hostile_ the last. All run in one process, so whatever asks for an instance() goes through the
// client's As, which picks whose singleton answers. Pointers fetched that way are then read
// directly.
class HostileMemberTest : public NetTest {
 protected:
  // Builds the room first and the stages after it. Its ASSERT lines leave just this function, so a
  // test has to wrap the call in ASSERT_NO_FATAL_FAILURE to stop when the setup fails.
  void Open(Fourth fourth) {
    // The mode is a global of the process, so TearDown puts it back for the tests that follow.
    savedMode_ = IngameConfig::gameMode;
    IngameConfig::gameMode = IngameMode::PointMatch;
    // The game's clock (and so its clear times) on the simulated time, as the binary runs it.
    engine::Clock::Follow([] { return 1798372800000LL + static_cast<int64_t>(engine::Time::unscaledTimeAsDouble() * 1000.0); });
    ASSERT_EQ(engine::AssetDelivery::Initialize().Status(), engine::DeliveryStatus::Succeeded);
    // The order matters: ua makes the room and the others join one after another, which gives ub
    // actor number 2 and ux actor number 4. The expected log lines further down contain these
    // numbers.
    for (const char* id : {"ua", "ub", "uc", "ux"}) {
      GameClient& c = NewClient(id);
      c->netObjectFactory = nullptr;  // the game's network templates
      c.As([&] { c.object->AddComponent<LobbyMainConnect>(); });
      all_.push_back(&c);
    }
    honest_ = {all_[0], all_[1], all_[2]};
    hostile_ = all_[3];
    PhotonManager::RoomOption option = MatchOption();
    option.maxPlayers = IngameConfig::maxConnectPlayer();
    ASSERT_TRUE(IntoNewRoom(*all_[0], option));
    for (size_t i = 1; i < all_.size(); ++i) ASSERT_TRUE(IntoRoomOf(*all_[i], *all_[0]));
    // Goes on once each of the four clients has an entry with an assigned index for all four
    // members, 16 pairs in all. The Entry calls in the tests dereference the result without a null
    // check and rely on this.
    ASSERT_TRUE(RunUntil([&] {
      for (GameClient* c : all_)
        for (GameClient* of : all_) {
          LobbyMainConnect::EntryPlayer* e = Entry(*c, of->userId);
          if (!e || e->index < 0) return false;
        }
      return true;
    }));
    for (GameClient* c : honest_) {
      ASSERT_TRUE(c->As([] { return engine::SceneManager::LoadScene("stage_athletic_castle"); })) << c->userId;
    }
    // In the other two modes ux stays in the room without loading the stage, so its client makes
    // no match and no actor.
    if (fourth == Fourth::PlaysTheStage) {
      ASSERT_TRUE(hostile_->As([] { return engine::SceneManager::LoadScene("stage_athletic_castle"); }));
    }
    // Reports the waiting state without a stage behind it. The others get past the wait for its
    // state and then wait for its actor, so this mode is dropped for a different reason than
    // NeverSaysItsState.
    if (fourth == Fourth::NeverMakesAnActor)
      hostile_->As([] { LobbyMainConnect::instance()->SetPlayerState(PlayerState::ingameWait); });
  }
  void TearDown() override {
    all_.clear();
    UserManager::Destroy();
    SaveData::Destroy();
    NetTest::TearDown();
    engine::AssetDelivery::Reset();
    IngameConfig::gameMode = savedMode_;
  }

  // Null until the client's stage scene has made its manager, so a caller that may come early has
  // to check it.
  static IngameManager* Match(GameClient& c) {
    return c.As([] { return IngameManager::instance(); });
  }
  // Null when the client has no hub or its hub has no entry for that user. Each client holds its
  // own copy of an entry, so the same user is looked up per client.
  static LobbyMainConnect::EntryPlayer* Entry(GameClient& c, const std::string& userId) {
    return c.As([&] {
      LobbyMainConnect* hub = LobbyMainConnect::instance();
      return hub ? hub->FindEntry(userId) : nullptr;
    });
  }
  // Gives 0 while the client has no actor for the user; the first wait of the forgery test reads 0
  // as "not spawned yet".
  static int32_t SyncId(GameClient& c, const std::string& userId) {
    return c.As([&] {
      ActorController* a = ActorController::Find(userId);
      return a ? a->syncId() : 0;
    });
  }
  // Moves the client's own actor on that client alone. The other clients have to learn of the
  // finish through the match itself, so callers wait for it.
  static void ToGoal(GameClient& c) {
    c.As([] { IngameActorManager::instance()->selfPlayer()->mover->SetPosition(kCastleGoal); });
  }
  // The predicate has to hold for the three honest clients in the same check; one that was true
  // earlier and has turned false again does not count.
  bool EveryHonestClient(const std::function<bool(GameClient&)>& pred, double seconds) {
    return RunUntil([&] {
      for (GameClient* c : honest_)
        if (!pred(*c)) return false;
      return true;
    }, seconds);
  }
  // The fourth member's own connection: it raises what it likes.
  void Forge(PhotonEventCode code, Value::Array content) {
    // Raises on the connection directly, past the match code that would build a proper notice. The
    // check on the result makes sure the event went out, so a missing refusal line later is not
    // just a failed send.
    ASSERT_TRUE(hostile_->As([&] {
      return PhotonManager::instance()->client()->Raise(static_cast<uint8_t>(code), Value(std::move(content)));
    }));
  }
  int32_t HostileActor() {
    return hostile_->As([] { return PhotonManager::instance()->client()->localActor(); });
  }
  // The part of a refusal line that names the sender. It needs the actor number, so it works only
  // after Open has brought ux into the room.
  std::string Sender() { return "from actor " + std::to_string(HostileActor()) + " (ux)"; }

  std::vector<GameClient*> all_, honest_;
  GameClient* hostile_ = nullptr;
  IngameMode savedMode_ = IngameMode::PointMatch;
};

// Forges in three phases (before the round, during it, and a take-over of a character), then plays
// the round to its end and checks that the scores show no trace of any of it.
TEST_F(HostileMemberTest, ForgedRoundNoticesAreRefusedEverywhereAndTheRoundComesOutAsPlayed) {
  ASSERT_NO_FATAL_FAILURE(Open(Fourth::PlaysTheStage));
  using A = Value::Array;
  using Code = PhotonEventCode;
  engine::LogCapture log;
  const std::string refusedFinish = "IngameEvents.OnFinishedNotice > refused " + Sender();

  // Before the round runs: a finish of its own.
  ASSERT_TRUE(RunUntil([&] {
    // Waits until each client has loaded its match and knows ux's actor. The forged notice carries
    // that actor's sync id, and without the actor it could be turned down for another reason than
    // the one expected here.
    for (GameClient* c : all_) {
      IngameManager* m = Match(*c);
      if (!m || !m->isLoaded || SyncId(*c, "ux") == 0) return false;
    }
    return true;
  }, 60.0));
  for (GameClient* c : all_) ASSERT_FALSE(Match(*c)->isReady()) << c->userId << ": the round has not begun";
  // The content is the actor's sync id, whether it cleared, and the time in milliseconds: here ux
  // claims a clear after one second.
  Forge(Code::InGameFinishedNotice, A{Value(SyncId(*hostile_, "ux")), Value(true), Value(int64_t(1000))});
  RunFor(0.5);
  // Four lines are the three honest clients and ux's own, since the capture sees the log of the
  // whole process and the forger's client gets the notice too.
  EXPECT_EQ(log.Count(refusedFinish + " for ux: the round does not run"), 4u) << log.Dump();

  ASSERT_TRUE(EveryHonestClient([](GameClient& c) { return Match(c)->isReady(); }, 60.0));
  // The forger's client must be in the round as well; otherwise it would refuse the next notices
  // as too early and the count of four would fail.
  ASSERT_TRUE(RunUntil([&] { return Match(*hostile_)->isReady(); }, 5.0));
  RunFor(2.0);
  // In the round: another player's finish or failure, its own at 1 ms or -5 ms, and a time-up.
  const struct {
    // The name labels a failure, and the line is the full log text each client is expected to
    // write, with the reason for the refusal.
    const char* name;
    Code code;
    A content;
    std::string line;
  } forgeries[] = {
      {"ub's finish", Code::InGameFinishedNotice, A{Value(SyncId(*hostile_, "ub")), Value(true), Value(int64_t(2000))},
       refusedFinish + ": ub's actor is not theirs"},
      {"ub's failure", Code::InGameFinishedNotice, A{Value(SyncId(*hostile_, "ub")), Value(false), Value(int64_t(2000))},
       refusedFinish + ": ub's actor is not theirs"},
      {"a clear at 1 ms", Code::InGameFinishedNotice, A{Value(SyncId(*hostile_, "ux")), Value(true), Value(int64_t(1))},
       refusedFinish + " for ux: time 1 ms"},
      {"a clear at -5 ms", Code::InGameFinishedNotice, A{Value(SyncId(*hostile_, "ux")), Value(true), Value(int64_t(-5))},
       refusedFinish + " for ux: time -5 ms"},
      {"a time-up", Code::InGameTimeupNotice, A{Value(std::vector<int32_t>{}), Value(int64_t(0))},
       "IngameEvents.OnTimeupNotice > refused " + Sender() + ": not the master"},
  };
  for (const auto& f : forgeries) {
    SCOPED_TRACE(f.name);
    // The first two forgeries expect the same line. Without the clear the second would find 8 of
    // them instead of 4.
    log.Clear();
    Forge(f.code, f.content);
    RunFor(0.5);
    EXPECT_EQ(log.Count(f.line), 4u) << "every client refuses it, the forger's own too\n" << log.Dump();
    for (GameClient* c : honest_) {
      // A refusal line alone is not enough: the notice must also leave both entries unfinished and
      // the round running.
      EXPECT_FALSE(Entry(*c, "ub")->IsRoundFinished()) << c->userId;
      EXPECT_FALSE(Entry(*c, "ux")->IsRoundFinished()) << c->userId;
      EXPECT_TRUE(Match(*c)->isReady()) << c->userId << ": the round runs on";
    }
  }

  // A take-over of ub's character: refused by the server, so ub still drives it everywhere.
  log.Clear();
  const svc::net::ViewId ubView =
      hostile_->As([] { return ActorController::Find(std::string("ub"))->sync->photonView()->viewId(); });
  // A true result says just that the request was sent. The refusal is the server's, so it is
  // looked for in the log and in who controls the view afterwards.
  ASSERT_TRUE(hostile_->As([&] { return PhotonManager::instance()->client()->RequestOwnership(ubView); }));
  RunFor(0.5);
  EXPECT_TRUE(log.Contains("Net.Server > refused RequestOwnership from actor " + std::to_string(HostileActor()) +
                           ": view " + ubView.ToString() + " of actor 2 is not taken over on request"))
      << log.Dump();
  for (GameClient* c : all_)
    EXPECT_EQ(c->As([] { return ActorController::Find(std::string("ub"))->sync->photonView()->controllerActorNumber(); }),
              2) << c->userId;

  // The round as played: ub first, ua second, uc and ux still running at the master's time-up.
  ToGoal(*all_[1]);
  // ub's finish has to be known to the honest clients before ua moves, which fixes the ranks 1 and
  // 2 checked below.
  ASSERT_TRUE(EveryHonestClient([](GameClient& c) { return Entry(c, "ub")->IsRoundFinished(); }, 10.0));
  ToGoal(*all_[0]);
  // The first finish cuts a point match's clock to 15 seconds, so 40 leave room for the time-up
  // and the scoring. The round count turning 1 shows that the round has been scored on that
  // client.
  ASSERT_TRUE(EveryHonestClient([](GameClient& c) {
    LobbyMainConnect* hub = c.As([] { return LobbyMainConnect::instance(); });
    return Match(c)->isComplated && hub && hub->roomStatus.roundCount == 1;
  }, 40.0)) << "every honest client scores the round";
  for (GameClient* c : honest_) {
    SCOPED_TRACE(c->userId);
    EXPECT_EQ(Entry(*c, "ub")->scoreStatus.roundRank, 1);
    EXPECT_EQ(Entry(*c, "ua")->scoreStatus.roundRank, 2);
    EXPECT_FALSE(Entry(*c, "ux")->scoreStatus.IsRoundClear);
    for (const char* id : {"ua", "ub", "uc", "ux"}) {
      // Compares each table with ua's, so the honest clients must agree on all four ranks and
      // scores, including those of uc and ux, whose exact ranks are not fixed here.
      EXPECT_EQ(Entry(*c, id)->scoreStatus.roundRank, Entry(*honest_[0], id)->scoreStatus.roundRank) << id;
      EXPECT_EQ(IngameLobby::score(Entry(*c, id)->scoreStatus), IngameLobby::score(Entry(*honest_[0], id)->scoreStatus))
          << id;
    }
  }
}

// Pairs a way of not coming with the reason the drop line must give for it.
struct NeverComes {
  Fourth fourth;
  const char* why;
};

class MemberWhoNeverComesTest : public HostileMemberTest, public ::testing::WithParamInterface<NeverComes> {};

TEST_P(MemberWhoNeverComesTest, IsDroppedAfterTheWaitAndTheOthersPlay) {
  engine::LogCapture log;
  ASSERT_NO_FATAL_FAILURE(Open(GetParam().fourth));
  RunFor(10.0);
  // Ten seconds is still inside the wait, so a round that already ran here would have given up on
  // the member too early.
  for (GameClient* h : honest_) EXPECT_FALSE(Match(*h)->isReady()) << "still waiting at 10 s";
  ASSERT_TRUE(EveryHonestClient([](GameClient& h) { return Match(h)->isReady(); }, 60.0)) << log.Dump();
  // At least three, one from each honest client; ux's own client may log the drop as well.
  EXPECT_GE(log.Count("LobbyMainConnect.DropPlayer > ux (actor 4): " + std::string(GetParam().why)), 3u)
      << log.Dump();
  for (GameClient* h : honest_) {
    EXPECT_FALSE(Match(*h)->isError) << h->userId;
    // The three who are left play on without an error, and the dropped member has no place in the
    // roster.
    EXPECT_EQ(h->As([] { return IngameActorManager::instance()->entryPlayers.size(); }), 3u) << h->userId;
  }
  EXPECT_TRUE(RunUntil([&] { return !hostile_->As([] { return PhotonManager::inRoom(); }); }, 5.0))
      << "the master closed its connection";
}

INSTANTIATE_TEST_SUITE_P(Waits, MemberWhoNeverComesTest,
                         ::testing::Values(NeverComes{Fourth::NeverSaysItsState, "state 5 not reached"},
                                           NeverComes{Fourth::NeverMakesAnActor, "no ready actor within 15 s"}),
                         [](const ::testing::TestParamInfo<NeverComes>& info) {
                           // The suffix of the test's name. GoogleTest wants these unique, so a
                           // further Fourth value in the list needs a name of its own here; as
                           // written it would fall into the second one.
                           return info.param.fourth == Fourth::NeverSaysItsState ? "NeverSaysItsState"
                                                                                 : "NeverMakesAnActor";
                         });

}  // namespace
}  // namespace netgame
