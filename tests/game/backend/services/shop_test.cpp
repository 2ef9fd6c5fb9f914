// The shop's services against the backend service and the store stand-in: the inventory read
// page by page, price entries and purchase states, exchanges and lotteries mirrored locally,
// and real-money purchases through the store whose receipts the backend records once.
#include "tests/game/backend/core/backend_core_test_support.h"

#include "engine/platform/atomic_file.h"
#include "game/backend/services/gs_exchange.h"
#include "game/backend/services/gs_inventory.h"
#include "game/backend/core/gs_limit.h"
#include "game/backend/services/gs_lottery.h"
#include "game/backend/core/gs_mission.h"
#include "game/backend/services/gs_money.h"
#include "game/backend/services/gs_showcase.h"
#include "game/backend/services/iap_manager.h"
#include "game/playerdata/item_obj.h"
#include "game/playerdata/price_obj.h"
#include "game/playerdata/user_items.h"
#include "services/backend/crypto.h"
#include "services/backend/receipt.h"
#include "services/store/store.h"

namespace bctest {
namespace {

using Gifts = std::vector<Gs2Data::GiftModel>;
using svc::store::StoreControl;

// Gives each test a fresh store and a logged-in, loaded player. IAPManager, GsMoney and
// StoreControl are shared by the whole process, so they are reset before and after a test;
// otherwise a purchase left open by one could turn up in the next. The helpers look at a purchase
// from both ends: Coins and UnlockedSkin read the game's local records, Wallet asks the service,
// and the tests compare the two.
class ShopTest : public BackendCoreTest {
 protected:
  void SetUp() override {
    // The reset comes before the login because the load initialises the store. Done afterwards, it
    // would leave a loaded player without a working store session.
    ResetStore();
    ASSERT_NE(MakeManager(), nullptr);
    ASSERT_TRUE(LoginAndLoad());
  }
  void TearDown() override { ResetStore(); }

  // A fresh store session and an idle wallet, as after the game's process started.
  static void ResetStore() {
    StoreControl::Reset();
    IAPManager::instance().Reset();
    GsMoney& money = GsMoney::instance();
    // BuyFailure ends a purchase the wallet may still hold open. The success flag and the gifts
    // are cleared separately, so that the next purchase does not start with the result of the last
    // one.
    money.BuyFailure();
    money.isBuySucesss = false;
    money.buyGifts.clear();
  }
  // The game is killed and started again: the store session goes with it, the charged
  // purchases stay with the store.
  void KillAndRestart() {
    // StoreControl is left out on purpose: resetting it would drop the charged purchases that the
    // next start has to record. Callers must log in and load again afterwards.
    IAPManager::instance().Reset();
    GsMoney::instance().BuyFailure();
    RestartGame();
  }

