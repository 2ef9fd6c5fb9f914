// The emote roll over the in-process backend: the player's own emotes first, then those the emote
// shop offers him; the poses only where the stage allows them; a bought emote moves up among his
// own; a tap closes the roll and the local actor plays the emote.
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "game/presentation/message_dialog.h"
#include "game/screens/ingame/emote_select_dlg.h"
#include "tests/game/screens/collection/collection_test_support.h"
#include "tests/support/ui_builders.h"

namespace screentest {
namespace {

constexpr const char* kWave = "Em1wAv3e";  // sold in the emote shop
constexpr const char* kCheer = "Em3cHr7e";  // sold there too
constexpr const char* kSit = "Em7sIt6g";
constexpr const char* kLieDown = "Em8lDn1h";

class EmoteRollTest : public CollectionTest {
 protected:
  void SetUp() override {
    CollectionTest::SetUp();
    actor_ = SpawnPlayer();
    ASSERT_NE(actor_, nullptr);
    auto made = engine::Resources::LoadTemplate("ui/EmoteRollDlg");
    ASSERT_TRUE(made);
    engine::SceneObject* canvas = uitest::MakeCanvas("Canvas");
    roll_ = engine::Instantiate(*made, canvas->transform())->GetComponent<EmoteSelectDlg>();
    ASSERT_NE(roll_, nullptr);
    runtime_->RunFrames(1);
  }
  // The rows' names (the emotes' display names), in their order.
  std::vector<std::string> Rows() const {
    std::vector<std::string> out;
    engine::SceneObject* content = roll_->emoteRollDlg->Find("Content");
    for (int i = 0; i < content->transform()->childCount(); ++i) out.push_back(content->transform()->GetChild(i)->gameObject()->name());
    return out;
  }
  static std::string Label(const char* id) { return EmoteObj::Find(id)->displayName(); }
  static int IndexOf(const std::vector<std::string>& rows, const char* id) {
    for (std::size_t i = 0; i < rows.size(); ++i)
      if (rows[i] == Label(id)) return static_cast<int>(i);
    return -1;
  }

  ActorController* actor_ = nullptr;
  EmoteSelectDlg* roll_ = nullptr;
};

TEST_F(EmoteRollTest, OwnEmotesComeBeforeTheShopsAndABoughtOneMovesUp) {
  roll_->Display();
  runtime_->RunFrames(1);
  ASSERT_TRUE(roll_->IsOpen());
  std::vector<std::string> rows = Rows();
  const int wave = IndexOf(rows, kWave);
  ASSERT_GE(wave, 0) << "offered by the emote shop";
  EXPECT_GT(wave, IndexOf(rows, kSit)) << "the shop's emotes come after the player's own";
  EXPECT_EQ(rows.back(), Label(kCheer)) << "the shop's other emote";
  const std::vector<std::string> before = rows;
  EXPECT_GE(IndexOf(rows, kSit), 0);
  EXPECT_GE(IndexOf(rows, kLieDown), 0);

  // He buys the emote from the shop: from then on it is one of his own (after the free ones),
  // still listed once and before the shop's remaining offer.
  BuyCoins();
  GsShowcase::GiftList gifts;
  std::function<void(const GsShowcase::GiftList&)> done = [&gifts](const GsShowcase::GiftList& g) { gifts = g; };
  ASSERT_TRUE(Run(GsShowcase::instance().Buy(done, Offer("emote_shop", "emote_wave"), 1, std::nullopt)));
  ASSERT_FALSE(gifts.empty());
  roll_->Close();
  roll_->Display();
  runtime_->RunFrames(1);
  rows = Rows();
  EXPECT_EQ(rows, before) << "listed once, in the same place";
  EXPECT_TRUE(EmoteObj::Find(kWave)->isUnlocked());
  EXPECT_EQ(rows.back(), Label(kCheer));
}

TEST_F(EmoteRollTest, PosesAreListedOnlyWhereTheStageAllowsThem) {
  roll_->useSit = false;
  roll_->Display();
  runtime_->RunFrames(1);
  std::vector<std::string> rows = Rows();
  EXPECT_EQ(IndexOf(rows, kSit), -1);
  EXPECT_GE(IndexOf(rows, kLieDown), 0);
  roll_->Close();
  roll_->useSit = true;
  roll_->useLieDown = false;
  roll_->Display();
  runtime_->RunFrames(1);
  rows = Rows();
  EXPECT_GE(IndexOf(rows, kSit), 0);
  EXPECT_EQ(IndexOf(rows, kLieDown), -1);
  EXPECT_GE(IndexOf(rows, kWave), 0) << "other emotes are always listed";
}

TEST_F(EmoteRollTest, ATapClosesTheRollAndTheActorPlaysTheEmote) {
  roll_->Display();
  runtime_->RunFrames(1);
  engine::SceneObject* content = roll_->emoteRollDlg->Find("Content");
  engine::SceneObject* row = nullptr;
  for (int i = 0; i < content->transform()->childCount(); ++i)
    if (content->transform()->GetChild(i)->gameObject()->name() == Label(kWave)) row = content->transform()->GetChild(i)->gameObject();
  ASSERT_NE(row, nullptr);
  auto r = ui_->Click(engine::UiDriver::PathOf(row));
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_EQ(actor_->input->nextActionName, EmoteObj::Find(kWave)->actionId);
  runtime_->RunFrames(1);
  EXPECT_FALSE(roll_->IsOpen());
}

}  // namespace
}  // namespace screentest
