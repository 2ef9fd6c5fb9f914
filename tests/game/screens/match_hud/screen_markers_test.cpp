// Screen markers over a camera at the origin looking down +z on a 1280x720 screen: placement,
// hiding behind the camera or pinning to the canvas border, the fade between the visible
// distances, the depth scale (also while converting from a render texture, where the depth must
// survive the conversion), visibility changes, and what a marker does once its target is gone.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <type_traits>

#include "engine/core/engine.h"
#include "engine/render/camera.h"
#include "engine/render/frame_pacing.h"
#include "engine/render/screen.h"
#include "engine/render/texture.h"
#include "engine/ui/image.h"
#include "game/actor/target_point.h"
#include "game/presentation/world_to_screen_positioner.h"
#include "tests/support/ui_builders.h"

namespace {

using engine::SceneObject;
using engine::Vector2;
using engine::Vector3;

// A thing a marker can follow, standing where the test puts it.
class Post : public engine::Behaviour, public ITargetPoint {
 public:
  engine::SceneObject* gameObject() const override { return Behaviour::gameObject(); }
  bool GetDisplayWorldPoint(TargetToScreenPositioner::DisplayPoint, Vector3& position) const override {
    position = transform()->position();
    return true;
  }
};

class ScreenMarkers : public ::testing::Test {
 protected:
  void SetUp() override {
    engine::Screen::SetResolution(1280, 720);
    SceneObject* eye = SceneObject::Create("MainCamera");
    eye->tag("MainCamera");
    camera = eye->AddComponent<engine::Camera>();
    canvas = uitest::MakeCanvas("Canvas");
  }

  template <class T = WorldToScreenPositioner>
  T* Marker(Vector3 at = {0, 0, 10}, ITargetPoint* target = nullptr) {
    SceneObject* o = uitest::MakeImage("marker", canvas, {}, {100, 40});
    o->SetActive(false);
    T* m = o->AddComponent<T>();
    if constexpr (std::is_same_v<T, TargetToScreenPositioner>) m->target(target);
    m->worldPosition = at;
    o->SetActive(true);
    m->viewBoundBox = engine::Rect(-50, -20, 100, 40);  // after its creation took the image's
    rt.RunFrames(1);
    return m;
  }

  static Vector3 Local(WorldToScreenPositioner* m) { return m->transform()->localPosition(); }

