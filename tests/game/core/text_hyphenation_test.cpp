// Japanese line breaking: the pieces, the wrap over the UI text's own measure, and the
// component's pass-through and re-wrapping.
#include "game/core/text_hyphenation_jpn.h"

#include <gtest/gtest.h>

#include "engine/platform/culture.h"
#include "engine/time/runtime.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/text.h"
#include "game_core_test_support.h"

namespace {

using Words = std::vector<std::string>;

TEST(JapaneseWords, PiecesFollowTheBreakingRules) {
  struct Case {
    const char* text;
    Words words;
  };
  for (const Case& c : {
           Case{"あいう", {"あ", "い", "う"}},
           Case{"お。か", {"お。", "か"}},                  // 。 stays with the character before it
           Case{"え「か」き", {"え", "「か」", "き"}},       // an opening bracket goes with what follows
           Case{"え「かき」", {"え", "「か", "き」"}},
           Case{"いabc12う", {"いabc12", "う"}},            // a Latin run stays whole, with its lead
           Case{"ab cd", {"ab", " cd"}},
           Case{"あ\nい", {"あ", "\n", "い"}},               // a line feed is a piece of its own
           Case{"ッチャー", {"ッ", "チャー"}},                 // small kana and ー stay with the one before
           Case{"", {}},
       }) {
    EXPECT_EQ(TextHyphenationJpn::GetWordList(c.text), c.words) << c.text;
  }
  // Emoji outside the basic plane are never cut in half.
  EXPECT_EQ(TextHyphenationJpn::GetWordList("\xF0\x9F\x98\x80\xF0\x9F\x98\x80"),
            (Words{"\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80"}));
}

TEST(JapaneseWords, RichTextTagsAreNotMeasured) {
  EXPECT_EQ(TextHyphenationJpn::RemoveRichTextTags("<color=red>あい"), "あい");
  EXPECT_EQ(TextHyphenationJpn::RemoveRichTextTags("<b>x</b><i>y</i><size=2n>z</size>"), "xyz");
  // The colour alternative is greedy: it runs to the last '>' of the line.
  EXPECT_EQ(TextHyphenationJpn::RemoveRichTextTags("<color=red>a</color>b"), "b");
  EXPECT_EQ(TextHyphenationJpn::RemoveRichTextTags("<size=22>big"), "<size=22>big");
  EXPECT_EQ(TextHyphenationJpn::RITCH_TEXT_REPLACE.size(), 61u);
  EXPECT_EQ(TextHyphenationJpn::HYP_FRONT.size(), 61u);
  EXPECT_EQ(TextHyphenationJpn::HYP_BACK.size(), 17u);
  EXPECT_EQ(TextHyphenationJpn::HYP_LATIN.size(), 70u);
}

class Hyphenation : public ::testing::Test {
 protected:
  Hyphenation() {
    engine::Culture::SetSystemLanguage("Japanese");
    engine::SceneObject* o = engine::SceneObject::Create("Message");
    rect_ = o->AddComponent<engine::RectTransform>();
    rect_->sizeDelta(engine::Vector2(50, 100));
    text_ = o->AddComponent<engine::Text>();
    text_->fontSize(20);  // 10 units of width per UTF-16 unit: five characters to a line
    hyp_ = o->AddComponent<TextHyphenationJpn>();
  }
  std::string Shown() { return text_->text(); }
  gamecoretest::DeviceReset reset_;
  engine::Runtime rt;
  engine::RectTransform* rect_ = nullptr;
  engine::Text* text_ = nullptr;
  TextHyphenationJpn* hyp_ = nullptr;
};

TEST_F(Hyphenation, WrapsByTheRules) {
  struct Case {
    const char* text;
    const char* shown;
  };
  for (const Case& c : {
           Case{"あいうえおかきくけこ", "あいうえお\nかきくけこ"},
           Case{"あいうえお。か", "あいうえ\nお。か"},         // 。 never begins a line
           Case{"あいうえ「か」", "あいうえ\n「か」"},         // 「 never ends one
           Case{"あいう「か」", "あいう\n「か」"},             // and 」 never begins one
           Case{"あいabcdefうえ", "あ\nいabcdef\nうえ"},       // a Latin run wraps whole
           Case{"あいう\nえおかきく", "あいう\nえおかきく"},   // a line feed starts the count again
           Case{"", ""},
       }) {
    hyp_->text(c.text);
    EXPECT_EQ(Shown(), c.shown) << c.text;
    EXPECT_EQ(hyp_->text(), c.text);
  }
  EXPECT_EQ(text_->horizontalOverflow(), engine::HorizontalWrapMode::Overflow);
  EXPECT_EQ(hyp_->lastWidth, 50.0f);
}

TEST_F(Hyphenation, OtherSystemLanguagesPassTextThrough) {
  engine::Culture::SetSystemLanguage("English");
  hyp_->text("あいうえおかきくけこ");
  EXPECT_EQ(Shown(), "あいうえおかきくけこ");
  EXPECT_FALSE(TextHyphenationJpn::isUpdateTarget());
}

TEST_F(Hyphenation, RewrapsOnlyWhenTheWidthChanges) {
  hyp_->text("あいうえおかきくけこ");
  rt.Step();
  text_->text("untouched");
  rect_->sizeDelta(engine::Vector2(50, 200));  // the same width
  rt.Step();
  EXPECT_EQ(Shown(), "untouched");
  hyp_->textWidth(30.0f);
  EXPECT_TRUE(hyp_->isWidthChanged());
  rt.Step();
  EXPECT_EQ(Shown(), "あいう\nえおか\nきくけ\nこ");
  EXPECT_EQ(hyp_->fontSize(), 20);
}

TEST_F(Hyphenation, AWidthChangeBeforeTheFirstFrameRewraps) {
  hyp_->text("あいうえおかきくけこ");
  hyp_->textWidth(30.0f);
  rt.Step();
  EXPECT_EQ(Shown(), "あいう\nえおか\nきくけ\nこ");
}

TEST_F(Hyphenation, WithoutATextTheDesignersTextStays) {
  text_->text("designer");
  hyp_->textWidth(30.0f);
  rt.Step();
  EXPECT_EQ(Shown(), "designer");
}

}  // namespace
