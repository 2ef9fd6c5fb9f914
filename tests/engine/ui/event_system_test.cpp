// Pointer events through the raycaster: topmost first, click rules, drags, enter and exit,
// canvas groups and masks.
#include <gtest/gtest.h>

#include "tests/support/ui_builders.h"

using namespace engine;
using namespace uitest;

namespace {

// Records the pointer events it receives, by object name.
class Recorder : public Behaviour,
                 public IPointerDownHandler,
                 public IPointerUpHandler,
                 public IPointerClickHandler,
                 public IPointerEnterHandler,
                 public IPointerExitHandler,
                 public IBeginDragHandler,
                 public IDragHandler,
                 public IEndDragHandler {
 public:
  // Shared by all recorders, so the entries of different objects stand in the order in which the
  // events were sent.
  static std::vector<std::string>& Log() {
    static std::vector<std::string> log;
    return log;
  }
  void Note(const char* what) { Log().push_back(name() + ":" + what); }
  void OnPointerDown(PointerEventData&) override { Note("down"); }
  void OnPointerUp(PointerEventData&) override { Note("up"); }
  void OnPointerClick(PointerEventData&) override { Note("click"); }
  void OnPointerEnter(PointerEventData&) override { Note("enter"); }
  void OnPointerExit(PointerEventData&) override { Note("exit"); }
  void OnBeginDrag(PointerEventData&) override { Note("begindrag"); }
  void OnDrag(PointerEventData&) override { Note("drag"); }
  void OnEndDrag(PointerEventData&) override { Note("enddrag"); }
};

// The log outlives a test and is cleared for each one. The screen of 1000 by 500 puts the centre
// at (500, 250), the point most tests probe.
class EventSystemTest : public ::testing::Test {
 protected:
  EventSystemTest() {
    Recorder::Log().clear();
    UiSystem::screenSize({1000.0f, 500.0f});
  }
  // The pointer is used unchecked, so an event system must exist by then. Each test makes its
  // canvas before its first call of es().
  EventSystem& es() { return *EventSystem::current(); }
  Runtime rt;
};

using Strings = std::vector<std::string>;

TEST_F(EventSystemTest, TopmostIsHigherSortOrderThenLaterSibling) {
  // The names are at odds with the numbers: Low starts with order 5 and High with 1. High is also
  // made later, so neither creation nor sibling order can explain why Front wins.
  SceneObject* low = MakeCanvas("Low", 5);
  SceneObject* high = MakeCanvas("High", 1);
  MakeImage("Back", low);
  MakeImage("Front", low);
  EXPECT_EQ(es().TopmostAt({500, 250})->name(), "Front");
  MakeImage("Above", high);
  EXPECT_EQ(es().TopmostAt({500, 250})->name(), "Front");  // sort order 5 over 1
  // With 9 over 5 the same two canvases swap places, which shows that the order is read again
  // after a change.
  high->GetComponent<Canvas>()->sortingOrder(9);
  EXPECT_EQ(es().TopmostAt({500, 250})->name(), "Above");
  // All hits come back, topmost first: Above, then Front before Back, the later sibling first. The
  // first entry is covered by the check of TopmostAt above.
  auto hits = es().RaycastAll(Vector2{500, 250});
  ASSERT_EQ(hits.size(), 3u);
  EXPECT_EQ(hits[1].gameObject->name(), "Front");
  EXPECT_EQ(hits[2].gameObject->name(), "Back");
}

// Canvases of one sort order draw in hierarchy order: the later one is on top, whichever was
// made first.
TEST_F(EventSystemTest, CanvasesOfOneSortOrderDrawInHierarchyOrder) {
  SceneObject* first = MakeCanvas("First");
  SceneObject* second = MakeCanvas("Second");
  MakeImage("InFirst", first);
  MakeImage("InSecond", second);
  EXPECT_EQ(es().TopmostAt({500, 250})->name(), "InSecond");
  // Index 0 puts Second ahead of First in the hierarchy, so First now draws last and its image
  // takes the hit.
  second->transform()->SetSiblingIndex(0);
  EXPECT_EQ(es().TopmostAt({500, 250})->name(), "InFirst");
  // A disabled canvas is left out of the order.
  first->GetComponent<Canvas>()->enabled(false);
  EXPECT_EQ(es().TopmostAt({500, 250})->name(), "InSecond");
}

TEST_F(EventSystemTest, OverlayCanvasesAreAboveCameraCanvasesWhateverTheirOrder) {
  // The orders are chosen against the result: 100 for the camera canvas and -5 for the overlay. If
  // sort order were compared before render mode, CamImage would win.
  SceneObject* cam = MakeCanvas("Cam", 100, RenderMode::ScreenSpaceCamera);
  SceneObject* overlay = MakeCanvas("Overlay", -5);
  MakeImage("CamImage", cam);
  MakeImage("OverlayImage", overlay);
  EXPECT_EQ(es().TopmostAt({500, 250})->name(), "OverlayImage");
}

TEST_F(EventSystemTest, NonTargetsInactiveAndOutsideAreNotHit) {
  SceneObject* c = MakeCanvas("C");
  SceneObject* back = MakeImage("Back", c);
  SceneObject* front = MakeImage("Front", c);
  // A graphic that is no target lets the pointer through to what lies behind it instead of
  // blocking it.
  front->GetComponent<Image>()->raycastTarget(false);
  EXPECT_EQ(es().TopmostAt({500, 250}), back);
  // Front is still no target and Back is now inactive, so nothing is left to hit and the result is
  // null.
  back->SetActive(false);
  EXPECT_EQ(es().TopmostAt({500, 250}), nullptr);
  back->SetActive(true);
  EXPECT_EQ(es().TopmostAt({100, 100}), nullptr);  // outside every rect
  // Both images stay as they were; without its raycaster the canvas as a whole yields no hits.
  c->GetComponent<GraphicRaycaster>()->enabled(false);
  EXPECT_EQ(es().TopmostAt({500, 250}), nullptr);
}

// The raycasters keep their graphics and the canvases' drawing order between raycasts: each kind
// of change made after a raycast shows in the next one.
TEST_F(EventSystemTest, HitsFollowEveryChangeMadeBetweenRaycasts) {
  SceneObject* first = MakeCanvas("First");
  SceneObject* second = MakeCanvas("Second");
  SceneObject* low = MakeImage("Low", first);
  SceneObject* high = MakeImage("High", second);
  // This raycast fills what the raycasters keep. A raycast has to stand between any two changes
  // below, or a stale result could go unnoticed.
  EXPECT_EQ(es().TopmostAt({500, 250}), high);
  high->GetComponent<Image>()->enabled(false);
  EXPECT_EQ(es().TopmostAt({500, 250}), low) << "a graphic disabled";
  high->GetComponent<Image>()->enabled(true);
  EXPECT_EQ(es().TopmostAt({500, 250}), high) << "and enabled again";
  SceneObject* late = MakeImage("Late", first);
  // Late starts in First, behind High. As the last child of Second it is drawn after High and
  // comes out on top. With false it keeps its placement relative to the parent, not its place in
  // the world.
  late->transform()->SetParent(second->transform(), false);
  EXPECT_EQ(es().TopmostAt({500, 250}), late) << "a graphic moved to the canvas drawn last";
  DestroyImmediate(late);
  EXPECT_EQ(es().TopmostAt({500, 250}), high) << "a graphic destroyed";
  // The canvases kept across loads draw before the loaded scene's.
  DontDestroyOnLoad(second);
  // Second was drawn last until now. The move puts it before First, so Low wins although no order
  // or sibling index was set.
  EXPECT_EQ(es().TopmostAt({500, 250}), low) << "a canvas moved to the keep-across-loads scene";
  low->GetComponent<Image>()->raycastTarget(false);
  // Taking Low out also shows that High can still be hit in its new scene; it was merely covered.
  EXPECT_EQ(es().TopmostAt({500, 250}), high) << "a graphic no longer a target";
}

TEST_F(EventSystemTest, CanvasGroupAndMaskFilterHits) {
  SceneObject* c = MakeCanvas("C");
  SceneObject* back = MakeImage("Back", c, {}, {400, 400});
  SceneObject* panel = MakeRect("Panel", c, {}, {400, 400});
  SceneObject* inner = MakeImage("Inner", panel, {}, {400, 400});
  auto* group = panel->AddComponent<CanvasGroup>();
  EXPECT_EQ(es().TopmostAt({500, 250}), inner);
  // The setting on Panel reaches its child Inner, which has no group of its own, so the pointer
  // falls through to Back.
  group->blocksRaycasts = false;
  EXPECT_EQ(es().TopmostAt({500, 250}), back);
  group->blocksRaycasts = true;
  // A mask smaller than its content clips the pointer too.
  RectOf(panel)->sizeDelta({100, 100});
  panel->AddComponent<RectMask2D>();
  EXPECT_EQ(es().TopmostAt({500, 250}), inner);
  // Panel now covers 450 to 550 across. The point 650 lies inside Inner, which spans 300 to 700,
  // but outside the mask, so Back behind it is hit.
  EXPECT_EQ(es().TopmostAt({650, 250}), back);
}

TEST_F(EventSystemTest, ClickNeedsReleaseOverThePressedObject) {
  SceneObject* c = MakeCanvas("C");
  SceneObject* a = MakeImage("A", c, {-200, 0});
  SceneObject* b = MakeImage("B", c, {200, 0});
  a->AddComponent<Recorder>();
  b->AddComponent<Recorder>();
  es().PointerDown(0, Centre(a));
  es().PointerUp(0, Centre(a));
  // The exit after the click comes from the release itself: once the pointer is up it hovers over
  // nothing.
  EXPECT_EQ(Recorder::Log(), (Strings{"A:enter", "A:down", "A:up", "A:click", "A:exit"}));
  Recorder::Log().clear();
  // Released elsewhere: up on the pressed object, no click (the move became a drag of A).
  es().PointerDown(0, Centre(a));
  // There is no PointerMove in between, so the release first counts as a move of 400 pixels from A
  // to B. That gives the exit, the enter and the drag before the up. B gets no down, up or click,
  // since the press belongs to A.
  es().PointerUp(0, Centre(b));
  EXPECT_EQ(Recorder::Log(), (Strings{"A:enter", "A:down", "A:exit", "B:enter", "A:begindrag", "A:drag", "A:up",
                                      "A:enddrag", "B:exit"}));
}

TEST_F(EventSystemTest, DragPastTheThresholdCancelsTheClick) {
  SceneObject* c = MakeCanvas("C");
  SceneObject* list = MakeImage("List", c, {}, {400, 400});
  // The button is a child of List and handles the press, while drags go up to List, the nearest
  // object that takes them. This is the usual case of a row in a scrolling list.
  list->AddComponent<Recorder>();  // takes drags
  Button* row = MakeButton("Row", list);
  int clicks = 0;
  row->onClick.Add([&] { ++clicks; });
  Vector2 p = Centre(row->gameObject());
  es().PointerDown(0, p);
  es().PointerMove(0, p + Vector2{0, 5});  // under the 10 px threshold
  es().PointerUp(0, p + Vector2{0, 5});
  EXPECT_EQ(clicks, 1);
  // Removes the entries of the first press, which would otherwise stand before those of the drag.
  Recorder::Log().clear();
  es().PointerDown(0, p);
  es().PointerMove(0, p + Vector2{0, 30});
  es().PointerMove(0, p + Vector2{0, 60});
  es().PointerUp(0, p + Vector2{0, 60});
  EXPECT_EQ(clicks, 1);
  EXPECT_FALSE(row->IsPressed());
  // The move to 30 passes the threshold and gives begindrag and the first drag, the move to 60 the
  // second. The release at the same point adds none. List has no down or up because Row took the
  // press.
  EXPECT_EQ(Recorder::Log(), (Strings{"List:enter", "List:begindrag", "List:drag", "List:drag", "List:enddrag", "List:exit"}));
}

TEST_F(EventSystemTest, EnterAndExitFollowTheHierarchy) {
  SceneObject* c = MakeCanvas("C");
  SceneObject* panel = MakeImage("Panel", c, {}, {600, 300});
  SceneObject* a = MakeImage("A", panel, {-150, 0});
  SceneObject* b = MakeImage("B", panel, {150, 0});
  // Panel is given a recorder as well, to show what a parent hears while the pointer moves between
  // its children.
  for (auto* o : {panel, a, b}) o->AddComponent<Recorder>();
  es().PointerDown(0, Centre(a));
  es().PointerMove(0, Centre(b));
  // Panel is entered once, before A, and not left when the pointer goes from A to B, as both are
  // inside it. The down and the drag go to A alone, without being repeated on the parent.
  EXPECT_EQ(Recorder::Log(),
            (Strings{"Panel:enter", "A:enter", "A:down", "A:exit", "B:enter", "A:begindrag", "A:drag"}));
}

TEST_F(EventSystemTest, AWidgetAppearingUnderAHeldFingerGetsItsEnterNextFrame) {
  SceneObject* c = MakeCanvas("C");
  SceneObject* back = MakeImage("Back", c);
  back->AddComponent<Recorder>();
  es().PointerDown(0, {500, 250});
  SceneObject* popup = MakeImage("Popup", c);
  popup->AddComponent<Recorder>();
  // The pointer doesn't move, so it is the frame that looks again at what lies under it. Popup
  // gets an enter but no down, because the press began on Back.
  rt.Step();
  EXPECT_EQ(Recorder::Log(), (Strings{"Back:enter", "Back:down", "Back:exit", "Popup:enter"}));
}

TEST_F(EventSystemTest, DestroyingTheTargetDuringItsClickIsSafe) {
  SceneObject* c = MakeCanvas("C");
  Button* b = MakeButton("B", c);
  int clicks = 0;
  // The handler destroys the button while PointerUp is still delivering its click. The count lives
  // outside the button and is raised first; b must not be used after the destruction.
  b->onClick.Add([&] {
    ++clicks;
    DestroyImmediate(b->gameObject());
  });
  es().PointerDown(0, {500, 250});
  es().PointerUp(0, {500, 250});
  // A further frame runs so that anything still kept about the destroyed target would be used
  // here, within the test.
  rt.Step();
  EXPECT_EQ(clicks, 1);
  EXPECT_EQ(es().TopmostAt({500, 250}), nullptr);
}

}  // namespace
