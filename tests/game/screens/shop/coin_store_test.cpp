// The coin store over the in-process backend and the store stand-in: one row per offer of the
// coin showcases, real-money packs bought through the rows (success, cancel, pending), an item
// pack that sells out, the coin breakdown, and a purchase dialog that never offers the store.
#include "tests/game/screens/screens_test_support.h"

#include "engine/text/format.h"
#include "game/core/date_string.h"
#include "game/core/localization_string.h"
#include "game/playerdata/item_obj.h"
#include "game/screens/shop/purchase_coin_menu.h"

namespace screentest {
namespace {

// Presses the coin store's rows as a player would and compares what the rows, the player's data
// and the service say afterwards. Each test starts with the scene open and its rows built. BuyRow
// taps a row, waits for the purchase dialog that the tap brings up and can answer its
// confirmation; AcceptGifts then closes the gift popups, and DialogGone waits for the dialog to
// leave. Keep that order, because a purchase that shows a gift popup does not report until the
// popup is accepted.
class CoinStoreTest : public ScreensTest {
 protected:
  void SetUp() override {
    ScreensTest::SetUp();
    Open("_coinStoreMenu");
    // The rows may not exist yet after Open's three frames, so wait for one of them before a test
    // reads or presses any.
    ASSERT_TRUE(Until([this] { return Active(Row("coin_pack_120")); }, 5.0));
  }
  static std::string Row(const std::string& offer) { return "CoinStore/content/" + offer; }
  // Taps a row and runs the purchase to its report, pressing `answer` on the confirmation.
  void BuyRow(const std::string& offer, const char* answer = nullptr) {
    Click(Row(offer));
    ASSERT_TRUE(Until([] { return PurchaseItemMenu::instance() != nullptr; }, 5.0));
    runtime_->RunFrames(2);
    // With no answer given the confirmation is left alone: real-money packs show none, and a test
    // may want to read the buttons before pressing one.
    if (answer) {
      ASSERT_TRUE(Until([this] { return ConfirmShown(); }, 5.0));
      Click(ConfirmButton(answer));
    }
  }
  // The purchase has reported: the dialog's scene is gone again.
  bool DialogGone() {
    return Until([] { return PurchaseItemMenu::instance() == nullptr; }, 30.0);
  }
  static std::string UI(const char* key) { return LocalizationString::GetUIText(key); }
};

TEST_F(CoinStoreTest, EveryCoinOfferHasItsRowInShowcaseOrder) {
  engine::SceneObject* content = ui_->Find("CoinStore/content");
  ASSERT_NE(content, nullptr);
  std::vector<std::string> rows;
  for (int i = 0; i < content->transform()->childCount(); ++i) rows.push_back(content->transform()->GetChild(i)->gameObject()->name());
  // The sale showcase has the higher priority.
  EXPECT_EQ(rows, (std::vector<std::string>{"stamina_10_sale", "coin_pack_120", "coin_pack_600", "ad_coin", "boost_ticket",
                                            "no_ads_ticket", "stamina_5", "roulette_ticket"}));
  EXPECT_FALSE(Active("CoinStore/coinItem"));
  EXPECT_FALSE(Active("CoinStore/ticketItem"));
  PriceObj* stamina = Offer("coin_shop", "stamina_5");
  EXPECT_EQ(Read(Row("stamina_5") + "/name"), stamina->GetRefProductItem()->displayName() + " x5");
  EXPECT_EQ(Read(Row("stamina_5") + "/price"), stamina->consumeString().value_or(""));
  EXPECT_EQ(Read(Row("coin_pack_600") + "/price"), "¥600");
}

TEST_F(CoinStoreTest, CoinPacksThroughTheStoreEqualTheServiceAfterARead) {
  struct Case {
    svc::store::PurchaseOutcome outcome;
    bool approve;
    int coins;
  };
  // The cases share one wallet, so their order counts: the first pack gives 650, the cancel leaves
  // 650, and the approved pending pack makes 650 + 650 = 1300.
  const Case cases[] = {
      {svc::store::PurchaseOutcome::Success, false, 650},
      {svc::store::PurchaseOutcome::Cancel, false, 650},
      {svc::store::PurchaseOutcome::Pending, true, 1300},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.outcome));
    // The outcome has to be scripted before the tap, since the tap alone sends the pack to the
    // store.
    StoreControl::ScriptPurchases({c.outcome});
    BuyRow("coin_pack_600");
    runtime_->RunFor(2.0);
    if (c.approve) {
      EXPECT_NE(PurchaseItemMenu::instance(), nullptr);  // still waiting for the store
      StoreControl::ApprovePending();
    }
    AcceptGifts(30.0);
    ASSERT_TRUE(DialogGone());
    EXPECT_EQ(Coins(), c.coins);
    EXPECT_EQ(ServiceCoins(), c.coins);
  }
  EXPECT_EQ(StoreControl::pendingCount(), 0);
  // A restart reads the wallet again: the same balance.
  ASSERT_TRUE(Reread());
  EXPECT_EQ(Coins(), 1300);
  EXPECT_EQ(ServiceCoins(), 1300);
}