  // Asks the service directly instead of through the game's money wrapper, so an error in the
  // local mirror cannot hide itself. The item keeps Paid and Free coins apart; their sum is what
  // the game shows as its coins.
  GsJson Wallet() {
    auto a = Raw("money", "getWallet", {{"namespaceName", "master"}, {"slot", 2}});
    return a.body["Item"];
  }
  // The entry belongs to the showcase's priceItems, so look it up again after a restart instead of
  // keeping the pointer. The result is null when the shelf or the item is missing.
  static PriceObj* CoinPack(const std::string& displayItemId) {
    GsShowcase::Showcase* s = GsShowcase::instance().GetShowcase("coin_shop");
    if (!s) return nullptr;
    for (const auto& p : s->priceItems)
      if (p->productInfo.displayItemId == displayItemId) return p.get();
    return nullptr;
  }
  static bool UnlockedSkin(const std::string& id) {
    for (const auto& s : UserItems::instance()->unlockSkins)
      if (s.id == id) return true;
    return false;
  }
  // A real-money purchase as the purchase dialog runs it; nullopt while it has not called back.
  std::optional<std::pair<bool, Gifts>> BuyCash(PriceObj* price, double seconds = 60.0) {
    std::optional<std::pair<bool, Gifts>> got;
    std::function<void(bool, const Gifts&)> done = [&got](bool ok, const Gifts& g) { got = std::make_pair(ok, g); };
    // Frames run until the task ends or the seconds are up. A cancelled or refused purchase still
    // calls back, with false and no gifts, whereas one stopped by the shared error does not call
    // back at all and leaves the result empty. Callers must tell the two apart.
    auto h = m()->StartTask(m()->money->Buy(done, price));
    runtime_->RunUntil([&] { return !h.running(); }, seconds);
    return got;
  }
  // Lets the manager's tasks (store deliveries and their recording) run for a while.
  void Settle(double seconds = 5.0) { runtime_->RunFor(seconds); }
  static int Coins() { return UserGs2::instance()->coin.value(); }
  // The store's development key signs a receipt as the store would.
  static std::string SignedReceipt(const std::string& transactionId, const std::string& productId,
                                   const std::string& signedProductId) {
    auto key = engine::AtomicFile::Read(engine::Resources::contentRoot() / "../tests/fixtures/backend/store-dev-key.json");
    auto j = GsJson::parse(key.data, nullptr, false);
    auto seed = svc::backend::crypto::B64Decode(j.value("privateKey", std::string()));
    // The signature is made over signedProductId, while the receipt's text below carries
    // productId. With equal ids the receipt verifies; with different ids it is a genuine signature
    // for another product, which the service has to refuse.
    svc::backend::Receipt r{transactionId, signedProductId, "store-dev-1", engine::Clock::NowUnixMillis(), {}};
    auto sig = svc::backend::crypto::Ed25519Sign(seed.value_or(""), svc::backend::ReceiptMessage(r));
    GsJson receipt = GsJson::object();
    receipt["transactionId"] = transactionId;
    receipt["productId"] = productId;
    receipt["purchasedAt"] = r.purchasedAt;
    receipt["keyId"] = "store-dev-1";
    receipt["signature"] = svc::backend::crypto::B64Encode(sig.value_or(""));
    return receipt.dump();
  }
};

// ---- real money and showcases -----------------------------------------------------------------

TEST_F(ShopTest, CoinsThroughTheStoreAndASkinThroughAShowcaseEqualTheServiceAfterARead) {
  ASSERT_TRUE(IAPManager::instance().IsInitialized());
  PriceObj* pack = CoinPack("coin_pack_600");
  ASSERT_NE(pack, nullptr);
  EXPECT_EQ(pack->consumeString().value_or(""), "¥600");
  auto bought = BuyCash(pack);
  ASSERT_TRUE(bought.has_value());
  EXPECT_TRUE(bought->first);
  ASSERT_EQ(bought->second.size(), 1u);
  // The pack is named after its price, not its content: 600 yen buy 650 coins.
  EXPECT_EQ(bought->second[0].count, 650);
  EXPECT_EQ(Coins(), 650);
  // Once the backend has recorded the receipt, the purchase is confirmed with the store. One still
  // pending here would be delivered again at the next start.
  EXPECT_EQ(StoreControl::pendingCount(), 0);
  EXPECT_EQ(StoreControl::confirmedCount(), 1);
  EXPECT_FALSE(GsManager::IsBusy());

  const std::string bear = "Bk7mQa2L";
  PriceObj* skin = GsShowcase::instance().FindPriceObj(GsShowcase::ShowcaseType::Skin, bear);
  ASSERT_NE(skin, nullptr);
  EXPECT_EQ(skin->displayItem()->GetPurchaseState(), GsShowcase::PurchaseState::Available);
  Gifts gifts;
  std::function<void(const Gifts&)> onGifts = [&gifts](const Gifts& g) { gifts = g; };
  ASSERT_TRUE(Run(m()->showcase->Buy(onGifts, skin, 1, std::nullopt)));
  ASSERT_FALSE(GsManager::IsError());
  ASSERT_EQ(gifts.size(), 1u);
  EXPECT_EQ(gifts[0].type, Gs2Data::GiftType::Skin);
  // The skin costs 500 coins, so 650 - 500 leaves 150.
  EXPECT_EQ(Coins(), 150);
  EXPECT_TRUE(UnlockedSkin(bear));
  // A skin can be owned only once, and the state changes through the local record of the purchase,
  // without a new read from the service.
  EXPECT_EQ(skin->displayItem()->GetPurchaseState(), GsShowcase::PurchaseState::CannotMore);
  EXPECT_EQ(Owned("Skin", "skin_bear"), 1);

  // A re-read brings nothing new: the local records were already the service's state.
  control().SetUserDataVersion(2);
  // The raised user data version is what asks for the re-read. Without it the load could go on
  // with saved records, and the comparison with the wallet would prove little.
  KillAndRestart();
  ASSERT_TRUE(LoginAndLoad());
  EXPECT_EQ(Coins(), Wallet()["Paid"].get<int>() + Wallet()["Free"].get<int>());
  EXPECT_EQ(Coins(), 150);
  EXPECT_EQ(UserGs2::instance()->coinBreakdown.Paid, Wallet()["Paid"].get<int>());
  EXPECT_TRUE(UnlockedSkin(bear));
}

TEST_F(ShopTest, StoreOutcomes) {
  struct Case {
    svc::store::PurchaseOutcome outcome;
    bool approve;  // a pending purchase the store charges later
    bool success;
    int coins;
  };
  const Case cases[] = {
      {svc::store::PurchaseOutcome::Success, false, true, 120},
      {svc::store::PurchaseOutcome::Cancel, false, false, 0},
      {svc::store::PurchaseOutcome::Failure, false, false, 0},
      {svc::store::PurchaseOutcome::Pending, true, true, 120},
  };
  // The cases share one wallet, so the expected coins add up: 120 after the success, still 120
  // after the cancelled and the failed purchase, and 240 once the pending one is approved.
  int expected = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.outcome));
    StoreControl::ScriptPurchases({c.outcome});
    std::optional<std::pair<bool, Gifts>> got;
    std::function<void(bool, const Gifts&)> done = [&got](bool ok, const Gifts& g) { got = std::make_pair(ok, g); };
    auto h = m()->StartTask(m()->money->Buy(done, CoinPack("coin_pack_120")));
    // Two seconds let the store answer the direct outcomes. A pending purchase must still be open
    // then, with no callback, until ApprovePending charges it.
    runtime_->RunFor(2.0);
    if (c.approve) {
      EXPECT_FALSE(got.has_value());  // still waiting for the store
      StoreControl::ApprovePending();
    }
    runtime_->RunUntil([&] { return !h.running(); }, 30.0);
    ASSERT_TRUE(got.has_value());
    EXPECT_EQ(got->first, c.success);
    // Gifts come with success and only then. A cancelled or failed purchase is an ordinary result:
    // it raises no shared error and must not leave the game busy.
    EXPECT_EQ(got->second.empty(), !c.success);
    expected += c.coins;
    EXPECT_EQ(Coins(), expected);
    EXPECT_FALSE(GsManager::IsError());
    EXPECT_FALSE(GsManager::IsBusy());
  }
  EXPECT_EQ(Wallet()["Paid"].get<int>(), expected);
  EXPECT_EQ(StoreControl::pendingCount(), 0);
  // An offer the store does not sell fails at once, without a dialog.
  PriceObj* notSold = GsShowcase::instance().FindPriceObj(GsShowcase::ShowcaseType::Skin, "Bk7mQa2L");
  // The skin is sold for coins, so it has no product in the store to buy.
  auto got = BuyCash(notSold);
  ASSERT_TRUE(got.has_value());
  EXPECT_FALSE(got->first);
  EXPECT_FALSE(DialogShown());
}

