// Transform maths against hand-computed values.
#include <gtest/gtest.h>

#include <functional>
#include <utility>

#include "test_components.h"

using namespace engine;

namespace {

// Compares each axis with an absolute tolerance, because rotations through float quaternions
// rarely land on exact values. A failing axis prints the whole vector.
void ExpectNear(Vector3 got, Vector3 want) {
  EXPECT_NEAR(got.x, want.x, 1e-4f) << got.ToString();
  EXPECT_NEAR(got.y, want.y, 1e-4f) << got.ToString();
  EXPECT_NEAR(got.z, want.z, 1e-4f) << got.ToString();
}

class Transforms : public ::testing::Test {
 protected:
  // Parent at (1, 2, 3), turned 90 degrees about y (so +x maps to -z), scaled (2, 1, 1).
  Transforms() {
    parent = SceneObject::Create("Parent")->transform();
    parent->localPosition({1, 2, 3});
    parent->localRotation(Quaternion::Euler(0, 90, 0));
    parent->localScale({2, 1, 1});
    child = SceneObject::Create("Child", parent)->transform();
  }
  // Members are built before the constructor body runs, so the Runtime already exists when the
  // body creates its objects.
  Runtime rt;
  Transform* parent;
  Transform* child;
};

TEST_F(Transforms, ChildWorldPoseThroughRotationAndNonUniformScale) {
  child->localPosition({1, 0, 0});  // scaled to (2,0,0), turned to (0,0,-2)
  ExpectNear(child->position(), {1, 2, 1});
  child->localPosition({0, 0, 1});  // unscaled on z, turned to (1,0,0)
  ExpectNear(child->position(), {2, 2, 3});

  child->localRotation(Quaternion::Euler(0, 90, 0));
  ExpectNear(child->forward(), {0, 0, -1});  // 180 degrees in all
  ExpectNear(child->right(), {-1, 0, 0});
  ExpectNear(child->up(), {0, 1, 0});
  ExpectNear(child->eulerAngles(), {0, 180, 0});

  // The expected scale is the plain per-axis product (2*1, 1*3, 1*1). The child's own 90 degree
  // turn does not swap the parent's x and z factors.
  child->localScale({1, 3, 1});
  ExpectNear(child->lossyScale(), {2, 3, 1});
}

TEST_F(Transforms, PointDirectionAndVectorConversions) {
  ExpectNear(parent->TransformPoint({1, 0, 0}), {1, 2, 1});
  // The inverse undoes the steps in reverse: subtracting the position gives (0,0,-2), turning back
  // gives (2,0,0), and dividing by the scale gives (1,0,0).
  ExpectNear(parent->InverseTransformPoint({1, 2, 1}), {1, 0, 0});
  ExpectNear(parent->TransformDirection({1, 0, 0}), {0, 0, -1});  // rotation only
  ExpectNear(parent->InverseTransformDirection({0, 0, -1}), {1, 0, 0});
  ExpectNear(parent->TransformVector({1, 0, 0}), {0, 0, -2});  // rotation and scale
  ExpectNear(parent->InverseTransformVector({0, 0, -2}), {1, 0, 0});

  // Setting a world position must be stored as a local one: (4,3,2) from the parent, turned back
  // to (-2,3,4), then divided by the scale to (-1,3,4).
  child->position({5, 5, 5});
  ExpectNear(child->position(), {5, 5, 5});
  ExpectNear(child->localPosition(), parent->InverseTransformPoint({5, 5, 5}));
  // No world rotation under a parent turned by 90 needs a local turn of -90, which is reported as
  // 270.
  child->rotation(Quaternion::identity());
  ExpectNear(child->localEulerAngles(), {0, 270, 0});
}

TEST_F(Transforms, SetParentKeepsWorldPoseOrLocalValues) {
  Transform* other = SceneObject::Create("Other")->transform();
  other->localPosition({10, 0, 0});
  other->localScale({2, 2, 2});

  child->localPosition({1, 0, 0});
  Vector3 world = child->position();
  // Keeping the world pose means solving for new local values. The child was at (1,2,1), so under
  // Other x is (1-10)/2 = -4.5, y is 2/2 = 1 and z is 1/2 = 0.5.
  child->SetParent(other, true);
  ExpectNear(child->position(), world);
  ExpectNear(child->forward(), {1, 0, 0});
  ExpectNear(child->localPosition(), {-4.5f, 1, 0.5f});
  ExpectNear(child->lossyScale(), {2, 1, 1});

  // With false the local values stay and the world pose jumps to wherever the new parent puts
  // them.
  child->SetParent(parent, false);
  ExpectNear(child->localPosition(), {-4.5f, 1, 0.5f});  // local values kept
  ExpectNear(child->position(), parent->TransformPoint(child->localPosition()));
  EXPECT_EQ(parent->childCount(), 1);
  EXPECT_EQ(other->childCount(), 0);

  child->SetParent(nullptr);
  EXPECT_EQ(child->parent(), nullptr);
  EXPECT_EQ(child->GetSiblingIndex(), 2);  // third root: Parent, Other, Child

  LogCapture log;
  // Child goes back under Parent first, so that the next call would close a direct loop. The call
  // through Grand then tries a loop one level deeper.
  child->SetParent(parent);
  parent->SetParent(child);
  Transform* grand = SceneObject::Create("Grand", child)->transform();
  parent->SetParent(grand);
  EXPECT_EQ(parent->parent(), nullptr);  // both cycles were refused
  EXPECT_TRUE(log.Contains("cannot parent"));
}

TEST_F(Transforms, SiblingIndexAndFind) {
  Transform* b = SceneObject::Create("B", parent)->transform();
  Transform* c = SceneObject::Create("C", parent)->transform();
  SceneObject::Create("Deep", c);
  EXPECT_EQ(c->GetSiblingIndex(), 2);
  // The order goes from Child, B, C to C, Child, B. Moving Child last gives C, B, Child, and the
  // oversized index 99 then clamps B to the end.
  c->SetSiblingIndex(0);
  EXPECT_EQ(parent->GetChild(0), c);
  EXPECT_EQ(parent->GetChild(1), child);
  EXPECT_EQ(parent->GetChild(2), b);
  child->SetAsLastSibling();
  EXPECT_EQ(child->GetSiblingIndex(), 2);
  b->SetSiblingIndex(99);
  EXPECT_EQ(b->GetSiblingIndex(), 2);

  EXPECT_EQ(parent->Find("C"), c);
  EXPECT_EQ(parent->Find("C/Deep")->gameObject()->name(), "Deep");
  // Find looks only at direct children for each path segment, so a grandchild needs its full path.
  // A missing segment gives null.
  EXPECT_EQ(parent->Find("Deep"), nullptr);
  EXPECT_EQ(parent->Find("C/Nope"), nullptr);
  EXPECT_EQ(c->Find("Deep")->root(), parent);
  EXPECT_TRUE(c->Find("Deep")->IsChildOf(parent));
  EXPECT_EQ(parent->GetChild(7), nullptr);

  Transform* second = SceneObject::Create("Second")->transform();
  EXPECT_EQ(second->GetSiblingIndex(), 1);
  // Roots have no parent to hold their order, so the scene's own root list has to change.
  second->SetAsFirstSibling();
  EXPECT_EQ(SceneManager::GetActiveScene().GetRootGameObjects().front(), second->gameObject());
}

TEST_F(Transforms, LookAtRotateAndTranslate) {
  Transform* t = SceneObject::Create("T")->transform();
  // The new object sits at the origin, so looking at (5,0,0) turns its forward onto +x. The
  // default Translate then follows that turn, while Space::World ignores it.
  t->LookAt(Vector3{5, 0, 0});
  ExpectNear(t->forward(), {1, 0, 0});
  t->Translate({0, 0, 2});  // along its own forward
  ExpectNear(t->position(), {2, 0, 0});
  t->Translate({0, 0, 1}, Space::World);
  ExpectNear(t->position(), {2, 0, 1});

  t->rotation(Quaternion::identity());
  t->Rotate({0, 90, 0});
  ExpectNear(t->forward(), {1, 0, 0});
  t->Rotate({1, 0, 0}, 90, Space::Self);  // pitch about its own right (world -z): nose down
  ExpectNear(t->forward(), {0, -1, 0});
  t->rotation(Quaternion::identity());
  t->Rotate({90, 0, 0}, Space::World);
  ExpectNear(t->forward(), {0, -1, 0});

  t->position({1, 0, 0});
  t->rotation(Quaternion::identity());
  // Both the position and the facing turn: (1,0,0) swings to (0,0,-1), and forward swings from +z
  // to +x.
  t->RotateAround({0, 0, 0}, {0, 1, 0}, 90);
  ExpectNear(t->position(), {0, 0, -1});
  ExpectNear(t->forward(), {1, 0, 0});
}

// The matrix is checked against the same steps done by hand: scale, turn, move, then the parent's
// transform. Uneven scales and a turn about all three axes make a wrong order of steps show up.
TEST_F(Transforms, MatrixMatchesThePoseChain) {
  child->localPosition({0.5f, -1, 2});
  child->localRotation(Quaternion::Euler(30, 45, 10));
  child->localScale({1, 2, 0.5f});
  Matrix4x4 m = child->localToWorldMatrix();
  Vector3 p{0.3f, 0.7f, -1.1f};
  ExpectNear(m.MultiplyPoint3x4(p), parent->TransformPoint(child->localPosition() +
                                                             child->localRotation() * Vector3::Scale(child->localScale(), p)));
  // Going out and back must return the same point, even with a turned child under an unevenly
  // scaled parent.
  ExpectNear(child->worldToLocalMatrix().MultiplyPoint3x4(m.MultiplyPoint3x4(p)), p);
}

// World poses are kept between reads: every change above a transform, made after a read, must
// still show in the next read below it.
TEST_F(Transforms, KeptWorldPosesFollowEveryChangeAboveThem) {
  // Where a point given in t's space lies, worked out from the local values alone.
  auto fromScratch = [](const Transform* t, Vector3 p) {
    // Walks up to the root, applying each level's scale, turn and move in that order. It reads no
    // stored world pose, so it cannot share a stale one with the code under test.
    for (const Transform* up = t; up; up = up->parent())
      p = up->localPosition() + up->localRotation() * Vector3::Scale(up->localScale(), p);
    return p;
  };
  child->localPosition({0, 1, 0});
  Transform* grandchild = SceneObject::Create("Grandchild", child)->transform();
  grandchild->localPosition({1, 0, 0});
  Transform* elsewhere = SceneObject::Create("Elsewhere")->transform();
  elsewhere->localPosition({-5, 0, 0});
  class OtherKind : public Transform {};
  const Vector3 point{0, 0, 1};
  // The changes add up and their order matters: the new parent can only affect the chain after the
  // reparenting, and the replacement comes last because child still points to the old transform.
  // After the first change the grandchild is at (4,1,-2): local (1,1,0) under the root, scaled to
  // (2,1,0), turned to (0,1,-2), then moved by 4.
  const std::pair<const char*, std::function<void()>> changes[] = {
      {"the root moves", [&] { parent->localPosition({4, 0, 0}); }},
      {"the root turns", [&] { parent->rotation(Quaternion::Euler(0, 0, 90)); }},
      {"the middle grows", [&] { child->localScale({3, 3, 3}); }},
      {"the middle moves in world space", [&] { child->position({0, 7, 0}); }},
      {"the middle changes parent", [&] { child->SetParent(elsewhere, false); }},
      {"the new parent moves", [&] { elsewhere->localPosition({0, 0, 9}); }},
      {"the middle's transform is replaced, then moves",
       [&] {
         child->gameObject()->AddComponent<OtherKind>();
         grandchild->parent()->localPosition({2, 2, 2});
       }},
  };
  for (const auto& [what, change] : changes) {
    SCOPED_TRACE(what);
    // Without this read there might be no kept matrix to go stale, and the test would prove
    // nothing.
    grandchild->TransformPoint(point);  // keeps the world matrices of the whole chain
    change();
    ExpectNear(grandchild->position(), fromScratch(grandchild, Vector3::zero()));
    // A point away from the origin also reveals a stale turn or scale of the grandchild, which its
    // position alone would not show.
    ExpectNear(grandchild->TransformPoint(point), fromScratch(grandchild, point));
  }
}

}  // namespace