TEST_F(CoinStoreTest, TheDialogFromTheStoreNeverOffersTheStore) {
  BuyRow("roulette_ticket");  // no coins yet
  ASSERT_TRUE(Until([this] { return ConfirmShown(); }, 5.0));
  EXPECT_EQ(ConfirmButtons(), (std::vector<std::string>{"ok"}));
  Click(ConfirmButton("ok"));
  EXPECT_TRUE(DialogGone());
  // The shortfall is settled in the dialog itself: no buy request is recorded.
  EXPECT_EQ(recorder_->Count("showcase", "buy"), 0);
}

TEST_F(CoinStoreTest, AnItemPackWithALimitSellsOutWithItsExpiry) {
  BuyCoins();
  EXPECT_TRUE(ui_->IsInteractable(Row("boost_ticket")));
  BuyRow("boost_ticket", "yes");
  EXPECT_EQ(AcceptGifts(), 1);
  ASSERT_TRUE(DialogGone());
  // The ticket costs 100 coins: 650 - 100 = 550.
  EXPECT_EQ(Coins(), 550);
  EXPECT_EQ(ServiceCoins(), 550);
  EXPECT_FALSE(ui_->IsInteractable(Row("boost_ticket")));
  EXPECT_FALSE(Active(Row("boost_ticket") + "/price"));
  ASSERT_TRUE(Active(Row("boost_ticket") + "/saled"));
  const auto* ticket = dynamic_cast<const ItemObj*>(Offer("coin_shop", "boost_ticket")->GetRefProductItem());
  ASSERT_NE(ticket, nullptr);
  ASSERT_NE(ticket->itemData(), nullptr);
  // The date is taken one unit before the expiry, so an expiry at exactly midnight names the day
  // before, the last one on which the ticket is still valid.
  const std::string date = DateString::GetShortDateString(DateString::ServerToLocalTime(ticket->itemData()->expiresAt() - 1));
  EXPECT_EQ(Read(Row("boost_ticket") + "/saled"), engine::text::Format(UI("purchasedFormat"), date));
  // Other rows are untouched by the purchase.
  EXPECT_TRUE(ui_->IsInteractable(Row("stamina_5")));
}

TEST_F(CoinStoreTest, TheBreakdownShowsPaidAndFreeCoins) {
  BuyCoins("coin_pack_120");
  const auto& wallet = UserGs2::instance()->coinBreakdown;
  ASSERT_TRUE(ui_->SetToggle("CoinStore/coinButton", true).ok());
  runtime_->RunFrames(1);
  ASSERT_TRUE(Active("CoinStore/breakdown"));
  EXPECT_EQ(Read("CoinStore/breakdown/Text"), engine::text::Format(UI("breakdownInfo"), wallet.Paid, wallet.Free));
  // The text above is compared with the same wallet it is drawn from, so this fixed number is what
  // shows that the purchase was counted as paid coins.
  EXPECT_EQ(wallet.Paid, 120);
  ASSERT_TRUE(ui_->SetToggle("CoinStore/coinButton", false).ok());
  runtime_->RunFrames(1);
  EXPECT_FALSE(Active("CoinStore/breakdown"));
}

TEST_F(CoinStoreTest, BackRaisesTheStoresBackEvent) {
  auto* store = engine::FindObjectOfType<PurchaseCoinMenu>();
  ASSERT_NE(store, nullptr);
  int backs = 0;
  store->onBack.Add([&backs] { ++backs; });
  Click("CoinStore/back");
  EXPECT_EQ(backs, 1);
  // Back has only raised its event: the store must still be open for this press to work.
  Click("CoinStore/commerceNote");
  EXPECT_TRUE(Active("CoinStore/NoteDialog/Panel"));
  EXPECT_EQ(Read("CoinStore/NoteDialog/Panel/Message"), LocalizationString::GetText(LocalizeKey::Legal, "commerceNote"));
}

}  // namespace
}  // namespace screentest