TEST_F(ShopTest, APurchaseChargedButNotRecordedIsRecordedOnceAtTheNextStart) {
  // The fault has to outlast any retry of the buy. Otherwise the purchase would be recorded after
  // all, and the next start would have nothing left to do.
  control().AddFault(Fault("showcase.buy", svc::backend::FaultKind::NetworkFailure, -1));
  auto got = BuyCash(CoinPack("coin_pack_120"), 90.0);
  EXPECT_FALSE(got.has_value());
  EXPECT_TRUE(GsManager::IsError());
  // The store is told of success only after the backend has recorded the purchase, so here the
  // charge is still pending while the wallet is empty. Confirming earlier would lose the only
  // trace from which the coins can still be granted.
  EXPECT_EQ(StoreControl::pendingCount(), 1);
  EXPECT_EQ(Wallet()["Paid"].get<int>(), 0);

  // The faults are lifted before the restart, because recording the delivered purchase needs the
  // same buy call that failed before.
  control().ClearFaults();
  KillAndRestart();
  ASSERT_TRUE(LoginAndLoad());
  // The store's delivery and its recording run in tasks that can go on after the load has ended,
  // so frames must run before the wallet is checked.
  Settle();
  EXPECT_FALSE(GsManager::IsError());
  EXPECT_EQ(StoreControl::pendingCount(), 0);
  EXPECT_EQ(StoreControl::confirmedCount(), 1);
  EXPECT_EQ(Wallet()["Paid"].get<int>(), 120);
  EXPECT_EQ(Coins(), 120);
}

