// The hierarchy, vector and layout helpers of the core (Transform_Helper, Vector3_Helper,
// Quaternion_Helper, RectTransformExtensions, ScrollRectExtension, CanvasExtensions).
#include <gtest/gtest.h>

#include <cmath>

#include "engine/physics/rigidbody.h"
#include "engine/render/camera.h"
#include "game/core/rect_transform_extensions.h"
#include "game/core/transform_helper.h"
#include "game/core/vector3_helper.h"
#include "tests/support/ui_builders.h"

using namespace engine;
using namespace uitest;

namespace {

// Fixture for helpers that need live scene objects. Node makes a bare object, a root when no
// parent is given, so hierarchy tests can do without a canvas.
class CoreHelpersTest : public ::testing::Test {
 protected:
  CoreHelpersTest() { Screen::SetResolution(1000, 500); }
  SceneObject* Node(const std::string& name, SceneObject* parent = nullptr) {
    return SceneObject::Create(name, parent ? parent->transform() : nullptr);
  }
  Runtime rt;
};

TEST_F(CoreHelpersTest, FindChildSearchesEachLevelBeforeGoingDeeper) {
  SceneObject* root = Node("Root");
  SceneObject* a = Node("A", root);
  // The deep "X" is created first and lies under the first child, so a depth-first search would
  // return it. The search from the root must give the direct child instead.
  SceneObject* deep = Node("X", a);
  SceneObject* x = Node("X", root);
  EXPECT_EQ(Transform_Helper::FindChild(root->transform(), "X"), x->transform());
  EXPECT_EQ(Transform_Helper::FindChild(a->transform(), "X"), deep->transform());
  EXPECT_EQ(Transform_Helper::FindChild(root->transform(), "nope"), nullptr);
  EXPECT_EQ(Transform_Helper::FindChild<Transform>(root->transform(), "A"), a->transform());
}

// Destruction takes effect at the end of the frame, so the helper has to hide the children until
// then. It renames them, which is why a name search misses them immediately.
TEST_F(CoreHelpersTest, DestroyAllChildHidesChildrenFromNameSearchesAtOnce) {
  SceneObject* root = Node("Root");
  SceneObject* a = Node("A", root);
  SceneObject* grand = Node("G", a);
  SceneObject* off = Node("Off", root);
  off->SetActive(false);
  Transform_Helper::DestroyAllChild(root->transform());
  EXPECT_EQ(Transform_Helper::FindChild(root->transform(), "A"), nullptr);
  // The grandchild counts as destroyed because its parent was, although the call only went through
  // the root's direct children.
  EXPECT_TRUE(Transform_Helper::IsDestroyed(grand->transform()));
  EXPECT_FALSE(Transform_Helper::IsDestroyed(off->transform()));  // inactive children are left alone
  EXPECT_EQ(off->name(), "Off");
  // The Ref is taken while the object still exists, and it turns false once the step has carried
  // out the destruction.
  Ref<SceneObject> gone(a);
  rt.Step();
  EXPECT_FALSE(gone);
  // Null counts as destroyed, so callers can test a pointer without a separate null check.
  EXPECT_TRUE(Transform_Helper::IsDestroyed(nullptr));
  Transform_Helper::DestroyAllChild(root->transform(), std::vector<Transform*>{off->transform()});
  EXPECT_EQ(off->name(), "Off");
  // Passing true includes inactive children. The new name can be read right away, before any step.
  Transform_Helper::DestroyAllChild(root->transform(), true);
  EXPECT_EQ(off->name(), "DESTROYED");
}

TEST_F(CoreHelpersTest, PathsAndSiblingIndices) {
  SceneObject* root = Node("Root");
  SceneObject* a = Node("A", root);
  Node("B", root);
  SceneObject* c = Node("C", root);
  SceneObject* g = Node("G", c);
  // The given root is left out of the path. Without one, as two lines below, the path starts at
  // the topmost object and includes it.
  EXPECT_EQ(Transform_Helper::Path(a->transform(), root->transform()), "A");
  EXPECT_EQ(Transform_Helper::Path(g->transform(), root->transform()), "C/G");
  EXPECT_EQ(Transform_Helper::Path(g->transform()), "Root/C/G");
  // Each part carries its sibling index after '#': C is the third child of Root, hence 2, and G is
  // the first child of C, hence 0.
  EXPECT_EQ(Transform_Helper::PathNumber(c->transform(), root->transform()), "C#2");
  EXPECT_EQ(Transform_Helper::PathNumber(g->transform(), root->transform()), "C#2/G#0");
  LogCapture log;
  // C is a sibling of A and not an ancestor, so no path exists: the result is nullopt and the
  // missing parent is logged.
  EXPECT_EQ(Transform_Helper::Path(a->transform(), c->transform()), std::nullopt);
  EXPECT_TRUE(log.Contains("Not Found Parent! > C"));
  // An object without a parent reports index 0.
  EXPECT_EQ(Transform_Helper::GetSiblingIndex(root->transform()), 0);
  // The predicate says which child comes first, as in std::sort. With "greater" on names the order
  // A, B, C becomes C, B, A.
  Transform_Helper::Sort(root->transform(), [](Transform* x, Transform* y) { return x->gameObject()->name() > y->gameObject()->name(); });
  EXPECT_EQ(root->transform()->GetChild(0), c->transform());
  EXPECT_EQ(root->transform()->GetChild(2), a->transform());
  Transform_Helper::SetLayer(root->transform(), 5);
  // The layer goes down the whole subtree; G is two levels below the root.
  EXPECT_EQ(g->layer(), 5);
  Transform_Helper::SetActiveAllChild(root->transform(), false);
  EXPECT_FALSE(a->activeSelf());
  // Only direct children are switched. G keeps its own active flag, though it is hidden in effect
  // because its parent C is off.
  EXPECT_TRUE(g->activeSelf());
}

// Validation fills in whichever half of a joint is absent: a transform yields its path relative to
// the root, and a path yields the transform. A reset request instead clears the joint and then its
// own flag, so it acts once.
TEST_F(CoreHelpersTest, AttachJointsRestoreEachOther) {
  SceneObject* root = Node("Hips");
  SceneObject* spine = Node("Spine", root);
  SceneObject* hand = Node("Hand", spine);
  std::vector<Transform_Helper::AttachJoint> joints(3);
  joints[0].joint = hand->transform();
  joints[1].jointPath = "Spine/Hand";
  joints[2].joint = hand->transform();
  joints[2]._isReset = true;
  Transform_Helper::ValidateAttachJoints(root->transform(), joints);
  EXPECT_EQ(joints[0].jointPath, "Spine/Hand");
  // The cast goes through the joint's conversion to Transform*, here on an entry that began with
  // only a path.
  EXPECT_EQ(static_cast<Transform*>(joints[1]), hand->transform());
  EXPECT_FALSE(joints[2].joint);
  EXPECT_FALSE(joints[2]._isReset);
}

// Forward pointing straight up has no horizontal part to normalise, so the helper has to use the
// node's reversed up vector instead. Tilted by -90 degrees about x, up becomes (0, 0, -1), and the
// expected direction is (0, 0, 1).
TEST_F(CoreHelpersTest, HorizontalDirectionOfAnUpwardFacingNode) {
  SceneObject* o = Node("Body");
  o->transform()->rotation(Quaternion::Euler(-90, 0, 0));  // forward points up
  Vector3 d = Transform_Helper::GetHorizontalDirection(o->transform());
  Vector3 expect = -o->transform()->up();
  expect.y = 0;
  expect = expect.normalized();
  EXPECT_NEAR(d.x, expect.x, 1e-4f);
  EXPECT_NEAR(d.z, expect.z, 1e-4f);
  EXPECT_NEAR(d.magnitude(), 1.0f, 1e-4f);
}

TEST(Vector3HelperTest, Floor3TruncatesTowardZero) {
  Vector3 v = Vector3_Helper::Floor3(Vector3{1.23456f, -1.23456f, 0.0005f});
  EXPECT_FLOAT_EQ(v.x, 1.234f);
  // The negative value shows the difference from a true floor, which would give -1.235. Digits
  // past the third decimal are simply dropped.
  EXPECT_FLOAT_EQ(v.y, -1.234f);
  EXPECT_FLOAT_EQ(v.z, 0.0f);
  // One NaN component is enough to flag the vector.
  EXPECT_TRUE(Vector3_Helper::IsNaN(Vector3{0, std::nanf(""), 0}));
  EXPECT_FALSE(Vector3_Helper::IsNaN(Vector3{1, 2, 3}));
}

TEST(Vector3HelperTest, NearestPointsOnASegment) {
  Vector3 st{0, 0, 0}, ed{10, 0, 0};
  // The last argument clamps to the segment. The point at x = -5 projects before the start, so the
  // start is returned.
  EXPECT_EQ(Vector3_Helper::GetNearestPointInLine(st, ed, {-5, 3, 0}, true), st);
  EXPECT_EQ(Vector3_Helper::GetNearestPointInLine(st, ed, {15, 3, 0}, true), ed);
  // Without clamping, the foot of the perpendicular may lie past the end: x = 15 on a segment that
  // stops at 10.
  EXPECT_EQ(Vector3_Helper::GetNearestPointInLine(st, ed, {15, 3, 0}, false), (Vector3{15, 0, 0}));
  EXPECT_TRUE(Vector3_Helper::IsNearestPointInLine(st, ed, {5, 2, 0}));
  EXPECT_FALSE(Vector3_Helper::IsNearestPointInLine(st, ed, {10, 2, 0}));  // exactly at the end
  EXPECT_FALSE(Vector3_Helper::IsNearestPointInLine(st, ed, {-0.1f, 2, 0}));
  // The result is measured along the line from the start to the foot at (0, 4, 0), hence 4. The
  // perpendicular distance of the point would be 3.
  EXPECT_FLOAT_EQ(Vector3_Helper::GetNearestDistanceInLine(st, {0, 1, 0}, {3, 4, 0}), 4.0f);
  // A zero-length segment gives its start.
  EXPECT_EQ(Vector3_Helper::GetNearestPointInLine(st, st, {3, 3, 3}, false), st);
}

// Launch speed is vs and launch angle cs, in radians here. Other helpers in this test work in
// degrees: the landing angle, the initial velocity's angle and Circle.
TEST(Vector3HelperTest, ThrowFormulas) {
  float g = 9.81f, vs = 10.0f, cs = 0.7853982f;  // 45 degrees
  // The peak is v² sin² / 2g above the start: 100 * 0.5 / 2g = 25 / g, about 2.55, plus the
  // starting height of 1.
  EXPECT_NEAR(Vector3_Helper::GetParabolaReachH(vs, cs, 1.0f, g), 25.0f / g + 1.0f, 1e-4f);
  Vector2 p = Vector3_Helper::GetParaboraPosition(vs, cs, g, 1.0f);
  EXPECT_NEAR(p.x, 7.0710678f, 1e-4f);
  // After one second both axes have covered 10 * 0.7071, and gravity has taken g / 2 = 4.905 off
  // the height.
  EXPECT_NEAR(p.y, 7.0710678f - 4.905f, 1e-4f);
  // Flat ground: the stay time lands at the range's end.
  float t = Vector3_Helper::GetParabolaStayTime(vs, cs, 0.0f, g);
  EXPECT_NEAR(Vector3_Helper::GetParaboraPosition(vs, cs, g, t).y, 0.0f, 1e-3f);
  // On level ground the body lands with its launch speed and at its launch angle.
  EXPECT_NEAR(Vector3_Helper::GetParabolaLandingV(vs, cs, 0.0f, g), vs, 1e-3f);
  EXPECT_NEAR(Vector3_Helper::GetParabolaLandingAngle(vs, cs, 0.0f, g), 45.0f, 1e-3f);
  // The initial velocity hits the target; an unreachable target gives zero.
  Vector3 v = Vector3_Helper::GetParabolaInitialVelocity({0, 0, 0}, {10, 0, 0}, 45.0f, g);
  float speed = v.magnitude();
  // Time to rise and fall back to launch height. For a range of 10 at 45 degrees, v.x and v.y are
  // each about 7.0, the flight lasts about 1.43 seconds, and their product is the 10 checked
  // below.
  float flight = 2.0f * v.y / g;
  EXPECT_NEAR(v.x * flight, 10.0f, 1e-2f);
  EXPECT_GT(speed, 0.0f);
  // At 10 degrees even a straight line climbs only about 1.76 over a distance of 10, so a target
  // 50 high cannot be hit at any speed.
  EXPECT_EQ(Vector3_Helper::GetParabolaInitialVelocity({0, 0, 0}, {10, 50, 0}, 10.0f, g), Vector3::zero());
  EXPECT_TRUE(std::isfinite(Vector3_Helper::GetParabolaReachDistance(vs, cs, 1.0f, g)));
  EXPECT_NEAR(Vector3_Helper::Circle(90.0f, 2.0f).z, 2.0f, 1e-5f);
}

TEST_F(CoreHelpersTest, SpeedAndForceConvertThroughMass) {
  auto* body = Node("Body")->AddComponent<Rigidbody>();
  body->mass(2.0f);
  // An impulse is mass times speed, 2 * 3 = 6. A continuous force acts for one fixed step, so the
  // same change in speed needs that value divided by the step length.
  EXPECT_FLOAT_EQ(Vector3_Helper::SpeedToForce(3.0f, body, ForceMode::Impulse), 6.0f);
  EXPECT_FLOAT_EQ(Vector3_Helper::SpeedToForce(3.0f, body, ForceMode::Force), 6.0f / Time::fixedDeltaTime());
  EXPECT_FLOAT_EQ(Vector3_Helper::ForceToSpeed(6.0f, body, ForceMode::Impulse), 3.0f);
  // The inverse of the Force case: 300 * step / mass. With a step of 0.02 that would be 3.
  EXPECT_FLOAT_EQ(Vector3_Helper::ForceToSpeed(300.0f, body, ForceMode::Force), 300.0f / (2.0f / Time::fixedDeltaTime()));
  // A vector speed this small is treated as no speed and gives zero.
  EXPECT_EQ(Vector3_Helper::SpeedToForce(Vector3{0, 0, 0.000001f}, body, ForceMode::Impulse), Vector3::zero());
  Vector3 f = Vector3_Helper::SpeedToForce(Vector3{0, 3, 4}, body, ForceMode::Impulse);
  // Direction is kept and each component scales with the mass of 2: (0, 3, 4) becomes (0, 6, 8).
  EXPECT_NEAR(f.y, 6.0f, 1e-4f);
  EXPECT_NEAR(f.z, 8.0f, 1e-4f);
}

// A rotation 20 degrees from the base is inside the limit of 30 and comes back unchanged. One at
// 90 degrees is pulled back towards the base until 30 remain.
TEST(QuaternionHelperTest, LimitClampsToTheMaximumAngle) {
  Quaternion base = Quaternion::identity();
  Quaternion near = Quaternion::Euler(0, 20, 0);
  EXPECT_EQ(Quaternion_Helper::Limit(near, base, 30.0f), near);
  Quaternion far = Quaternion::Euler(0, 90, 0);
  Quaternion limited = Quaternion_Helper::Limit(far, base, 30.0f);
  EXPECT_NEAR(Quaternion::Angle(base, limited), 30.0f, 1e-2f);
}

TEST_F(CoreHelpersTest, PivotAndAnchorChangesKeepTheRectInPlace) {
  SceneObject* canvas = MakeCanvas();
  SceneObject* panel = MakeRect("Panel", canvas, {0, 0}, {400, 200});
  SceneObject* box = MakeRect("Box", panel, {30, 20}, {100, 50});
  Rect before = RectOf(box)->WorldRect();
  RectTransformExtensions::SetPivotWithKeepingPosition(RectOf(box), 0.0f, 1.0f);
  // Moving the pivot alone would shift the rect, since its position is given at the pivot. The
  // helper must correct the position so that the corner stays put.
  EXPECT_EQ(RectOf(box)->WorldRect().min(), before.min());
  // On the 400 by 200 panel these anchors span 320 by 100, so sizeDelta must become (-220, -50)
  // for the box to remain 100 by 50.
  RectTransformExtensions::SetAnchorWithKeepingPosition(RectOf(box), Vector2{0.1f, 0.2f}, Vector2{0.9f, 0.7f});
  Rect after = RectOf(box)->WorldRect();
  EXPECT_NEAR(after.xMin(), before.xMin(), 1e-3f);
  EXPECT_NEAR(after.yMax(), before.yMax(), 1e-3f);
  EXPECT_NEAR(after.width(), before.width(), 1e-3f);
  EXPECT_EQ(RectOf(box)->anchorMin(), (Vector2{0.1f, 0.2f}));
  // The overload with two numbers puts both anchors on one point, here the parent's top right
  // corner.
  RectTransformExtensions::SetAnchorWithKeepingPosition(RectOf(box), 1.0f, 1.0f);
  EXPECT_NEAR(RectOf(box)->WorldRect().xMin(), before.xMin(), 1e-3f);
  // Without a parent rect: reported, left alone.
  SceneObject* loose = SceneObject::Create("Loose");
  loose->AddComponent<RectTransform>();
  LogCapture log;
  RectTransformExtensions::SetAnchorWithKeepingPosition(RectOf(loose), Vector2{1, 1});
  EXPECT_TRUE(log.Contains("Parent cannot find."));
  EXPECT_EQ(RectOf(loose)->anchorMin(), (Vector2{0.5f, 0.5f}));
}

// Ten rows of 100 in a content rect 1000 high, seen through a 200 high view. Content is anchored
// and pivoted at its top, so anchoredPosition.y is the distance scrolled from the top, from 0 to
// 800.
class ScrollHelpersTest : public CoreHelpersTest {
 protected:
  ScrollHelpersTest() {
    canvas = MakeCanvas();
    view = MakeImage("View", canvas, {}, {200, 200});
    content = MakeRect("Content", view);
    RectTransform* c = RectOf(content);
    c->anchorMin({0, 1});
    c->anchorMax({1, 1});
    c->pivot({0.5f, 1});
    c->sizeDelta({0, 1000});
    c->anchoredPosition({0, 0});
    for (int i = 0; i < 10; ++i) {
      SceneObject* row = MakeRect("Row" + std::to_string(i), content, {}, {200, 100});
      RectTransform* r = RectOf(row);
      r->anchorMin({0.5f, 1});
      r->anchorMax({0.5f, 1});
      // Rows are placed by their centres: row i sits at -(50 + 100i) and covers 100i to 100(i + 1)
      // from the top.
      r->anchoredPosition({0, -50.0f - 100.0f * static_cast<float>(i)});
      rows.push_back(row);
    }
    scroll = view->AddComponent<ScrollRect>();
    scroll->content = c;
    scroll->horizontal = false;
    scroll->movementType = ScrollRect::MovementType::Clamped;
  }
  SceneObject* canvas = nullptr;
  SceneObject* view = nullptr;
  SceneObject* content = nullptr;
  ScrollRect* scroll = nullptr;
  std::vector<SceneObject*> rows;
};

TEST_F(ScrollHelpersTest, AlignedScrollsPlaceTheEntry) {
  // Row 5 spans 500..600 from the top. Alignment 0 lines up the low edges of the entry and the
  // view (vertical positions count from the bottom), alignment 1 the high edges.
  ScrollRectExtension::ScrollToBeHead(scroll, rows[5]);
  // Scrolled by 400, the view shows 400 to 600 and row 5 rests on its lower edge.
  EXPECT_NEAR(RectOf(content)->anchoredPosition().y, 400.0f, 0.5f);
  ScrollRectExtension::ScrollToBeLast(scroll, rows[5]);
  // Scrolled by 500, the view shows 500 to 700 with row 5 at its upper edge.
  EXPECT_NEAR(RectOf(content)->anchoredPosition().y, 500.0f, 0.5f);
  ScrollRectExtension::ScrollToBeCenter(scroll, rows[5]);
  // The middle of row 5 is at 550 and half the view is 100, so the scroll is 450.
  EXPECT_NEAR(RectOf(content)->anchoredPosition().y, 450.0f, 0.5f);
  ScrollRectExtension::ScrollToBeHead(scroll, rows[9]);  // the last row: the bottom
  // Row 9 ends at 1000, and 1000 - 200 = 800 is the full scroll range, which is normalized
  // position 0.
  EXPECT_NEAR(scroll->verticalNormalizedPosition(), 0.0f, 1e-3f);
}

TEST_F(ScrollHelpersTest, AutoScrollMovesOnlyWhenTheEntryIsOutOfView) {
  // Normalized position 1 is the top, so the view starts out showing 0 to 200, rows 0 and 1.
  ScrollRectExtension::ScrollToV(scroll, 1.0f);
  ScrollRectExtension::ScrollToAuto(scroll, rows[1]);  // fully visible already
  EXPECT_NEAR(RectOf(content)->anchoredPosition().y, 0.0f, 0.5f);
  ScrollRectExtension::ScrollToAuto(scroll, rows[4]);  // below: comes up to the bottom edge
  // Row 4 ends at 500, so the smallest move that shows it whole is 500 - 200 = 300.
  EXPECT_NEAR(RectOf(content)->anchoredPosition().y, 300.0f, 0.5f);
  ScrollRectExtension::ScrollToAuto(scroll, rows[0]);  // above: down to the top edge
  EXPECT_NEAR(RectOf(content)->anchoredPosition().y, 0.0f, 0.5f);
}

// The same layout turned sideways: content hangs from its left edge and the entries run to the
// right. Scrolling right moves the content left, so its x becomes negative.
TEST_F(ScrollHelpersTest, HorizontalAutoScrollLeavesAVisibleEntryAlone) {
  scroll->horizontal = true;
  scroll->vertical = false;
  RectTransform* c = RectOf(content);
  c->anchorMin({0, 0});
  c->anchorMax({0, 1});
  c->pivot({0, 0.5f});
  c->sizeDelta({1000, 0});
  c->anchoredPosition({0, 0});
  for (int i = 0; i < 10; ++i) {
    RectTransform* r = RectOf(rows[static_cast<std::size_t>(i)]);
    r->anchorMin({0, 0.5f});
    r->anchorMax({0, 0.5f});
    r->sizeDelta({100, 100});
    r->anchoredPosition({50.0f + 100.0f * static_cast<float>(i), 0});
  }
  ScrollRectExtension::ScrollToH(scroll, 0.0f);
  ScrollRectExtension::ScrollToAuto(scroll, rows[1]);
  EXPECT_NEAR(c->anchoredPosition().x, 0.0f, 0.5f);
  ScrollRectExtension::ScrollToAuto(scroll, rows[3]);
  // Entry 3 ends at 400, which needs a scroll of 400 - 200 = 200, hence x = -200.
  EXPECT_NEAR(c->anchoredPosition().x, -200.0f, 0.5f);
}

TEST_F(ScrollHelpersTest, AnimatedScrollEasesOverTheGivenTime) {
  rt.Step();
  ScrollRectExtension::ScrollToV(scroll, 0.0f, 0.5f);
  // The call only starts the animation; the position is still at the top until frames run.
  EXPECT_NEAR(scroll->verticalNormalizedPosition(), 1.0f, 1e-3f);
  rt.RunFor(0.25);
  float mid = scroll->verticalNormalizedPosition();
  // Out-quart at half time has covered 1 - 0.5^4 = 0.9375 of the way, leaving about 0.06.
  EXPECT_LT(mid, 0.2f);  // out-quart: most of the way at half time
  EXPECT_GT(mid, 0.0f);
  rt.RunFor(0.3);
  // 0.25 + 0.3 seconds is past the duration of 0.5, so the scroll has come to rest at the bottom.
  EXPECT_NEAR(scroll->verticalNormalizedPosition(), 0.0f, 1e-3f);
}

TEST_F(CoreHelpersTest, CanvasConversions) {
  SceneObject* camObj = SceneObject::Create("Main Camera");
  // The tag lets the first conversion below find this camera without being handed one.
  camObj->tag("MainCamera");
  auto* cam = camObj->AddComponent<Camera>();
  camObj->transform()->position({0, 0, -10});
  SceneObject* canvas = MakeCanvas();
  // The camera looks along z at the origin, which therefore lands in the middle of the screen,
  // canvas position (0, 0).
  Vector2 centre = CanvasExtensions::WorldToCanvas(canvas->GetComponent<engine::Canvas>(), {0, 0, 0});
  EXPECT_NEAR(centre.x, 0.0f, 1e-3f);
  EXPECT_NEAR(centre.y, 0.0f, 1e-3f);
  // With the camera passed explicitly, the conversion gives the same point without a canvas.
  EXPECT_EQ(CanvasExtensions::WorldToCanvas(nullptr, {0, 0, 0}, cam), centre);
  SceneObject* box = MakeRect("Box", canvas, {0.4f, 0.6f}, {100, 50});
  Rect r = CanvasExtensions::RectTransformToScreenSpace(canvas->GetComponent<engine::Canvas>(), RectOf(box));
  // The box is centred at (500.4, 250.6) on the 1000 by 500 screen, so its corner is at (450.4,
  // 225.6). The result is rounded to the nearest pixel, not cut off: 450 and 226.
  EXPECT_EQ(r, Rect(450, 226, 100, 50));
}

}  // namespace
