// The backend core's local records and rules: backend names, schedule periods and seasons,
// single-play clear data and per-skin forms, gifts built from stamp actions, and the local
// mirror of sheet results.
#include "tests/game/backend/core/backend_core_test_support.h"
#include "game/backend/core/gs_limit.h"
#include "game/backend/core/gs_mission.h"
#include "game/playerdata/collection_data.h"
#include "game/playerdata/item_obj.h"
#include "game/playerdata/user_items.h"

namespace bctest {
namespace {

using Gs2Data::GiftModel;
using Gs2Data::GiftType;
using Event = GsSchedule::EventData;
// Milliseconds, held in 64 bits because the tests multiply it: 900 * kHour is 3,240,000,000, which
// a signed 32-bit integer cannot hold.
constexpr std::int64_t kHour = 3600 * 1000;

// Every test in this group gets a fresh SetUp with its own manager check. Nothing here logs in, so
// the tests fill gs2() and the records by hand and check the rules on them directly.
class RecordsTest : public BackendCoreTest {
 protected:
  // A fatal assertion in SetUp keeps the test body from running, so the bodies can use m() and the
  // UserManager instance without checking for null.
  void SetUp() override {
    ASSERT_NE(MakeManager(), nullptr);
    ASSERT_NE(UserManager::instance(), nullptr);
  }
  std::int64_t Now() const { return DateString::NowServerTime(); }
  GsSchedule& schedule() { return m()->schedule; }
};

TEST_F(RecordsTest, SchedulePeriodBoundariesAndSeasons) {
  // Read once, so that all periods below are placed around the same instant. The rows that end or
  // begin exactly at now also need InPeriod to see that same millisecond, so the clock must not
  // move in between.
  const std::int64_t now = Now();
  struct Row {
    const char* name;
    Event event;
    bool inPeriod;
  };
  // Taken together the rows fix the rule as begin < now <= end, where a begin of 0 means never and
  // an end of 0 means no end.
  const std::vector<Row> rows = {
      {"no begin is never in period", {"a", GsSchedule::EventType::Limited, 0, now + kHour}, false},
      {"no end, begun: forever", {"b", GsSchedule::EventType::Limited, now - kHour, 0}, true},
      {"ending this millisecond is still on", {"c", GsSchedule::EventType::Limited, now - kHour, now}, true},
      {"ended a millisecond ago", {"d", GsSchedule::EventType::Limited, now - kHour, now - 1}, false},
      {"beginning this millisecond is not yet on", {"e", GsSchedule::EventType::Limited, now, now + kHour}, false},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    EXPECT_EQ(r.event.InPeriod(), r.inPeriod);
  }
  // The period is 37 hours long with 36 still ahead. Either way that is one and a half days or a
  // little more, so the expected 2 shows that a part day is not simply cut off.
  EXPECT_EQ((Event{"x", GsSchedule::EventType::Limited, now - kHour, now + 36 * kHour}).TotalDays(), 2);
  EXPECT_EQ((Event{"x", GsSchedule::EventType::Limited, now - 2 * kHour, now - kHour}).TotalDays(), 0);

  // Between seasons: the current season is empty, the last one falls back to the setting.
  gs2()->currentEvents = {{"Season1", GsSchedule::EventType::Season, now - 900 * kHour, now - kHour},
                          {"dailyRoulette", GsSchedule::EventType::Roulette, now - kHour, 0}};
  EXPECT_EQ(schedule().CurrentSeasonName(), "");
  // Season1 is still listed but ended an hour ago, and the fallback does not pick it up: the
  // answer is the setting's Season2.
  EXPECT_EQ(schedule().LastSeasonName(), "Season2");
  // With no season running the gate works from the last season's number, here 2, so it passes for
  // 2 and fails for 3.
  EXPECT_TRUE(schedule().IsSeasonNumberOrLater(2));
  EXPECT_FALSE(schedule().IsSeasonNumberOrLater(3));
  // The season name is appended to a fixed prefix, so between seasons the bare prefix is left.
  EXPECT_EQ(m()->setting().currentSeasonMissionCounterName(), "SeasonPoint_");
  EXPECT_EQ(m()->setting().currentSeasonPointRankingName(), "SeasonPoint_");
  EXPECT_NE(schedule().GetDailyRouletteEvent(), nullptr);
  // The filter goes by what is listed, not by the period: Season1 has ended and is kept, while
  // Season9 is dropped because no event has that name.
  EXPECT_EQ(schedule().GetEventFilter({"Season1", "Season9", "dailyRoulette"}),
            (std::vector<std::string>{"Season1", "dailyRoulette"}));
  // Two seasons in period: the first listed is the season.
  gs2()->currentEvents = {{"Season3", GsSchedule::EventType::Season, now - kHour, 0},
                          {"Season4", GsSchedule::EventType::Season, now - kHour, 0}};
  EXPECT_EQ(schedule().CurrentSeasonName(), "Season3");
  EXPECT_EQ(m()->setting().currentSeasonMissionCounterName(), "SeasonPoint_Season3");
  EXPECT_EQ(m()->setting().currentChallengeRnakingName(), "Challenge_Season3");
  // A season name without a number makes every gate false.
  gs2()->currentEvents = {{"Seasonal", GsSchedule::EventType::Season, now - kHour, 0}};
  EXPECT_FALSE(schedule().IsSeasonNumberOrLater(1));
  EXPECT_TRUE(Logged("Invalid season number format: Seasonal"));

  // The name is what follows the full id's prefix. A bare name is not passed through but gives an
  // empty string, so callers must hand over the whole id.
  EXPECT_EQ(GsSchedule::EventIdToName("bk:master:event:dailyRoulette"), "dailyRoulette");
  EXPECT_EQ(GsSchedule::EventIdToName("dailyRoulette"), "");
  EXPECT_EQ(GsSchedule::GsEventMetadata::ToEventType(R"({"type":"roulette"})"), GsSchedule::EventType::Roulette);
  // Metadata that does not parse gives None instead of throwing.
  EXPECT_EQ(GsSchedule::GsEventMetadata::ToEventType("not json"), GsSchedule::EventType::None);
}

TEST_F(RecordsTest, BackendNames) {
  GsSetting& s = m()->setting();
  EXPECT_EQ(s.GetSeasonPointRankingName("Season2"), "SeasonPoint_Season2");
  EXPECT_EQ(s.GetSeasonChallengeRankingName("Season2"), "Challenge_Season2");
  EXPECT_EQ(s.currentEventRankingName(), "2023_GemRed");
  EXPECT_EQ(std::string(GsSetting::commonNamespaceName), "master");
  EXPECT_EQ(s.gatewayNamespaceName, "gateway-0001");
  // Each part after the major takes two decimal digits: 1 * 10000 + 2 * 100 + 3 = 10203. A minor
  // or micro of 100 or more would run into the part before it, and two versions could share a
  // number.
  EXPECT_EQ((GsSetting::Version{1, 2, 3}).ToLong(), 10203);
  EXPECT_EQ((GsSetting::Version{0, 10, 5}).ToLong(), 1005);
  // The client pair comes from the deployment settings, not from code.
  EXPECT_FALSE(s.clientId.empty());
  // Tested for being set and not compared with a value, so a failure message does not print it.
  EXPECT_FALSE(s.clientSecret.empty());
  EXPECT_EQ(s.accountNamespaceName, "account");
}

TEST_F(RecordsTest, SingleClearDataAndPages) {
  SingleLevelData d;
  // The result tells whether the record changed: true for a first clear or a strictly shorter
  // time, false for an equal or longer one.
  EXPECT_TRUE(d.SetClearData(7, 70000));
  EXPECT_TRUE(d.SetClearData(7, 65000));
  EXPECT_EQ(d.GetClearData(7)->clearTimeMs, 65000);
  EXPECT_FALSE(d.SetClearData(7, 65000));
  EXPECT_FALSE(d.SetClearData(7, 80000));
  // A time of 0 means cleared with no time known. It must not count as the best possible time, or
  // no later time could replace it.
  EXPECT_TRUE(d.SetClearData(8, 0));
  EXPECT_TRUE(d.SetClearData(8, 90000));  // stored without a time: any time is better
  // A stage has 15 levels and both numbers start at 1: level 15 closes stage 1, and level 16 is
  // level 1 of stage 2.
  EXPECT_EQ(SingleLevelData::GetStageFromLevel(15), 1);
  EXPECT_EQ(SingleLevelData::GetStageFromLevel(16), 2);
  EXPECT_EQ(SingleLevelData::GetStageLevelFormLevel(16), 1);
  EXPECT_EQ(SingleLevelData::GetStageTaskName(1, 5), "stage1_5");
  // 125678 ms is 2 minutes, 5 seconds and 678 ms. The second argument is the text size for the
  // milliseconds, and 0 leaves them out together with the point and the tag.
  EXPECT_EQ(Gs2Data::ClearData::TimeString(125678, 20), "2:05.<size=20>678");
  EXPECT_EQ(Gs2Data::ClearData::TimeString(125678, 0), "2:05");
  // Reading page 2 grows the list to three entries; pages 0 and 1 are filled in as unread, which
  // is why an unread page is still reported.
  d.ReadPage(2);
  EXPECT_EQ(d.pages.size(), 3u);
  EXPECT_TRUE(d.IsReadPage(2));
  EXPECT_FALSE(d.IsReadPage(0));
  EXPECT_TRUE(d.IsAnyUnreadPage());
  // Locking removes the level's record altogether, so the export below holds level 8 alone.
  d.DebugSetLock(7, true);
  EXPECT_EQ(d.GetClearData(7), nullptr);

  auto slots = d.Export();
  ASSERT_EQ(slots.size(), 1u);
  EXPECT_EQ(slots[0].name, "clearData");
  EXPECT_EQ(slots[0].propertyId, "singleLevels");
  // Compared as exact text, so key order and spelling, "isReaded" included, are part of the stored
  // form that Import reads back.
  EXPECT_EQ(slots[0].metadata,
            R"({"levels":[{"level":8,"clearTimeMs":90000}],"pages":[{"isReaded":false},{"isReaded":false},{"isReaded":true}]})");
  SingleLevelData back;
  back.Import(slots);
  EXPECT_EQ(back.Export()[0].metadata, slots[0].metadata);
  SingleLevelData untouched;
  untouched.SetClearData(1, 100);
  // A slot with another property id is passed over and the existing data stays; it must not be
  // taken as an empty record.
  untouched.Import({{"clearData", "other", "{}"}});
  EXPECT_NE(untouched.GetClearData(1), nullptr);
}

TEST_F(RecordsTest, SkinEquipFormsRoundTrip) {
  SkinEquipData e;
  e.Update("Sk1aAaaa", {"Ac1aaaaa", "Ac2bbbbb"});
  e.Update("Sk2bBbbb", {"Ac3ccccc"});
  // Looking up an unknown skin gives an empty list and adds no entry, as the size check that
  // follows confirms.
  EXPECT_TRUE(e.FindEquipIds("Sk9zZzzz").empty());
  EXPECT_EQ(e.equipList.size(), 2u);
  auto slots = e.Export();
  // Each skin has its own slot, with the skin's id as the property id.
  ASSERT_EQ(slots.size(), 2u);
  EXPECT_EQ(slots[0].name, "acce");
  EXPECT_EQ(slots[0].propertyId, "Sk1aAaaa");
  EXPECT_EQ(slots[0].metadata, R"({"equipIds":["Ac1aaaaa","Ac2bbbbb"]})");
  // One unreadable slot is dropped on import without losing the two good ones.
  slots.push_back({"acce", "Sk3cCccc", "not json"});
  SkinEquipData back;
  back.Import(slots);
  ASSERT_EQ(back.equipList.size(), 2u);
  EXPECT_EQ(back.FindEquipIds("Sk2bBbbb"), std::vector<std::string>{"Ac3ccccc"});
}

TEST_F(RecordsTest, GiftsFromStampActions) {
  struct Row {
    const char* name;
    bool consume;
    const char* action;
    const char* request;
    // Empty when the action or its target is not a gift; that is a normal result, not an error.
    std::optional<GiftModel> gift;
  };
  // For deposits the price only chooses between free and paid coins, and the amount comes from
  // count: a price of 480 still gives 120. In a job push, args is JSON text inside JSON and is
  // parsed a second time.
  const std::vector<Row> rows = {
      {"free deposit", false, "Gs2Money:DepositByUserId", R"({"slot":2,"price":0,"count":120})",
       GiftModel(GiftType::Coin, "item_coin", 120)},
      {"paid deposit", false, "Gs2Money:DepositByUserId", R"({"slot":2,"price":480,"count":120})",
       GiftModel(GiftType::Coin, "item_coin_paid", 120)},
      {"count as text", false, "Gs2Money:DepositByUserId", R"({"price":0,"count":"120"})",
       GiftModel(GiftType::Coin, "item_coin", 120)},
      {"inventory item", false, "Gs2Inventory:AcquireItemSetByUserId",
       R"({"inventoryName":"Item","itemName":"gem_red","acquireCount":3})", GiftModel(GiftType::Item, "gem_red", 3)},
      {"unknown inventory", false, "Gs2Inventory:AcquireItemSetByUserId",
       R"({"inventoryName":"Car","itemName":"x","acquireCount":3})", std::nullopt},
      {"activity points", false, "Gs2Mission:IncreaseCounterByUserId", R"({"counterName":"DailyActivityPoint","value":20})",
       GiftModel(GiftType::MissionCounter, "item_activityPoint", 20)},
      {"another counter", false, "Gs2Mission:IncreaseCounterByUserId", R"({"counterName":"DailyLoginCount","value":1})",
       std::nullopt},
      {"jobs: the last match wins", false, "Gs2JobQueue:PushByUserId",
       R"({"jobs":[{"scriptId":"bk:master:script:MoneyDepositByUserId","args":"{\"price\":0,\"count\":5}"},)"
       R"({"scriptId":"bk:master:script:AddExpCounter","args":"{\"expValue\":40}"}]})",
       GiftModel(GiftType::Exp, "item_exp", 40)},
      {"withdraw", true, "Gs2Money:WithdrawByUserId", R"({"slot":2,"count":30,"paidOnly":false})",
       GiftModel(GiftType::Coin, "item_coin", 30)},
      {"consume item", true, "Gs2Inventory:ConsumeItemSetByUserId",
       R"({"inventoryName":"Toy","itemName":"ball","consumeCount":2})", GiftModel(GiftType::Toy, "ball", 2)},
      {"count up", true, "Gs2Limit:CountUpByUserId", R"({"limitName":"dailyReset","counterName":"c","countUpValue":1})",
       GiftModel(GiftType::CountUp, "c", 1)},
      {"receipt", true, "Gs2Money:RecordReceipt", R"({"contentsId":"coin_pack_120","receipt":"r"})",
       GiftModel(GiftType::Cash, "coin_pack_120", 0)},
      {"mission price", true, "Gs2Mission:ReceiveByUserId", R"({"missionGroupName":"Unlock","missionTaskName":"t1"})",
       GiftModel(GiftType::ReceiveMission, "t1", 0)},
      {"not a consume", true, "Gs2Money:DepositByUserId", R"({"count":1})", std::nullopt},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    // The two parsers know different actions, so a deposit read as a consume gives nothing.
    auto g = r.consume ? GiftModel::GetConsumeItem(r.action, r.request) : GiftModel::GetAcquireItem(r.action, r.request);
    EXPECT_EQ(g, r.gift);
  }
  // Equality includes the count; without that the table above would not notice a wrong amount.
  EXPECT_NE(GiftModel(GiftType::Skin, "s", 1), GiftModel(GiftType::Skin, "s", 2));
  EXPECT_EQ(GiftModel(GiftType::Exp, "item_exp", 1).GetRewardTypeName(), "exp");
  EXPECT_EQ(GiftModel(GiftType::Item, "gem_red", 1).GetRewardTypeName(), "");
}