TEST_F(ShopTest, AForgedReceiptIsRefusedAndAReusedOneGrantsNothing) {
  PriceObj* pack = CoinPack("coin_pack_120");
  // Signed for the small pack, presented as the big one.
  auto forged = Raw("showcase", "buy", {{"namespaceName", "master"}, {"showcaseName", "coin_shop"},
                                        {"displayItemId", "coin_pack_600"}, {"quantity", 1},
                                        {"config", {{{"key", "receipt"}, {"value", SignedReceipt("tx-forged", "coin_pack_600", "coin_pack_120")}},
                                                    {{"key", "slot"}, {"value", "2"}}}}});
  // The request and the receipt both name the big pack, so they agree with each other; only the
  // signature, made for the small one, gives the receipt away.
  EXPECT_FALSE(forged.ok());
  EXPECT_NE(forged.body.dump().find("invalidReceipt"), std::string::npos) << forged.body.dump();

  // Both buys carry this one receipt, and with it the same transaction id, which is how the
  // service can recognise the second as a repeat.
  const GsShowcase::Config receipt{GsUtility::EzConfig{"receipt", SignedReceipt("tx-once", "coin_pack_120", "coin_pack_120")}};
  Gifts first, second;
  std::function<void(const Gifts&)> onFirst = [&first](const Gifts& g) { first = g; };
  std::function<void(const Gifts&)> onSecond = [&second](const Gifts& g) { second = g; };
  ASSERT_TRUE(Run(m()->showcase->Buy(onFirst, pack, 1, receipt)));
  // The repeat is answered without an error but brings no gifts, and the wallet stays at 120
  // instead of 240. Start-up recovery depends on this: a purchase recorded but not yet confirmed
  // may be sent again without being granted twice.
  ASSERT_TRUE(Run(m()->showcase->Buy(onSecond, pack, 1, receipt)));
  EXPECT_FALSE(GsManager::IsError());
  EXPECT_EQ(first.size(), 1u);
  EXPECT_TRUE(second.empty());
  EXPECT_EQ(Coins(), 120);
  EXPECT_EQ(Wallet()["Paid"].get<int>(), 120);
}

TEST_F(ShopTest, WithoutCoinOffersOrStoreProductsTheGameStartsWithoutTheCoinStore) {
  // The store sells none of the offers.
  IAPManager::instance().Reset();
  // An empty product list is still an answer: the store was reached and has nothing to sell.
  // Start-up therefore goes on without an error, unlike the outcomes in the next test.
  StoreControl::SetProducts({});
  ASSERT_TRUE(Run(m()->money->Initalize()));
  EXPECT_FALSE(GsManager::IsError());
  EXPECT_FALSE(IAPManager::instance().IsInitialized());
  // No coin offer has a store price at all.
  IAPManager::instance().Reset();
  // The entries are removed from the player's local showcase list, so Initalize finds no product
  // to ask the store for.
  for (auto& s : UserGs2::instance()->showcaseList)
    if (s.type == "coin") s.priceItems.clear();
  ASSERT_TRUE(Run(m()->money->Initalize()));
  EXPECT_FALSE(GsManager::IsError());
  EXPECT_FALSE(DialogShown());
}

TEST_F(ShopTest, AStoreThatNeverAnswersOrFailsSilentlyEndsTheStartUpWithTheRestartDialog) {
  for (auto outcome : {svc::store::InitOutcome::NoAnswer, svc::store::InitOutcome::FailWithoutMessage,
                       svc::store::InitOutcome::Fail}) {
    SCOPED_TRACE(static_cast<int>(outcome));
    // The outcome is set before the restart because the store is initialised again during the load
    // that follows.
    StoreControl::SetInitOutcome(outcome);
    // The restart also clears the error left by the previous outcome, which the check after the
    // login relies on.
    KillAndRestart();
    // The login does not depend on the store and must succeed, so the error seen later can only
    // come from the load.
    ASSERT_TRUE(Finish(m()->Login()));
    ASSERT_FALSE(GsManager::IsError());
    // The load ends (within the store's time-out) instead of waiting for ever.
    ASSERT_TRUE(Finish(m()->Load(), 60.0));
    // Finish says that the task has ended, not that it succeeded; that is why it can hold while
    // the error flag is set and the game is not ready.
    EXPECT_TRUE(GsManager::IsError());
    EXPECT_TRUE(DialogShown());
    EXPECT_FALSE(GsManager::IsReady());
  }
}

