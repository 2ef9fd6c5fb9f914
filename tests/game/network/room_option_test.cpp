// Lobby keys and filters of the access layer: what a room publishes and what a search asks.
#include <gtest/gtest.h>

#include "game/core/debug_object.h"
#include "services/net/lobby_filter.h"
#include "tests/game/network/net_test_support.h"

namespace netgame {
namespace {

using svc::net::LobbyFilter;

// None of these tests enters a room: keys and filters are worked out from the option record, the
// client's connectVer and the DebugObject statics.
class RoomOptionTest : public NetTest {};

// A room without a password still publishes C2, so a search for such rooms can ask for C2 = "None"
// rather than test for a missing key.
TEST_F(RoomOptionTest, PasswordStandsInAsNoneWhenEmpty) {
  PhotonManager::RoomOption o;
  EXPECT_EQ(o.Password(), "None");
  o.password = "aB3dE5gH";
  EXPECT_EQ(o.Password(), "aB3dE5gH");
  // Defaults of a new record.
  PhotonManager::RoomOption d;
  EXPECT_EQ(d.lobbyName, "inGameLobby");
  EXPECT_EQ(d.rankRange, 1);
  EXPECT_EQ(d.maxPlayers, 10);
  EXPECT_TRUE(d.isVisible && d.isOpen && d.publishUserId);
  EXPECT_FALSE(d.cleanupCacheOnLeave);
}

TEST_F(RoomOptionTest, RoomParameterPublishesTheFiveKeysThenCustomOnes) {
  GameClient& a = NewClient("ua");
  PhotonManager::RoomOption o = PartyOption("");
  o.rank = 4;
  PropertyTable props;
  std::vector<std::string> keys;
  a->GetRoomParameter(o, props, keys);
  // C9 is the one key here that does not come from the option: it is the client's version key,
  // which depends on connectVer and the debug flags.
  EXPECT_EQ(props.ToString(), "{C0=\"Party\",C1=\"Match\",C2=\"None\",C3=4,C9=6}");
  EXPECT_EQ(keys, (std::vector<std::string>{"C0", "C1", "C2", "C3", "C9"}));

  PropertyTable custom;
  custom["gameMode"] = Value(int32_t(2));
  custom["C0"] = Value("Override");
  o.customProperties = custom;
  o.customPropertiesForLobby = std::vector<std::string>{"gameMode"};
  // The same two containers are passed again without being emptied. Six keys rather than eleven
  // show that the call replaces the earlier list, and the overridden C0 is not listed twice.
  a->GetRoomParameter(o, props, keys);
  // The same key is replaced in place; new keys come after.
  EXPECT_EQ(props.ToString(), "{C0=\"Override\",C1=\"Match\",C2=\"None\",C3=4,C9=6,gameMode=2}");
  EXPECT_EQ(keys.back(), "gameMode");
  EXPECT_EQ(keys.size(), 6u);
}

// One search and the two texts it should give. `allFilter` leaves out the C0 and C3 terms, so it
// spans room kinds and ranks but still asks for the same find type, password and version.
struct FilterCase {
  const char* name;
  std::string roomId, findType, password;
  int rank, rankRange, connectVer;
  bool debug;
  const char* filter;
  const char* allFilter;
};

TEST_F(RoomOptionTest, FiltersReadAsTheGameWritesThem) {
  // Rank 0 adds no C3 term. Otherwise the window runs from rank minus rankRange to rank plus
  // rankRange, held between 0 and the largest int: 5 with 2 gives 3 to 7, 1 with 5 gives 0 to 6
  // instead of -4 to 6, and 2147483647 with 5 stops at 2147483647 instead of wrapping.
  const FilterCase cases[] = {
      {"point match", "PointMatch", "Match", "", 0, 1, 3, false,
       "C0 = \"PointMatch\" AND C1 = \"Match\" AND C2 = \"None\" AND C9 = 6",
       "C1 = \"Match\" AND C2 = \"None\" AND C9 = 6"},
      {"party, rank 1, debug", "Party", "Match", "aB3dE5gH", 1, 1, 3, true,
       "C0 = \"Party\" AND C1 = \"Match\" AND C2 = \"aB3dE5gH\" AND (C3 BETWEEN 0 AND 2) AND C9 = 7",
       "C1 = \"Match\" AND C2 = \"aB3dE5gH\" AND C9 = 7"},
      {"rank 5 range 2", "PointMatch", "Match", "", 5, 2, 3, false,
       "C0 = \"PointMatch\" AND C1 = \"Match\" AND C2 = \"None\" AND (C3 BETWEEN 3 AND 7) AND C9 = 6",
       "C1 = \"Match\" AND C2 = \"None\" AND C9 = 6"},
      {"window floor 0", "PointMatch", "Match", "", 1, 5, 4, false,
       "C0 = \"PointMatch\" AND C1 = \"Match\" AND C2 = \"None\" AND (C3 BETWEEN 0 AND 6) AND C9 = 8",
       "C1 = \"Match\" AND C2 = \"None\" AND C9 = 8"},
      {"huge rank does not overflow", "PointMatch", "Match", "", 2147483647, 5, 3, false,
       "C0 = \"PointMatch\" AND C1 = \"Match\" AND C2 = \"None\" AND (C3 BETWEEN 2147483642 AND 2147483647) AND C9 = 6",
       "C1 = \"Match\" AND C2 = \"None\" AND C9 = 6"},
  };
  GameClient& a = NewClient("ua");
  for (const FilterCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Both flags are static, so every case sets them again, or the debug row would change the rows
    // after it. In these cases C9 is twice connectVer, plus one in debug: 3 gives 6 or 7, and 4
    // gives 8.
    DebugObject::_currentVersion = c.debug ? 0 : 1;
    DebugObject::_useDebug = c.debug;
    a->connectVer = c.connectVer;
    PhotonManager::RoomOption o;
    o.roomId = c.roomId;
    o.findType = c.findType;
    o.password = c.password;
    o.rank = c.rank;
    o.rankRange = c.rankRange;
    EXPECT_EQ(a->GetRoomFilter(o), c.filter);
    EXPECT_EQ(a->GetAllRoomFilter(o), c.allFilter);
    // The structured terms the search sends are exactly what the text says.
    auto parsed = LobbyFilter::Parse(c.filter);
    ASSERT_TRUE(parsed);
    EXPECT_EQ(parsed->terms(), a->GetRoomFilterTerms(o).terms());
    auto parsedAll = LobbyFilter::Parse(c.allFilter);
    ASSERT_TRUE(parsedAll);
    EXPECT_EQ(parsedAll->terms(), a->GetAllRoomFilterTerms(o).terms());
  }
}

TEST_F(RoomOptionTest, ADebugBuildNeverSeesReleaseRooms) {
  GameClient& a = NewClient("ua");
  PhotonManager::RoomOption o = MatchOption();
  PropertyTable releaseProps;
  std::vector<std::string> keys;
  DebugObject::_currentVersion = 1;
  a->GetRoomParameter(o, releaseProps, keys);
  DebugObject::_currentVersion = 0;
  DebugObject::_useDebug = true;
  EXPECT_EQ(a->versionKey(), 7);
  svc::net::PropertyMap listed;
  // The listed room carries C9 = 6 while the debug search asks for 7. The other terms come from
  // the same option, so C9 alone decides the match.
  listed.Apply(releaseProps.entries());
  EXPECT_FALSE(a->GetRoomFilterTerms(o).Matches(listed));
  // _useDebug is still true here, so putting _currentVersion back to 1 is enough to return to the
  // release key.
  DebugObject::_currentVersion = 1;
  EXPECT_TRUE(a->GetRoomFilterTerms(o).Matches(listed));
}

TEST_F(RoomOptionTest, ACodeWithQuotesStaysOneValue) {
  GameClient& a = NewClient("ua");
  // Spliced into text, this code would close its literal and add terms of its own.
  PhotonManager::RoomOption o = PartyOption("x\" AND C2 = \"aB3dE5gH");
  const LobbyFilter terms = a->GetRoomFilterTerms(o);
  ASSERT_TRUE(terms.RequiresString("C2", "x\" AND C2 = \"aB3dE5gH"));
  EXPECT_FALSE(terms.RequiresString("C2", "aB3dE5gH"));
  // RequiresString would still hold with a second C2 term beside the right one, so the terms are
  // counted as well.
  size_t c2Terms = 0;
  for (const auto& t : terms.terms()) c2Terms += t.key == "C2";
  EXPECT_EQ(c2Terms, 1u);
}

}  // namespace
}  // namespace netgame
