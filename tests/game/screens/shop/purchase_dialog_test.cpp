// The purchase dialog over the in-process backend and the store stand-in: each kind of price
// takes its road (confirmation, shortfall, season unlock, store, advertisement), the quantity
// counter keeps its bounds, the gift popups come one at a time, and one purchase runs at a time
// with its own display settings.
#include "tests/game/screens/screens_test_support.h"

#include "engine/text/format.h"
#include "game/core/localization_string.h"

namespace screentest {
namespace {

// Runs purchases directly on the dialog, without a shop screen, and checks the buttons, the
// messages, the caller's answer and the coins. The scene is opened once per test and stays open,
// so one test can make several purchases in a row, with the wallet carried from one to the next.
// Buy starts a purchase and its answer lands in result_; the test presses the confirmation,
// accepts the gift popups and only then waits for the answer, because a popup holds it back. Each
// purchase must have ended before the next starts, or the dialog refuses the new one.
class PurchaseDialogTest : public ScreensTest {
 protected:
  void SetUp() override {
    ScreensTest::SetUp();
    Open("_purchaseDialog");
    dlg_ = PurchaseItemMenu::instance();
    ASSERT_NE(dlg_, nullptr);
    dlg_->onBack.Add([this] { ++backs_; });
    dlg_->onCoinShop.Add([this] { ++coinShops_; });
  }
  // Starts a purchase whose result lands in result_.
  void Buy(PriceObj* price, PurchaseItemMenu::DisplaySettings settings = PurchaseItemMenu::DisplaySettings()) {
    ASSERT_NE(price, nullptr);
    // Cleared before the call, not after it: a refused purchase answers from inside Buy, and a
    // later reset would wipe that answer.
    result_.reset();
    dlg_->Buy(price, [this](bool ok) { result_ = ok; }, 1, settings);
    // One frame is enough for the confirmation to appear; several tests look at it right after
    // this helper returns.
    runtime_->RunFrames(1);
  }
  static std::string UI(const char* key) { return LocalizationString::GetUIText(key); }

