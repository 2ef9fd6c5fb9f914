// Generated computer-player profiles: names drawn without repeats from the catalogue's pool
// (which may run out), ids no player can have, levels and looks from the catalogue.
#include <gtest/gtest.h>

#include <set>

#include "engine/math/random.h"
#include "game/playerdata/catalogue_object.h"
#include "game/playerdata/collection_data.h"
#include "tests/game/room_hub/hub_test_support.h"

namespace netgame {
namespace {

class NpcProfiles : public HubTest {
 protected:
  void SetUp() override {
    HubTest::SetUp();
    // The pool is a shared catalogue asset that a test overwrites in place, so its text is kept
    // here for TearDown.
    names = CollectionData::instance().dataCollection.Find<TextAsset>("ai_names");
    ASSERT_NE(names, nullptr);
    saved = names->text;
  }
  void TearDown() override {
    // The pointer is still null when SetUp's assertion failed, and then there is no text to put
    // back.
    if (names) names->text = saved;
    HubTest::TearDown();
  }
  TextAsset* names = nullptr;
  std::string saved;
};

TEST_F(NpcProfiles, NamesComeFromThePoolWithoutRepeatsUntilItRunsOut) {
  // Commas and line breaks both separate names, the gap in "C,,A" must not become a name, and A
  // stands twice. That leaves exactly three distinct names for the three draws below.
  names->text = "A,B\nC,,A\r\n";
  engine::Random::InitState(7);
  LobbyMainConnect::NpcProfileList list;
  list.CreteNpcs(3);
  std::set<std::string> drawn;
  for (const auto& p : list.profiles) drawn.insert(p.profile.playerName);
  EXPECT_EQ(drawn, (std::set<std::string>{"A", "B", "C"})) << "a drawn name leaves the pool with its copies";

  // More computer players than names (a battle match of 25): the pool starts over, never empty.
  list.CreteNpcs(5);
  // CreteNpcs appends to the list: the three profiles from before and the five new ones make
  // eight.
  ASSERT_EQ(list.profiles.size(), 8u);
  for (const auto& p : list.profiles) EXPECT_FALSE(p.profile.playerName.empty());
}

TEST_F(NpcProfiles, IdsLevelsAndLooks) {
  // A fixed seed makes the draws repeatable, so the check that level 10 occurs among 400 profiles
  // cannot pass or fail by chance.
  engine::Random::InitState(11);
  LobbyMainConnect::NpcProfileList list;
  list.CreteNpcs(400);
  std::set<std::string> ids;
  std::set<int> levels;
  for (const auto& p : list.profiles) {
    ids.insert(p.userId);
    ASSERT_EQ(p.userId.size(), 10u);
    EXPECT_EQ(p.userId.find('-'), std::string::npos) << "never the dashed form of a backend user id";
    ASSERT_GE(p.cpuLevel, 1);
    ASSERT_LE(p.cpuLevel, 10);
    levels.insert(p.cpuLevel);
    EXPECT_GE(p.profile.level, 1);
    // The bound grows with the computer level: at cpuLevel 1 the shown level is at most 6, at
    // cpuLevel 10 at most 51.
    EXPECT_LE(p.profile.level, 5 * p.cpuLevel + 1);
    EXPECT_EQ(p.profile.identifyID, "NPC_ID");
    EXPECT_FALSE(p.profile.skinId.empty());
    EXPECT_LE(p.profile.acces.size(), 2u);
    EXPECT_LE(p.profile.emotes.size(), 4u);
    EXPECT_TRUE(p.profile.flag.empty());
    EXPECT_EQ(p.profile.lastDate, 0);
    // Find hands out the address of the element inside the list, not a copy. This holds for each
    // profile only because no two share an id.
    EXPECT_EQ(list.Find(p.userId), &p);
  }
  EXPECT_EQ(ids.size(), list.profiles.size()) << "ids are unique within the list";
  EXPECT_TRUE(levels.count(10)) << "level 10 occurs";
  EXPECT_EQ(list.Find("nobody"), nullptr);
}

}  // namespace
}  // namespace netgame
