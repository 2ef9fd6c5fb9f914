// A match's rewards reach the backend: the score record merges rewards by item name and each one
// is granted through the job queue, once, with its whole count.
#include "tests/game/backend/core/backend_core_test_support.h"
#include "game/room_hub/lobby_main_connect.h"
#include "game/playerdata/collection_data.h"
#include "game/playerdata/item_obj.h"
#include "game/playerdata/user_items.h"

namespace bctest {
namespace {

class RoomRewardsTest : public BackendCoreTest {
 protected:
  void SetUp() override {
    ASSERT_TRUE(CollectionData::instance().LoadFrom((engine::Resources::contentRoot() / "catalogue").string()));
    ASSERT_NE(MakeManager(), nullptr);
    ASSERT_TRUE(LoginAndLoad());
    // What the inventory wrapper of the backend services binds at its load.
    ItemObj* gem = CollectionData::instance().itemCollection.Find<ItemObj>("It1gEm0r");
    ASSERT_NE(gem, nullptr);
    gem->product.itemName = "gem_red";
    gem->product.inventroyName = "Item";
    recorder_->Clear();
  }
  ~RoomRewardsTest() override { CollectionData::instance().LoadFrom((engine::Resources::contentRoot() / "catalogue").string()); }
};

TEST_F(RoomRewardsTest, MergedRewardsAreGrantedThroughTheJobQueue) {
  using Room = Project::Networking::LobbyMainConnect;
  Room::ScoreStatus score;
  score.AddReward(Room::RewardItem{"gem_red", 2});
  score.AddReward(Room::RewardItem{"gem_red", 3});
  ASSERT_EQ(score.rewards.size(), 1u);
  for (auto& reward : score.rewards) ASSERT_TRUE(Run(reward.AcquireRewards()));
  EXPECT_EQ(UserItems::instance()->NbOfItem("It1gEm0r"), 5);
  auto bodies = recorder_->Bodies("jobQueue", "pushByUserId");
  ASSERT_EQ(bodies.size(), 1u);
  auto args = GsJson::parse(GsJson::parse(bodies.back())["jobs"][0]["args"].get<std::string>());
  EXPECT_EQ(args["itemName"], "gem_red");
  EXPECT_EQ(args["acquireCount"], 5);
}

}  // namespace
}  // namespace bctest
