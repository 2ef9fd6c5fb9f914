// Queries: rays, shape casts, overlaps and shape tests against layer masks and trigger rules.
#include "tests/engine/physics/physics_fixture.h"

namespace engine::physics_test {
namespace {

// Checks physics queries against scenes whose surfaces lie at known coordinates, so that a hit can
// be compared with a number worked out by hand. QueryTest builds the shared scene; one table runs
// the same mask and trigger rules through four kinds of cast, and tests after it change the scene
// and query again. Transform and trigger changes reach the queries through SyncTransforms, a step
// or auto sync. The last tests use shapes with given poses, mesh colliders and layer names.
constexpr int kGround = 8;
constexpr int kCrates = 10;

// Along +z from the origin at height 1: a water trigger (z 2..3), a crate on layer 10 seen
// through a gap (z 4..5), and a wall (z 7..8) on Default.
class QueryTest : public PhysicsTest {
 protected:
  QueryTest() {
    // Its top is at y = 0 and the forward casts run at height 1 with shapes no more than 0.3 from
    // their centre line, so the floor is never among their hits.
    floor = Floor(kGround);
    water = StaticBox("Water", {0, 1, 2.5f}, {6, 2, 1});
    // Not Default, so a mask of layer 0 misses the water even when triggers are wanted.
    water->gameObject()->layer(4);
    water->isTrigger(true);
    crate = StaticBox("Crate", {0, 1, 4.5f}, {1, 1, 1}, kCrates);
    wall = StaticBox("Wall", {0, 1, 7.5f}, {6, 2, 1});
    Physics::SyncTransforms();
  }
  BoxCollider* floor;
  BoxCollider* water;
  BoxCollider* crate;
  BoxCollider* wall;
};

enum class Cast { Ray, Sphere, Box, Capsule };

struct CastCase {
  const char* name;
  Cast cast;
  int mask;
  QueryTriggerInteraction q;
  // Only the UseGlobal rows depend on it. The first Collide row has it off and the Ignore rows
  // have it on, so they also show that an explicit rule overrides it.
  bool globalHitTriggers;
  const char* expected;  // nullptr: no hit
  float surfaceZ;        // the hit surface
};

class CastTableTest : public QueryTest, public ::testing::WithParamInterface<CastCase> {};

TEST_P(CastTableTest, NearestHitHonoursMaskAndTriggerRule) {
  const CastCase& c = GetParam();
  Physics::queriesHitTriggers(c.globalHitTriggers);
  Vector3 origin{0, 1, 0};
  RaycastHit hit;
  bool got = false;
  float shapeReach = 0.0f;  // how far ahead of its centre the shape touches
  // The cast distance is how far the shape's centre travels, so the front of the shape meets the
  // surface earlier by its reach along z: a radius, or the box's half depth of 0.3.
  switch (c.cast) {
    case Cast::Ray: got = Physics::Raycast(origin, Vector3::forward(), hit, 20.0f, c.mask, c.q); break;
    case Cast::Sphere:
      got = Physics::SphereCast(origin, 0.25f, Vector3::forward(), hit, 20.0f, c.mask, c.q);
      shapeReach = 0.25f;
      break;
    case Cast::Box:
      got = Physics::BoxCast(origin, {0.2f, 0.2f, 0.3f}, Vector3::forward(), hit, Quaternion::identity(), 20.0f, c.mask, c.q);
      shapeReach = 0.3f;
      break;
    case Cast::Capsule:
      got = Physics::CapsuleCast({-0.5f, 1, 0}, {0.5f, 1, 0}, 0.2f, Vector3::forward(), hit, 20.0f, c.mask, c.q);
      shapeReach = 0.2f;
      break;
  }
  if (!c.expected) {
    EXPECT_FALSE(got) << "hit " << (hit.collider() ? hit.collider()->name() : "?");
    return;
  }
  ASSERT_TRUE(got);
  ASSERT_NE(hit.collider(), nullptr);
  EXPECT_EQ(hit.collider()->name(), c.expected);
  // For example, a sphere of 0.25 meets the water at 2.0 after travelling 1.75.
  EXPECT_NEAR(hit.distance, c.surfaceZ - shapeReach, 0.01f);
  EXPECT_NEAR(hit.point.z, c.surfaceZ, 0.01f);
  EXPECT_NEAR(hit.normal.z, -1.0f, 0.01f);
  EXPECT_EQ(hit.transform(), hit.collider()->transform());
  EXPECT_EQ(hit.rigidbody(), nullptr);
}

using Q = QueryTriggerInteraction;
constexpr int kAll = Physics::AllLayers;
constexpr int kDefaultOnly = 1 << 0;
constexpr int kNoCrates = ~(1 << kCrates);

// Seven rows for one kind of cast. The prefix is joined to the row's name as adjacent string
// literals, Ray and CollideHitsWater giving RayCollideHitsWater, so the four uses produce 28
// distinct test names.
#define CAST_CASES(prefix, kind)                                                              \
  CastCase{prefix "CollideHitsWater", kind, kAll, Q::Collide, false, "Water", 2.0f},          \
      CastCase{prefix "IgnoreSkipsWater", kind, kAll, Q::Ignore, true, "Crate", 4.0f},        \
      CastCase{prefix "GlobalOnHitsWater", kind, kAll, Q::UseGlobal, true, "Water", 2.0f},     \
      CastCase{prefix "GlobalOffSkipsWater", kind, kAll, Q::UseGlobal, false, "Crate", 4.0f},  \
      CastCase{prefix "MaskSkipsCrate", kind, kNoCrates, Q::Ignore, true, "Wall", 7.0f},      \
      CastCase{prefix "DefaultOnly", kind, kDefaultOnly, Q::Collide, true, "Wall", 7.0f},     \
      CastCase{prefix "NothingOnMask", kind, 1 << 20, Q::Collide, true, nullptr, 0.0f}

INSTANTIATE_TEST_SUITE_P(Casts, CastTableTest,
                         ::testing::Values(CAST_CASES("Ray", Cast::Ray), CAST_CASES("Sphere", Cast::Sphere),
                                           CAST_CASES("Box", Cast::Box), CAST_CASES("Capsule", Cast::Capsule)),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(QueryTest, AllHitsAreSortedOncePerColliderAndNonAllocTruncates) {
  auto hits = Physics::RaycastAll({0, 1, 0}, Vector3::forward(), 20.0f, kAll, Q::Collide);
  ASSERT_EQ(hits.size(), 3u);
  EXPECT_EQ(hits[0].collider(), water);
  EXPECT_EQ(hits[1].collider(), crate);
  EXPECT_EQ(hits[2].collider(), wall);
  EXPECT_NEAR(hits[2].distance, 7.0f, 1e-3f);
  // The sphere's front ends at 5.25: past the crate at 4, short of the wall at 7.
  auto shortHits = Physics::SphereCastAll({0, 1, 0}, 0.25f, Vector3::forward(), 5.0f, kAll, Q::Collide);
  EXPECT_EQ(shortHits.size(), 2u) << "the wall is beyond the distance";
  RaycastHit one[1];
  // Three colliders lie on the ray, but the count returned is the room in the buffer, and the
  // nearest one is kept.
  EXPECT_EQ(Physics::RaycastNonAlloc({0, 1, 0}, Vector3::forward(), one, 20.0f, kAll, Q::Collide), 1);
  EXPECT_EQ(one[0].collider(), water);
  std::vector<RaycastHit> buffer(5);
  EXPECT_EQ(Physics::BoxCastNonAlloc({0, 1, 0}, {0.1f, 0.1f, 0.1f}, Vector3::forward(), buffer, Quaternion::identity(),
                                     20.0f, kAll, Q::Ignore),
            2);
  EXPECT_EQ(Physics::CapsuleCastNonAlloc({0, 0.8f, 0}, {0, 1.2f, 0}, 0.1f, Vector3::forward(), buffer, 20.0f, kAll,
                                         Q::Ignore),
            2);
}

TEST_F(QueryTest, StartingInsideRules) {
  // A ray from inside the crate does not see the crate.
  RaycastHit hit;
  ASSERT_TRUE(Physics::Raycast({0, 1, 4.5f}, Vector3::forward(), hit, 20.0f, kAll, Q::Ignore));
  EXPECT_EQ(hit.collider(), wall);
  // A sphere overlapping the crate at its start passes through it...
  ASSERT_TRUE(Physics::SphereCast({0, 1, 3.8f}, 0.3f, Vector3::forward(), hit, 20.0f, kAll, Q::Ignore));
  // The sphere reaches from z 3.5 to 4.1 and the crate begins at 4.0, so they overlap at the
  // start.
  EXPECT_EQ(hit.collider(), wall);
  // ...and the all-hits form reports it first, at distance 0 against the cast.
  auto all = Physics::SphereCastAll({0, 1, 3.8f}, 0.3f, Vector3::forward(), 20.0f, kAll, Q::Ignore);
  ASSERT_EQ(all.size(), 2u);
  EXPECT_EQ(all[0].collider(), crate);
  // A start overlap has no point of contact: the distance is 0, the point is zero and the normal
  // is the cast direction reversed. Code that reads these hits must test the distance before using
  // the point.
  EXPECT_EQ(all[0].distance, 0.0f);
  EXPECT_TRUE(all[0].point == Vector3::zero());
  EXPECT_TRUE(all[0].normal == Vector3::back());
}

TEST_F(QueryTest, OverlapsAndChecks) {
  auto inWater = Physics::OverlapSphere({0, 1, 2.5f}, 0.3f, kAll, Q::Collide);
  ASSERT_EQ(inWater.size(), 1u);
  EXPECT_EQ(inWater[0], water);
  EXPECT_TRUE(Physics::OverlapSphere({0, 1, 2.5f}, 0.3f, kAll, Q::Ignore).empty());
  // Spans z 2.3 to 4.7, into both the water (2..3) and the crate (4..5); its bottom at 0.5 clears
  // the floor.
  auto both = Physics::OverlapBox({0, 1, 3.5f}, {0.5f, 0.5f, 1.2f}, Quaternion::identity(), kAll, Q::Collide);
  EXPECT_EQ(both, (std::vector<Collider*>{water, crate})) << "in creation order";
  Collider* few[1] = {};
  EXPECT_EQ(Physics::OverlapBoxNonAlloc({0, 1, 3.5f}, {0.5f, 0.5f, 1.2f}, few, Quaternion::identity(), kAll, Q::Collide), 1);
  auto floorOnly = Physics::OverlapCapsule({0, 0.1f, 0}, {0, 3, 0}, 0.2f, 1 << kGround);
  EXPECT_EQ(floorOnly, std::vector<Collider*>{floor});
  EXPECT_TRUE(Physics::CheckSphere({0, 1, 4.5f}, 0.1f));
  // Spans z 5.6 to 6.4, inside the gap between the crate's back at 5 and the wall at 7. The longer
  // box below reaches from 4.8 to 7.2 and meets both.
  EXPECT_FALSE(Physics::CheckSphere({0, 1, 6.0f}, 0.4f));
  EXPECT_TRUE(Physics::CheckBox({0, 1, 6.0f}, {0.5f, 0.5f, 1.2f}));
  // Only the water is here, so the trigger rule alone decides between this check and the next.
  EXPECT_FALSE(Physics::CheckCapsule({0, 1, 2.5f}, {0, 2, 2.5f}, 0.2f, kAll, Q::Ignore));
  EXPECT_TRUE(Physics::CheckCapsule({0, 1, 2.5f}, {0, 2, 2.5f}, 0.2f, kAll, Q::Collide));
  // Touching without overlapping is not an overlap.
  EXPECT_FALSE(Physics::CheckSphere({0, 1, 5.6f}, 0.5f, 1 << kCrates));
}

TEST_F(QueryTest, BodiesAndTheirPartsAreFoundByPartLayer) {
  SceneObject* actor = Object("Actor", {3, 1, 0});
  actor->layer(9);
  // The default capsule is 2 high, so it covers y 0 to 2.
  actor->AddComponent<CapsuleCollider>();
  Rigidbody* rb = actor->AddComponent<Rigidbody>();
  rb->isKinematic(true);
  // Has no Rigidbody of its own, so it is a part of the actor's body. The sphere covers y 2.0 to
  // 2.6, right above the capsule.
  SceneObject* hat = Object("Hat", {3, 2.3f, 0}, actor->transform());
  hat->layer(kCrates);
  hat->AddComponent<SphereCollider>()->radius(0.3f);
  Physics::SyncTransforms();
  RaycastHit hit;
  ASSERT_TRUE(Physics::Raycast({3, 5, 0}, Vector3::down(), hit, 10.0f, 1 << 9));
  EXPECT_EQ(hit.collider()->name(), "Actor");
  EXPECT_EQ(hit.rigidbody(), rb);
  EXPECT_NEAR(hit.point.y, 2.0f, 1e-3f);
  ASSERT_TRUE(Physics::Raycast({3, 5, 0}, Vector3::down(), hit, 10.0f, 1 << kCrates));
  EXPECT_EQ(hit.collider()->name(), "Hat");
  EXPECT_EQ(hit.transform(), actor->transform()) << "a body part's hit names the body's transform";
  // Sweeps pick the part by its layer too, and name the part they met.
  ASSERT_TRUE(Physics::SphereCast({3, 5, 0}, 0.2f, Vector3::down(), hit, 10.0f, 1 << 9));
  EXPECT_EQ(hit.collider()->name(), "Actor");
  EXPECT_NEAR(hit.distance, 5.0f - 2.0f - 0.2f, 1e-3f);
  auto hats = Physics::SphereCastAll({3, 5, 0}, 0.2f, Vector3::down(), 10.0f, 1 << kCrates);
  ASSERT_EQ(hats.size(), 1u);
  EXPECT_EQ(hats[0].collider()->name(), "Hat");
  EXPECT_NEAR(hats[0].distance, 5.0f - 2.6f - 0.2f, 1e-3f);
  // Layers are read live: moving the hat to layer 9 shows at once.
  hat->layer(9);
  // Both parts are now on layer 9 and the hat's top at 2.6 is met first. No sync was needed,
  // unlike for a move.
  ASSERT_TRUE(Physics::Raycast({3, 5, 0}, Vector3::down(), hit, 10.0f, 1 << 9));
  EXPECT_EQ(hit.collider()->name(), "Hat");
}

TEST_F(QueryTest, QueriesSeeMovingBodiesWhereTheStepLeftThem) {
  Rigidbody* dart = DynamicSphere("Dart", {-10, 1, 0}, 0.2f);
  dart->useGravity(false);
  dart->velocity({0, 0, 40});  // 0.8 per step: farther than its own size
  SceneObject* sensor = Object("Sensor", {-10, 1, 0}, dart->transform());
  auto* s = sensor->AddComponent<SphereCollider>();
  s->radius(0.3f);
  s->isTrigger(true);
  Steps(3);
  float z = dart->position().z;
  EXPECT_NEAR(z, 2.4f, 1e-3f);
  RaycastHit hit;
  // Triggers are ignored because the sensor's larger sphere would otherwise be met before the
  // dart.
  ASSERT_TRUE(Physics::Raycast({-10, 5, z}, Vector3::down(), hit, 10.0f, Physics::AllLayers, Q::Ignore));
  EXPECT_EQ(hit.collider()->name(), "Dart");
  // No sync is called: the step itself leaves the queries up to date. Had the two stayed at z 0,
  // the small sphere at 2.4 would find neither.
  auto found = Physics::OverlapSphere({-10, 1, z}, 0.05f, Physics::AllLayers, Q::Collide);
  EXPECT_EQ(found.size(), 2u) << "the body and its trigger both moved";
}

TEST_F(QueryTest, QueriesSeeMovesAfterSyncOrAutoSync) {
  crate->transform()->position({0, 1, 10});
  RaycastHit hit;
  ASSERT_TRUE(Physics::Raycast({0, 1, 0}, Vector3::forward(), hit, 20.0f, 1 << kCrates));
  EXPECT_NEAR(hit.distance, 4.0f, 1e-3f) << "not synced yet";
  Physics::autoSyncTransforms(true);
  ASSERT_TRUE(Physics::Raycast({0, 1, 0}, Vector3::forward(), hit, 20.0f, 1 << kCrates));
  EXPECT_NEAR(hit.distance, 9.5f, 1e-3f);
}

// A collider is placed again only when something in its parent chain moved since it was last
// placed: each way of moving it (its parent, its grandparent's scale, a new parent, a step that
// moves its body) shows in the next query, and so does one left unmoved while it was disabled.
TEST_F(QueryTest, CollidersFollowEveryMoveOfTheirParentChain) {
  SceneObject* top = Object("Top", {0, 0, 0});
  SceneObject* middle = Object("Middle", {0, 0, 0}, top->transform());
  BoxCollider* part = StaticBox("Part", {0, 1, 12}, {1, 1, 1}, kCrates);
  // By default the world place is kept, so the part's front is still at 12 - 0.5 = 11.5.
  part->transform()->SetParent(middle->transform());
  auto distance = [] {
    RaycastHit hit;
    return Physics::Raycast({0, 1, 0}, Vector3::forward(), hit, 30.0f, 1 << kCrates) && hit.collider()->name() == "Part"
               ? hit.distance
               : -1.0f;
  };
  crate->enabled(false);  // in the way
  Physics::SyncTransforms();
  EXPECT_NEAR(distance(), 11.5f, 1e-3f);
  Physics::SyncTransforms();
  EXPECT_NEAR(distance(), 11.5f, 1e-3f) << "unmoved: placed where it was";
  middle->transform()->localPosition({0, 0, 2});
  Physics::SyncTransforms();
  EXPECT_NEAR(distance(), 13.5f, 1e-3f) << "its parent moved";
  // The scale acts on place and size alike: the centre goes from 14 to 7 and the half depth from
  // 0.5 to 0.25, so the front is at 6.75.
  top->transform()->localScale({1, 1, 0.5f});
  Physics::SyncTransforms();
  EXPECT_NEAR(distance(), 6.75f, 1e-3f) << "its grandparent was scaled";
  SceneObject* other = Object("Other", {0, 0, 3});
  // Passing false keeps the local values, so the part's centre is at 3 + 12 = 15 and its size is
  // whole again.
  part->transform()->SetParent(other->transform(), false);
  Physics::SyncTransforms();
  EXPECT_NEAR(distance(), 14.5f, 1e-3f) << "a new parent, its local values kept";
  part->enabled(false);
  other->transform()->position({0, 0, 0});
  part->enabled(true);
  Physics::SyncTransforms();
  EXPECT_NEAR(distance(), 11.5f, 1e-3f) << "moved while disabled";
  // On a body: the step moves the body, and its collider follows without a transform write of its own.
  auto* rb = other->AddComponent<Rigidbody>();
  rb->useGravity(false);
  rb->velocity({0, 0, 5});
  // 0.2 s at speed 5 carries the body 1 along z, and the part's front from 11.5 to 12.5.
  Steps(10);
  EXPECT_NEAR(other->transform()->position().z, 1.0f, 1e-3f);
  EXPECT_NEAR(distance(), 12.5f, 1e-3f) << "carried by its body";
}

TEST_F(QueryTest, BatchesAnswerEachCommand) {
  RaycastCommand rays[2] = {{{0, 1, 0}, Vector3::forward(), 20.0f, kAll}, {{0, 1, 0}, Vector3::back(), 20.0f, kAll}};
  RaycastHit rayHits[2];
  Physics::queriesHitTriggers(false);
  Physics::RaycastBatch(rays, rayHits);
  EXPECT_EQ(rayHits[0].collider(), crate);
  // Results sit at their command's index, and a miss is a slot whose collider is null.
  EXPECT_EQ(rayHits[1].collider(), nullptr);
  // Drops onto the wall's top at y 2: 3 - 2 - 0.2 = 0.8.
  SpherecastCommand spheres[1] = {{{0, 3, 7.5f}, 0.2f, Vector3::down(), 10.0f, 1 << 0}};
  RaycastHit sphereHits[1];
  Physics::SpherecastBatch(spheres, sphereHits);
  EXPECT_EQ(sphereHits[0].collider(), wall);
  EXPECT_NEAR(sphereHits[0].distance, 0.8f, 0.01f);
}

TEST_F(QueryTest, HitsReadNoneOnceTheColliderIsGone) {
  RaycastHit hit;
  ASSERT_TRUE(Physics::Raycast({0, 1, 0}, Vector3::forward(), hit, 20.0f, 1 << kCrates));
  // The hit outlives the crate: its collider then reads as null and the hit as false, so a kept
  // hit can be tested before use. The crate leaves the queries at once, without a sync.
  DestroyImmediate(crate->gameObject());
  EXPECT_EQ(hit.collider(), nullptr);
  EXPECT_FALSE(static_cast<bool>(hit));
  EXPECT_FALSE(Physics::Raycast({0, 1, 0}, Vector3::forward(), hit, 20.0f, 1 << kCrates));
}

// Queries that skip triggers look among the solid objects only: a collider that turns trigger or
// solid, moves, or is removed (on its own or as a body's part) shows in the next query of each kind.
TEST_F(QueryTest, QueriesSkippingTriggersFollowEachChangeOfKindAndPlace) {
  auto rayHit = [](Vector3 from) -> Collider* {
    RaycastHit hit;
    return Physics::Raycast(from, Vector3::forward(), hit, 20.0f, kAll, Q::Ignore) ? hit.collider() : nullptr;
  };
  auto boxHit = [](Vector3 from) -> Collider* {
    RaycastHit hit;
    return Physics::BoxCast(from, {0.1f, 0.1f, 0.1f}, Vector3::forward(), hit, Quaternion::identity(), 20.0f, kAll, Q::Ignore)
               ? hit.collider()
               : nullptr;
  };
  const Vector3 start{0, 1, 0};
  EXPECT_EQ(rayHit(start), crate);
  crate->isTrigger(true);
  Physics::SyncTransforms();
  EXPECT_EQ(rayHit(start), wall) << "the crate became a trigger";
  EXPECT_EQ(boxHit(start), wall);
  water->isTrigger(false);
  Physics::SyncTransforms();
  EXPECT_EQ(rayHit(start), water) << "the water became solid";
  EXPECT_EQ(Physics::OverlapBox({0, 1, 2.5f}, {0.1f, 0.1f, 0.1f}, Quaternion::identity(), kAll, Q::Ignore).size(), 1u);
  // Behind the start, out of the forward ray. The checks below look at both ends of the move:
  // nothing may be left at z 2.5, and the box must be found at -5.
  water->transform()->position({0, 1, -5});
  Physics::SyncTransforms();
  EXPECT_EQ(rayHit(start), wall) << "the water moved away";
  EXPECT_TRUE(Physics::OverlapBox({0, 1, 2.5f}, {0.1f, 0.1f, 0.1f}, Quaternion::identity(), kAll, Q::Ignore).empty());
  EXPECT_TRUE(Physics::CheckBox({0, 1, -5}, {0.1f, 0.1f, 0.1f}, Quaternion::identity(), kAll, Q::Ignore));
  // A body's part turning trigger and back, and a body removed.
  Rigidbody* cart = DynamicBox("Cart", {0, 1, 6}, {1, 1, 1});
  // The cart covers z 5.5 to 6.5. The crate before it is still a trigger, so the cart is the first
  // solid thing, ahead of the wall.
  cart->isKinematic(true);
  Physics::SyncTransforms();
  EXPECT_EQ(rayHit(start)->name(), "Cart");
  auto* part = cart->GetComponent<BoxCollider>();
  // The body's only collider changes kind while the body stays in the scene, so the body must drop
  // out of the solid queries and come back later.
  part->isTrigger(true);
  Physics::SyncTransforms();
  EXPECT_EQ(rayHit(start), wall) << "the cart's box became a trigger";
  EXPECT_EQ(boxHit(start), wall);
  part->isTrigger(false);
  Physics::SyncTransforms();
  EXPECT_EQ(boxHit(start)->name(), "Cart") << "and solid again";
  DestroyImmediate(cart->gameObject());
  EXPECT_EQ(rayHit(start), wall) << "the cart is gone";
  RaycastHit hit;
  EXPECT_TRUE(Physics::SphereCast(start, 0.2f, Vector3::forward(), hit, 20.0f, kAll, Q::Collide));
  EXPECT_EQ(hit.collider(), crate) << "queries that take triggers still see them";
}

TEST_F(QueryTest, BadInputIsNoHit) {
  RaycastHit hit;
  // A zero direction, a negative distance, an infinite origin and a NaN radius are answered with
  // false.
  EXPECT_FALSE(Physics::Raycast({0, 1, 0}, Vector3::zero(), hit, 20.0f));
  EXPECT_FALSE(Physics::Raycast({0, 1, 0}, Vector3::forward(), hit, -1.0f));
  EXPECT_FALSE(Physics::Raycast({Mathf::Infinity, 1, 0}, Vector3::forward(), hit, 20.0f));
  EXPECT_FALSE(Physics::SphereCast({0, 1, 0}, std::nanf(""), Vector3::forward(), hit, 20.0f));
  // The length of 5 does not scale the result: the distance comes back as 2.0, in world units, not
  // 0.4.
  EXPECT_TRUE(Physics::Raycast({0, 1, 0}, Vector3{0, 0, 5}, hit)) << "direction need not be unit";
  EXPECT_NEAR(hit.distance, 2.0f, 1e-3f);
  EXPECT_EQ(hit.collider(), water) << "the default mask and trigger rule see the water";
}

// ---- shape against shape ----

TEST_F(PhysicsTest, ComputePenetrationGivesTheWayOut) {
  // The colliders themselves stand 100 apart; only the poses passed to the call decide the answer.
  BoxCollider* a = StaticBox("A", {100, 0, 0}, {1, 1, 1});
  BoxCollider* b = StaticBox("B", {200, 0, 0}, {1, 1, 1});
  Vector3 dir;
  float dist = 0;
  ASSERT_TRUE(Physics::ComputePenetration(a, {0.8f, 0, 0}, Quaternion::identity(), b, {0, 0, 0}, Quaternion::identity(),
                                          dir, dist));
  // Unit boxes 0.8 apart overlap by 0.2 in x and by 1 in y and z, so the shortest way out is x.
  // Moving the first collider by dist along dir separates the two.
  EXPECT_NEAR(dist, 0.2f, 1e-3f);
  EXPECT_NEAR(dir.x, 1.0f, 1e-3f);
  EXPECT_FALSE(Physics::ComputePenetration(a, {1.2f, 0, 0}, Quaternion::identity(), b, {0, 0, 0}, Quaternion::identity(),
                                           dir, dist));
  SceneObject* s = Object("S", {300, 0, 0});
  auto* sphere = s->AddComponent<SphereCollider>();
  ASSERT_TRUE(Physics::ComputePenetration(sphere, {0, 0.9f, 0}, Quaternion::identity(), b, {0, 0, 0},
                                          Quaternion::identity(), dir, dist));
  // The sphere's bottom is at 0.9 - 0.5 = 0.4, below the box's top at 0.5.
  EXPECT_NEAR(dist, 0.1f, 1e-3f);
  EXPECT_NEAR(dir.y, 1.0f, 1e-3f);
}

struct ClosestCase {
  const char* name;
  int shape;  // 0 box, 1 sphere, 2 capsule, 3 convex mesh, 4 triangle mesh
  // Query and expected are world points near a shape placed at (10, 0, 0) and turned 90 degrees
  // about y.
  Vector3 query;
  Vector3 expected;
};

class ClosestPointTest : public PhysicsTest, public ::testing::WithParamInterface<ClosestCase> {};

// A unit cube as a mesh.
void CubeMesh(MeshCollider* m) {
  std::vector<Vector3> v = {{-0.5f, -0.5f, -0.5f}, {0.5f, -0.5f, -0.5f}, {0.5f, 0.5f, -0.5f}, {-0.5f, 0.5f, -0.5f},
                            {-0.5f, -0.5f, 0.5f},  {0.5f, -0.5f, 0.5f},  {0.5f, 0.5f, 0.5f},  {-0.5f, 0.5f, 0.5f}};
  // Two triangles a face, with corners ordered so that the cross product of the edges points
  // outward: 0, 2, 1 gives -z on the face at z -0.5. The order matters because a triangle mesh is
  // hit from its front only.
  std::vector<int> t = {0, 2, 1, 0, 3, 2, 4, 5, 6, 4, 6, 7, 0, 1, 5, 0, 5, 4,
                        2, 3, 7, 2, 7, 6, 1, 2, 6, 1, 6, 5, 0, 4, 7, 0, 7, 3};
  m->SetMesh(v, t);
}

TEST_P(ClosestPointTest, NearestPointOfEachShape) {
  const ClosestCase& c = GetParam();
  SceneObject* o = Object("Shape", {10, 0, 0});
  // The turn takes local x to world -z, so a shape that is long in x shows whether the answer is
  // turned back into world space.
  o->transform()->rotation(Quaternion::Euler(0, 90, 0));
  Collider* col = nullptr;
  switch (c.shape) {
    case 0: col = o->AddComponent<BoxCollider>(); static_cast<BoxCollider*>(col)->size({2, 1, 1}); break;
    case 1: col = o->AddComponent<SphereCollider>(); break;
    case 2: {
      auto* cap = o->AddComponent<CapsuleCollider>();
      cap->direction(0);  // along local x = world -z after the turn
      cap->height(3);
      col = cap;
      break;
    }
    default: {
      auto* m = o->AddComponent<MeshCollider>();
      m->convex(c.shape == 3);
      CubeMesh(m);
      col = m;
      break;
    }
  }
  // A point inside a shape comes back unchanged, as the Inside rows expect.
  Vector3 got = col->ClosestPoint(c.query);
  EXPECT_NEAR(got.x, c.expected.x, 2e-3f);
  EXPECT_NEAR(got.y, c.expected.y, 2e-3f);
  EXPECT_NEAR(got.z, c.expected.z, 2e-3f);
  // The same through Physics.ClosestPoint with the pose given.
  Vector3 moved = Physics::ClosestPoint(c.query - Vector3{10, 0, 0}, col, Vector3::zero(), Quaternion::Euler(0, 90, 0));
  // The pose given puts the shape at the origin, so the query is moved by -10 in x and the answer
  // moved back.
  EXPECT_NEAR(moved.x + 10, c.expected.x, 2e-3f);
}

// The capsule's total length of 3 ends at z -1.5 and 1.5, with a straight part from -1 to 1, so z
// 0.5 is met on its side at x 10 + 0.5. BoxCorner is clamped on all three axes.
INSTANTIATE_TEST_SUITE_P(
    Shapes, ClosestPointTest,
    ::testing::Values(ClosestCase{"BoxFace", 0, {10, 0, 3}, {10, 0, 1}},  // size x 2 turned onto z
                      ClosestCase{"BoxInside", 0, {10, 0.1f, 0.5f}, {10, 0.1f, 0.5f}},
                      ClosestCase{"BoxCorner", 0, {12, 2, 2}, {10.5f, 0.5f, 1}},
                      ClosestCase{"Sphere", 1, {13, 0, 0}, {10.5f, 0, 0}},
                      ClosestCase{"SphereInside", 1, {10.1f, 0, 0}, {10.1f, 0, 0}},
                      ClosestCase{"CapsuleSide", 2, {12, 0, 0.5f}, {10.5f, 0, 0.5f}},
                      ClosestCase{"CapsuleEnd", 2, {10, 0, -5}, {10, 0, -1.5f}},
                      ClosestCase{"ConvexMesh", 3, {10, 3, 0}, {10, 0.5f, 0}},
                      ClosestCase{"ConvexMeshInside", 3, {10, 0.2f, 0}, {10, 0.2f, 0}},
                      ClosestCase{"TriangleMesh", 4, {10, 3, 0.2f}, {10, 0.5f, 0.2f}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(PhysicsTest, MeshCollidersCollideAndAreCast) {
  // A static floor made of two triangles, and a convex hull that falls onto it.
  SceneObject* ground = Object("MeshGround", {0, 0, 0});
  auto* mesh = ground->AddComponent<MeshCollider>();
  // Both triangles face up, which the fall, the downward ray and the miss from below depend on.
  mesh->SetMesh({{-10, 0, -10}, {10, 0, -10}, {10, 0, 10}, {-10, 0, 10}}, {0, 2, 1, 0, 3, 2});
  SceneObject* rock = Object("Rock", {0, 2, 0});
  auto* hull = rock->AddComponent<MeshCollider>();
  hull->convex(true);
  CubeMesh(hull);
  rock->AddComponent<Rigidbody>();
  Steps(100);
  EXPECT_NEAR(rock->transform()->position().y, 0.5f, 0.03f);
  RaycastHit hit;
  ASSERT_TRUE(Physics::Raycast({3, 5, 3}, Vector3::down(), hit, 10.0f));
  EXPECT_EQ(hit.collider(), mesh);
  EXPECT_NEAR(hit.distance, 5.0f, 1e-3f);
  EXPECT_GE(hit.triangleIndex, 0);
  EXPECT_NEAR(hit.normal.y, 1.0f, 1e-4f);
  EXPECT_FALSE(Physics::Raycast({3, -5, 3}, Vector3::up(), hit, 10.0f)) << "mesh backs are not hit";
  EXPECT_TRUE(Physics::SphereCast({3, 5, 3}, 0.5f, Vector3::down(), hit, 10.0f));
  EXPECT_NEAR(hit.distance, 4.5f, 0.01f);
  // A box on the mesh: one sweep meets both, the box in closed form and the mesh through Bullet,
  // sorted together.
  BoxCollider* crate = StaticBox("Crate", {-5, 0.5f, -5}, {1, 1, 1});
  // The crate was added after the last step, so it is synced in before the sweep.
  Physics::SyncTransforms();
  auto hits = Physics::SphereCastAll({-5, 5, -5}, 0.5f, Vector3::down(), 10.0f);
  ASSERT_EQ(hits.size(), 2u);
  EXPECT_EQ(hits[0].collider(), crate);
  // 5 - 1 - 0.5 to the crate's top; the ground beneath it is met at 5 - 0.5 = 4.5.
  EXPECT_NEAR(hits[0].distance, 3.5f, 1e-3f);
  EXPECT_NEAR(hits[0].point.y, 1.0f, 1e-3f);
  EXPECT_EQ(hits[1].collider(), mesh);
  EXPECT_NEAR(hits[1].distance, 4.5f, 0.01f);
  EXPECT_NEAR(mesh->bounds().size().x, 20.0f, 0.05f);
}

TEST_F(PhysicsTest, ColliderRaycastAndBoundsFollowScale) {
  SceneObject* o = Object("Scaled", {0, 0, 0});
  o->transform()->localScale({2, 3, 4});
  auto* box = o->AddComponent<BoxCollider>();
  box->center({0, 1, 0});
  // The centre offset is scaled too: 1 x 3 puts it at y 3. With half the height, 1.5, the top is
  // at 4.5, where the ray below lands.
  EXPECT_TRUE(box->bounds().center() == Vector3(0, 3, 0));
  EXPECT_TRUE(box->bounds().size() == Vector3(2, 3, 4));
  RaycastHit hit;
  ASSERT_TRUE(box->Raycast(Ray({0, 10, 0}, Vector3::down()), hit, 20.0f));
  EXPECT_NEAR(hit.point.y, 4.5f, 1e-3f);
  EXPECT_FALSE(box->Raycast(Ray({5, 10, 0}, Vector3::down()), hit, 20.0f));
  o->transform()->localScale({1, 1, 1});
  Physics::SyncTransforms();
  EXPECT_TRUE(box->bounds().size() == Vector3(1, 1, 1));
}

TEST(LayerNames, SettingsNameTheLayers) {
  LayerMask::ReloadNames();
  EXPECT_EQ(LayerMask::NameToLayer("Default"), 0);
  EXPECT_EQ(LayerMask::NameToLayer("Water"), 4);
  EXPECT_EQ(LayerMask::NameToLayer("Ground"), 8);
  EXPECT_EQ(LayerMask::LayerToName(9), "Player");
  // An unknown name gives -1, since 0 is the Default layer.
  EXPECT_EQ(LayerMask::NameToLayer("NoSuchLayer"), -1);
  EXPECT_EQ(LayerMask::GetMask("Default", "Ground"), (1 << 0) | (1 << 8));
  LayerMask m;
  Json j = Json::array({"Ground", "Water"});
  auto errors = [&] {
    // The visitor reads from an empty object; it is there to collect errors, while the names come
    // from j.
    FieldVisitor v = FieldVisitor::Reader(Json::object());
    FieldCodec<LayerMask>::Read(v, j, m);
    return v.errors();
  }();
  EXPECT_TRUE(errors.empty());
  EXPECT_EQ(m.value, (1 << 8) | (1 << 4));
}

}  // namespace
}  // namespace engine::physics_test
