// Cameras: projection both ways, viewports, rays, the main camera and the frustum test.
#include <gtest/gtest.h>

#include "engine/core/engine.h"
#include "engine/render/camera.h"
#include "engine/render/screen.h"

using namespace engine;

namespace {

// Checks that a camera maps points between world, viewport and screen, and that the list of
// cameras, the frustum test and scene loading agree with a camera's settings. GoogleTest builds
// the fixture anew for each test, so a fresh runtime exists before Make adds a camera to a new
// scene object. The screen size is shared state behind the pixel rect and the aspect, so tests
// with exact pixel figures set the resolution before they map anything. Expected values are worked
// out by hand from a 60° view.
class Cameras : public ::testing::Test {
 protected:
  // Pose and tag are set before the component is added, so the camera already has both when it
  // joins its object.
  Camera* Make(const char* name, Vector3 pos = {}, Quaternion rot = Quaternion::identity(), bool main = false) {
    SceneObject* o = SceneObject::Create(name);
    o->transform()->SetPositionAndRotation(pos, rot);
    if (main) o->tag("MainCamera");
    return o->AddComponent<Camera>();
  }
  Runtime rt;
};

// Compares each axis with an absolute tolerance, because projection in floats does not give exact
// results. The z axis counts too, so callers must expect the right depth as well as the right
// pixel.
void ExpectNear(Vector3 a, Vector3 b, float tol = 1e-3f) {
  EXPECT_NEAR(a.x, b.x, tol);
  EXPECT_NEAR(a.y, b.y, tol);
  EXPECT_NEAR(a.z, b.z, tol);
}

TEST_F(Cameras, PointStraightAheadLandsInTheViewportCentre) {
  Screen::SetResolution(1000, 500);
  Camera* c = Make("Cam", {0, 1, -10});
  // The z of the result is the distance in front of the camera in world units: from -10 to 0 is
  // 10. It is not a depth scaled to 0..1.
  ExpectNear(c->WorldToScreenPoint({0, 1, 0}), {500, 250, 10});
  ExpectNear(c->WorldToViewportPoint({0, 1, 0}), {0.5f, 0.5f, 10});
  // The top edge of a 60° view at distance 10 is tan(30°) × 10 above the axis.
  float top = std::tan(30.0f * Mathf::Deg2Rad) * 10.0f;
  ExpectNear(c->WorldToViewportPoint({0, 1 + top, 0}), {0.5f, 1.0f, 10});
  ExpectNear(c->WorldToViewportPoint({top * 2.0f, 1, 0}), {1.0f, 0.5f, 10});  // aspect 2
}

TEST_F(Cameras, ProjectionRoundTripsInBothProjections) {
  Screen::SetResolution(1280, 720);
  Camera* c = Make("Cam", {3, 2, -5}, Quaternion::Euler(10, 30, 0));
  const Vector3 world[] = {{0, 0, 0}, {4, 1, 2}, {-3, 5, 8}};
  for (bool ortho : {false, true}) {
    c->orthographic(ortho);
    // The forward result is passed back whole. Its x and y alone would fix only a line of points,
    // and z picks the one on it.
    for (Vector3 p : world) {
      Vector3 s = c->WorldToScreenPoint(p);
      ExpectNear(c->ScreenToWorldPoint(s), p);
      ExpectNear(c->ViewportToWorldPoint(c->WorldToViewportPoint(p)), p);
    }
  }
}

TEST_F(Cameras, ViewportRectShapesThePixelRectAndTheMapping) {
  Screen::SetResolution(1000, 1000);
  Camera* c = Make("Cam");
  // Fractions of the 1000-pixel screen: 0.125 gives a bottom edge of 125, and 0.75 a height of
  // 750.
  c->rect(Rect(0, 0.125f, 1, 0.75f));
  EXPECT_EQ(c->pixelRect(), Rect(0, 125, 1000, 750));
  EXPECT_NEAR(c->aspect(), 1000.0f / 750.0f, 1e-5f);
  Vector3 centre = c->WorldToScreenPoint({0, 0, 5});
  EXPECT_NEAR(centre.y, 125 + 375, 1e-3f);
  c->rect(Rect(-0.5f, 0.5f, 2.0f, 1.0f));  // clipped to the screen
  EXPECT_EQ(c->pixelRect(), Rect(0, 500, 1000, 500));

  // Once a target is set, the pixel size comes from the texture and not the screen. The rect must
  // go back to full first, or the half-height one above would give 64 rows instead of 128.
  c->targetTexture(std::make_shared<RenderTexture>(256, 128));
  c->rect(Rect(0, 0, 1, 1));
  EXPECT_EQ(c->pixelWidth(), 256);
  EXPECT_EQ(c->pixelHeight(), 128);
}

TEST_F(Cameras, ScreenRaysStartOnTheNearPlane) {
  Screen::SetResolution(800, 600);
  Camera* c = Make("Cam", {0, 0, -10});
  Ray centre = c->ScreenPointToRay({400, 300, 0});
  // The camera stands at -10 and its near plane lies 0.3 ahead, so the ray starts at -9.7 and not
  // at the camera itself.
  ExpectNear(centre.origin, {0, 0, -10 + 0.3f});
  ExpectNear(centre.direction, {0, 0, 1});
  Ray corner = c->ScreenPointToRay({800, 600, 0});
  Vector3 onFarPoint = c->ViewportToWorldPoint({1, 1, 50});
  // In perspective the ray lies on a line through the camera's position, so any point on the same
  // viewport corner gives the direction; depth 50 is an arbitrary choice.
  ExpectNear(corner.direction, (onFarPoint - Vector3{0, 0, -10}).normalized());
  c->orthographic(true);
  Ray ortho = c->ScreenPointToRay({800, 300, 0});
  ExpectNear(ortho.direction, {0, 0, 1});
  // Orthographic rays are parallel and differ only in origin. The right edge is the half height 5
  // times the aspect 800/600, about 6.67.
  EXPECT_NEAR(ortho.origin.x, 5.0f * 800.0f / 600.0f, 1e-3f);
}

TEST_F(Cameras, PointsOnTheCameraPlaneStayFinite) {
  Camera* c = Make("Cam");
  // The point is beside the camera at depth 0, where a perspective divide would divide by zero.
  // Only finiteness is required, not a particular position.
  Vector3 s = c->WorldToScreenPoint({1, 0, 0});
  EXPECT_TRUE(std::isfinite(s.x) && std::isfinite(s.y));
}

TEST_F(Cameras, MainIsTheFirstEnabledTaggedCameraAndAllListsEnabledOnes) {
  Camera* plain = Make("Plain");
  // An enabled camera without the tag does not qualify, so the answer is null and callers must
  // check for it.
  EXPECT_EQ(Camera::main(), nullptr);
  Camera* a = Make("A", {}, Quaternion::identity(), true);
  Camera* b = Make("B", {}, Quaternion::identity(), true);
  EXPECT_EQ(Camera::main(), a);
  a->enabled(false);
  EXPECT_EQ(Camera::main(), b);
  EXPECT_EQ(Camera::allCameras(), (std::vector<Camera*>{plain, b}));
  // Deactivating the object takes the camera out just as disabling the component does.
  b->gameObject()->SetActive(false);
  EXPECT_EQ(Camera::main(), nullptr);
  a->enabled(true);
  EXPECT_EQ(Camera::allCameras(), (std::vector<Camera*>{plain, a}));
  Destroy(a->gameObject());
  // The count is read after a step, so the test does not rely on Destroy taking effect at once.
  // Only the plain camera is left, as B is still inactive.
  rt.Step();
  EXPECT_EQ(Camera::allCamerasCount(), 1);
}

TEST_F(Cameras, FrustumAndCullingMask) {
  Screen::SetResolution(1000, 1000);
  Camera* c = Make("Cam");
  c->farClipPlane(100);
  struct Case {
    Vector3 centre;
    float size;
    bool inside;
  };
  // Size is the full edge length. The box at 100.4 spans 99.9 to 100.9 and so crosses the far
  // plane at 100; the last one spans 0.05 to 0.15 and ends before the near plane at 0.3. At x =
  // 6.2 the centre is outside, but the box begins at 5.7, so a test of centres alone would fail
  // here.
  const Case cases[] = {
      {{0, 0, 10}, 1, true},     {{0, 0, -10}, 1, false},  // behind
      {{0, 0, 150}, 1, false},   {{0, 0, 100.4f}, 1, true},  // beyond far; straddling far
      {{20, 0, 10}, 1, false},   {{6.2f, 0, 10}, 1, true},  // tan 30° × 10 = 5.77: the box reaches in
      {{0, 0, 0.1f}, 0.1f, false},  // in front of the near plane
  };
  for (const Case& k : cases)
    EXPECT_EQ(c->IsInFrustum(Bounds(k.centre, {k.size, k.size, k.size})), k.inside) << k.centre.ToString();
  c->cullingMask(1 << 3);
  EXPECT_TRUE(c->RendersLayer(3));
  EXPECT_FALSE(c->RendersLayer(0));
  // Layer 32 is past the last bit of a 32-bit mask, where a plain shift would be undefined. The
  // answer has to be false.
  EXPECT_FALSE(c->RendersLayer(32));
}

TEST_F(Cameras, DesignerFieldsReadFromAScene) {
  // The stack names the object "ui" by its id before that object appears in the text, so
  // references must be resolved after all objects are read.
  auto r = SceneManager::LoadSceneFromText("cams", R"({"objects": [
    {"name": "Base", "id": "base", "tag": "MainCamera", "components": [{"type": "Camera", "depth": 5,
      "fieldOfView": 45, "rect": [0, 0.1, 1, 0.8], "cullingMask": 7, "cameraStack": ["ui"],
      "clearFlags": "SolidColor", "targetTexture": {"type": "RenderTexture", "width": 64, "height": 32}}]},
    {"name": "Ui", "id": "ui", "components": [{"type": "Camera", "renderType": "Overlay"}]}
  ]})");
  ASSERT_TRUE(r.ok()) << r.error();
  Camera* base = Camera::main();
  ASSERT_NE(base, nullptr);
  EXPECT_FLOAT_EQ(base->depth(), 5);
  EXPECT_FLOAT_EQ(base->fieldOfView(), 45);
  EXPECT_EQ(base->rect(), Rect(0, 0.1f, 1, 0.8f));
  EXPECT_EQ(base->clearFlags(), CameraClearFlags::SolidColor);
  ASSERT_EQ(base->cameraStack().size(), 1u);
  EXPECT_EQ(base->cameraStack()[0]->renderType(), CameraRenderType::Overlay);
  ASSERT_TRUE(base->targetTexture());
  EXPECT_EQ(base->targetTexture()->width(), 64);

  auto bad = SceneManager::LoadSceneFromText("bad", R"({"objects": [
    {"name": "X", "components": [{"type": "Camera", "targetTexture": {"type": "RenderTexture", "size": 3}}]}]})");
  ASSERT_FALSE(bad.ok());
  // A misspelt field makes the whole load fail, and the message names the field so that a designer
  // can find it.
  EXPECT_NE(bad.error().find("unknown field 'size'"), std::string::npos) << bad.error();
}

}  // namespace
