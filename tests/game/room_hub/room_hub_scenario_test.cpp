// Several game clients with their room hubs on the in-process room server, simulated clock: a
// point-match room fills with computer players and the match timer starts the match, the master
// leaves mid-match and the next one carries on, a user id comes in twice, and three rounds are
// scored alike on every client from the same raised events, in every scored mode.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <sstream>

#include "engine/core/scene_object.h"
#include "engine/time/time.h"
#include "game/core/string_hash.h"
#include "game/network/photon_event.h"
#include "game/playerdata/catalogue_object.h"
#include "game/playerdata/collection_data.h"
#include "game/playerdata/stage_obj.h"
#include "game/room_hub/match_timer.h"
#include "tests/game/room_hub/hub_test_support.h"

namespace netgame {
namespace {

class HubScenario : public HubTest {
 protected:
  // `n` clients u0..u(n-1) in one match room; u0 made it and is the master.
  void Gather(int n, int maxPlayers = 15) {
    auto option = MatchOption();
    option.maxPlayers = maxPlayers;
    for (int i = 0; i < n; ++i) {
      GameClient& c = NewClient("u" + std::to_string(i));
      hubs.push_back(AttachHub(c));
      ASSERT_TRUE(i == 0 ? IntoNewRoom(c, option) : IntoRoomOf(c, *clients[0]));
    }
    for (auto& h : hubs) WAIT_FOR(h->hub->entryPlayers.size() == static_cast<size_t>(n));
  }
  // Every client makes its own profile list and offers it; the master's wins everywhere.
  void PublishProfiles() {
    for (auto& h : hubs)
      h->client->As([&] {
        LobbyMainConnect::NpcProfileList list;
        list.CreteNpcs(IngameConfig::maxEntryPlayer());
        if (!h->hub->roomStatus.npcProfiles.isSync) {
          h->hub->roomStatus.npcProfiles = list;
          h->hub->SendNpcProfiles();
        }
      });
    for (auto& h : hubs) WAIT_FOR(h->hub->roomStatus.npcProfiles.isSync);
  }
  // The matching screen's pace: one more computer player at a time, from the master.
  void FillTo(int entries) {
    for (int guard = 0; guard < 100 && hubs[0]->hub->joinedEntryCount() < entries; ++guard) {
      hubs[0]->client->As([&] { hubs[0]->hub->SpawnNpc(1); });
      RunFor(0.25);
    }
    for (auto& h : hubs) WAIT_FOR(h->hub->joinedEntryCount() == entries);
  }
  static std::vector<std::string> Ids(const Hub& hub) {
    std::vector<std::string> out;
    for (const auto& e : hub.entryPlayers) out.push_back(e->userId);
    return out;
  }
  void ExpectSameEntriesEverywhere() {
    for (auto& h : hubs) EXPECT_EQ(Ids(*h->hub), Ids(*hubs[0]->hub)) << h->client->userId;
  }

