// Text entry (focus, validation, limits, submit, cancel) and scroll views.
#include <gtest/gtest.h>

#include "engine/text/utf.h"
#include "tests/support/ui_builders.h"

using namespace engine;
using namespace uitest;

namespace {

// The constructor sets the screen size before it makes the canvas. The scroll tests below build on
// this fixture and find the canvas ready when their own constructor runs.
class InputScrollTest : public ::testing::Test {
 protected:
  InputScrollTest() {
    UiSystem::screenSize({1000.0f, 500.0f});
    canvas = MakeCanvas("Canvas");
  }
  // The image makes the field something a pointer can hit, and the child's Text shows what was
  // typed. Each call puts another field at the same place, so a test using several should destroy
  // the one before.
  InputField* MakeField() {
    SceneObject* o = MakeImage("Name", canvas, {}, {300, 40});
    SceneObject* label = MakeRect("Text", o, {}, {300, 40});
    auto* f = o->AddComponent<InputField>();
    f->textComponent = label->AddComponent<Text>();
    return f;
  }
  // Press and release at one point make a click, the way a user focuses a field, in contrast to
  // ActivateInputField.
  void Tap(SceneObject* o) {
    EventSystem::current()->PointerDown(0, Centre(o));
    EventSystem::current()->PointerUp(0, Centre(o));
  }
  Runtime rt;
  SceneObject* canvas = nullptr;
};

TEST_F(InputScrollTest, TypingNeedsFocusAndRespectsTheLimit) {
  InputField* f = MakeField();
  std::vector<std::string> changes;
  f->onValueChanged.Add([&](std::string s) { changes.push_back(s); });
  f->characterLimit(3);
  EXPECT_FALSE(f->Append(u'x'));  // not focused
  Tap(f->gameObject());
  EXPECT_TRUE(f->isFocused());
  // Type returns how many characters were accepted: three of the four, as the limit refuses the
  // "d".
  EXPECT_EQ(f->Type("abcd"), 3);
  EXPECT_EQ(f->text(), "abc");
  EXPECT_EQ(f->textComponent->text(), "abc");
  // One event for each accepted character, with the text so far, and none for the refused one.
  EXPECT_EQ(changes, (std::vector<std::string>{"a", "ab", "abc"}));
  // Backspaces are typed as characters: "abc" becomes "ab", then "a", and the "z" makes it "az".
  f->Type("\b\bz");
  EXPECT_EQ(f->text(), "az");
}

TEST_F(InputScrollTest, ValidatorsRunInOrderAndCanRefuseEachUnit) {
  InputField* f = MakeField();
  // A validator gets the text so far, a position and the new unit. It returns the unit to insert,
  // or 0 to refuse it.
  f->AddValidator([](const std::string&, int, char16_t c) -> char16_t { return c == u'!' ? 0 : c; });
  f->AddValidator([](const std::string& text, int, char16_t c) -> char16_t {
    return c == u' ' && text.empty() ? 0 : c;  // no leading space
  });
  f->ActivateInputField();
  f->Type(" hi! you");
  // The first space meets an empty text and is refused, the "!" falls to the first validator, and
  // the space after "hi" stays because the text is no longer empty.
  EXPECT_EQ(f->text(), "hi you");
  // Setting the text from code goes through the same validation.
  f->text("  ok!");
  // Both leading spaces go: after the first is refused the text is still empty for the second. So
  // the old "hi you" is not what the validators see.
  EXPECT_EQ(f->text(), "ok");
}

TEST_F(InputScrollTest, RefusedSurrogateHalvesNeverCorruptTheText) {
  InputField* f = MakeField();
  f->AddValidator([](const std::string&, int, char16_t c) -> char16_t { return text::IsSurrogate(c) ? 0 : c; });
  f->ActivateInputField();
  // The four bytes are one character outside the basic plane, which reaches the validator as two
  // surrogates, one call each. The literal is split because "b" is a hex digit and would be read
  // as part of the last escape.
  f->Type("a\xF0\x9F\x98\x80" "b");
  EXPECT_EQ(f->text(), "ab");
  EXPECT_EQ(f->textLength(), 2);
}

TEST_F(InputScrollTest, BuiltInContentTypes) {
  struct Case {
    InputFieldBase::ContentType type;
    const char* typed;
    const char* expected;
  };
  // A minus counts only at the start, so "-12a-3" gives "-123". The second point and the comma are
  // dropped from the decimal, the second "@" and the doubled point from the address. The name gets
  // capitals at word starts, small letters elsewhere and a single space.
  for (const Case& c : std::initializer_list<Case>{
           {InputFieldBase::ContentType::IntegerNumber, "-12a-3", "-123"},
           {InputFieldBase::ContentType::DecimalNumber, "1.2.3,4", "1.234"},
           {InputFieldBase::ContentType::Alphanumeric, "a b_c9", "abc9"},
           {InputFieldBase::ContentType::EmailAddress, "me@x@y..z", "me@xy.z"},
           {InputFieldBase::ContentType::Name, "jOHN  smith", "John Smith"},
       }) {
    InputField* f = MakeField();
    f->contentType(c.type);
    f->ActivateInputField();
    f->Type(c.typed);
    EXPECT_EQ(f->text(), c.expected) << c.typed;
    DestroyImmediate(f->gameObject());
  }
}

TEST_F(InputScrollTest, EnterSubmitsEscapeRestores) {
  InputField* f = MakeField();
  std::vector<std::string> events;
  f->onSubmit.Add([&](std::string s) { events.push_back("submit:" + s); });
  f->onEndEdit.Add([&](std::string s) { events.push_back("end:" + s); });
  f->text("old");
  f->ActivateInputField();
  // Typing goes on after the existing text, giving "older", and the line break submits instead of
  // being inserted. The submit event comes before the end of editing.
  f->Type("er\n");
  EXPECT_FALSE(f->isFocused());
  EXPECT_EQ(events, (std::vector<std::string>{"submit:older", "end:older"}));
  events.clear();
  // Focusing again makes "older" the text to return to; Escape goes back to the start of this
  // edit, not to "old".
  f->ActivateInputField();
  f->Type("xyz");
  f->ProcessKey(InputFieldBase::Key::Escape);
  EXPECT_EQ(f->text(), "older");
  EXPECT_TRUE(f->wasCanceled());
  // Cancelling ends the edit with the restored text and sends no submit.
  EXPECT_EQ(events, (std::vector<std::string>{"end:older"}));
}

TEST_F(InputScrollTest, PasswordShowsAsterisks) {
  InputField* f = MakeField();
  f->contentType(InputFieldBase::ContentType::Pin);
  f->ActivateInputField();
  f->Type("12a34");
  EXPECT_EQ(f->text(), "1234");
  // Only the shown text is masked, with one asterisk for each accepted digit; text() still returns
  // the real one.
  EXPECT_EQ(f->textComponent->text(), "****");
}

// A view 200 high shows content 1000 high, which leaves 800 to scroll. The content hangs from the
// view's top edge, so its anchored y is the distance scrolled, 0 at the top.
class ScrollFixture : public InputScrollTest {
 protected:
  ScrollFixture() {
    view = MakeImage("View", canvas, {}, {200, 200});
    view->AddComponent<RectMask2D>();
    content = MakeRect("Content", view, {}, {200, 1000});
    RectOf(content)->anchorMin({0, 1});
    RectOf(content)->anchorMax({1, 1});
    RectOf(content)->pivot({0.5f, 1.0f});
    // The width delta must go back to 0 now that the anchors stretch: the 200 given above would be
    // added to the view's 200 and make the content 400 wide.
    RectOf(content)->sizeDelta({0, 1000});
    RectOf(content)->anchoredPosition({0, 0});
    scroll = view->AddComponent<ScrollRect>();
    scroll->content = RectOf(content);
    scroll->horizontal = false;
  }
  SceneObject* view = nullptr;
  SceneObject* content = nullptr;
  ScrollRect* scroll = nullptr;
};

TEST_F(ScrollFixture, NormalizedPositionRunsFromBottomToTop) {
  EXPECT_NEAR(scroll->verticalNormalizedPosition(), 1.0f, 1e-4f);
  scroll->verticalNormalizedPosition(0.0f);
  // Position 0 is the bottom, where the content has moved up by the whole 1000 - 200 = 800;
  // halfway is 400.
  EXPECT_NEAR(RectOf(content)->anchoredPosition().y, 800.0f, 1e-3f);
  scroll->verticalNormalizedPosition(0.5f);
  EXPECT_NEAR(RectOf(content)->anchoredPosition().y, 400.0f, 1e-3f);
}

TEST_F(ScrollFixture, DragMovesTheContentAndInertiaCarriesOn) {
  SceneObject* row = MakeImage("Row", content, {}, {200, 50});
  (void)row;
  EventSystem& es = *EventSystem::current();
  Vector2 p{500, 250};
  es.PointerDown(0, p);
  for (int i = 1; i <= 10; ++i) {
    // Offsets count from the start of the press, 20 pixels further each time. The frame after each
    // move lets time pass, which a velocity needs.
    es.PointerMove(0, p + Vector2{0, 20.0f * static_cast<float>(i)});
    rt.Step();
  }
  es.PointerUp(0, p + Vector2{0, 200});
  // The content follows the finger from where the drag began (the first 20 px were the threshold).
  float released = RectOf(content)->anchoredPosition().y;
  // The release repeats the last position and adds nothing, so 200 - 20 = 180.
  EXPECT_NEAR(released, 180.0f, 1e-3f);
  EXPECT_GT(scroll->velocity().y, 100.0f);
  rt.RunFor(0.5);
  float later = RectOf(content)->anchoredPosition().y;
  EXPECT_GT(later, released + 10.0f);
  rt.RunFor(5.0);
  // An exact comparison: inertia must come to a full stop, not fade to a tiny remainder.
  EXPECT_EQ(scroll->velocity(), Vector2::zero());
}

TEST_F(ScrollFixture, ElasticEdgeSpringsBack) {
  EventSystem& es = *EventSystem::current();
  Vector2 p{500, 250};
  es.PointerDown(0, p);
  for (int i = 1; i <= 5; ++i) {
    // The content is already at its top, so each of these moves pulls it beyond the edge.
    es.PointerMove(0, p - Vector2{0, 20.0f * static_cast<float>(i)});  // pull the top down
    rt.Step();
  }
  es.PointerUp(0, p - Vector2{0, 100});
  float pulled = RectOf(content)->anchoredPosition().y;
  EXPECT_LT(pulled, 0.0f);
  EXPECT_GT(pulled, -100.0f);  // rubber band: less than the finger moved
  rt.RunFor(2.0);
  // No pointer acts any more; within two seconds the content has returned to its edge, to within
  // one unit.
  EXPECT_NEAR(RectOf(content)->anchoredPosition().y, 0.0f, 1.0f);
}

}  // namespace
