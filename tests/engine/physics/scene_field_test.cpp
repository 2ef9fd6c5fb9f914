// Physics components from scene files and copies; world settings.
#include "tests/engine/physics/physics_fixture.h"

namespace engine::physics_test {
namespace {

using FieldTest = PhysicsTest;

// The ground box is 1 high and centred at y -0.5, so its top is at y 0; the puck's capsule of
// radius 0.25 starts with its centre at 0.25, just touching it. Swing's anchor lies 0.5 to its
// left, which puts the pivot at x -4.5, midway between Swing and Hinged. connectedBody 1 refers to
// the id given to Hinged.
constexpr const char* kScene = R"({
  "objects": [
    {"name": "Ground", "layer": 8, "transform": {"position": [0, -0.5, 0]},
     "components": [{"type": "BoxCollider", "size": [20, 1, 20], "material": "Ice"}]},
    {"name": "Puck", "transform": {"position": [0, 0.25, 0]},
     "components": [
       {"type": "CapsuleCollider", "radius": 0.25, "height": 1, "direction": 2,
        "material": {"dynamicFriction": 0.3, "staticFriction": 0.4, "bounciness": 0.1, "frictionCombine": "Maximum"}},
       {"type": "Rigidbody", "mass": 3, "drag": 0.5, "constraints": "FreezeRotation",
        "collisionDetectionMode": "ContinuousSpeculative", "interpolation": "Interpolate"}]},
    {"name": "Off", "transform": {"position": [5, 5, 0]},
     "components": [{"type": "SphereCollider", "enabled": false}]},
    {"name": "Hinged", "id": 1, "transform": {"position": [-5, 3, 0]},
     "components": [{"type": "BoxCollider"}, {"type": "Rigidbody", "isKinematic": true}]},
    {"name": "Swing", "transform": {"position": [-4, 3, 0]},
     "components": [{"type": "BoxCollider"}, {"type": "Rigidbody"},
                    {"type": "HingeJoint", "connectedBody": 1, "anchor": [-0.5, 0, 0], "axis": [0, 0, 1],
                     "useLimits": true, "limits": {"min": -10, "max": 10}}]}
  ]
})";

TEST_F(FieldTest, SceneFilesDeclareBodiesCollidersMaterialsAndJoints) {
  auto scene = SceneManager::LoadSceneFromText("fields", kScene);
  // Stops here on a failed load, because the lines below dereference what they look up.
  ASSERT_TRUE(scene.ok()) << scene.error();
  auto* ground = FindObject("Ground")->GetComponent<BoxCollider>();
  ASSERT_NE(ground->sharedMaterial(), nullptr);
  EXPECT_EQ(ground->sharedMaterial(), PhysicMaterial::Find("Ice")) << "named materials are shared";
  SceneObject* puck = FindObject("Puck");
  auto* cap = puck->GetComponent<CapsuleCollider>();
  EXPECT_EQ(cap->direction(), 2);
  // Ice is referred to by name, but this material is written out inside the collider, so its
  // values are read back one by one.
  EXPECT_FLOAT_EQ(cap->sharedMaterial()->staticFriction(), 0.4f);
  EXPECT_EQ(cap->sharedMaterial()->frictionCombine(), PhysicMaterialCombine::Maximum);
  auto* rb = puck->GetComponent<Rigidbody>();
  EXPECT_EQ(rb->mass(), 3.0f);
  EXPECT_EQ(rb->constraints(), RigidbodyConstraints::FreezeRotation);
  EXPECT_EQ(rb->collisionDetectionMode(), CollisionDetectionMode::ContinuousSpeculative);
  EXPECT_EQ(rb->interpolation(), RigidbodyInterpolation::Interpolate);
  // Asking for the base type Collider also finds the SphereCollider.
  EXPECT_FALSE(FindObject("Off")->GetComponent<Collider>()->enabled());
  EXPECT_FALSE(Physics::CheckSphere({5, 5, 0}, 0.1f)) << "a disabled collider is not in the world";
  auto* hinge = FindObject("Swing")->GetComponent<HingeJoint>();
  // The file gives only an object id; loading must turn it into a pointer to that object's
  // Rigidbody.
  EXPECT_EQ(hinge->connectedBody(), FindObject("Hinged")->GetComponent<Rigidbody>());
  Steps(100);
  // Ice: Maximum (the puck's rule) wins over Minimum, so 0.3 against 0.02 gives 0.3 dynamic.
  EXPECT_NEAR(puck->transform()->position().y, 0.25f, 0.02f);
  // Swing's centre is to the right of the pivot, so gravity turns it clockwise about +z. The angle
  // goes negative and stops at min, -10, not at max.
  EXPECT_NEAR(hinge->angle(), -10.0f, 2.0f) << "it swings down to its limit";
}

