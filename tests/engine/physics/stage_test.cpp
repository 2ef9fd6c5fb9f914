// The test stage (content/scenes/test_stage.json) and the kinematic platform that carries.
#include "engine/physics/platform_mover.h"
#include "tests/engine/physics/physics_fixture.h"

namespace engine::physics_test {
namespace {

// A layer index, not a mask: it is compared with layer() as it is and has to be shifted into a bit
// for the queries.
constexpr int kGround = 8;

TEST_F(PhysicsTest, KinematicPlatformCarriesABody) {
  Floor();
  SceneObject* platform = Object("Platform", {0, 1, 0});
  platform->AddComponent<BoxCollider>()->size({3, 0.5f, 3});
  auto* rb = platform->AddComponent<Rigidbody>();
  rb->isKinematic(true);
  auto* mover = platform->AddComponent<PlatformMover>();
  // These are offsets from where the platform starts, not world positions: the platform stays at
  // height 1 although both points have y 0.
  mover->waypoints = {{0, 0, 0}, {5, 0, 0}};
  mover->speed = 1.0f;
  // The platform's top is at 1 + 0.25 = 1.25, so a unit box centred at 1.75 starts exactly on it
  // and has no drop to settle from.
  Rigidbody* rider = DynamicBox("Rider", {0, 1.75f, 0});
  Steps(150);  // three seconds at 1 m/s
  EXPECT_NEAR(platform->transform()->position().x, 3.0f, 0.03f);
  EXPECT_NEAR(mover->currentVelocity().x, 1.0f, 1e-3f);
  EXPECT_NEAR(rider->position().x, platform->transform()->position().x, 0.1f) << "carried along";
  EXPECT_NEAR(rider->position().y, 1.75f, 0.03f);
  // Six seconds at 1 m/s cover more than the 5 m path, so the platform must have turned by now and
  // be short of its end.
  Steps(150);  // reaches the end and comes back; the turn costs the rider some slip
  EXPECT_LT(platform->transform()->position().x, 5.0f);
  EXPECT_NEAR(rider->position().x, platform->transform()->position().x, 0.4f);
  EXPECT_NEAR(rider->position().y, 1.75f, 0.03f);
}

class StageTest : public PhysicsTest {
 protected:
  // A fatal failure in SetUp makes gtest skip the test body, so no test runs against a stage that
  // did not load.
  void SetUp() override { ASSERT_TRUE(SceneManager::LoadScene("test_stage")); }
  static SceneObject* Find(const char* path) {
    // ASSERT macros need a function returning void, so a missing object is only recorded here and
    // null is returned. A caller that must stop has to assert on the result itself.
    SceneObject* o = FindObject(path);
    EXPECT_NE(o, nullptr) << path;
    return o;
  }
};

TEST_F(StageTest, LoadsWithItsParts) {
  // A slash in the name leads to a child object, so Steps/Step1 is Step1 under Steps.
  for (const char* walkable : {"Floor", "Slope", "GentleSlope", "Steps/Step1", "Steps/Step5", "Ledge", "MeshRamp"}) {
    SceneObject* o = Find(walkable);
    ASSERT_NE(o, nullptr);
    EXPECT_EQ(o->layer(), kGround) << walkable;
    EXPECT_EQ(o->GetComponent<Rigidbody>(), nullptr) << walkable << " is static";
    EXPECT_NE(o->GetComponent<Collider>(), nullptr) << walkable;
  }
  EXPECT_EQ(LayerMask::LayerToName(kGround), "Ground");
  Collider* water = Find("Water")->GetComponent<Collider>();
  EXPECT_TRUE(water->isTrigger());
  // Water's layer is looked up by name, so its number may change freely, while Ground is pinned to
  // index 8.
  EXPECT_EQ(water->gameObject()->layer(), LayerMask::NameToLayer("Water"));
  SceneObject* platform = Find("MovingPlatform");
  ASSERT_NE(platform->GetComponent<Rigidbody>(), nullptr);
  EXPECT_TRUE(platform->GetComponent<Rigidbody>()->isKinematic());
  EXPECT_NE(platform->GetComponent<PlatformMover>(), nullptr);
  SceneObject* link = Find("OffMeshLink");
  ASSERT_NE(link, nullptr);
  Transform* start = link->transform()->Find("Start");
  Transform* end = link->transform()->Find("End");
  ASSERT_TRUE(start && end);
  // This is the height that SurfacesAreWhereTheyLook measures for the ledge top; moving the ledge
  // means moving the link's end as well.
  EXPECT_NEAR(end->position().y, 2.0f, 1e-4f) << "the link ends on top of the ledge";
  EXPECT_NE(Find("SpawnPoint"), nullptr);
}

TEST_F(StageTest, SurfacesAreWhereTheyLook) {
  RaycastHit hit;
  // The mask has only bit 8 set, so colliders on other layers cannot answer these rays.
  int ground = 1 << kGround;
  ASSERT_TRUE(Physics::Raycast({0, 5, 0}, Vector3::down(), hit, 10.0f, ground));
  EXPECT_NEAR(hit.point.y, 0.0f, 1e-3f);
  float last = 0.0f;
  for (int i = 0; i < 5; ++i) {  // stairs rise 0.2 a step
    // The rays come down 1 m apart, at z -10 to -6, one on each step; the last step, i = 4, must
    // be at 0.2 * 5 = 1.0.
    ASSERT_TRUE(Physics::Raycast({-10, 5, -10.0f + i}, Vector3::down(), hit, 10.0f, ground));
    EXPECT_NEAR(hit.point.y, 0.2f * (i + 1), 1e-3f);
    EXPECT_GT(hit.point.y, last);
    last = hit.point.y;
  }
  ASSERT_TRUE(Physics::Raycast({10, 10, -8}, Vector3::down(), hit, 20.0f, ground));
  EXPECT_NEAR(Vector3::Angle(hit.normal, Vector3::up()), 30.0f, 0.1f) << "the slope";
  ASSERT_TRUE(Physics::Raycast({-10, 5, 8}, Vector3::down(), hit, 10.0f, ground));
  EXPECT_NEAR(hit.point.y, 2.0f, 1e-3f) << "the ledge top";
  // A level ray at height 1, below the ledge top at 2, runs along +z and meets the front face at z
  // 6.
  ASSERT_TRUE(Physics::Raycast({-10, 1, 0}, Vector3::forward(), hit, 10.0f, ground));
  EXPECT_NEAR(hit.point.z, 6.0f, 1e-3f) << "the ledge face";
  ASSERT_TRUE(Physics::Raycast({16, 5, 10}, Vector3::down(), hit, 10.0f, ground));
  EXPECT_NEAR(hit.point.y, 0.5f, 1e-3f) << "half way up the mesh ramp";
  // From y 0.5 a ray of 0.4 ends at y 0.1, short of the floor at 0, so the water trigger is all it
  // could hit, and Ignore must leave it out. The next line finds the water at the same place with
  // Collide.
  EXPECT_FALSE(Physics::Raycast({0, 0.5f, 12}, Vector3::down(), 0.4f, Physics::AllLayers, QueryTriggerInteraction::Ignore));
  EXPECT_TRUE(Physics::CheckSphere({0, 0.5f, 12}, 0.1f, Physics::AllLayers, QueryTriggerInteraction::Collide));
}

TEST_F(StageTest, ThingsRestFloatThroughWaterAndRide) {
  SceneObject* crate = Find("Crate");
  Rigidbody* ball = DynamicSphere("Ball", {0, 3, 12}, 0.3f);
  // Added before any stepping, so that the ball's entry into the water is counted.
  auto* calls = ball->gameObject()->AddComponent<ContactCounter>();
  Rigidbody* rider = DynamicBox("Rider", {0, 1.5f, -12}, {0.5f, 0.5f, 0.5f});
  // Resting on the 30 degree slope: half its size off the slope's top face along the normal.
  Vector3 normal = Quaternion::Euler(0, 0, 30) * Vector3::up();
  Vector3 onSlope = Vector3{10, 1.0f, -8} + normal * 0.505f;
  Rigidbody* climber = DynamicBox("OnSlope", onSlope, {0.5f, 0.5f, 0.5f});
  // Turned by the slope's own angle, so the box lies flat on the surface and does not land on an
  // edge.
  climber->transform()->rotation(Quaternion::Euler(0, 0, 30));
  // A box stays put on a slope only if its friction coefficient is at least the tangent of the
  // angle, about 0.58 for 30 degrees.
  climber->GetComponent<Collider>()->sharedMaterial(PhysicMaterial::Find("Rubber"));
  ASSERT_NE(climber->GetComponent<Collider>()->sharedMaterial(), nullptr) << "settings declare Rubber";
  Steps(200);
  EXPECT_NEAR(crate->transform()->position().y, 0.5f, 0.02f);
  EXPECT_EQ(calls->triggerEnter, 1) << "the ball fell into the water volume";
  EXPECT_EQ(calls->triggerExit, 0) << "and rests inside it";
  // The trigger does not hold the ball up: it sinks to the floor and rests with its centre one
  // radius, 0.3, above it.
  EXPECT_NEAR(ball->position().y, 0.3f, 0.02f);
  Transform* platform = Find("MovingPlatform")->transform();
  EXPECT_GT(platform->position().x, 1.0f) << "the platform moves";
  // Carried, a little behind: the platform starts at full speed and friction takes a moment.
  EXPECT_NEAR(rider->position().x, platform->position().x, 0.25f) << "and carries";
  EXPECT_NEAR(rider->position().y, 1.5f, 0.05f);
  EXPECT_LT(Vector3::Distance(climber->position(), onSlope), 0.05f) << "grippy material holds on the 30 degree slope";
}

TEST(StageFile, EveryObjectHasAValidDescription) {
  // A parse of the file itself, so a content edit that breaks it fails here with the reason.
  Runtime runtime(OneStepFrames());
  LogCapture log;
  ASSERT_TRUE(SceneManager::LoadScene("test_stage"));
  // A load can succeed and still log warnings, so the log must be empty from Warning upwards; on
  // failure it is printed in full.
  EXPECT_EQ(log.CountAtLeast(LogLevel::Warning), 0u) << log.Dump();
}

}  // namespace
}  // namespace engine::physics_test