TEST_F(ShopTest, StoreAdapterEdges) {
  IAPManager& iap = IAPManager::instance();
  std::vector<IAPResult> results;
  // The regular handler is set aside while the results are collected here. It has to be put back,
  // because the manager is shared and real purchases are recorded through it.
  auto kept = iap.onProcessPurchase;
  iap.onProcessPurchase = [&results](const IAPResult& r) { results.push_back(r); };
  // An empty or unknown product id fails at once, without a product.
  iap.BuyProductID("");
  iap.BuyProductID("no_such_product");
  ASSERT_EQ(results.size(), 2u);
  for (const auto& r : results) {
    EXPECT_EQ(r.result, PurchaseResult::Fail);
    EXPECT_FALSE(r.product.has_value());
  }
  // A second initialisation keeps the entries; confirming an unknown id does nothing.
  const auto held = iap.purchaseItems.size();
  iap.Initialize({});
  EXPECT_EQ(iap.purchaseItems.size(), held);
  iap.ConfirmPendingPurchase("no_such_product");
  // A purchase delivered twice before it is confirmed is one pending entry, the later one.
  svc::store::Product p;
  p.id = "coin_pack_120";
  p.receipt = "first";
  iap.ProcessPurchase(p);
  p.receipt = "second";
  iap.ProcessPurchase(p);
  // Pending purchases are kept by product id, so the second delivery replaces the receipt of the
  // first instead of adding an entry.
  ASSERT_EQ(iap.pendingProducts.size(), 1u);
  EXPECT_EQ(iap.pendingProducts.at("coin_pack_120").receipt, "second");
  EXPECT_EQ(results.back().result, PurchaseResult::Pending);
  // Price entries without a store product id never start the store.
  iap.onProcessPurchase = kept;
  // Without this reset the next call would count as a second initialisation and keep the old
  // entries, as seen above.
  iap.Reset();
  auto boost = std::make_shared<PriceObj>();
  iap.Initialize({boost});
  // The failure is flagged before Initialize returns, so a caller can tell a store that will not
  // come from one that has not answered yet.
  EXPECT_TRUE(iap.isInitializeFailed);
  EXPECT_FALSE(iap.IsInitialized());
}

// ---- purchase states and prices ---------------------------------------------------------------

TEST_F(ShopTest, PaidOnlyPricesCountPaidCoinsAlone) {
  struct Case {
    bool paidOnly;
    int paid, free;
    GsShowcase::PurchaseState state;
  };
  // The price is 100 in each row. With 60 paid and 60 free coins the total of 120 would do for an
  // ordinary price, but a paid-only price counts just the 60 and is refused. Exactly 100 is
  // enough, and 50 is not.
  const Case cases[] = {
      {true, 0, 200, GsShowcase::PurchaseState::NotEnoughItem},
      {true, 100, 0, GsShowcase::PurchaseState::Available},
      {true, 60, 60, GsShowcase::PurchaseState::NotEnoughItem},
      {false, 0, 200, GsShowcase::PurchaseState::Available},
      {false, 0, 50, GsShowcase::PurchaseState::NotEnoughItem},
      {false, 0, 100, GsShowcase::PurchaseState::Available},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.paidOnly) + " " + std::to_string(c.paid) + "/" + std::to_string(c.free));
    GsShowcase::DisplayItem item;
    item.displayItemId = "paid_only";
    // The price is given as the JSON text of a consume action, so the check covers reading the
    // count and the paidOnly flag as well as comparing them.
    item.salesItem.ConsumeActions = {{"Gs2Money:WithdrawByUserId",
                                      GsJson{{"slot", "#{slot}"}, {"count", 100}, {"paidOnly", c.paidOnly}}.dump()}};
    // The total and its two parts are separate fields, so all three are set to keep them
    // consistent with each other.
    UserGs2::instance()->coinBreakdown.Paid = c.paid;
    UserGs2::instance()->coinBreakdown.Free = c.free;
    UserGs2::instance()->coin.value(c.paid + c.free);
    EXPECT_EQ(item.GetPurchaseState(), c.state);
    GsShowcase::ConsumeCoinAction price;
    price.price = 100;
    price.paidOnly = c.paidOnly;
    // The remaining value follows the same rule: 60 paid and 60 free coins give 60 for a paid-only
    // price, and 0 and 50 give 50 for an ordinary one.
    EXPECT_EQ(price.consumeItemRemainingValue(), static_cast<float>(c.paidOnly ? c.paid : c.paid + c.free));
  }
}

