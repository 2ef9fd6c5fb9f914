// The two small physics tests: collider overlap at current poses, and ray against sphere.
#include <gtest/gtest.h>

#include <limits>

#include "engine/core/engine.h"
#include "engine/physics/physics.h"
#include "engine/physics/primitive_colliders.h"
#include "game/core/physics_utility.h"

namespace {

using engine::Vector3;

// One row of the table. near and far are read only when hit is true, so the rows that miss leave
// them empty.
struct SphereCase {
  const char* name;
  Vector3 origin;
  Vector3 direction;
  bool hit;
  Vector3 near;  // expected hit1 (hit2 mirrors it through the centre's plane) when hit
  Vector3 far;
};

class RaycastSphereTable : public ::testing::TestWithParam<SphereCase> {};

// Sphere of radius 1 at (0, 0, 5).
TEST_P(RaycastSphereTable, EntryThenExitOrNothing) {
  const SphereCase& c = GetParam();
  // Both outputs start at a point that no row expects, so a call that left them unwritten would
  // fail. A miss must set both to the ray's origin.
  Vector3 h1{9, 9, 9}, h2{9, 9, 9};
  EXPECT_EQ(PhysicsUtility::RaycastSphere(c.origin, c.direction, {0, 0, 5}, 1.0f, h1, h2), c.hit);
  if (c.hit) {
    EXPECT_NEAR(Vector3::Distance(h1, c.near), 0.0f, 1e-4f);
    EXPECT_NEAR(Vector3::Distance(h2, c.far), 0.0f, 1e-4f);
  } else {
    EXPECT_EQ(h1, c.origin);
    EXPECT_EQ(h2, c.origin);
  }
}

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// The direction's length must not matter: (0, 0, 10) gives the same points as (0, 0, 1). From z =
// 9 looking back the entry is at 6 and the exit at 4, so the order follows the ray and not the
// axis. A start inside the sphere counts as a miss, and so do a zero and a NaN direction.
INSTANTIATE_TEST_SUITE_P(
    Cases, RaycastSphereTable,
    ::testing::Values(SphereCase{"TowardsCentre", {0, 0, 0}, {0, 0, 1}, true, {0, 0, 4}, {0, 0, 6}},
                      SphereCase{"LongDirection", {0, 0, 0}, {0, 0, 10}, true, {0, 0, 4}, {0, 0, 6}},
                      SphereCase{"FromBeyond", {0, 0, 9}, {0, 0, -2}, true, {0, 0, 6}, {0, 0, 4}},
                      SphereCase{"PointingAway", {0, 0, 0}, {0, 0, -1}, false, {}, {}},
                      SphereCase{"PassingBeside", {2, 0, 0}, {0, 0, 1}, false, {}, {}},
                      SphereCase{"FromInside", {0, 0, 5}, {0, 0, 1}, false, {}, {}},
                      SphereCase{"ZeroDirection", {0, 0, 0}, {0, 0, 0}, false, {}, {}},
                      SphereCase{"NaNDirection", {0, 0, 0}, {kNaN, 0, 1}, false, {}, {}}),
    [](const auto& info) { return std::string(info.param.name); });

class HitTestFixture : public ::testing::Test {
 protected:
  // Makes a cube of side 1 centred on the position, so each face lies 0.5 from it until the object
  // is turned.
  engine::BoxCollider* Box(const char* name, Vector3 position) {
    engine::SceneObject* o = engine::SceneObject::Create(name);
    o->transform()->position(position);
    auto* c = o->AddComponent<engine::BoxCollider>();
    c->size({1, 1, 1});
    return c;
  }
  engine::Runtime runtime;
};

TEST_F(HitTestFixture, OverlapAtCurrentTransformPoses) {
  engine::BoxCollider* a = Box("A", {0, 0, 0});
  // A reaches to x = 0.5 and B starts at 0.3, so they overlap by 0.2. C starts at 2.5, well clear.
  engine::BoxCollider* b = Box("B", {0.8f, 0, 0});
  engine::BoxCollider* c = Box("C", {3, 0, 0});
  engine::Physics::SyncTransforms();
  EXPECT_TRUE(PhysicsUtility::HitTest(a, b));
  EXPECT_FALSE(PhysicsUtility::HitTest(a, c));
  // Moved since the last step or sync: the transform's pose counts.
  c->transform()->position({0.5f, 0.5f, 0});
  EXPECT_TRUE(PhysicsUtility::HitTest(a, c));
  // B now starts at 1.15 - 0.5 = 0.65, short of A's face at 0.5. Turned by 45 degrees its
  // half-width along x grows to about 0.707, so its corner reaches 0.443 and the two overlap. No
  // sync is made between these moves and the tests.
  b->transform()->position({1.15f, 0, 0});
  EXPECT_FALSE(PhysicsUtility::HitTest(a, b));
  b->transform()->rotation(engine::Quaternion::Euler(0, 45, 0));  // now its corner reaches A
  EXPECT_TRUE(PhysicsUtility::HitTest(a, b));
  // A missing collider on either side counts as no overlap.
  EXPECT_FALSE(PhysicsUtility::HitTest(a, nullptr));
  EXPECT_FALSE(PhysicsUtility::HitTest(nullptr, a));
}

}  // namespace