// Each scene holds a single mistake, and the first three must also name it in the error text, so
// that a load failing for some other reason does not pass.
TEST_F(FieldTest, BadFieldsAreLoadErrors) {
  const char* unknownMaterial = R"({"objects": [{"name": "A", "components": [{"type": "BoxCollider", "material": "NoSuch"}]}]})";
  auto a = SceneManager::LoadSceneFromText("a", unknownMaterial);
  ASSERT_FALSE(a.ok());
  EXPECT_NE(a.error().find("unknown physic material 'NoSuch'"), std::string::npos) << a.error();
  const char* badMass = R"({"objects": [{"name": "B", "components": [{"type": "Rigidbody", "mass": -1}]}]})";
  auto b = SceneManager::LoadSceneFromText("b", badMass);
  ASSERT_FALSE(b.ok());
  EXPECT_NE(b.error().find("mass"), std::string::npos) << b.error();
  // There is one vertex, so index 0 is valid while 1 and 2 point past the end of the list.
  const char* badMesh = R"({"objects": [{"name": "C", "components": [{"type": "MeshCollider", "vertices": [[0,0,0]], "triangles": [0, 1, 2]}]}]})";
  auto c = SceneManager::LoadSceneFromText("c", badMesh);
  ASSERT_FALSE(c.ok());
  EXPECT_NE(c.error().find("outside the vertex list"), std::string::npos) << c.error();
  // A misspelt field must fail the load; if it were skipped, the sphere would silently keep its
  // default radius.
  const char* badField = R"({"objects": [{"name": "D", "components": [{"type": "SphereCollider", "radious": 2}]}]})";
  EXPECT_FALSE(SceneManager::LoadSceneFromText("d", badField).ok());
}

TEST_F(FieldTest, InstantiatedCopiesSimulateOnTheirOwn) {
  Floor();
  Rigidbody* original = DynamicBox("Box", {0, 0.5f, 0}, {1, 1, 1}, 4.0f);
  original->GetComponent<Collider>()->sharedMaterial(PhysicMaterial::Find("Rubber"));
  // Drag and material are set after the box is made, so the copy has to take the current values
  // and not those the box was created with.
  original->drag(0.25f);
  // The copy starts with its centre at y 2 and has to fall 1.5 to rest at 0.5, which shows that it
  // has a working body of its own.
  SceneObject* copy = Instantiate(original->gameObject(), Vector3{5, 2, 0}, Quaternion::identity());
  auto* rb = copy->GetComponent<Rigidbody>();
  ASSERT_NE(rb, nullptr);
  EXPECT_EQ(rb->mass(), 4.0f);
  EXPECT_EQ(rb->drag(), 0.25f);
  EXPECT_EQ(copy->GetComponent<Collider>()->sharedMaterial(), PhysicMaterial::Find("Rubber"));
  Steps(200);
  EXPECT_NEAR(rb->position().y, 0.5f, 0.02f);
  EXPECT_NEAR(rb->position().x, 5.0f, 0.05f);
  // The original must stay at x 0; a copy that shared its body or pose would have moved it to 5.
  EXPECT_NEAR(original->position().x, 0.0f, 0.05f);
}

TEST_F(FieldTest, GravityIsAWorldSetting) {
  Physics::gravity({0, 0, 5});
  EXPECT_TRUE(Physics::gravity() == Vector3(0, 0, 5));
  Rigidbody* box = DynamicBox("Box", {0, 3, 0});
  Rigidbody* floating = DynamicBox("Floating", {5, 3, 0});
  floating->useGravity(false);
  // 50 steps of 0.02 s make one second, so 5 m/s² gives 5 m/s along z. A y velocity of zero shows
  // that the new vector replaces the default pull and is not added to it.
  Steps(50);
  EXPECT_NEAR(box->velocity().z, 5.0f, 1e-3f);
  EXPECT_NEAR(box->velocity().y, 0.0f, 1e-5f);
  EXPECT_TRUE(floating->velocity() == Vector3::zero());
  floating->useGravity(true);
  Steps(1);
  // One step adds 5 * 0.02 = 0.1 m/s, so gravity acts again from the very next step.
  EXPECT_NEAR(floating->velocity().z, 0.1f, 1e-4f);
}

TEST_F(FieldTest, DepenetrationSpeedIsLimited) {
  Floor();
  // Two boxes spawned half inside each other are pushed apart no faster than the limit.
  Rigidbody* a = DynamicBox("A", {0, 0.5f, 0});
  Rigidbody* b = DynamicBox("B", {0.5f, 0.5f, 0});
  Rigidbody* c = DynamicBox("C", {10, 0.5f, 0});
  // C and D overlap just as A and B do but keep the default limit. They stand 10 away so that the
  // pairs cannot touch each other.
  Rigidbody* d = DynamicBox("D", {10.5f, 0.5f, 0});
  for (Rigidbody* r : {a, b}) r->maxDepenetrationVelocity(0.5f);
  Steps(1);
  float slow = b->position().x - a->position().x;
  float fast = d->position().x - c->position().x;
  // Both boxes may move at 0.5 m/s for 0.02 s in opposite directions, so the gap of 0.5 can grow
  // by 0.02 at most, plus a little slack.
  EXPECT_LE(slow - 0.5f, 2 * 0.5f * 0.02f + 1e-3f);
  EXPECT_GT(fast - 0.5f, slow - 0.5f);
  // Unit boxes are clear of each other at 1.0 apart. At a joint 1 m/s the missing 0.5 takes at
  // least 25 steps, so 100 leave ample time.
  Steps(100);
  EXPECT_GT(b->position().x - a->position().x, 0.95f) << "they do come apart";
}

}  // namespace
}  // namespace engine::physics_test