TEST_F(ShopTest, PriceEntriesFollowTheShowcases) {
  // Every display item has its price entry, with the price kind its consume action names.
  struct Case {
    const char* showcase;
    const char* displayItem;
    bool coin, cash, item, countUp, mission;
  };
  // One kind is true in each row: the pack costs money, ad_coin counts up a counter, boost_ticket
  // costs coins, skin_unlock asks for a mission and skin_winter for an item.
  const Case cases[] = {{"coin_shop", "coin_pack_120", false, true, false, false, false},
                        {"coin_shop", "ad_coin", false, false, false, true, false},
                        {"coin_shop", "boost_ticket", true, false, false, false, false},
                        {"skin_shop", "skin_unlock", false, false, false, false, true},
                        {"gem_shop", "skin_winter", false, false, true, false, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.displayItem);
    const GsShowcase::Showcase* s = GsShowcase::instance().GetShowcase(c.showcase);
    ASSERT_NE(s, nullptr);
    ASSERT_EQ(s->priceItems.size(), s->displayItems.size());
    PriceObj* p = nullptr;
    for (const auto& e : s->priceItems)
      if (e->productInfo.displayItemId == c.displayItem) p = e.get();
    ASSERT_NE(p, nullptr);
    EXPECT_NE(p->GetConsumeActonBase(), nullptr);
    // The typed getter gives null when the entry's action is of another kind, so these five checks
    // together show that the entry has the expected kind and no other.
    EXPECT_EQ(p->GetConsumeActon<GsShowcase::ConsumeCoinAction>() != nullptr, c.coin);
    EXPECT_EQ(p->GetConsumeActon<GsShowcase::ConsumeCashAction>() != nullptr, c.cash);
    EXPECT_EQ(p->GetConsumeActon<GsShowcase::ConsumeItemAction>() != nullptr, c.item);
    EXPECT_EQ(p->GetConsumeActon<GsShowcase::ConsumeCountUpAction>() != nullptr, c.countUp);
    EXPECT_EQ(p->GetConsumeActon<GsShowcase::ConsumeMissionAction>() != nullptr, c.mission);
  }
  // Sorted by priority, highest first: the sale shelf before the standard one.
  auto coin = GsShowcase::instance().GetShowcases(GsShowcase::ShowcaseType::Coin, true);
  // At least two shelves are needed for the order to mean anything.
  ASSERT_GE(coin.size(), 2u);
  EXPECT_EQ(coin[0]->name, "coin_sale");
  // New marks: a shelf never listed with a version other than 0 is new until it is shown.
  EXPECT_TRUE(GsShowcase::instance().IsNewShowcases("skin"));
  GsShowcase::instance().SetDisplayedShowcases("skin");
  EXPECT_FALSE(GsShowcase::instance().IsNewShowcases("skin"));
}

// The skin won by a mission is on offer while the task's counter counts: the challenge period is
// the counter's (the task model names none).
TEST_F(ShopTest, AMissionOfferIsOnSaleOnlyInItsTasksChallengePeriod) {
  const GsShowcase::Showcase* shop = GsShowcase::instance().GetShowcase("skin_shop");
  ASSERT_NE(shop, nullptr);
  const GsShowcase::ConsumeMissionAction* mission = nullptr;
  for (const auto& e : shop->priceItems)
    if (e->productInfo.displayItemId == "skin_unlock") mission = e->GetConsumeActon<GsShowcase::ConsumeMissionAction>();
  ASSERT_NE(mission, nullptr);
  GsMission::CounterModel* counter = nullptr;
  // The counter's model is changed in place in the shared list. The mission action was looked up
  // before, so it has to read the period anew at each CanPurchased for the cases below to differ.
  for (auto& m : *GsMission::instance().counterModelList())
    if (m.counterName == "AchievementsMatchPlayCount") counter = &m;
  ASSERT_NE(counter, nullptr);
  struct Case {
    const char* periodEvent;
    bool onSale;
  };
  // An empty event name sets no limit. Season2 is running at the test's time, while Season1 has
  // ended and sale_weekend is not on.
  for (const Case c : {Case{"", true}, Case{"Season2", true}, Case{"Season1", false}, Case{"sale_weekend", false}}) {
    counter->challengePeriodEventName = c.periodEvent;
    EXPECT_EQ(mission->CanPurchased(), c.onSale) << "the counter counts in \"" << c.periodEvent << "\"";
  }
}

TEST_F(ShopTest, ABuyOfThreeMirrorsEveryUnit) {
  // Coins first: three roulette tickets cost 240.
  ASSERT_TRUE(BuyCash(CoinPack("coin_pack_600")).has_value());
  const ItemObj* ticket = ItemObj::FindByInventoryItemName("dailyRouletteTicket");
  ASSERT_NE(ticket, nullptr);
  // The player may hold tickets from the start, so the later checks count from here instead of
  // from zero.
  const int before = ticket->NbOfItem();
  PriceObj* price = GsShowcase::instance().FindPriceObj(GsShowcase::ShowcaseType::Coin, ticket->id);
  ASSERT_NE(price, nullptr);
  Gifts gifts;
  std::function<void(const Gifts&)> onGifts = [&gifts](const Gifts& g) { gifts = g; };
  ASSERT_TRUE(Run(m()->showcase->Buy(onGifts, price, 3, std::nullopt)));
  ASSERT_FALSE(GsManager::IsError());
  ASSERT_EQ(gifts.size(), 1u);
  // Three units arrive as one gift with a count of 3, not as three gifts.
  EXPECT_EQ(gifts[0].count, 3);
  EXPECT_EQ(ticket->NbOfItem(), before + 3);
  // A ticket costs 80, so 3 * 80 = 240 leaves 410 coins. Mirroring a single unit would leave 570
  // here and one new ticket, while the service had charged for three.
  EXPECT_EQ(Coins(), 650 - 240);
  EXPECT_EQ(Owned("Item", "dailyRouletteTicket"), before + 3);
  EXPECT_EQ(Wallet()["Paid"].get<int>() + Wallet()["Free"].get<int>(), Coins());
}

