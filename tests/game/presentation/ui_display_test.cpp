// Canvas switchers, match-size layout elements, outlines, aspect setters, auto-scrolling logs,
// camera selection, frame counters and localised images.
#include <gtest/gtest.h>

#include "engine/render/camera.h"
#include "game/presentation/display_widgets.h"
#include "game/presentation/layout_element_with_match_size.h"
#include "game/presentation/ui_canvas_switcher.h"
#include "tests/support/ui_builders.h"

using namespace engine;
using namespace uitest;

namespace {

// Builds its widgets in code on a 1000 by 500 screen and reads the components directly, without a
// UiDriver. Some checks hold right after a call; others need rt to run frames first, because the
// widget does its work in the frame update.
class DisplayTest : public ::testing::Test {
 protected:
  DisplayTest() { Screen::SetResolution(1000, 500); }
  Runtime rt;
};

TEST_F(DisplayTest, CanvasSwitcherGivesInputToTheLastEnabled) {
  SceneObject* first = MakeCanvas("First", 10);
  first->AddComponent<UICanvasSwitcher>();
  SceneObject* second = MakeCanvas("Second", 10);
  // Deactivated before the switcher is added, so it does not take over input until SetActive(true)
  // below.
  second->SetActive(false);
  auto* secondSwitch = second->AddComponent<UICanvasSwitcher>();
  EXPECT_TRUE(first->GetComponent<GraphicRaycaster>()->enabled());
  EXPECT_EQ(first->GetComponent<engine::Canvas>()->sortingOrder(), 10);
  second->SetActive(true);
  EXPECT_FALSE(first->GetComponent<GraphicRaycaster>()->enabled());
  EXPECT_TRUE(second->GetComponent<GraphicRaycaster>()->enabled());
  // Both canvases began at 10; the newly enabled one is lifted by one, 10 + 1 = 11, so it sorts
  // above the canvas it took input from.
  EXPECT_EQ(second->GetComponent<engine::Canvas>()->sortingOrder(), 11);
  EXPECT_EQ(first->GetComponent<engine::Canvas>()->sortingOrder(), 10);
  // Disabling changes nothing; destroying hands input back.
  secondSwitch->enabled(false);
  EXPECT_TRUE(second->GetComponent<GraphicRaycaster>()->enabled());
  // Destroys at once, so the hand-back can be checked without running a frame.
  DestroyImmediate(second);
  EXPECT_TRUE(first->GetComponent<GraphicRaycaster>()->enabled());
  EXPECT_EQ(first->GetComponent<engine::Canvas>()->sortingOrder(), 10);
}

TEST_F(DisplayTest, MatchSizeFollowsTheTargetPlusSpacing) {
  SceneObject* canvas = MakeCanvas();
  SceneObject* label = MakeRect("Label", canvas, {}, {200, 50});
  auto* text = label->AddComponent<Text>();
  text->fontSize(20);
  text->text("one\ntwo");  // 48 high, 30 wide
  SceneObject* frame = MakeRect("Frame", canvas);
  auto* match = frame->AddComponent<LayoutElementWithMatchSize>();
  match->target = RectOf(label);
  // Width is 30 + 10 = 40 and height 48 + 20 = 68. The measured size is the text's preferred size,
  // not the label's 200 by 50 rect.
  match->spacing = {10, 20};
  EXPECT_FLOAT_EQ(match->preferredHeight(), 68.0f);
  EXPECT_FLOAT_EQ(match->preferredWidth(), 40.0f);
  EXPECT_EQ(match->layoutPriority(), 1);
  match->target = nullptr;
  // Without a target the element's own value is returned as set, with no spacing added.
  match->preferredHeight(33.0f);
  EXPECT_FLOAT_EQ(match->preferredHeight(), 33.0f);
  // Measuring itself (the target contains it) stays finite.
  match->target = RectOf(frame);
  // The frame's own element adds nothing to the measurement, so only the vertical spacing is left:
  // 0 + 20. The 33 set above plays no part, and asking for the height does not recurse forever.
  EXPECT_FLOAT_EQ(match->preferredHeight(), 20.0f);
}

TEST_F(DisplayTest, MultiOutlineDrawsOffsetCopiesBehindTheMesh) {
  SceneObject* canvas = MakeCanvas();
  SceneObject* o = MakeImage("Icon", canvas, {}, {10, 10});
  auto* outline = o->AddComponent<MultiOutline>();
  // Copies are spread evenly around a circle: 4 copies stand 90 degrees apart at distance 2, going
  // right, up, left and down.
  outline->_amount = 4;
  outline->_offset = 2;
  outline->_color = Color::black();
  auto mesh = o->GetComponent<Image>()->BuildMesh();
  ASSERT_EQ(mesh.size(), 30u);  // 4 copies + the original, 6 vertices each
  // Copies come first in the mesh and the original last, so that it is drawn on top. With 6
  // vertices per quad, firstOf(4) is the original's first vertex.
  auto firstOf = [&](int copy) { return mesh[static_cast<std::size_t>(copy) * 6].position; };
  Vector3 base = firstOf(4);
  EXPECT_NEAR(firstOf(0).x - base.x, 2.0f, 1e-4f);
  EXPECT_NEAR(firstOf(1).y - base.y, 2.0f, 1e-4f);
  EXPECT_NEAR(firstOf(2).x - base.x, -2.0f, 1e-4f);
  EXPECT_NEAR(firstOf(3).y - base.y, -2.0f, 1e-4f);
  EXPECT_EQ(mesh[0].color, (Color32{0, 0, 0, 255}));
  // Vertex 24 = 4 * 6 opens the original quad, which keeps the image's own white.
  EXPECT_EQ(mesh[24].color, (Color32{255, 255, 255, 255}));
  // With no copies the image's 6 vertices pass through unchanged.
  outline->_amount = 0;
  EXPECT_EQ(o->GetComponent<Image>()->BuildMesh().size(), 6u);
}

TEST_F(DisplayTest, AspectRatioSetterUsesTheLayoutElementElseTheTexture) {
  SceneObject* canvas = MakeCanvas();
  SceneObject* o = MakeImage("Pic", canvas);
  auto* fitter = o->AddComponent<AspectRatioFitter>();
  // The sprite's size gives 2:1 while its texture gives 4:1, so the expected 4.0 shows that the
  // texture is the one measured.
  Sprite s{"wide", {200, 100}};
  s.texture = std::make_shared<Texture2D>(400, 100, "wide");
  o->GetComponent<Image>()->sprite(s);
  auto* setter = o->AddComponent<AspectRatioSetter>();
  setter->fitter = fitter;
  setter->Apply();
  EXPECT_FLOAT_EQ(fitter->aspectRatio, 4.0f);
  auto* le = o->AddComponent<LayoutElement>();
  // 30 / 10 = 3, which now wins over the texture's 4.
  le->preferredWidth(30);
  le->preferredHeight(10);
  setter->Apply();
  EXPECT_FLOAT_EQ(fitter->aspectRatio, 3.0f);
  le->preferredHeight(-1);  // unset: the ratio is left as it was
  setter->Apply();
  EXPECT_FLOAT_EQ(fitter->aspectRatio, 3.0f);
}

TEST_F(DisplayTest, AutoScrollerFollowsAGrowingLogOnly) {
  SceneObject* canvas = MakeCanvas();
  SceneObject* view = MakeImage("View", canvas, {}, {200, 100});
  SceneObject* content = MakeRect("Content", view, {}, {200, 300});
  // Anchored and pivoted at the top, the content grows downwards, so a taller log adds room below
  // and leaves the top in place.
  RectOf(content)->anchorMin({0, 1});
  RectOf(content)->anchorMax({1, 1});
  RectOf(content)->pivot({0.5f, 1});
  // The horizontal anchors stretch, so x = 0 means the view's full width; vertically they meet, so
  // 300 is the actual height, three times the view's.
  RectOf(content)->sizeDelta({0, 300});
  RectOf(content)->anchoredPosition({0, 0});
  auto* scroll = view->AddComponent<ScrollRect>();
  scroll->content = RectOf(content);
  scroll->horizontal = false;
  auto* auto_ = view->AddComponent<AutoScroller>();
  auto_->contentRect = RectOf(content);
  // The first frame takes 300 as the starting height and does not count it as growth, so the view
  // stays at the top.
  rt.Step();
  EXPECT_NEAR(scroll->verticalNormalizedPosition(), 1.0f, 1e-3f);
  rt.RunFrames(5);
  EXPECT_NEAR(scroll->verticalNormalizedPosition(), 1.0f, 1e-3f);  // same size: left alone
  // Growing from 300 to 400 sends the view to the bottom on the next frame.
  RectOf(content)->sizeDelta({0, 400});
  rt.Step();
  EXPECT_NEAR(scroll->verticalNormalizedPosition(), 0.0f, 1e-3f);
  // The height no longer changes, so a reader who scrolls back halfway is not dragged down again.
  scroll->verticalNormalizedPosition(0.5f);
  rt.RunFrames(3);
  EXPECT_NEAR(scroll->verticalNormalizedPosition(), 0.5f, 1e-3f);
}

TEST_F(DisplayTest, CanvasCameraSelectorFindsTheNamedCamera) {
  SceneObject* camObj = SceneObject::Create("UI_Camera");
  auto* cam = camObj->AddComponent<Camera>();
  cam->depth(3);
  SceneObject* canvas = MakeCanvas();
  auto* scaler = canvas->AddComponent<CanvasScaler>();
  // Starts disabled, so finding it enabled later proves that the selector switched it on.
  scaler->enabled(false);
  auto* sel = canvas->AddComponent<CanvasCameraSelector>();
  sel->activateScaler = scaler;
  // The selector holds no reference to the camera; it finds it during this frame and then sets the
  // render mode, the camera and the scaler.
  rt.Step();
  EXPECT_EQ(canvas->GetComponent<engine::Canvas>()->renderMode(), RenderMode::ScreenSpaceCamera);
  EXPECT_EQ(canvas->GetComponent<engine::Canvas>()->worldCamera(), cam);
  EXPECT_TRUE(scaler->enabled());
  // The raycaster takes its camera from the canvas, so pointer hits follow the selected camera as
  // well.
  EXPECT_EQ(canvas->GetComponent<GraphicRaycaster>()->eventCamera(), cam);
}

TEST_F(DisplayTest, FpsTextCountsFramesPerInterval) {
  SceneObject* canvas = MakeCanvas();
  SceneObject* o = MakeRect("Fps", canvas);
  auto* text = o->AddComponent<Text>();
  auto* fps = o->AddComponent<FPSText>();
  fps->UpdateInterval = 0.5f;
  // A quarter second is shorter than the 0.5 s interval, so nothing has been written yet.
  rt.RunFor(0.25);
  EXPECT_EQ(text->text(), "");
  rt.RunFor(1.0);
  EXPECT_EQ(text->text(), "FPS: 30");
}

TEST_F(DisplayTest, LocalizedImageShowsEnglishWithoutJapanese) {
  SceneObject* canvas = MakeCanvas();
  SceneObject* o = MakeImage("Logo", canvas);
  auto* loc = o->AddComponent<UILocalizedImage>();
  loc->jp = Sprite{"logo_jp"};
  loc->en = Sprite{"logo_en"};
  rt.Step();
  EXPECT_EQ(o->GetComponent<Image>()->sprite().name, "logo_en");
}

}  // namespace
