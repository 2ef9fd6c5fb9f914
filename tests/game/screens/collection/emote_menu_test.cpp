// The emote menu over the in-process backend: owned emotes go into the chosen slot at once and
// become the actor's idle emotes, every choice is played by the actor, a bought emote goes into
// its slot, poses never show, and a slot whose emote is not in the tab chooses nothing.
#include "tests/game/screens/collection/collection_test_support.h"

#include "game/core/localization_string.h"
#include "game/screens/collection/emote_select_menu.h"

namespace screentest {
namespace {

constexpr const char* kWave = "Em1wAv3e";
constexpr const char* kClap = "Em4cLp2a";
constexpr const char* kBow = "Em5bOw8d";

class EmoteMenuTest : public CollectionTest {
 protected:
  void SetUp() override {
    CollectionTest::SetUp();
    menu_ = OpenMenu<EmoteSelectMenu>("_emoteSelectMenu");
    ASSERT_NE(menu_, nullptr);
    actor_ = SceneFigure(menu_);
    ASSERT_NE(actor_, nullptr);
  }
  static std::string Row(const std::string& id) { return "EmoteMenu/Scroll View/emoteContent/" + id; }
  // Chooses a row; what the actor was asked to play is read before the next frame takes it.
  std::string Choose(const std::string& id) {
    auto r = ui_->Click(Row(id));
    EXPECT_TRUE(r.ok()) << id << ": " << r.error();
    const std::string asked = actor_->input->nextActionName;
    runtime_->RunFrames(1);
    return asked;
  }
  void Slot(int slot) {
    auto r = ui_->SetToggle("EmoteMenu/Holders/emote" + std::to_string(slot), true);
    ASSERT_TRUE(r.ok()) << r.error();
    runtime_->RunFrames(1);
  }
  static std::string Action(const char* id) { return EmoteObj::Find(id)->actionId; }

  ActorController* actor_ = nullptr;
  EmoteSelectMenu* menu_ = nullptr;
};

TEST_F(EmoteMenuTest, AnOwnedEmoteGoesIntoTheChosenSlotAndBecomesAnIdleEmote) {
  EXPECT_TRUE(Active(Row("none") + "/check"));  // the first slot is empty
  Slot(3);
  EXPECT_EQ(menu_->currentItemHolderIdx, 2);
  EXPECT_EQ(Choose(kClap), Action(kClap));
  EXPECT_EQ(UserItems::instance()->GetEquipEmote(2), kClap);
  EXPECT_EQ(UserItems::instance()->GetEquipEmote(0), "");
  EXPECT_EQ(actor_->input->standbyEmotes, (std::vector<std::string>{kClap}));
  EXPECT_EQ(Read("EmoteMenu/Holders/emote3/name"), EmoteObj::Find(kClap)->displayName());
  EXPECT_TRUE(Active(Row(kClap) + "/check"));
  EXPECT_FALSE(Active("EmoteMenu/apply_lock"));
  // Poses are not emotes of the slots.
  EXPECT_FALSE(ui_->Exists(Row("Em7sIt6g")));
  EXPECT_FALSE(ui_->Exists(Row("Em8lDn1h")));
}

TEST_F(EmoteMenuTest, ALockedEmoteIsOnlyPreviewedUntilItIsBought) {
  BuyCoins("coin_pack_600");
  EXPECT_EQ(Choose(kWave), Action(kWave));  // played as a preview
  EXPECT_EQ(UserItems::instance()->GetEquipEmote(0), "");
  ASSERT_TRUE(Active("EmoteMenu/apply_lock"));
  PriceObj* price = Offer("emote_shop", "emote_wave");
  EXPECT_EQ(Read("EmoteMenu/apply_lock/Text"), EmoteObj::Find(kWave)->displayName() + "\n" + price->consumeString().value_or(""));
  EXPECT_TRUE(ui_->IsInteractable("EmoteMenu/apply_lock"));
  Click("EmoteMenu/apply_lock");
  ConfirmPurchase();
  EXPECT_EQ(UserItems::instance()->GetEquipEmote(0), kWave);  // into the chosen slot at once
  EXPECT_FALSE(Active(Row(kWave) + "/lock"));
  EXPECT_EQ(actor_->input->standbyEmotes, (std::vector<std::string>{kWave}));
  EXPECT_EQ(Coins(), 500);
  EXPECT_EQ(ServiceCoins(), 500);
  EXPECT_EQ(Owned("Emote", "emote_wave"), 1);
}

TEST_F(EmoteMenuTest, ASlotWhoseEmoteIsNotInTheTabChoosesNothingAndNoneEmptiesIt) {
  Slot(2);
  Choose(kBow);
  EXPECT_EQ(UserItems::instance()->GetEquipEmote(1), kBow);
  ASSERT_TRUE(ui_->SetToggle("EmoteMenu/seasonSelect/tabs/sale", true).ok());
  runtime_->RunFrames(2);
  EXPECT_FALSE(ui_->Exists(Row(kBow)));
  EXPECT_EQ(menu_->selectItemUI.get(), nullptr);
  EXPECT_EQ(Choose("none"), "");
  EXPECT_EQ(UserItems::instance()->GetEquipEmote(1), "");
  EXPECT_TRUE(actor_->input->standbyEmotes.empty() || actor_->input->standbyEmotes == std::vector<std::string>{std::string()});
}

TEST_F(EmoteMenuTest, ASaleEndWithinHundredDaysShowsItsBalloonAndRefreshesEachMinute) {
  // The emote shop's sale runs until the exchange event's end, 2100-01-01.
  GsShowcase::instance().GetShowcase("emote_shop")->salesPeriodEventName = "Event_2023_EndOfWinter_Exchange";
  constexpr std::int64_t kEnd = 4102444800000;
  constexpr std::int64_t kDay = 86400000;
  PriceObj* wave = Offer("emote_shop", "emote_wave");
  struct Case {
    std::int64_t left;
    bool shown;
  };
  for (const Case& c : {Case{101 * kDay, false}, Case{2 * kDay, true}}) {
    SCOPED_TRACE(c.left / kDay);
    SetNow(kEnd - c.left);
    Choose("none");
    Choose(kWave);
    ASSERT_TRUE(Active("EmoteMenu/apply_lock"));
    EXPECT_EQ(Active("EmoteMenu/ballon"), c.shown);
    if (!c.shown) continue;
    EXPECT_EQ(Read("EmoteMenu/ballon/ballonMsg"), wave->productInfo.expiresAtString());
    // At the next full minute the text is the remaining time of that minute.
    runtime_->RunFor(61.0);
    EXPECT_EQ(Read("EmoteMenu/ballon/ballonMsg"), wave->productInfo.expiresAtString());
    EXPECT_TRUE(Active("EmoteMenu/ballon"));
  }
}

}  // namespace
}  // namespace screentest