// ---- inventory --------------------------------------------------------------------------------

TEST_F(ShopTest, EveryPageOfItemSetsIsRead) {
  // The items are granted through the service's debug jobs, which have to be switched on before
  // AcquireItem can use them.
  control().SetDebugJobs(true);
  for (const auto& [item, count] : {std::pair{"gem_red", 500}, std::pair{"dailyRouletteTicket", 2},
                                    std::pair{"s02_pupas_ticket", 1}, std::pair{"tip", 5}}) {
    ASSERT_TRUE(Run(m()->job.AcquireItem(item, count)));
    ASSERT_FALSE(GsManager::IsError());
  }
  control().SetUserDataVersion(2);
  RestartGame();
  // Two sets a page: the four items take two pages.
  m()->inventory->pageLimit = 2;
  // The small page limit must be in place before this load, which reads the sets. At 100 a page,
  // the value restored at the end, all four items would fit on one page and reading on would not
  // be tested.
  ASSERT_TRUE(LoginAndLoad());
  for (const char* item : {"gem_red", "dailyRouletteTicket", "s02_pupas_ticket", "tip"}) {
    SCOPED_TRACE(item);
    const ItemObj* obj = ItemObj::FindByInventoryItemName(item);
    ASSERT_NE(obj, nullptr);
    // The local count is compared with the service's own, not with the amounts granted above,
    // because the player may already have held some of an item.
    EXPECT_EQ(obj->NbOfItem(), Owned("Item", item));
    EXPECT_GT(obj->NbOfItem(), 0);
  }
  EXPECT_GE(recorder_->Count("inventory", "listItemSets"), 3);  // two pages of "Item", one of "Toy"
  m()->inventory->pageLimit = 100;
}

// ---- exchanges and lotteries ------------------------------------------------------------------

TEST_F(ShopTest, ExchangeStates) {
  GsExchange::EzRateModel* rate = m()->exchange->FindExchangeModel("piece_skin_bear_body");
  ASSERT_NE(rate, nullptr);
  const ItemObj* piece = ItemObj::FindByInventoryItemName("piece_skin_bear");
  ASSERT_NE(piece, nullptr);
  struct Case {
    int pieces;
    bool skinOwned;
    GsExchange::ExchangeState state;
    int possible;
  };
  // The body exchange takes the hundred pieces the piece limit asks for.
  const Case cases[] = {{250, false, GsExchange::ExchangeState::Available, 2},
                        {99, false, GsExchange::ExchangeState::NotEnoughItem, 0},
                        {100, true, GsExchange::ExchangeState::CannotMore, 1}};
  // A hundred pieces make one exchange: 250 allow 2 and 99 allow none. In the last row the pieces
  // would do for 1, but the skin is already owned, and that outranks the pieces: the state is
  // CannotMore although the possible count stays 1.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pieces);
    UserItems::instance()->SetItem(piece->id, c.pieces, 0, false);
    auto& skins = UserItems::instance()->unlockSkins;
    // The skin is taken out first in each row, so a row does not depend on the one before it and
    // the owned case holds the skin once.
    std::erase_if(skins, [](const UserItems::ItemData& d) { return d.id == "Bk7mQa2L"; });
    if (c.skinOwned) {
      UserItems::ItemData d;
      d.id = "Bk7mQa2L";
      d.count(1);
      skins.push_back(d);
    }
    EXPECT_EQ(rate->GetExchangeState(), c.state);
    EXPECT_EQ(rate->NbExchanged(), c.possible);
  }
  // A count-up rate at its daily maximum can do no more.
  GsExchange::EzRateModel* park = m()->exchange->FindExchangeModel(GsExchange::exchangeName_enter_park_exchange);
  ASSERT_NE(park, nullptr);
  EXPECT_EQ(park->NbExchangeLimit(), 10);
  // The load has read the player's "dailyReset" counters already; the park counter is set there.
  if (!GsLimit::instance().GetCounterData("dailyReset")) {
    // The record is added only when the load brought none. A second one of the same name could
    // leave the lookup reading a different record from the one changed below.
    GsLimit::CounterData limit;
    limit.limitModel.Name = "dailyReset";
    UserGs2::instance()->counterDataList.push_back(limit);
  }
  // Ten entries use up the daily limit of 10 checked above, so no further exchange is possible
  // today.
  GsLimit::instance().GetDailyCounter("parkEnterCounter")->count = 10;
  EXPECT_EQ(park->GetExchangeState(), GsExchange::ExchangeState::CannotMore);
  EXPECT_EQ(m()->exchange->FindExchangeModelByExchangeType(GsExchange::ExchangeType::Park).size(), 1u);
  // An empty item name must find nothing instead of matching a rate that names no item.
  EXPECT_EQ(m()->exchange->FindExchangeModelByConsumeItemName(GsExchange::ExchangeType::ExchangeBody, ""), nullptr);
}

