// RectTransform layout maths: anchors, pivot, size delta, anchored position, and the pose kept
// in step with the Transform API; root canvases filling the screen.
#include <gtest/gtest.h>

#include "tests/support/ui_builders.h"

using namespace engine;
using namespace uitest;

namespace {

class RectTransformTest : public ::testing::Test {
 protected:
  RectTransformTest() {
    UiSystem::screenSize({1000.0f, 500.0f});
    canvas = MakeCanvas("Canvas");
  }
  Runtime rt;
  SceneObject* canvas = nullptr;
};

// Compares edges, not size and position, with a small tolerance for rounding in the layout sums.
void ExpectRect(const Rect& r, float xmin, float ymin, float xmax, float ymax) {
  EXPECT_NEAR(r.xMin(), xmin, 1e-3f);
  EXPECT_NEAR(r.yMin(), ymin, 1e-3f);
  EXPECT_NEAR(r.xMax(), xmax, 1e-3f);
  EXPECT_NEAR(r.yMax(), ymax, 1e-3f);
}

TEST_F(RectTransformTest, RootCanvasFillsTheScreenInPixels) {
  ExpectRect(RectOf(canvas)->WorldRect(), 0, 0, 1000, 500);
  UiSystem::screenSize({800.0f, 600.0f});
  // The canvas takes over the new screen size when canvases are updated. The test asks for that
  // directly instead of running a frame.
  Canvas::ForceUpdateCanvases();
  ExpectRect(RectOf(canvas)->WorldRect(), 0, 0, 800, 600);
}

TEST_F(RectTransformTest, StretchedAnchorsFollowTheParentSize) {
  RectTransform* r = MakeRect("Panel", canvas)->GetComponent<RectTransform>();
  r->anchorMin({0, 0});
  r->anchorMax({1, 1});
  // With stretched anchors the delta is added to the parent's size: 1000 - 20 = 980 and 500 - 20 =
  // 480. Centred, this leaves a margin of 10 on each side.
  r->sizeDelta({-20, -20});
  r->anchoredPosition({0, 0});
  EXPECT_EQ(r->rect().size(), (Vector2{980, 480}));
  ExpectRect(r->WorldRect(), 10, 10, 990, 490);
  EXPECT_EQ(r->offsetMin(), (Vector2{10, 10}));
  EXPECT_EQ(r->offsetMax(), (Vector2{-10, -10}));
  // Moves the lower left corner only. The edges at 990 and 490 stay, so the size changes along
  // with the position.
  r->offsetMin({50, 20});
  ExpectRect(r->WorldRect(), 50, 20, 990, 490);
}

TEST_F(RectTransformTest, CornerAnchorWithPivotPlacesFromThatCorner) {
  RectTransform* r = MakeRect("Badge", canvas, {}, {100, 50})->GetComponent<RectTransform>();
  r->anchorMin({1, 1});
  r->anchorMax({1, 1});
  // With anchor and pivot both at the top right, the position is the offset between these corners:
  // (1000, 500) less 10 each way is (990, 490), and the size of 100 by 50 reaches back to (890,
  // 440).
  r->pivot({1, 1});
  r->anchoredPosition({-10, -10});
  ExpectRect(r->WorldRect(), 890, 440, 990, 490);
}

TEST_F(RectTransformTest, ChildKeepsItsAnchoredPositionWhenTheParentResizes) {
  RectTransform* parent = MakeRect("Parent", canvas, {0, 0}, {200, 200})->GetComponent<RectTransform>();
  RectTransform* child = MakeRect("Child", parent->gameObject(), {}, {20, 20})->GetComponent<RectTransform>();
  child->anchorMin({1, 1});
  child->anchorMax({1, 1});
  child->anchoredPosition({0, 0});
  // The parent spans 400 to 600 and 150 to 350, and the child is centred on its top right corner,
  // (600, 350).
  EXPECT_EQ(child->WorldRect().center(), (Vector2{600, 350}));
  // Twice the width moves the right edge from 600 to 700. The height is unchanged, so y stays at
  // 350.
  parent->sizeDelta({400, 200});
  EXPECT_EQ(child->anchoredPosition(), (Vector2{0, 0}));
  EXPECT_EQ(child->WorldRect().center(), (Vector2{700, 350}));
  // Read through the plain Transform API too: the local position was written.
  EXPECT_NEAR(child->position().x, 700.0f, 1e-3f);
}

// The frame's pass places active rects only: an inactive one is placed when read through its
// rect (corners, world rect) and by the first pass after it is activated.
TEST_F(RectTransformTest, AnInactiveRectIsPlacedWhenReadAndOnceActivated) {
  RectTransform* badge = MakeRect("Badge", canvas, {}, {100, 50})->GetComponent<RectTransform>();
  badge->anchorMin({1, 1});
  badge->anchorMax({1, 1});
  badge->pivot({1, 1});
  badge->anchoredPosition({-10, -10});
  badge->gameObject()->SetActive(false);
  UiSystem::screenSize({800.0f, 600.0f});
  Canvas::ForceUpdateCanvases();
  // Reading the rect places it for the new screen although the update passed it over: 800 - 10 =
  // 790 and 600 - 10 = 590 are its upper edges.
  ExpectRect(badge->WorldRect(), 690, 540, 790, 590);
  UiSystem::screenSize({1200.0f, 400.0f});
  Canvas::ForceUpdateCanvases();
  badge->gameObject()->SetActive(true);
  Canvas::ForceUpdateCanvases();
  // WorldRect is avoided here because reading it would place the rect by itself and hide whether
  // the pass did. The position is that of the pivot: 1200 - 10 across and, below, 400 - 10 up.
  EXPECT_NEAR(badge->position().x, 1190.0f, 1e-3f) << "read through the plain Transform API (the pivot, top right)";
  EXPECT_NEAR(badge->position().y, 390.0f, 1e-3f);
}

TEST_F(RectTransformTest, PoseSetThroughTheTransformApiBecomesTheAnchoredPosition) {
  RectTransform* a = MakeRect("A", canvas, {-200, 0}, {100, 100})->GetComponent<RectTransform>();
  RectTransform* b = MakeRect("B", canvas, {200, 0}, {50, 50})->GetComponent<RectTransform>();
  b->anchorMin({0, 0});
  b->anchorMax({0, 0});
  // A tween moving the object in world space.
  a->position(Vector3{100, 100, 0});
  // The anchor is the canvas centre (500, 250), so the world point (100, 100) is stored as -400
  // and -150.
  EXPECT_EQ(a->anchoredPosition(), (Vector2{-400, -150}));
  // Re-parenting keeps the world rect.
  Rect before = a->WorldRect();
  // B differs from the canvas in size and position, so keeping A where it is means working out a
  // new anchored position under B.
  a->SetParent(b, true);
  Rect after = a->WorldRect();
  EXPECT_NEAR(before.center().x, after.center().x, 1e-3f);
  EXPECT_NEAR(before.center().y, after.center().y, 1e-3f);
}

TEST_F(RectTransformTest, InsetFromParentEdge) {
  RectTransform* parent = MakeRect("Parent", canvas, {0, 0}, {300, 200})->GetComponent<RectTransform>();
  RectTransform* r = MakeRect("Row", parent->gameObject())->GetComponent<RectTransform>();
  r->SetInsetAndSizeFromParentEdge(RectTransform::Edge::Top, 10, 30);
  // Each call settles one axis and leaves the other alone. The parent spans 350 to 650 and 150 to
  // 350: 10 below the top with height 30 gives 310 to 340, and 5 from the left with width 100
  // gives 355 to 455.
  r->SetInsetAndSizeFromParentEdge(RectTransform::Edge::Left, 5, 100);
  ExpectRect(r->WorldRect(), 355, 310, 455, 340);
}

TEST_F(RectTransformTest, ScreenPointsAreTestedInLocalSpace) {
  RectTransform* r = MakeRect("Bar", canvas, {0, 0}, {200, 20})->GetComponent<RectTransform>();
  EXPECT_TRUE(r->ContainsScreenPoint({590, 250}));
  // The bar covered 400 to 600 across. Turned upright it covers 490 to 510 across and 150 to 350
  // up, so the first point falls outside and (500, 340) inside.
  r->localEulerAngles({0, 0, 90});
  EXPECT_FALSE(r->ContainsScreenPoint({590, 250}));
  EXPECT_TRUE(r->ContainsScreenPoint({500, 340}));
}

TEST_F(RectTransformTest, CanvasScalerScalesWithTheScreen) {
  auto* scaler = canvas->AddComponent<CanvasScaler>();
  scaler->uiScaleMode = CanvasScaler::ScaleMode::ScaleWithScreenSize;
  // The screen is twice the reference both ways, so the factor is 2 whichever side is used for
  // matching.
  scaler->referenceResolution = {500, 250};
  Canvas::ForceUpdateCanvases();
  EXPECT_FLOAT_EQ(canvas->GetComponent<Canvas>()->scaleFactor(), 2.0f);
  // The canvas's own rect is in canvas units, 1000 / 2 by 500 / 2, while world rects stay in
  // pixels.
  EXPECT_EQ(RectOf(canvas)->rect().size(), (Vector2{500, 250}));
  RectTransform* r = MakeRect("Half", canvas, {0, 0}, {100, 100})->GetComponent<RectTransform>();
  ExpectRect(r->WorldRect(), 400, 150, 600, 350);  // 100 canvas units are 200 pixels
}

TEST_F(RectTransformTest, DesignerFieldsLoadFromJson) {
  auto scene = SceneManager::LoadSceneFromText("rects", R"({"objects": [
    {"name": "C", "components": [{"type": "RectTransform"}, {"type": "Canvas", "sortingOrder": 3}],
     "children": [{"name": "P", "components": [{"type": "RectTransform", "anchorMin": [0, 0], "anchorMax": [1, 0],
       "pivot": [0.5, 0], "sizeDelta": [0, 80], "anchoredPosition": [0, 10]}]}]}]})");
  ASSERT_TRUE(scene.ok()) << scene.error();
  SceneObject* p = FindObject("C/P");
  ASSERT_NE(p, nullptr);
  // The anchors span the bottom edge, so a width delta of 0 gives the full 1000. With the pivot at
  // the bottom, y runs from 10 to 10 + 80 = 90. C has no size in the file; as a root canvas it
  // fills the screen.
  ExpectRect(RectOf(p)->WorldRect(), 0, 10, 1000, 90);
  EXPECT_EQ(FindObject("C")->GetComponent<Canvas>()->sortingOrder(), 3);
}

}  // namespace
