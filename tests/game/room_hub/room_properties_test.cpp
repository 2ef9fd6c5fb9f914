// What every client does with a room or player property change, applied by hand: computer-player
// counts and profiles, stage indexes, the start flags, and peers' values that must be refused.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>

#include "engine/core/log.h"
#include "engine/core/object_api.h"
#include "game/core/string_hash.h"
#include "game/playerdata/record_fields.h"
#include "game/playerdata/user_gs2.h"
#include "tests/game/room_hub/hub_test_support.h"

namespace netgame {
namespace {

using RoomProperties = HubTest;
using K = RoomPropertyKey;

std::string ProfilesJson(int count, const std::string& prefix) {
  LobbyMainConnect::NpcProfileList list;
  for (int i = 0; i < count; ++i) list.profiles.push_back(Npc(prefix + std::to_string(i), 1 + i % 10));
  return RecordJson::ToText(list);
}

PropertyTable Change(std::initializer_list<std::pair<const char*, Value>> values) {
  PropertyTable t;
  for (const auto& [k, v] : values) t[k] = v;
  return t;
}

TEST_F(RoomProperties, ComputerPlayerCountsAreClampedToPlacesAndProfiles) {
  struct Case {
    IngameMode mode;
    int humans;
    int profiles;
    int count;
    int expected;
  };
  const Case cases[] = {
      {IngameMode::Park, 3, 10, 7, 7},          // room enough
      {IngameMode::Park, 3, 12, 9, 7},          // 10 places, 3 humans
      {IngameMode::PointMatch, 2, 5, 9, 5},     // only 5 profiles
      {IngameMode::BattleMatch, 1, 30, 30, 24},  // 25 entries
      {IngameMode::PointMatch, 2, 5, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(static_cast<int>(c.mode)) + " humans " + std::to_string(c.humans) + " count " +
                 std::to_string(c.count));
    IngameConfig::gameMode = c.mode;
    Hub& hub = BareHub();
    for (int h = 0; h < c.humans; ++h) hub.AddPlayer(Human(h + 1, "h" + std::to_string(h)));
    hub.PhotonManager_onRoomPropertiesUpdate(
        Change({{K::npcProfiles, Value(ProfilesJson(c.profiles, "cpu"))}, {K::npcSpawnCount, Value(int32_t(c.count))}}));
    EXPECT_EQ(hub.joinedNpcEntryCount(), c.expected);
    EXPECT_EQ(hub.roomStatus.npcSpawnCount, c.expected);
    EXPECT_TRUE(hub.roomStatus.npcProfiles.isSync);
    if (c.expected > 0) {
      EXPECT_EQ(hub.entryPlayers.back()->userId, "cpu" + std::to_string(c.expected - 1)) << "profile i makes entry i";
      EXPECT_EQ(hub.entryPlayers.back()->cpuLevel(), 1 + (c.expected - 1) % 10);
    }
    engine::DestroyImmediate(hub.gameObject());
  }
}

TEST_F(RoomProperties, ProfilesAndCountInOneChangeFillFromTheNewProfiles) {
  Hub& hub = BareHub();
  HubEvents ev;
  ev.Watch(hub);
  hub.PhotonManager_onRoomPropertiesUpdate(
      Change({{K::npcProfiles, Value(ProfilesJson(4, "old"))}, {K::npcSpawnCount, Value(int32_t(2))}}));
  ASSERT_EQ(Ids(hub), (std::vector<std::string>{"old0", "old1"}));
  // A new list with a higher count: the entries already made stay, the new ones come from it.
  hub.PhotonManager_onRoomPropertiesUpdate(
      Change({{K::npcSpawnCount, Value(int32_t(3))}, {K::npcProfiles, Value(ProfilesJson(4, "new"))}}));
  EXPECT_EQ(Ids(hub), (std::vector<std::string>{"old0", "old1", "new2"}));
  EXPECT_EQ(hub.FindEntry("old0")->cpuLevel(), 1) << "a profile gone from the list gives level 1";
  // Fewer removes from the end; a negative count removes all and is kept as it came.
  hub.PhotonManager_onRoomPropertiesUpdate(Change({{K::npcSpawnCount, Value(int32_t(1))}}));
  EXPECT_EQ(Ids(hub), (std::vector<std::string>{"old0"}));
  hub.PhotonManager_onRoomPropertiesUpdate(Change({{K::npcSpawnCount, Value(int32_t(-3))}}));
  EXPECT_TRUE(hub.entryPlayers.empty());
  EXPECT_EQ(hub.roomStatus.npcSpawnCount, -3);
  EXPECT_EQ(std::count(ev.room.begin(), ev.room.end(), PropertyType::NpcSpawn), 4);
}

TEST_F(RoomProperties, StageStatusSetsIndexesAndOrder) {
  Hub& hub = BareHub();
  AddNpcs(hub, {"a", "b", "c", "d"});
  auto idx = [](const std::string& id, int index) {
    return LobbyMainConnect::EntryIdx{StringHash::GetHash(id), index};
  };
  struct Case {
    const char* what;
    std::vector<LobbyMainConnect::EntryIdx> list;
    std::vector<std::string> order;
  };
  const Case cases[] = {
      {"all listed", {idx("a", 3), idx("b", 1), idx("c", 0), idx("d", 2)}, {"c", "b", "d", "a"}},
      {"missing hashes get 0 and move to the front in their order", {idx("c", 1), idx("b", 2)}, {"d", "a", "c", "b"}},
      {"an empty list sets every index to 0 and keeps the order", {}, {"d", "a", "c", "b"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    LobbyMainConnect::StageStatus status{"stage_1", c.list};
    hub.PhotonManager_onRoomPropertiesUpdate(Change({{K::stageStatus, Value(RecordJson::ToText(status))}}));
    EXPECT_EQ(Ids(hub), c.order);
  }
  EXPECT_EQ(hub.roomStatus.stageHist, (std::vector<std::string>{"stage_1", "stage_1", "stage_1"}));
  EXPECT_EQ(hub.roomStatus.stageId, "stage_1");
}

TEST_F(RoomProperties, StartFlagsTimerAndMode) {
  Hub& hub = BareHub();
  HubEvents ev;
  ev.Watch(hub);
  hub.PhotonManager_onRoomPropertiesUpdate(Change({{K::matchStart, Value(false)},
                                                   {K::roomTimer, Value(int32_t(42))},
                                                   {K::gameMode, Value(int32_t(3))},
                                                   {K::partyStart, Value(true)}}));
  EXPECT_TRUE(hub.isMatchStart) << "the flag is acted on whatever it carries";
  EXPECT_TRUE(hub.isPartyStart);
  EXPECT_EQ(hub.roomStatus.timer, 42);
  EXPECT_EQ(IngameConfig::gameMode, IngameMode::BattleMatch);
  EXPECT_EQ(ev.room, (std::vector<PropertyType>{PropertyType::RoomTimer, PropertyType::GameModeChange,
                                                PropertyType::MatchStart, PropertyType::PartyStart}));
}

TEST_F(RoomProperties, PeersValuesOfTheWrongKindOrShapeAreRefused) {
  Hub& hub = BareHub();
  hub.AddPlayer(Human(2, "ann"));
  AddNpcs(hub, {"a"});
  const auto before = Ids(hub);
  struct Case {
    const char* key;
    Value value;
  };
  const Case cases[] = {
      {K::npcSpawnCount, Value("7")},
      {K::roomTimer, Value(int64_t(5))},
      {K::gameMode, Value(int32_t(99))},
      {K::stageStatus, Value("{not json")},
      {K::stageStatus, Value("{\"stageId\": 5}")},
      {K::npcProfiles, Value(int32_t(1))},
      {K::npcProfiles, Value("{\"profiles\": [{\"_cpuLevel\": \"high\"}]}")},
      {K::blackUsers, Value("[1,2]")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.key) + " = " + c.value.ToString());
    engine::LogCapture log;
    HubEvents ev;
    ev.Watch(hub);
    hub.PhotonManager_onRoomPropertiesUpdate(Change({{c.key, c.value}}));
    EXPECT_TRUE(log.Contains("refused")) << log.Dump();
    EXPECT_TRUE(ev.room.empty());
    EXPECT_EQ(Ids(hub), before);
    EXPECT_EQ(hub.roomStatus.timer, 0);
    EXPECT_EQ(IngameConfig::gameMode, IngameMode::PointMatch);
    EXPECT_TRUE(hub.roomStatus.stageHist.empty());
    EXPECT_FALSE(hub.roomStatus.npcProfiles.isSync);
    hub.onEntryPlayer.Clear();
    hub.onUpdateRoomProperty.Clear();
  }
}

TEST_F(RoomProperties, PlayerPropertiesReachTheirEntryOnly) {
  Hub& hub = BareHub();
  hub.AddPlayer(Human(2, "ann"));
  std::vector<PropertyType> seen;
  hub.onUpdatePlayer.Add([&](Entry& e, PropertyType t) {
    EXPECT_EQ(e.userId, "ann");
    seen.push_back(t);
  });
  LobbyMainConnect::PlayerProfile card;
  card.profile.playerName = "Ann";
  card.blackList = {"bob"};
  Player ann = Human(2, "ann");
  hub.PhotonManager_onPlayerPropertiesUpdate(ann, Change({{PlayerPropertyKey::reply, Value(int32_t(4))},
                                                          {PlayerPropertyKey::ping, Value(int32_t(33))},
                                                          {PlayerPropertyKey::idx, Value(int32_t(6))},
                                                          {PlayerPropertyKey::state, Value(int32_t(2))},
                                                          {PlayerPropertyKey::status, Value(RecordJson::ToText(card))}}));
  Entry* e = hub.FindEntry("ann");
  EXPECT_EQ(seen, (std::vector<PropertyType>{PropertyType::PlayerStatus, PropertyType::PlayerState}));
  EXPECT_EQ(e->status.profile.playerName, "Ann");
  EXPECT_EQ(e->status.blackList, (std::vector<std::string>{"bob"}));
  EXPECT_EQ(e->state, PlayerState::Busy);
  EXPECT_EQ(e->index, 6);
  EXPECT_EQ(e->ping, 33);

  // Refused: wrong kinds, a state that does not exist; ignored: a player without an entry.
  engine::LogCapture log;
  e->noReplyTime = 5.0f;
  hub.PhotonManager_onPlayerPropertiesUpdate(ann, Change({{PlayerPropertyKey::status, Value(int32_t(1))},
                                                          {PlayerPropertyKey::state, Value(int32_t(40))},
                                                          {PlayerPropertyKey::reply, Value("x")},
                                                          {PlayerPropertyKey::idx, Value(true)}}));
  EXPECT_EQ(log.Count("refused"), 4u) << log.Dump();
  EXPECT_EQ(seen.size(), 2u);
  EXPECT_EQ(e->status.profile.playerName, "Ann");
  EXPECT_EQ(e->state, PlayerState::Busy);
  EXPECT_EQ(e->index, 6);
  EXPECT_EQ(e->noReplyTime, 5.0f);
  hub.PhotonManager_onPlayerPropertiesUpdate(Human(9, "zed"), Change({{PlayerPropertyKey::state, Value(int32_t(3))}}));
  EXPECT_EQ(hub.entryPlayers.size(), 1u);
}

TEST_F(RoomProperties, UserIdHashesForTheLobby) {
  EXPECT_EQ(UserGs2::GetTextHash("abc"), 1099313834);
  EXPECT_EQ(UserGs2::GetTextHash(""), 371857150);
  PhotonManager::RoomOption option;
  Hub& hub = BareHub();
  hub.UpdateBlackUsersProperty(&option);
  ASSERT_TRUE(option.customProperties && option.customPropertiesForLobby);
  EXPECT_TRUE(option.customProperties->ContainsKey(K::entrys));
  EXPECT_TRUE(option.customProperties->ContainsKey(K::blacks));
  EXPECT_EQ(*option.customPropertiesForLobby, (std::vector<std::string>{"entrys", "blacks"}));
  hub.UpdateBlackUsersProperty(&option);
  EXPECT_EQ(option.customPropertiesForLobby->size(), 2u) << "listed once";
}

TEST_F(RoomProperties, AListedRoomsModeReadsOnlyAsAMode) {
  struct Case {
    std::optional<Value> value;
    bool found;
    IngameMode mode;
  };
  const Case cases[] = {
      {Value(int32_t(3)), true, IngameMode::BattleMatch},
      {std::nullopt, false, IngameMode::Park},
      {Value(int32_t(42)), false, IngameMode::Park},
      {Value("3"), false, IngameMode::Park},
  };
  for (const Case& c : cases) {
    RoomInfo room;
    room.name = "r";
    if (c.value) room.properties.Set(K::gameMode, *c.value);
    IngameMode mode = IngameMode::Park;
    EXPECT_EQ(Hub::GetGameMode(room, mode), c.found);
    EXPECT_EQ(mode, c.mode);
  }
}

TEST_F(RoomProperties, EveryKeyHasOneKind) {
  for (const char* key : {K::entrys, K::blacks, K::blackUsers, K::npcProfiles, K::stageStatus})
    EXPECT_EQ(RoomPropertyKind(key), svc::net::ValueKind::String) << key;
  for (const char* key : {K::roomTimer, K::gameMode, K::npcSpawnCount})
    EXPECT_EQ(RoomPropertyKind(key), svc::net::ValueKind::Int32) << key;
  EXPECT_EQ(RoomPropertyKind(K::matchStart), svc::net::ValueKind::Bool);
  EXPECT_EQ(RoomPropertyKind("unknown"), std::nullopt);
  EXPECT_EQ(PlayerPropertyKind(PlayerPropertyKey::status), svc::net::ValueKind::String);
  EXPECT_EQ(PlayerPropertyKind(PlayerPropertyKey::reply), svc::net::ValueKind::Int32);
}

}  // namespace
}  // namespace netgame
