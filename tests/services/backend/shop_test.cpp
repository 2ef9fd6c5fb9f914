// Showcases, exchanges, lotteries, stamp sheets and store receipts.
#include <thread>

#include "services/backend/stamp_sheet.h"
#include "tests/services/backend/backend_fixture.h"

namespace bktest {
namespace {

using namespace svc::backend;

// Drives the shop service end to end: a buy, exchange or mail read answers with a stamp sheet, and
// running that sheet through RunSheet is what moves coins and items. The tests fund a new player
// through Exchange, issue sheets with Buy or Raw, run them, then compare balances, item counts and
// state checksums. Refusals are checked at both stages, because a request can fail when the sheet
// is issued or later when it runs. The default config below puts purchases on slot 2, so buys that
// pass their own config must name the slot again.
Json SlotConfig() { return Json::array({{{"key", "slot"}, {"value", "2"}}, {{"key", "expiresAt"}, {"value", "0"}}}); }

class ShopTest : public BackendTest {
 protected:
  // Only issues the purchase and returns the raw answer. The caller must pass the answer's
  // StampSheet to RunSheet before anything is charged or granted. A config given here replaces the
  // default as a whole; the two are not merged.
  Answer Buy(const Player& p, const std::string& showcase, const std::string& item, int quantity,
             Json config = SlotConfig()) {
    return Raw("showcase", "buy",
               {{"showcaseName", showcase}, {"displayItemId", item}, {"quantity", quantity}, {"config", config}},
               p.token);
  }
};

// Follows one purchase of 3 units through both stages. The balance is still 500 after the buy and
// falls to 350 only after the run.
TEST_F(ShopTest, NothingChangesUntilTheSheetRuns) {
  Player p = NewPlayer();
  Exchange(p, "test_coins_100", 5);
  ASSERT_EQ(Coins(p), 500);
  Answer buy = Buy(p, "coin_shop", "stamina_5", 3);
  ASSERT_TRUE(buy.ok()) << buy.body.dump();
  // False tells the client that it has to run the sheet itself. The redelivery and reread cases
  // below answer true with nothing left to run.
  EXPECT_FALSE(buy.body["AutoRunStampSheet"].get<bool>());
  EXPECT_EQ(Coins(p), 500);
  // The answered actions are per unit with literal values; the game mirrors them 3 times.
  Json item = buy.body["Item"];
  Json withdraw = Json::parse(item["ConsumeActions"][0]["Request"].get<std::string>());
  EXPECT_EQ(withdraw["count"], 50);
  EXPECT_EQ(withdraw["slot"], "2");
  Json acquire = Json::parse(item["AcquireActions"][0]["Request"].get<std::string>());
  EXPECT_EQ(acquire["acquireCount"], 5);
  Json run = RunSheet(p, buy.body["StampSheet"]);
  ASSERT_TRUE(run.contains("Action")) << run.dump();
  EXPECT_EQ(run["Action"], "Gs2Inventory:AcquireItemSetByUserId");
  // The run's result covers the whole purchase, 3 x 5 = 15, while the answered item above stays at
  // 5 per unit.
  EXPECT_EQ(Json::parse(run["Result"].get<std::string>())["count"], 15);
  // Mirroring quantity 3 locally gives the same state as the service.
  EXPECT_EQ(Coins(p), 500 - 3 * 50);
  EXPECT_EQ(Count(p, "Item", "stamina"), 3 * 5);
  EXPECT_TRUE(service_->control().CheckJournal(p.userId).consistent);
}

// Checks that a sheet has one effect even when two runs race. The player gets 200 coins, which is
// exactly the price of the hat, so one charge leaves 0.
TEST_F(ShopTest, SheetsRunAtMostOnce) {
  Player p = NewPlayer();
  Exchange(p, "test_coins_100", 2);
  Answer buy = Buy(p, "acce_shop", "acce_hat", 1);
  ASSERT_TRUE(buy.ok());
  std::string sheet = buy.body["StampSheet"];
  // The same sheet from two threads, each with its own request id.
  Json results[2];
  // Each thread writes its own array element, so no lock is needed. Both joins must come before
  // the results are read.
  std::thread a([&] { results[0] = RunSheet(p, sheet); });
  std::thread b([&] { results[1] = RunSheet(p, sheet); });
  a.join();
  b.join();
  // The run that comes second must get the same completion as the first, not an error. Equality
  // alone would also hold if both had failed, so the balance and item count below prove that one
  // really applied.
  EXPECT_EQ(results[0], results[1]);
  EXPECT_EQ(Coins(p), 0);
  EXPECT_EQ(Count(p, "Acce", "acce_hat"), 1);
  // A later run (the game's "retry") answers the stored completion.
  EXPECT_EQ(RunSheet(p, sheet), results[0]);
  EXPECT_EQ(Coins(p), 0);
}

// Runs a table of refused buys against a player without coins. Rows expecting a code other than
// insufficient therefore also show that their check wins over the balance check: quantity 100
// answers badRequest although the player could not pay either.
TEST_F(ShopTest, BuyRefusals) {
  Player p = NewPlayer();
  struct Case {
    const char* name;
    const char* showcase;
    const char* item;
    int quantity;
    Json config;
    const char* code;
  } cases[] = {
      {"unknown showcase", "nope", "x", 1, SlotConfig(), "notFound"},
      {"unknown item", "coin_shop", "nope", 1, SlotConfig(), "notFound"},
      {"no coins", "coin_shop", "stamina_5", 1, SlotConfig(), "insufficient"},
      {"sale ended", "coin_sale", "stamina_10_sale", 1, SlotConfig(), "unavailable"},
      {"wrong slot", "coin_shop", "stamina_5", 1, Json::array({{{"key", "slot"}, {"value", "3"}}}), "badRequest"},
      {"unknown config", "coin_shop", "stamina_5", 1, Json::array({{{"key", "color"}, {"value", "red"}}}), "badRequest"},
      {"missing slot", "coin_shop", "stamina_5", 1, Json::array(), "badRequest"},
      {"quantity", "coin_shop", "stamina_5", 100, SlotConfig(), "badRequest"},
      {"mission price unmet", "skin_shop", "skin_unlock", 1, SlotConfig(), "unavailable"},
  };
  // Taken before the loop and compared once after it, so a single check covers all nine refusals.
  std::string before = service_->control().Checksum(p.userId);
  for (const auto& c : cases) {
    Answer a = Buy(p, c.showcase, c.item, c.quantity, c.config);
    EXPECT_TRUE(IsErrorWith(a, c.code)) << c.name << " " << a.body.dump();
  }
  EXPECT_EQ(service_->control().Checksum(p.userId), before);
}

// The ownership limit is enforced twice: at the buy when the skin is already owned, and again at
// the run when two sheets were issued while it was not.
TEST_F(ShopTest, StackingLimitRefusesASecondCopyButLotteriesMayDuplicate) {
  Player p = NewPlayer();
  Exchange(p, "test_coins_100", 30);
  ASSERT_TRUE(RunSheet(p, Buy(p, "skin_shop", "skin_bear", 1).body["StampSheet"]).contains("Action"));
  EXPECT_TRUE(IsErrorWith(Buy(p, "skin_shop", "skin_bear", 1), "limitExceeded"));
  // Two buys issued before either ran: the second run fails, nothing of it applies.
  Answer first = Buy(p, "skin_shop", "skin_robot", 1);
  Answer second = Buy(p, "skin_shop", "skin_robot", 1);
  ASSERT_TRUE(first.ok() && second.ok());
  // Read after both buys and before either run. Issuing changes no balance, so this is the full
  // amount from which one price of 800 is taken.
  int64_t coins = Coins(p);
  RunSheet(p, first.body["StampSheet"]);
  Json failed = RunSheet(p, second.body["StampSheet"]);
  EXPECT_EQ(failed["errors"][0]["message"], "distributor.runStampSheet.error.limitExceeded");
  // Only the first sheet's 800 is gone. If the failed run had kept its charge, the difference
  // would be 1600.
  EXPECT_EQ(Coins(p), coins - 800);
}

// Tries one unused sheet in four bad ways: by another player, altered, under another key id, and
// too late. Every attempt fails, so no stored completion exists that could answer the later ones.
TEST_F(ShopTest, ForgedOrForeignSheetsAreRefused) {
  Player p = NewPlayer();
  Player q = NewPlayer();
  Exchange(p, "test_coins_100", 5);
  std::string sheet = Buy(p, "coin_shop", "stamina_5", 1).body["StampSheet"];
  std::string qBefore = service_->control().Checksum(q.userId);
  Json foreign = RunSheet(q, sheet);
  EXPECT_EQ(foreign["errors"][0]["message"], "distributor.runStampSheet.error.forbidden");
  // The attempt is recorded against the player who presented the sheet, while that player's
  // checksum stays as it was.
  EXPECT_EQ(service_->control().AuditCount(q.userId, "binding"), 1);
  EXPECT_EQ(service_->control().Checksum(q.userId), qBefore);
  std::string tampered = sheet;
  // Picks a letter that differs from the current one. Writing a fixed letter could leave the sheet
  // unchanged and its signature valid.
  tampered[10] = tampered[10] == 'A' ? 'B' : 'A';
  EXPECT_EQ(RunSheet(p, tampered)["errors"][0]["message"], "distributor.runStampSheet.error.invalidSignature");
  // The sheet itself is intact here and only the key id differs. The request goes through Raw
  // because RunSheet is not given a key id in these tests.
  Answer wrongKey = Raw("distributor", "runStampSheet", {{"stampSheet", sheet}, {"keyId", "other"}}, p.token);
  EXPECT_TRUE(IsErrorWith(wrongKey, "invalidSignature"));
  // The clock counts milliseconds, so this is one day plus one, 86,400,001. The new login keeps
  // the refusal about the sheet's age and not about the session's.
  clock_->Advance(24 * 3600000 + 1);
  Relogin(p);
  EXPECT_EQ(RunSheet(p, sheet)["errors"][0]["message"], "distributor.runStampSheet.error.expired");
}

// Tests the encoder and decoder directly, with a 32-byte key and no request to the service.
TEST_F(ShopTest, SheetFormatRoundTripsAndRejectsGarbage) {
  SheetPayload p;
  p.txId = "t1";
  p.userId = "u";
  p.kind = "exchange.exchange";
  p.namespaceName = "master";
  p.keyId = "k";
  p.consumeActions.push_back({"Gs2Money:WithdrawByUserId", {{"slot", 2}, {"count", 1}, {"paidOnly", false}}});
  std::string key(32, 'k');
  std::string text = EncodeStampSheet(p, key);
  // Searching backwards from position 0 can only match at the start, so this is a prefix test.
  ASSERT_EQ(text.rfind("ss1.", 0), 0u);
  auto back = DecodeStampSheet(text, key);
  ASSERT_TRUE(back);
  EXPECT_EQ(back->consumeActions[0].request["count"], 1);
  EXPECT_FALSE(DecodeStampSheet(text, std::string(32, 'x')));
  // Malformed text must give an empty result and not throw: missing or empty parts, a different
  // prefix, and odd characters.
  for (const char* junk : {"", "ss1.", "ss1..", "ss2.abc.def", "ss1.!!!.???"})
    EXPECT_FALSE(DecodeStampSheet(junk, key)) << junk;
}

// Takes one receipt through its first use, a redelivery, another user, a changed transaction id
// and a mismatched product. The pack grants 120 once, so a second grant would show as 240.
TEST_F(ShopTest, ReceiptsAreRecordedOnceAndRedeliveryIsConfirmedWithoutAGrant) {
  Player p = NewPlayer();
  // The receipt text holds quotes; it travels as a JSON string value.
  std::string receipt = SignReceipt("txn-0001", "coin_pack_120");
  Json config = Json::array({{{"key", "receipt"}, {"value", receipt}}, {{"key", "slot"}, {"value", "2"}}});
  Answer buy = Buy(p, "coin_shop", "coin_pack_120", 1, config);
  ASSERT_TRUE(buy.ok()) << buy.body.dump();
  // The answer never echoes the receipt.
  EXPECT_EQ(buy.body.dump().find("txn-0001"), std::string::npos);
  Json run = RunSheet(p, buy.body["StampSheet"]);
  EXPECT_EQ(run["Action"], "Gs2Money:DepositByUserId");
  // The wallet call takes the slot as a number, while the config above carries it as the string
  // "2". Both mean the same wallet.
  Answer wallet = Raw("money", "getWallet", {{"slot", 2}}, p.token);
  EXPECT_EQ(wallet.body["Item"]["Paid"], 120);
  // Redelivered after a kill, before the game confirmed: success, nothing to run or mirror.
  Answer again = Buy(p, "coin_shop", "coin_pack_120", 1, config);
  ASSERT_TRUE(again.ok());
  EXPECT_TRUE(again.body["AutoRunStampSheet"].get<bool>());
  EXPECT_EQ(again.body["StampSheet"], "");
  EXPECT_TRUE(again.body["Item"]["AcquireActions"].empty());
  EXPECT_EQ(Coins(p), 120);
  // Another user presenting it is refused; a forged one is invalid; quantity 2 is refused.
  Player q = NewPlayer();
  EXPECT_TRUE(IsErrorWith(Buy(q, "coin_shop", "coin_pack_120", 1, config), "forbidden"));
  std::string forged = receipt;
  // Swaps in an id of the same eight characters but keeps the original signature, which then no
  // longer matches the text.
  forged.replace(forged.find("txn-0001"), 8, "txn-0002");
  Json forgedConfig = Json::array({{{"key", "receipt"}, {"value", forged}}, {{"key", "slot"}, {"value", "2"}}});
  EXPECT_TRUE(IsErrorWith(Buy(q, "coin_shop", "coin_pack_120", 1, forgedConfig), "invalidReceipt"));
  // Correctly signed, but for the 600 pack. It is refused for the 120 pack as invalid; with its
  // own pack only the quantity of 2 is wrong, hence badRequest.
  std::string other = SignReceipt("txn-0003", "coin_pack_600");
  Json wrongProduct = Json::array({{{"key", "receipt"}, {"value", other}}, {{"key", "slot"}, {"value", "2"}}});
  EXPECT_TRUE(IsErrorWith(Buy(q, "coin_shop", "coin_pack_120", 1, wrongProduct), "invalidReceipt"));
  EXPECT_TRUE(IsErrorWith(Buy(q, "coin_shop", "coin_pack_600", 2, wrongProduct), "badRequest"));
}

TEST_F(ShopTest, AReceiptHoldingQuotesAndAPlaceholderTravelsUntouched) {
  Player p = NewPlayer();
  // The id contains quotes and a placeholder whose key is also in the config. Filling placeholders
  // in plain text would turn "#{slot}" into 2 and let the quotes break the JSON.
  std::string txn = "order \"42\" #{slot} end";
  std::string receipt = SignReceipt(txn, "coin_pack_120");
  Json config = Json::array({{{"key", "receipt"}, {"value", receipt}}, {{"key", "slot"}, {"value", "2"}}});
  Answer buy = Buy(p, "coin_shop", "coin_pack_120", 1, config);
  ASSERT_TRUE(buy.ok()) << buy.body.dump();
  Json run = RunSheet(p, buy.body["StampSheet"]);
  ASSERT_TRUE(run.contains("Action")) << run.dump();
  Json receipts = service_->control().Inspect(p.userId)["receipts"];
  ASSERT_EQ(receipts.size(), 1u);
  EXPECT_EQ(receipts[0][0], txn);  // substitution is structural: the inner "#{slot}" stays
}

// Both sheets are issued before either runs, so neither buy finds the receipt already recorded and
// the duplicate is caught at the run. Unlike the stacking limit, the second run completes instead
// of failing. One pack is worth 650 coins; two grants would give 1300.
TEST_F(ShopTest, TwoSheetsWithOneReceiptGrantOnce) {
  Player p = NewPlayer();
  std::string receipt = SignReceipt("txn-dup", "coin_pack_600");
  Json config = Json::array({{{"key", "receipt"}, {"value", receipt}}, {{"key", "slot"}, {"value", "2"}}});
  Answer a = Buy(p, "coin_shop", "coin_pack_600", 1, config);
  Answer b = Buy(p, "coin_shop", "coin_pack_600", 1, config);
  ASSERT_TRUE(a.ok() && b.ok());
  RunSheet(p, a.body["StampSheet"]);
  Json second = RunSheet(p, b.body["StampSheet"]);
  EXPECT_TRUE(second.contains("Action")) << second.dump();  // completes, without effect
  EXPECT_EQ(Coins(p), 650);
}

// The prize is unknown when the exchange is issued and is read from the run's result. The same
// test then checks the follow-up job and the daily limit.
TEST_F(ShopTest, ExchangeDrawsReachTheGameThroughTheCompletion) {
  Player p = NewPlayer();
  // A fixed seed makes the draw repeatable. The checks below still name no particular prize.
  service_->control().SetDrawSeed(7);
  Answer issued = Raw("exchange", "exchange", {{"rateName", "daily_roulette"}, {"count", 1}}, p.token);
  ASSERT_TRUE(issued.ok()) << issued.body.dump();
  EXPECT_FALSE(issued.body["AutoRunStampSheet"].get<bool>());
  Json run = RunSheet(p, issued.body["StampSheet"]);
  ASSERT_EQ(run["Action"], "Gs2Lottery:DrawByUserId");
  Json draw = Json::parse(run["Result"].get<std::string>());
  ASSERT_EQ(draw["items"].size(), 1u);
  EXPECT_FALSE(draw["items"][0]["prizeId"].get<std::string>().empty());
  EXPECT_FALSE(draw["items"][0]["acquireActions"].empty());
  // The counter increase follows as a report job with its stored result.
  Answer job = Raw("jobQueue", "run", {}, p.token);
  ASSERT_TRUE(job.ok());
  EXPECT_EQ(job.body["Item"]["ScriptId"], "bk:master:script:execute_mission_increase_counter_by_user_id");
  EXPECT_EQ(job.body["Result"]["StatusCode"], 200);
  EXPECT_EQ(Json::parse(job.body["Result"]["Result"].get<std::string>())["counterValue"], 1);
  EXPECT_TRUE(job.body["IsLastJob"].get<bool>());
  // Three free draws a day: the fourth is refused at the exchange.
  Exchange(p, "daily_roulette");
  Exchange(p, "daily_roulette");
  Answer fourth = Raw("exchange", "exchange", {{"rateName", "daily_roulette"}, {"count", 1}}, p.token);
  EXPECT_TRUE(IsErrorWith(fourth, "limitExceeded"));
  clock_->Advance(24 * 3600000);
  Relogin(p);
  EXPECT_TRUE(Raw("exchange", "exchange", {{"rateName", "daily_roulette"}, {"count", 1}}, p.token).ok());
}

// The itemName value comes from the client, so it must fit the rate. A piece of the wrong kind,
// something that is not a skin, and no value at all are each refused before a sheet is issued.
TEST_F(ShopTest, ItemNamePlaceholderStaysInsideTheRatesScope) {
  Player p = NewPlayer();
  auto cfg = [](const char* item) { return Json::array({{{"key", "itemName"}, {"value", item}}}); };
  Answer wrongTag = Raw("exchange", "exchange", {{"rateName", "exchange_skin_piece"}, {"count", 1}, {"config", cfg("piece_acce_crown")}}, p.token);
  EXPECT_TRUE(IsErrorWith(wrongTag, "badRequest"));
  Answer notAnItem = Raw("exchange", "exchange", {{"rateName", "exchange_skin"}, {"count", 1}, {"config", cfg("gem_red")}}, p.token);
  EXPECT_TRUE(IsErrorWith(notAnItem, "badRequest"));
  Answer missing = Raw("exchange", "exchange", {{"rateName", "exchange_skin"}, {"count", 1}}, p.token);
  EXPECT_TRUE(IsErrorWith(missing, "badRequest"));
  Answer none = Raw("exchange", "exchange", {{"rateName", "exchange_skin"}, {"count", 1}, {"config", cfg("skin_default")}}, p.token);
  ASSERT_TRUE(none.ok()) << none.body.dump();
  // The answered rate keeps its placeholders; the game fills them itself.
  EXPECT_NE(none.body["Item"]["ConsumeActions"][0]["Request"].get<std::string>().find("#{itemName}"), std::string::npos);
  // One default skin owned: exchanging it takes it and pays coins.
  Json run = RunSheet(p, none.body["StampSheet"]);
  EXPECT_EQ(run["Action"], "Gs2Money:DepositByUserId");
  EXPECT_EQ(Coins(p), 100);
  EXPECT_EQ(Count(p, "Skin", "skin_default"), 0);
}

TEST_F(ShopTest, ListingsAreAsAuthored) {
  Player p = NewPlayer();
  Answer shows = Raw("showcase", "describeShowcases", {}, p.token);
  ASSERT_TRUE(shows.ok());
  // Records that the shop was really seen. Without it the loop would pass when the listing lacks
  // coin_shop.
  bool coin = false;
  for (const auto& s : shows.body["Items"]) {
    // Metadata is JSON stored as text inside the answer, so it has to be parsed a second time.
    Json meta = Json::parse(s["Metadata"].get<std::string>());
    if (meta["type"] == "coin" && s["Name"] == "coin_shop") {
      coin = true;
      EXPECT_EQ(s["DisplayItems"][0]["SalesItem"]["ConsumeActions"][0]["Action"], "Gs2Money:RecordReceipt");
    }
  }
  EXPECT_TRUE(coin);
  Answer probs = Raw("lottery", "listProbabilities", {{"lotteryName", "daily_roulette"}}, p.token);
  ASSERT_TRUE(probs.ok());
  double total = 0;
  for (const auto& e : probs.body["Items"]) {
    total += e["Rate"].get<double>();
    EXPECT_EQ(e["Prize"]["Type"], "action");
  }
  // The rates are doubles, and their sum may miss 1 by a rounding error, so the check allows a
  // tiny tolerance.
  EXPECT_NEAR(total, 1.0, 1e-9);
  EXPECT_TRUE(IsErrorWith(Raw("lottery", "listProbabilities", {{"lotteryName", "nope"}}, p.token), "notFound"));
  // No token is passed here, unlike the player calls above, and the listing still has to succeed.
  Answer models = Raw("inventory", "listItemModels", {{"inventoryName", "Skin"}});
  ASSERT_TRUE(models.ok());
  EXPECT_EQ(Json::parse(models.body["Items"][0]["Metadata"].get<std::string>())["id"], "XlB9nVoG");
}

// Uses a mail that a new player already has, since the test sends none. The first read issues a
// sheet; a second read succeeds but carries nothing to run, so the balance stays at 200 and does
// not become 400.
TEST_F(ShopTest, ReadingMailGrantsThroughASheetOnce) {
  Player p = NewPlayer();
  Answer mail = Raw("inbox", "describeMessages", {{"namespaceName", "personal"}, {"isRead", false}}, p.token);
  std::string name = mail.body["Items"][0]["Name"];
  Answer read = Raw("inbox", "readMessage", {{"namespaceName", "personal"}, {"messageName", name}}, p.token);
  ASSERT_TRUE(read.ok()) << read.body.dump();
  EXPECT_FALSE(read.body["AutoRunStampSheet"].get<bool>());
  Json run = RunSheet(p, read.body["StampSheet"]);
  EXPECT_EQ(run["Action"], "Gs2Inventory:AcquireItemSetByUserId");
  EXPECT_EQ(Count(p, "Item", "dailyRouletteTicket"), 1);
  EXPECT_EQ(Coins(p), 200);  // the pushed deposit job applied with the sheet
  // Its report job follows in the queue with the stored result.
  Answer job = Raw("jobQueue", "run", {}, p.token);
  EXPECT_EQ(job.body["Item"]["ScriptId"], "bk:master:script:MoneyDepositByUserId");
  Answer again = Raw("inbox", "readMessage", {{"namespaceName", "personal"}, {"messageName", name}}, p.token);
  EXPECT_TRUE(again.body["AutoRunStampSheet"].get<bool>());
  EXPECT_EQ(again.body["StampSheet"], "");
  EXPECT_EQ(Coins(p), 200);
}

}  // namespace
}  // namespace bktest