  engine::Runtime rt;
  engine::Camera* camera = nullptr;
  SceneObject* canvas = nullptr;
};

TEST_F(ScreenMarkers, FollowsThePointOnTheCanvas) {
  WorldToScreenPositioner* m = Marker({0, 0, 10});
  m->viewOffset = {0, 30};
  rt.RunFrames(1);
  EXPECT_TRUE(m->isVisible);
  EXPECT_NEAR(Local(m).x, 0.0f, 0.01f);
  EXPECT_NEAR(Local(m).y, 30.0f, 0.01f);
  const Vector3 right = camera->ScreenToWorldPoint({640 + 200, 360, 10});
  m->worldPosition = right;
  rt.RunFrames(1);
  EXPECT_NEAR(Local(m).x, 200.0f, 0.05f);
}

TEST_F(ScreenMarkers, BehindTheCameraAnUnconfinedMarkerHidesAndAConfinedOneStaysPinnedInside) {
  WorldToScreenPositioner* free = Marker({3, -2, -10});
  EXPECT_FALSE(free->isVisible);
  EXPECT_FALSE(free->GetComponent<engine::Image>()->enabled()) << "its graphics go with it";

  WorldToScreenPositioner* pinned = Marker({12, -2, -5});
  pinned->isConfineInCanvas = true;
  rt.RunFrames(1);
  ASSERT_TRUE(pinned->isVisible);
  const Vector3 at = Local(pinned);
  // Inside the canvas with the marker's whole box.
  EXPECT_LE(at.x + 50, 640.01f);
  EXPECT_GE(at.x - 50, -640.01f);
  EXPECT_LE(at.y + 20, 360.01f);
  EXPECT_GE(at.y - 20, -360.01f);
}

TEST_F(ScreenMarkers, FadesBetweenTheVisibleDistancesAndHidesBeyond) {
  WorldToScreenPositioner* m = Marker();
  struct Case {
    float distance;
    bool shown;
    float fade;
  };
  for (Case c : {Case{10, true, 1}, Case{14, true, 1}, Case{14.5f, true, 0.5f}, Case{15, true, 0}, Case{15.5f, false, 0}}) {
    m->worldPosition = {0, 0, c.distance};
    Vector2 local;
    float scale = 0, fade = -1;
    EXPECT_EQ(m->GetScreenPos(local, scale, fade), c.shown) << c.distance;
    if (c.shown) {
      EXPECT_NEAR(fade, c.fade, 1e-4f) << c.distance;
    }
  }
  m->worldPosition = {0, 0, 20};
  rt.RunFrames(1);
  EXPECT_FALSE(m->isVisible);
}

TEST_F(ScreenMarkers, ScalesWithDepthOnlyWhenAPlaneDistanceIsSet) {
  WorldToScreenPositioner* fixed = Marker({0, 0, 5});
  rt.RunFrames(2);
  EXPECT_NEAR(fixed->transform()->localScale().x, 1.0f, 1e-5f) << "plane distance 0: the scale never changes";

  WorldToScreenPositioner* scaled = Marker({0, 0, 10});
  scaled->uiPlaneDistance = 5;
  rt.RunFrames(1);
  EXPECT_NEAR(scaled->transform()->localScale().x, 0.5f, 1e-4f);
  scaled->worldPosition = {0, 0, 0.1f};
  rt.RunFrames(1);
  EXPECT_NEAR(scaled->transform()->localScale().x, 10.0f, 1e-4f) << "clamped to the upper bound";
}

TEST_F(ScreenMarkers, RenderTextureConversionKeepsTheDepthForTheScale) {
  // A camera that renders into a half-size texture shown full screen (it has a child, as the
  // camera rig's does).
  camera->targetTexture(std::make_shared<engine::RenderTexture>(640, 360));
  SceneObject::Create("lens", camera->transform());
  WorldToScreenPositioner* m = Marker({0, 0, 10});
  m->uiPlaneDistance = 5;
  rt.RunFrames(1);
  ASSERT_TRUE(m->isResolutionConvert);
  EXPECT_TRUE(m->isVisible);
  EXPECT_NEAR(m->transform()->localScale().x, 0.5f, 1e-4f) << "5 / depth 10, not the upper bound";
  // The centre of the texture lands on the centre of the screen.
  EXPECT_NEAR(Local(m).x, 0.0f, 0.5f);
  EXPECT_NEAR(Local(m).y, 0.0f, 0.5f);
  // The converted point keeps its depth; a point on the camera plane scales to the upper bound
  // without dividing by zero.
  EXPECT_FLOAT_EQ(m->ConvertResolution({320, 180, 7.5f}).z, 7.5f);
  EXPECT_FLOAT_EQ(m->DepthScale(0.0f), 10.0f);
  EXPECT_FALSE(std::isnan(m->DepthScale(-1.0f)));
}

TEST_F(ScreenMarkers, TheConversionDividesByTheDynamicResolutionAndClamps) {
  WorldToScreenPositioner* m = Marker();
  m->textureRect = engine::Rect(0, 0, 640, 360);
  m->renderImageRect = engine::Rect(0, 0, 1280, 720);
  engine::ScalableBufferManager::ResizeBuffers(0.5f, 0.5f);
  const Vector3 p = m->ConvertResolution({160, 90, 3});
  EXPECT_NEAR(p.x, 640.0f, 0.01f);  // a quarter of the texture, at half scale: half the screen
  EXPECT_NEAR(p.y, 360.0f, 0.01f);
  const Vector3 outside = m->ConvertResolution({-50, 1000, 3});
  EXPECT_NEAR(outside.x, 0.0f, 0.01f);
  EXPECT_NEAR(outside.y, 720.0f, 0.01f);
  engine::ScalableBufferManager::ResizeBuffers(1.0f, 1.0f);
  m->textureRect = engine::Rect(0, 0, 0, 0);
  EXPECT_NEAR(m->ConvertResolution({100, 100, 3}).x, 0.0f, 0.01f) << "an empty texture rectangle maps to its left";
}

TEST_F(ScreenMarkers, SetVisibleWithTheCurrentValueTouchesNothing) {
  WorldToScreenPositioner* m = Marker();
  ASSERT_TRUE(m->isVisible);
  auto* image = m->GetComponent<engine::Image>();
  image->enabled(false);
  m->SetVisible(true);
  EXPECT_FALSE(image->enabled());
  m->SetHidden(true);
  rt.RunFrames(1);
  EXPECT_FALSE(m->isVisible);
  m->SetHidden(false);
  bool hide = true;
  m->isHiddenFunction([&hide] { return hide; });
  rt.RunFrames(1);
  EXPECT_FALSE(m->isVisible);
  hide = false;
  rt.RunFrames(1);
  EXPECT_TRUE(m->isVisible);
  EXPECT_TRUE(image->enabled());
}

TEST_F(ScreenMarkers, AMarkerWhoseTargetIsGoneDropsAsItsActionSays) {
  struct Case {
    TargetToScreenPositioner::DropAction action;
    bool exists;
    bool active;
  };
  for (Case c : {Case{TargetToScreenPositioner::DropAction::Destroy, false, false},
                 Case{TargetToScreenPositioner::DropAction::Disable, true, false},
                 Case{TargetToScreenPositioner::DropAction::None, true, true}}) {
    SceneObject* post = SceneObject::Create("post");
    post->transform()->position({0, 0, 8});
    auto* target = post->AddComponent<Post>();
    auto* m = Marker<TargetToScreenPositioner>({}, target);
    m->targetDropAction = c.action;
    ASSERT_TRUE(m->isVisible);
    engine::Ref<SceneObject> marker(m->gameObject());
    engine::Destroy(post);
    rt.RunFrames(2);
    EXPECT_EQ(static_cast<bool>(marker), c.exists) << static_cast<int>(c.action);
    if (marker) {
      EXPECT_EQ(marker->activeSelf(), c.active) << static_cast<int>(c.action);
    }
    EXPECT_EQ(m && marker ? m->target() : nullptr, nullptr);
    if (marker) engine::DestroyImmediate(marker.get());
  }
}

}  // namespace