  PurchaseItemMenu* dlg_ = nullptr;
  // Empty means that the caller has not been answered yet, which is different from an answer of
  // false.
  std::optional<bool> result_;
  int backs_ = 0;
  int coinShops_ = 0;
};

TEST_F(PurchaseDialogTest, CoinPricesConfirmBuyOrExplainTheShortfall) {
  BuyCoins();  // 650 coins
  struct Case {
    const char* name;
    const char* showcase;
    const char* item;
    bool showCoinshop;
    std::vector<std::string> buttons;
    const char* press;
    bool result;
    int coinsAfter;
  };
  // The cases run on one wallet, so their order counts. Declining leaves 650, buying the bear for
  // 500 leaves 150, and 150 is too little for the robot in the cases after it. The last case
  // allows the store and still expects only "ok", because a season-level unlock cannot be bought
  // with coins.
  const Case cases[] = {
      {"affordable, declined", "skin_shop", "skin_bear", true, {"yes", "no"}, "no", false, 650},
      {"affordable, bought", "skin_shop", "skin_bear", true, {"yes", "no"}, "yes", true, 150},
      {"short of coins, with the store", "skin_shop", "skin_robot", true, {"charge", "ok"}, "charge", false, 150},
      {"short of coins, without the store", "skin_shop", "skin_robot", false, {"ok"}, "ok", false, 150},
      {"a season-level unlock is only explained", "skin_shop", "skin_unlock", true, {"ok"}, "ok", false, 150},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The recorder and backs_ keep counting across the cases, so each case compares with the
    // values it started from.
    const int buys = recorder_->Count("showcase", "buy");
    const int backs = backs_;
    PriceObj* price = Offer(c.showcase, c.item);
    PurchaseItemMenu::DisplaySettings settings;
    settings.isShowCoinshop = c.showCoinshop;
    Buy(price, settings);
    ASSERT_TRUE(ConfirmShown());
    EXPECT_EQ(ConfirmButtons(), c.buttons);
    Click(ConfirmButton(c.press));
    // This has to come before the wait for the result, which arrives only after the popup is
    // closed. In a case without a popup it simply times out after 10 simulated seconds.
    AcceptGifts();
    ASSERT_TRUE(Until([this] { return result_.has_value(); }, 30.0));
    EXPECT_EQ(*result_, c.result);
    EXPECT_EQ(backs_, backs + 1);  // every road ends in one close
    EXPECT_EQ(Coins(), c.coinsAfter);
    EXPECT_EQ(ServiceCoins(), Coins());
    EXPECT_EQ(recorder_->Count("showcase", "buy"), buys + (c.result ? 1 : 0));
  }
  // Only the "charge" press asks for the coin store; the four other cases must not raise the
  // event.
  EXPECT_EQ(coinShops_, 1);
}

TEST_F(PurchaseDialogTest, MessagesNameTheItemThePriceAndTheShortfall) {
  BuyCoins("coin_pack_120");  // 120 coins: the bear costs 500
  PriceObj* bear = Offer("skin_shop", "skin_bear");
  Buy(bear);
  // The message names the missing amount and not the price: 500 - 120 = 380.
  EXPECT_EQ(ConfirmMessage(), engine::text::Format(UI("purchaseMenu_buyNot"), bear->GetConsumeString(380)));
  // Ends this purchase; while it was still running, the next Buy would be refused.
  Click(ConfirmButton("ok"));
  PriceObj* unlock = Offer("skin_shop", "skin_unlock");
  Buy(unlock);
  // The unlock's message names the season of its showcase.
  EXPECT_EQ(ConfirmMessage(), engine::text::Format(UI("purchaseMenu_seasonLv"), UI("Season1"),
                                                   unlock->GetConsumeString(unlock->consumeValue())));
  Click(ConfirmButton("ok"));
  PriceObj* ticket = Offer("coin_shop", "roulette_ticket");  // 80 coins
  Buy(ticket);
  EXPECT_EQ(ConfirmMessage(), engine::text::Format(UI("purchaseMenu_buy"), ticket->GetRefProductItem()->displayName(),
                                                   ticket->GetConsumeString(80)));
  Click(ConfirmButton("no"));
}

TEST_F(PurchaseDialogTest, TheCounterStaysWithinWhatThePlayerCanPay) {
  BuyCoins("coin_pack_120");  // 120 coins, stamina at 50: two units at most
  PriceObj* stamina = Offer("coin_shop", "stamina_5");
  // 120 / 50 gives two whole units, with 20 coins left over.
  ASSERT_EQ(stamina->NbOfPurchasesCount(), 2);
  Buy(stamina);
  const std::string counter = "PurchaseDialog/Counter";
  ASSERT_TRUE(Active(counter));
  EXPECT_EQ(Read(counter + "/count"), "1");
  const std::string name = stamina->GetRefProductItem()->displayName();
  struct Step {
    const char* button;
    const char* count;
    int units;
  };
  // The first countDown tries to go below one and the second countUp to go above two; both must
  // leave the count as it was. The last step ends on two units, which is what "yes" then buys.
  const Step steps[] = {{"countDown", "1", 1}, {"countUp", "2", 2}, {"countUp", "2", 2}, {"countDown", "1", 1}, {"countUp", "2", 2}};
  for (const Step& s : steps) {
    SCOPED_TRACE(s.button);
    Click(counter + "/" + s.button);
    EXPECT_EQ(Read(counter + "/count"), s.count);
    EXPECT_EQ(dlg_->quantity(), s.units);
    // A single unit is shown by its bare name; the " x2" suffix appears only above one.
    const std::string shown = s.units > 1 ? name + engine::text::Format(" x{0}", s.units) : name;
    EXPECT_EQ(ConfirmMessage(), engine::text::Format(UI("purchaseMenu_buy"), shown, stamina->GetConsumeString(50.0f * s.units)));
  }
  Click(ConfirmButton("yes"));
  EXPECT_EQ(AcceptGifts(), 1);
  ASSERT_TRUE(Until([this] { return result_.has_value(); }));
  EXPECT_TRUE(*result_);
  EXPECT_FALSE(Active(counter));
  // Two units at 50 cost 100, so 120 - 100 = 20 coins remain, and two packs of five give the 10
  // stamina checked below.
  EXPECT_EQ(Coins(), 20);
  EXPECT_EQ(ServiceCoins(), 20);
  EXPECT_EQ(Owned("Item", "stamina"), 10);
}

TEST_F(PurchaseDialogTest, OneUnitAffordableKeepsTheCounterHidden) {
  BuyCoins("coin_pack_120");
  Buy(Offer("coin_shop", "roulette_ticket"));  // 80 of 120 coins
  EXPECT_TRUE(ConfirmShown());
  // 80 of 120 coins pays for one unit only, so there is no quantity to choose.
  EXPECT_FALSE(Active("PurchaseDialog/Counter"));
  Click(ConfirmButton("no"));
  // Read without a wait: "no" must be answered within the frame that Click runs.
  EXPECT_FALSE(*result_);
}

TEST_F(PurchaseDialogTest, GiftPopupsComeOneAtATimeUnlessTheCallerTurnsThemOff) {
  BuyCoins();
  Buy(Offer("coin_shop", "roulette_ticket"));
  Click(ConfirmButton("yes"));
  ASSERT_TRUE(Until([this] { return Active(std::string(kGift) + "/Panel"); }, 30.0));
  // "ok" comes half a second after the popup, and the caller hears nothing before it is pressed.
  EXPECT_FALSE(ui_->IsInteractable(GiftOk()));
  runtime_->RunFor(0.6);
  EXPECT_TRUE(ui_->IsInteractable(GiftOk()));
  EXPECT_FALSE(result_.has_value());
  // After the press this keeps running frames until no further popup comes, so the result can be
  // read next without a wait of its own.
  EXPECT_EQ(AcceptGifts(), 1);
  EXPECT_TRUE(result_.value_or(false));

  PurchaseItemMenu::DisplaySettings quiet;
  quiet.isUseResultMessage = false;
  Buy(Offer("coin_shop", "roulette_ticket"), quiet);
  Click(ConfirmButton("yes"));
  ASSERT_TRUE(Until([this] { return result_.has_value(); }, 30.0));
  EXPECT_TRUE(*result_);
  // The result arrived although nobody pressed "ok", and no popup is open behind it.
  EXPECT_FALSE(Active(std::string(kGift) + "/Panel"));
}

TEST_F(PurchaseDialogTest, ASecondBuyWhileOneRunsIsRefusedAndTheFirstCallerGetsItsResult) {
  BuyCoins();
  std::optional<bool> second;
  Buy(Offer("coin_shop", "roulette_ticket"));
  // Called on the dialog itself, because the Buy helper would clear result_ and lose track of the
  // first purchase. The refusal shows twice: in the return value and in the callback, which runs
  // before the call returns.
  EXPECT_FALSE(dlg_->Buy(Offer("skin_shop", "skin_bear"), [&second](bool ok) { second = ok; }, 1));
  EXPECT_EQ(second, std::optional<bool>(false));
  EXPECT_FALSE(result_.has_value());
  Click(ConfirmButton("yes"));
  AcceptGifts();
  ASSERT_TRUE(Until([this] { return result_.has_value(); }, 30.0));
  EXPECT_TRUE(*result_);
  EXPECT_EQ(Coins(), 570);  // the ticket's 80, not the bear's 500
  EXPECT_EQ(ServiceCoins(), 570);
  // Once it has reported, the next purchase starts.
  Buy(Offer("skin_shop", "skin_bear"));
  // The 570 coins left still cover the bear's 500, so this is the normal confirmation with its
  // "no" button.
  EXPECT_TRUE(ConfirmShown());
  Click(ConfirmButton("no"));
  EXPECT_FALSE(*result_);
}

TEST_F(PurchaseDialogTest, DisplaySettingsBelongToEachPurchase) {
  PurchaseItemMenu::DisplaySettings noStore;
  noStore.isShowCoinshop = false;
  Buy(Offer("skin_shop", "skin_bear"), noStore);  // no coins at all
  EXPECT_EQ(ConfirmButtons(), (std::vector<std::string>{"ok"}));
  Click(ConfirmButton("ok"));
  // The next caller did not turn the store off: it is offered again.
  Buy(Offer("skin_shop", "skin_bear"));
  EXPECT_EQ(ConfirmButtons(), (std::vector<std::string>{"charge", "ok"}));
  Click(ConfirmButton("ok"));
}

TEST_F(PurchaseDialogTest, RealMoneyGoesStraightToTheStore) {
  struct Case {
    svc::store::PurchaseOutcome outcome;
    bool approve;
    bool result;
    int coins;
  };
  // The wallet carries over: 120 after the success, still 120 after the cancel, and 120 + 120 =
  // 240 once the pending purchase is approved.
  const Case cases[] = {
      {svc::store::PurchaseOutcome::Success, false, true, 120},
      {svc::store::PurchaseOutcome::Cancel, false, false, 120},
      {svc::store::PurchaseOutcome::Pending, true, true, 240},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.outcome));
    StoreControl::ScriptPurchases({c.outcome});
    Buy(Offer("coin_shop", "coin_pack_120"));
    EXPECT_FALSE(ConfirmShown());
    runtime_->RunFor(2.0);
    if (c.approve) {
      // Two simulated seconds have passed and the store is still undecided, so the caller must not
      // have been answered either way.
      EXPECT_FALSE(result_.has_value());
      StoreControl::ApprovePending();
    }
    AcceptGifts(30.0);
    ASSERT_TRUE(Until([this] { return result_.has_value(); }, 30.0));
    EXPECT_EQ(*result_, c.result);
    EXPECT_EQ(Coins(), c.coins);
    EXPECT_EQ(ServiceCoins(), c.coins);
  }
}