TEST_F(ShopTest, AnExchangeOfThreeIsMirroredAndAnUnknownRateCallsNothing) {
  Gifts gifts;
  bool called = false;
  std::function<void(const Gifts&)> onGifts = [&](const Gifts& g) {
    gifts = g;
    called = true;
  };
  // Three treasure rewards of 10 coins: one merged gift of 30.
  ASSERT_TRUE(Run(m()->exchange->Exchange(onGifts, GsExchange::exchangeName_collected_treasure_exchange, 3, std::nullopt)));
  ASSERT_FALSE(GsManager::IsError());
  ASSERT_EQ(gifts.size(), 1u);
  EXPECT_EQ(gifts[0].type, Gs2Data::GiftType::Coin);
  EXPECT_EQ(gifts[0].count, 30);
  EXPECT_EQ(Coins(), 30);
  // The reward is paid in free coins. The player starts with none, so the local total and the
  // service's Free are both 30.
  EXPECT_EQ(Wallet()["Free"].get<int>(), 30);
  EXPECT_FALSE(GsManager::IsBusy());

  // The first exchange set the flag, so it is cleared to show that an unknown rate ends without
  // calling back. The run still completes and leaves a log line instead of an error.
  called = false;
  ASSERT_TRUE(Run(m()->exchange->Exchange(onGifts, "no_such_rate", 1, std::nullopt)));
  EXPECT_FALSE(called);
  EXPECT_TRUE(Logged("No RateModel > no_such_rate"));
  EXPECT_FALSE(GsManager::IsError());

  // The daily roulette's draw reaches the gift list through the sheet's results.
  gifts.clear();
  ASSERT_TRUE(Run(m()->exchange->ExchangeLottery(onGifts, GsExchange::exchangeName_daily_roulette)));
  ASSERT_FALSE(GsManager::IsError());
  // What is drawn can vary, so the check asks only that something arrived.
  EXPECT_FALSE(gifts.empty());
}

TEST_F(ShopTest, PrizeTablesAreReadOnceAndDroppedWithTheMasterData) {
  GsLottery::LotteryData* data = GsLottery::lotteryData();
  ASSERT_NE(data, nullptr);
  ASSERT_NE(GsLottery::LotteryData::GetLotteryModel(GsLottery::LotteryName_daily_roulette), nullptr);
  EXPECT_EQ(GsLottery::LotteryData::GetLotteryModel("no_such_lottery"), nullptr);
  int results = 0;
  std::function<void(const GsLottery::LotteryData::ProbabilityData&)> onTable =
      [&results](const GsLottery::LotteryData::ProbabilityData& t) {
        ++results;
        EXPECT_FALSE(t.items.empty());
      };
  // The recorder is emptied so that the count below covers these two reads alone.
  recorder_->Clear();
  ASSERT_TRUE(Run(data->ListProbabilities(onTable, GsLottery::LotteryName_daily_roulette)));
  ASSERT_TRUE(Run(data->ListProbabilities(onTable, GsLottery::LotteryName_daily_roulette)));
  // Both calls get their table, though only the first sends a request.
  EXPECT_EQ(results, 2);
  EXPECT_EQ(recorder_->Count("lottery", "listProbabilities"), 1);
  // The cached table is readable.
  const auto* table = data->FindProbabilities(GsLottery::LotteryName_daily_roulette);
  ASSERT_NE(table, nullptr);
  float total = 0;
  for (const auto& p : table->items) total += p.rate;
  // The rates are fractions of 1. Adding floats leaves small rounding errors, hence the tolerance.
  EXPECT_NEAR(total, 1.0f, 1e-4);
  EXPECT_EQ(data->probabilities().size(), 1u);

  // A master data change drops every cached table.
  UserGs2::instance()->masterVersion = -1;
  // The local master version is set to one the service does not have, so Initalize takes the
  // master data as changed.
  ASSERT_TRUE(Run(m()->lottery->Initalize()));
  // The lottery data is fetched again here, because the pointer taken at the start may belong to
  // an object that Initalize has replaced.
  EXPECT_TRUE(GsLottery::lotteryData()->probabilities().empty());
}

}  // namespace
}  // namespace bctest