namespace {

// The opposite direction: a world object kept under a rectangle of a camera's canvas, moved with
// it every frame, at the origin when the rectangle cannot be seen by the camera.
TEST_F(ScreenMarkers, AWorldObjectStaysUnderItsRectangle) {
  SceneObject* panel = uitest::MakeRect("panel", canvas, {}, {100, 100});
  auto* rect = panel->GetComponent<engine::RectTransform>();
  rect->position({1.0f, 2.0f, 8.0f});
  SceneObject* model = SceneObject::Create("model");
  model->SetActive(false);
  auto* keeper = model->AddComponent<ScreenToWorldPositioner>();
  keeper->target = rect;
  keeper->uiCamera = camera;
  model->SetActive(true);
  rt.RunFrames(1);
  auto near = [](Vector3 a, Vector3 b) { return (a - b).magnitude() < 1e-3f; };
  EXPECT_TRUE(near(model->transform()->position(), {1.0f, 2.0f, 8.0f})) << "placed at start";
  rect->position({-3.0f, 0.5f, 12.0f});
  rt.RunFrames(1);
  EXPECT_TRUE(near(keeper->GetWorldPosition(), {-3.0f, 0.5f, 12.0f}));
  EXPECT_TRUE(near(model->transform()->position(), {-3.0f, 0.5f, 12.0f})) << "followed the next frame";
  rect->position({0.0f, 0.0f, -5.0f});  // behind the camera
  rt.RunFrames(1);
  EXPECT_TRUE(near(model->transform()->position(), Vector3::zero()));
  keeper->uiCamera = nullptr;
  EXPECT_TRUE(near(keeper->GetWorldPosition(), Vector3::zero())) << "no camera, no point";
}

}  // namespace