TEST_F(PurchaseDialogTest, AnAdvertisementPriceBuysOnlyAfterTheReward) {
  MakeAds();
  PriceObj* adCoins = Offer("coin_shop", "ad_coin");
  ASSERT_NE(adCoins, nullptr);
  ScriptAd(svc::ads::ShowOutcome::ClosedEarly);
  Buy(adCoins);
  ASSERT_TRUE(Until([this] { return result_.has_value(); }, 30.0));
  EXPECT_FALSE(*result_);
  // Closing the advertisement early earns no reward, so the purchase fails before any buy request
  // is made.
  EXPECT_EQ(recorder_->Count("showcase", "buy"), 0);

  ScriptAd(svc::ads::ShowOutcome::Completed);
  Buy(adCoins);
  AcceptGifts(30.0);
  ASSERT_TRUE(Until([this] { return result_.has_value(); }, 30.0));
  EXPECT_TRUE(*result_);
  EXPECT_EQ(recorder_->Count("showcase", "buy"), 1);
  // The size of the reward is left open here; what counts is that some coins came and that the
  // service holds the same number.
  EXPECT_GT(Coins(), 0);
  EXPECT_EQ(ServiceCoins(), Coins());
}

TEST_F(PurchaseDialogTest, ADialogTakenAwayMidPurchaseAnswersItsCallerOnce) {
  BuyCoins();
  const int buys = recorder_->Count("showcase", "buy");
  int answers = 0;
  // Starts as true, so the false checked below can only have come from the callback. The counter
  // is needed as well, because result_ would not reveal a second answer.
  bool answer = true;
  dlg_->Buy(Offer("skin_shop", "skin_bear"), [&](bool ok) {
    ++answers;
    answer = ok;
  }, 1);
  runtime_->RunFrames(1);
  ASSERT_TRUE(ConfirmShown());
  // The dialog goes away while its confirmation is open. From here on dlg_ must not be used, which
  // is why the check below goes through instance().
  engine::SceneManager::UnloadSceneAsync("_purchaseDialog");
  runtime_->RunFrames(5);
  EXPECT_EQ(PurchaseItemMenu::instance(), nullptr);
  EXPECT_EQ(answers, 1);
  EXPECT_FALSE(answer);
  EXPECT_EQ(Coins(), 650);
  EXPECT_EQ(recorder_->Count("showcase", "buy"), buys);
}

}  // namespace
}  // namespace screentest