  std::vector<std::unique_ptr<HubClient>> hubs;
};

TEST_F(HubScenario, APointMatchRoomFillsWithComputerPlayersAndTheTimerStartsTheMatch) {
  IngameConfig::gameMode = IngameMode::PointMatch;
  Gather(3);
  PublishProfiles();
  FillTo(15);
  ExpectSameEntriesEverywhere();

  // Names from the pool, no name twice, levels by skill, the same profile on every client.
  std::string pool = CollectionData::instance().dataCollection.Find<TextAsset>("ai_names")->text;
  std::set<std::string> names;
  for (const auto& e : hubs[0]->hub->entryPlayers) {
    if (!e->IsNpc) continue;
    const std::string& name = e->status.profile.playerName;
    EXPECT_NE(pool.find(name), std::string::npos) << name;
    names.insert(name);
    const int level = e->cpuLevel();
    EXPECT_GE(level, 1);
    EXPECT_LE(e->status.profile.level, 5 * level + 1);
    for (auto& h : hubs) EXPECT_EQ(h->hub->FindEntry(e->userId)->cpuLevel(), level);
  }
  EXPECT_EQ(names.size(), 12u);
  std::set<int> indexes;
  for (const auto& e : hubs[2]->hub->entryPlayers) indexes.insert(e->index);
  EXPECT_EQ(indexes.size(), 15u) << "every entry has its own index";
  EXPECT_EQ(*indexes.rbegin(), 14);

  // The room is full: every client's screen asks for 10 s; the master's time-out starts the match.
  std::vector<MatchTimer*> timers;
  std::map<std::string, std::vector<int>> seen;
  for (auto& h : hubs)
    h->client->As([&] {
      MatchTimer* t = engine::SceneObject::Create("MatchTimer")->AddComponent<MatchTimer>();
      Hub* hub = h->hub.get();
      t->onMatchTimeout.Add([hub] { hub->SetMatchStart(); });
      std::vector<int>* mine = &seen[h->client->userId];
      hub->onUpdateRoomProperty.Add([hub, mine](PropertyType type) {
        if (type == PropertyType::RoomTimer) mine->push_back(hub->roomStatus.timer);
      });
      timers.push_back(t);
    });
  rt->Step();
  const double start = engine::Time::timeAsDouble();
  for (size_t i = 0; i < hubs.size(); ++i) hubs[i]->client->As([&] { timers[i]->UpdateMatchTimer(10.0f); });
  for (auto& h : hubs) WAIT_FOR(h->hub->isMatchStart);
  EXPECT_NEAR(engine::Time::timeAsDouble() - start, 10.0, 0.5);
  for (auto& [user, values] : seen) {
    ASSERT_FALSE(values.empty()) << user;
    EXPECT_EQ(values.front(), 9) << user;
    EXPECT_EQ(values.back(), 0) << user;
    EXPECT_TRUE(std::is_sorted(values.rbegin(), values.rend())) << user;
  }
}

TEST_F(HubScenario, TheMasterLeavesMidMatchAndTheNewMasterCarriesOn) {
  IngameConfig::gameMode = IngameMode::PointMatch;
  Gather(3);
  PublishProfiles();
  FillTo(5);
  hubs[0]->client->As([&] { hubs[0]->hub->SetMatchStart(); });
  for (auto& h : hubs) WAIT_FOR(h->hub->isMatchStart);

  (*clients[0])->LeaveRoom();
  WAIT_FOR(hubs[1]->client->As([] { return PhotonManager::isMaster(); }));
  for (size_t i = 1; i < hubs.size(); ++i) {
    Hub& hub = *hubs[i]->hub;
    WAIT_FOR(hub.FindEntry("u0")->state == PlayerState::Retired);
    EXPECT_EQ(hub.entryPlayers.size(), 5u) << "after the start a leaver stays, retired";
    EXPECT_EQ(hub.joinedEntryCount(), 4);
    EXPECT_EQ(hub.joinedNpcEntryCount(), 2) << "the computer players stay with the room";
  }
  // A client that is not the master cannot raise the count; the new master can.
  hubs[2]->client->As([&] { hubs[2]->hub->SpawnNpc(1); });
  RunFor(0.5);
  EXPECT_EQ(hubs[2]->hub->joinedNpcEntryCount(), 2);
  hubs[1]->client->As([&] { hubs[1]->hub->SpawnNpc(1); });
  for (size_t i = 1; i < hubs.size(); ++i) WAIT_FOR(hubs[i]->hub->joinedNpcEntryCount() == 3);
  hubs[1]->client->As([&] { hubs[1]->hub->SetStage("stage_next"); });
  for (size_t i = 1; i < hubs.size(); ++i) WAIT_FOR(hubs[i]->hub->roomStatus.stageId == "stage_next");
  EXPECT_EQ(Ids(*hubs[1]->hub), Ids(*hubs[2]->hub)) << "the new master dealt the seats for both";
  for (size_t k = 0; k < hubs[1]->hub->entryPlayers.size(); ++k) {
    EXPECT_EQ(hubs[1]->hub->entryPlayers[k]->index, static_cast<int>(k));
    EXPECT_EQ(hubs[2]->hub->entryPlayers[k]->index, static_cast<int>(k));
  }
}

TEST_F(HubScenario, AUserWhoComesInTwiceKeepsOneEntryOnEveryClient) {
  IngameConfig::gameMode = IngameMode::PointMatch;
  Gather(2);
  GameClient& again = NewClient("u1");  // the same user on a second device
  hubs.push_back(AttachHub(again));
  ASSERT_TRUE(IntoRoomOf(again, *clients[0]));
  const int newcomer = again.As([] { return PhotonManager::actorNumber(); });
  WAIT_FOR(clients[1]->Saw(Status::Disconnected) || clients[1]->Saw(Status::ConnectionFailed));
  RunFor(1.0);
  for (Hub* hub : {hubs[0]->hub.get(), hubs[2]->hub.get()}) {
    EXPECT_EQ(Ids(*hub), (std::vector<std::string>{"u0", "u1"}));
    ASSERT_NE(hub->FindEntry("u1"), nullptr);
    ASSERT_TRUE(hub->FindEntry("u1")->photonPlayer);
    EXPECT_EQ(hub->FindEntry("u1")->photonPlayer->actorNumber, newcomer);
    EXPECT_TRUE(hub->FindEntry("u1")->IsJoined());
  }
}

// ---- three rounds scored on every client ----

struct RoundScript {
  StageObj::StageType kind;
  // Finish notices in order: entry position (in u0's entry order) and cleared; the rest time out.
  std::vector<std::pair<int, bool>> finishes;
};

class ScoresAlike : public HubScenario, public ::testing::WithParamInterface<IngameMode> {
 protected:
  // Every client scores from the events it receives, as the match events do.
  void Listen(HubClient& h) {
    h.client->As([&] {
      Hub* hub = h.hub.get();
      PhotonEvent::AddCallback([hub](const EventData& e) {
        const auto* v = e.content.array();
        auto idOf = [hub](int32_t hash) -> std::string {
          for (const auto& x : hub->entryPlayers)
            if (x->userIdHash() == hash) return x->userId;
          return {};
        };
        if (e.code == static_cast<int>(PhotonEventCode::InGameFinishedNotice) && v && v->size() == 3) {
          hub->AddFinishUser(idOf(*(*v)[0].AsInt32()), *(*v)[2].AsInt64(), 0, 1, *(*v)[1].AsBool(), true);
        } else if (e.code == static_cast<int>(PhotonEventCode::InGameTimeupNotice) && v && v->size() == 2) {
          std::vector<std::string> rest;
          for (const Value& x : *(*v)[0].array()) rest.push_back(idOf(*x.AsInt32()));
          hub->FinishRestUsers(rest);
        }
      });
    });
  }
  // One line per entry with everything the rules decided. The end lines ("1stBonus",
  // "playBonus", "distance") are left out: they come when the match ends for the local player,
  // which in a battle match or a challenge is when that client's own player is out.
  static std::string Digest(const Hub& hub) {
    std::ostringstream out;
    for (const auto& e : hub.entryPlayers) {
      out << e->userId << " rank " << e->scoreStatus.rank << " round " << e->scoreStatus.roundRank << " alive "
          << e->IsAlive << " state " << static_cast<int>(e->state) << " t " << e->scoreStatus.totalTimeMs << ":";
      for (const auto& l : e->scoreStatus.history)
        if (l.name != "1stBonus" && l.name != "playBonus" && l.name != "distance") out << " " << l.name << "=" << l.value;
      out << "\n";
    }
    out << "rounds " << hub.roomStatus.roundCount << " deadline " << hub.roomStatus.roundDeadline;
    return out.str();
  }
};

TEST_P(ScoresAlike, ThreeRoundsOnEveryClient) {
  const IngameMode mode = GetParam();
  IngameConfig::gameMode = mode;
  StageObj stage;
  Gather(3);
  // Every client plays the stage (the configuration is one per client, as its stage scene is).
  for (auto& h : hubs)
    h->client->As([&] { engine::SceneObject::Create("IngameConfig")->AddComponent<IngameConfig>()->stageObj = &stage; });
  if (!IngameConfig::IsSingleGameMode()) {
    PublishProfiles();
    FillTo(6);
  }
  hubs[0]->client->As([&] { hubs[0]->hub->SetMatchStart(); });
  for (auto& h : hubs) {
    WAIT_FOR(h->hub->isMatchStart);
    Listen(*h);
  }
  ExpectSameEntriesEverywhere();

  const RoundScript rounds[] = {
      {StageObj::StageType::Athletic, {{3, true}, {0, true}, {1, false}, {4, true}}},
      {StageObj::StageType::Survive, {{2, false}, {5, false}}},
      {StageObj::StageType::CoinRace, {{1, true}, {2, true}}},
  };
  int eventsSent = 0;
  for (const RoundScript& round : rounds) {
    stage.stageType = round.kind;
    for (auto& h : hubs)
      h->client->As([&] {
        h->hub->ResetRoundScores();
        h->hub->SetDeadlineRank();
      });
    // Each finisher's own client announces it; the master announces for the computer players.
    const auto& order = hubs[0]->hub->entryPlayers;
    for (const std::pair<int, bool>& finish : round.finishes) {
      const int pos = finish.first;  // named copies: the lambda below captures them
      const bool cleared = finish.second;
      if (pos >= static_cast<int>(order.size()) || !order[pos]->IsJoined() || !order[pos]->IsAlive) continue;
      const std::string id = order[pos]->userId;
      HubClient* sender = hubs[0].get();
      for (auto& h : hubs)
        if (h->client->userId == id) sender = h.get();
      sender->client->As([&] {
        PhotonEvent::SendRaiseEvent(PhotonEventCode::InGameFinishedNotice,
                                    Value(Value::Array{Value(int32_t(StringHash::GetHash(id))), Value(cleared),
                                                       Value(int64_t(20000 + 1000 * pos))}));
      });
      ++eventsSent;
      RunFor(0.1);
    }
    hubs[0]->client->As([&] {
      Value::Array rest;
      for (const auto& e : order)
        if (e->IsJoined() && e->IsAlive && !e->IsRoundFinished()) rest.push_back(Value(int32_t(e->userIdHash())));
      PhotonEvent::SendRaiseEvent(PhotonEventCode::InGameTimeupNotice, Value(Value::Array{Value(rest), Value(int64_t(90000))}));
    });
    RunFor(1.0);
    for (auto& h : hubs)
      h->client->As([&] {
        h->hub->CalcScores();
        h->hub->UpdateRetiredUsers();
      });
  }
  ASSERT_GT(eventsSent, 0);
  const std::string expected = Digest(*hubs[0]->hub);
  for (auto& h : hubs) EXPECT_EQ(Digest(*h->hub), expected) << h->client->userId;
  EXPECT_NE(expected.find("rounds 3"), std::string::npos) << expected;

  // The end lines: each client records its own play bonus once the match is over.
  for (auto& h : hubs)
    h->client->As([&] {
      Entry* self = h->hub->SelfEntry();
      ASSERT_NE(self, nullptr);
      const bool over = h->hub->IsFinishRound();
      const auto& lines = self->scoreStatus.history;
      const bool hasPlayBonus = std::any_of(lines.begin(), lines.end(), [](const auto& l) { return l.name == "playBonus"; });
      EXPECT_EQ(hasPlayBonus, over || mode == IngameMode::Training) << h->client->userId << "\n" << Digest(*h->hub);
    });
  if (mode == IngameMode::PointMatch) {
    int firsts = 0;
    for (const auto& e : hubs[0]->hub->entryPlayers)
      for (const auto& l : e->scoreStatus.history) firsts += l.name == "1stBonus";
    EXPECT_EQ(firsts, 1) << "the winner's bonus, once, after round 3";
  }
}

INSTANTIATE_TEST_SUITE_P(Modes, ScoresAlike,
                         ::testing::Values(IngameMode::PointMatch, IngameMode::BattleMatch, IngameMode::Training,
                                           IngameMode::Challenge),
                         [](const auto& info) {
                           switch (info.param) {
                             case IngameMode::PointMatch: return std::string("PointMatch");
                             case IngameMode::BattleMatch: return std::string("BattleMatch");
                             case IngameMode::Training: return std::string("Training");
                             default: return std::string("Challenge");
                           }
                         });

}  // namespace
}  // namespace netgame