TEST_F(RecordsTest, LocalMirrorOfStampActions) {
  ASSERT_TRUE(CollectionData::instance().LoadFrom((engine::Resources::contentRoot() / "catalogue").string()));
  ItemObj* gem = CollectionData::instance().itemCollection.Find<ItemObj>("It1gEm0r");
  ASSERT_NE(gem, nullptr);
  // The stamp actions name items by this product name while the catalogue uses its own id, so the
  // link has to be set before any action runs.
  gem->product.itemName = "gem_red";
  GsMission::CounterModel model;
  model.counterName = "DailyActivityPoint";
  gs2()->masterMission.counterModelList.push_back(model);

  std::vector<GiftModel> gifts;
  GsUtility::RunStampActionLocally("Gs2Mission:IncreaseCounterByUserId",
                                   R"({"counterName":"DailyActivityPoint","value":5})", &gifts, "test");
  EXPECT_EQ(GsMission::instance().GetCounter("DailyActivityPoint")->value(), 5);
  EXPECT_TRUE(gifts.empty());  // a counter, not a gift, although the gift builder knows it

  const char* acquire = R"({"inventoryName":"Item","itemName":"gem_red","acquireCount":3})";
  GsUtility::RunStampActionLocally("Gs2Inventory:AcquireItemSetByUserId", acquire, &gifts, "test");
  GsUtility::RunStampActionLocally("Gs2Inventory:AcquireItemSetByUserId", acquire, &gifts, "test");
  // The same item name in another inventory becomes a separate gift and leaves the gem's count
  // alone.
  GsUtility::RunStampActionLocally("Gs2Inventory:AcquireItemSetByUserId",
                                   R"({"inventoryName":"Toy","itemName":"gem_red","acquireCount":1})", &gifts, "test");
  ASSERT_EQ(gifts.size(), 2u);
  // Two acquires of 3 are merged into one entry of 6 because type and name match.
  EXPECT_EQ(gifts[0], GiftModel(GiftType::Item, "gem_red", 6));
  EXPECT_EQ(gifts[1].type, GiftType::Toy);
  EXPECT_EQ(UserItems::instance()->NbOfItem("It1gEm0r"), 6);
  // The gift list may be null: the count still changes, from 6 to 4.
  GsUtility::RunStampActionLocally("Gs2Inventory:ConsumeItemSetByUserId",
                                   R"({"inventoryName":"Item","itemName":"gem_red","consumeCount":2})", nullptr, "");
  EXPECT_EQ(UserItems::instance()->NbOfItem("It1gEm0r"), 4);

  // A draw's prizes and a job push's reports go through the same mirror.
  std::vector<GsUtility::StampExecuteResult> results{
      {"Gs2Lottery:DrawByUserId",
       R"({"items":[{"prizeId":"p","acquireActions":[{"action":"Gs2Inventory:AcquireItemSetByUserId","request":"{\"inventoryName\":\"Item\",\"itemName\":\"gem_red\",\"acquireCount\":1}"}]}]})"},
      {"Gs2JobQueue:PushByUserId",
       R"({"items":[{"scriptId":"bk:master:script:execute_mission_increase_counter_by_user_id","args":"{\"counterName\":\"DailyActivityPoint\",\"value\":2}"}]})"}};
  std::vector<GiftModel> drawn;
  GsUtility::RunStampResultsLocally(results, &drawn, "draw");
  // The job's counter increase reaches the counter, 5 + 2 = 7, but adds no gift, so the drawn gem
  // is the sole entry.
  EXPECT_EQ(drawn, std::vector<GiftModel>{GiftModel(GiftType::Item, "gem_red", 1)});
  EXPECT_EQ(UserItems::instance()->NbOfItem("It1gEm0r"), 5);
  EXPECT_EQ(GsMission::instance().GetCounter("DailyActivityPoint")->value(), 7);

  const std::vector<GsUtility::EzConfig> config{{"slot", "2"}};
  // Every occurrence of a known key is replaced, and a placeholder without a matching key is left
  // as it stands.
  EXPECT_EQ(GsUtility::ReplaceConfig(R"({"slot":"#{slot}","a":"#{slot}","b":"#{other}"})", &config),
            R"({"slot":"2","a":"2","b":"#{other}"})");
  EXPECT_EQ(GsUtility::ReplaceConfig("#{slot}", nullptr), "#{slot}");
  EXPECT_FALSE(GsUtility::JsonToObject(""));
  // Loaded again because the collection outlives this test and still holds the product name
  // written above.
  CollectionData::instance().LoadFrom((engine::Resources::contentRoot() / "catalogue").string());
}

}  // namespace
}  // namespace bctest
