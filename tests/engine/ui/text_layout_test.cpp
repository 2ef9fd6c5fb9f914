// Text measurement and wrapping, and the layout groups and fitters.
#include <gtest/gtest.h>

#include <functional>

#include "tests/support/ui_builders.h"

using namespace engine;
using namespace uitest;

namespace {

// Checks how text measures and wraps itself and how layout groups, fitters and layout elements
// turn those sizes into rects. The fixture sets a 1000 x 500 screen and one root canvas, and the
// tests hang small trees under it. Text measurements are read straight after a setter, but the
// sizes a group gives its children are read only after Canvas::ForceUpdateCanvases or a runtime
// step has run the layout. Expected numbers rest on font size 20, where a UTF-16 unit is 10 wide
// and a line is 24 high.
class TextLayoutTest : public ::testing::Test {
 protected:
  TextLayoutTest() {
    UiSystem::screenSize({1000.0f, 500.0f});
    canvas = MakeCanvas("Canvas");
  }
  // The fixed font size is what keeps the arithmetic simple: "abcd" is 40 wide, and two lines are
  // 48 high. Changing it shifts the expected numbers in nearly all of these tests.
  Text* MakeText(SceneObject* parent, const std::string& s, Vector2 size = {200, 100}) {
    SceneObject* o = MakeRect("Label", parent, {}, size);
    Text* t = o->AddComponent<Text>();
    t->fontSize(20);
    t->text(s);
    return t;
  }
  // Members are built before the constructor body runs, so the runtime already exists when the
  // canvas is made.
  Runtime rt;
  SceneObject* canvas = nullptr;
};

TEST_F(TextLayoutTest, RawTextIsKeptAndPlainTextIsMeasuredPerUtf16Unit) {
  Text* t = MakeText(canvas, "<color=yellow>Hi</color> \xF0\x9F\x98\x80!");  // "Hi 😀!"
  EXPECT_EQ(t->text(), "<color=yellow>Hi</color> \xF0\x9F\x98\x80!");
  EXPECT_EQ(t->plainText(), "Hi \xF0\x9F\x98\x80!");
  // 6 UTF-16 units (the emoji takes two) x 20 x 0.5
  EXPECT_FLOAT_EQ(t->preferredWidth(), 60.0f);
  t->supportRichText(false);
  // With rich text off the tags count as well. The string is 30 bytes; the emoji is 4 bytes but 2
  // units, which leaves 28 units, or 280.
  EXPECT_FLOAT_EQ(t->preferredWidth(), static_cast<float>(t->text().size() - 4 + 2) * 10.0f);
}

TEST_F(TextLayoutTest, WrapsAtSpacesAndCutsLongWords) {
  Text* t = MakeText(canvas, "aaa bbb ccccccccccccc\nend", {80, 100});  // 8 units per line
  // "aaa bbb" takes 7 of the 8 units and the next word does not fit, so it moves down. Its 13
  // letters exceed a whole line and are cut into 8 and 5, and the newline then forces "end" onto
  // its own line.
  EXPECT_EQ(t->LayoutLines(), (std::vector<std::string>{"aaa bbb", "cccccccc", "ccccc", "end"}));
  EXPECT_FLOAT_EQ(t->preferredHeight(), 4 * 24.0f);
  EXPECT_EQ(t->visibleLineCount(), 4);
  EXPECT_TRUE(t->IsOverflowingHeight() == false);
  // Two lines need 48 of the 50 units of height; a third would need 72.
  RectOf(t)->sizeDelta({80, 50});
  EXPECT_EQ(t->visibleLineCount(), 2);
  EXPECT_TRUE(t->IsOverflowingHeight());
  // Without wrapping only the newline splits the text. The first line is then 21 units, 210 wide
  // in an 80 wide rect.
  t->horizontalOverflow(HorizontalWrapMode::Overflow);
  EXPECT_EQ(t->LayoutLines().size(), 2u);
  EXPECT_TRUE(t->IsOverflowingWidth());
}

TEST_F(TextLayoutTest, HorizontalGroupSharesFlexibleSpace) {
  SceneObject* row = MakeRect("Row", canvas, {}, {400, 50});
  auto* h = row->AddComponent<HorizontalLayoutGroup>();
  h->padding = RectOffset{10, 10, 0, 0};
  h->spacing = 20;
  SceneObject* a = MakeRect("A", row);
  SceneObject* b = MakeRect("B", row);
  a->AddComponent<LayoutElement>()->preferredWidth(100);
  auto* be = b->AddComponent<LayoutElement>();
  be->preferredWidth(50);
  be->flexibleWidth(1);
  // Without this the group would hand spare width to A as well, and A would not stay at 100.
  h->childForceExpandWidth = false;
  Canvas::ForceUpdateCanvases();
  // 400 - 20 padding - 20 spacing = 360; A keeps 100, B gets 50 + the 210 left.
  EXPECT_FLOAT_EQ(RectOf(a)->rect().width(), 100.0f);
  EXPECT_FLOAT_EQ(RectOf(b)->rect().width(), 260.0f);
  // The 400 wide row is centred on x 500, so it starts at 300. Padding puts A at 310, and A's
  // width plus the spacing puts B at 310 + 100 + 20 = 430.
  EXPECT_FLOAT_EQ(RectOf(a)->WorldRect().xMin(), 310.0f);
  EXPECT_FLOAT_EQ(RectOf(b)->WorldRect().xMin(), 430.0f);
  EXPECT_FLOAT_EQ(RectOf(b)->rect().height(), 50.0f);
  // An ignored or inactive child takes no space.
  a->GetComponent<LayoutElement>()->ignoreLayout(true);
  Canvas::ForceUpdateCanvases();
  // With one child left there is no gap to pay for: 400 - 20 padding = 380.
  EXPECT_FLOAT_EQ(RectOf(b)->rect().width(), 380.0f);
}

TEST_F(TextLayoutTest, VerticalGroupWithFitterGrowsWithItsTexts) {
  SceneObject* list = MakeRect("List", canvas, {}, {200, 10});
  // With the pivot on the top edge, a change of height moves the bottom edge and leaves the top
  // where it was.
  RectOf(list)->pivot({0.5f, 1.0f});
  auto* v = list->AddComponent<VerticalLayoutGroup>();
  v->spacing = 4;
  v->childForceExpandHeight = false;
  auto* fit = list->AddComponent<ContentSizeFitter>();
  fit->verticalFit = ContentSizeFitter::FitMode::PreferredSize;
  Text* one = MakeText(list, "one line");
  Text* two = MakeText(list, "first line\nsecond line");
  rt.Step();
  EXPECT_FLOAT_EQ(RectOf(one)->rect().height(), 24.0f);
  EXPECT_FLOAT_EQ(RectOf(two)->rect().height(), 48.0f);
  // 24 + 4 spacing + 48 = 76. The second text starts 24 + 4 = 28 below the top of the list.
  EXPECT_FLOAT_EQ(RectOf(list)->rect().height(), 76.0f);
  EXPECT_FLOAT_EQ(RectOf(two)->WorldRect().yMax(), RectOf(list)->WorldRect().yMax() - 28.0f);
  two->text("a\nb\nc");
  rt.Step();
  // The changed text now has three lines: 24 + 4 + 72 = 100.
  EXPECT_FLOAT_EQ(RectOf(list)->rect().height(), 100.0f);
}

// Counts the layout passes that reach its object.
class PassCounter : public UIBehaviour, public ILayoutElement {
 public:
  int passes = 0;
  // Only the horizontal call is counted, so the vertical half of a pass does not add to the
  // number.
  void CalculateLayoutInputHorizontal() override { ++passes; }
};

// A canvas runs its layout again only after something the layout reads changed, and then it
// must: one case per kind of change.
TEST_F(TextLayoutTest, LayoutRunsAgainAfterEachChangeItReadsAndOnlyThen) {
  SceneObject* row = MakeRect("Row", canvas, {}, {400, 50});
  row->AddComponent<HorizontalLayoutGroup>()->childForceExpandWidth = false;
  SceneObject* a = MakeRect("A", row);
  auto* aSize = a->AddComponent<LayoutElement>();
  aSize->preferredWidth(100);
  Image* aImage = a->AddComponent<Image>();
  Text* bText = MakeText(row, "abcd");  // 40 wide
  SceneObject* b = bText->gameObject();
  auto* counter = canvas->AddComponent<PassCounter>();
  // Several updates in a row let any follow-up passes finish, so that a later rise in the counter
  // can be put down to the change under test.
  auto settle = [&] {
    for (int i = 0; i < 3; ++i) Canvas::ForceUpdateCanvases();
  };
  auto offset = [&](const SceneObject* part) {
    return RectOf(part)->WorldRect().xMin() - RectOf(row)->WorldRect().xMin();
  };
  auto width = [](const SceneObject* part) { return RectOf(part)->rect().width(); };
  settle();
  // No spacing is set, so B starts exactly where A's preferred 100 ends.
  ASSERT_FLOAT_EQ(offset(b), 100.0f);

  const int settled = counter->passes;
  settle();
  EXPECT_EQ(counter->passes, settled) << "nothing changed, so no pass ran";

  struct Case {
    const char* what;
    std::function<void()> change;
    std::function<void()> check;
  };
  // The cases build on each other and their order matters. B is 80 wide from the first case on,
  // which is why A lands at 80 once B comes first. Disabling A's layout element leaves an image
  // without a sprite, hence width 0, and the 60 x 60 sprite then gives 60. The added text is the
  // third child, index 2, and its two units are 20 wide.
  const Case cases[] = {
      {"a text grows", [&] { bText->text("abcdefgh"); }, [&] { EXPECT_FLOAT_EQ(width(b), 80.0f); }},
      {"a child is switched off", [&] { a->SetActive(false); }, [&] { EXPECT_FLOAT_EQ(offset(b), 0.0f); }},
      {"it is switched on again", [&] { a->SetActive(true); }, [&] { EXPECT_FLOAT_EQ(offset(b), 100.0f); }},
      {"the children change places", [&] { b->transform()->SetAsFirstSibling(); },
       [&] { EXPECT_FLOAT_EQ(offset(a), 80.0f); }},
      {"a layout element is disabled", [&] { aSize->enabled(false); }, [&] { EXPECT_FLOAT_EQ(width(a), 0.0f); }},
      {"an image shows another sprite", [&] { aImage->overrideSprite(Sprite("wide", {60, 60})); },
       [&] { EXPECT_FLOAT_EQ(width(a), 60.0f); }},
      {"a child is added", [&] { MakeText(row, "ab"); },
       [&] { EXPECT_FLOAT_EQ(width(row->transform()->GetChild(2)->gameObject()), 20.0f); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const int before = counter->passes;
    c.change();
    // A single update has to be enough both to run a pass and to bring the rects up to date.
    Canvas::ForceUpdateCanvases();
    EXPECT_GT(counter->passes, before);
    c.check();
    settle();
  }
}

TEST_F(TextLayoutTest, GridPlacesCellsInRows) {
  SceneObject* grid = MakeRect("Grid", canvas, {}, {230, 300});
  auto* g = grid->AddComponent<GridLayoutGroup>();
  g->cellSize = {100, 50};
  g->spacing = {10, 10};
  std::vector<SceneObject*> cells;
  // Five cells in two columns make three rows, the last one half filled.
  for (int i = 0; i < 5; ++i) cells.push_back(MakeRect("Cell" + std::to_string(i), grid));
  Canvas::ForceUpdateCanvases();
  // Two columns fit in 230; the grid starts at its upper-left corner (385, 400).
  EXPECT_EQ(RectOf(cells[0])->WorldRect().min(), (Vector2{385, 350}));
  // The step to the next column is 100 + 10, and to the next row 50 + 10. The first cell's lower
  // edge is 400 - 50 = 350, so the following rows lie at 290 and 230.
  EXPECT_EQ(RectOf(cells[1])->WorldRect().min(), (Vector2{495, 350}));
  EXPECT_EQ(RectOf(cells[2])->WorldRect().min(), (Vector2{385, 290}));
  EXPECT_EQ(RectOf(cells[4])->WorldRect().min(), (Vector2{385, 230}));
  // Three rows and two gaps: 3 x 50 + 2 x 10 = 170, whatever the rect's own height of 300.
  EXPECT_FLOAT_EQ(LayoutUtility::GetPreferredHeight(RectOf(grid)), 170.0f);
}

TEST_F(TextLayoutTest, HighestPriorityLayoutElementWins) {
  Text* t = MakeText(canvas, "abcd");  // preferred width 40 at priority 0
  EXPECT_FLOAT_EQ(LayoutUtility::GetPreferredWidth(RectOf(t)), 40.0f);
  auto* e = t->gameObject()->AddComponent<LayoutElement>();
  e->preferredWidth(10);
  // The element's 10 beats the text's 40, so priority decides here and not the larger value.
  EXPECT_FLOAT_EQ(LayoutUtility::GetPreferredWidth(RectOf(t)), 10.0f);
  e->preferredWidth(-1);  // no opinion: the text's value again
  EXPECT_FLOAT_EQ(LayoutUtility::GetPreferredWidth(RectOf(t)), 40.0f);
}

}  // namespace
