// Physic materials: friction and bounciness, and how two materials combine.
#include "tests/engine/physics/physics_fixture.h"

namespace engine::physics_test {
namespace {

// Checks how two touching materials settle on one friction and one bounciness, first through the
// rule functions alone and then by measuring moving bodies. This builder sets static and dynamic
// friction to the same value, so a friction row has a single coefficient. The table tests put one
// material on the floor and one on the body, run steps, and turn the change in speed back into the
// coefficient, which is compared with the row's expected value.
std::shared_ptr<PhysicMaterial> Material(float friction, PhysicMaterialCombine frictionRule, float bounce = 0.0f,
                                         PhysicMaterialCombine bounceRule = PhysicMaterialCombine::Average) {
  auto m = std::make_shared<PhysicMaterial>("test");
  m->dynamicFriction(friction);
  m->staticFriction(friction);
  m->frictionCombine(frictionRule);
  m->bounciness(bounce);
  m->bounceCombine(bounceRule);
  return m;
}

using C = PhysicMaterialCombine;

TEST(PhysicMaterialRules, HigherPriorityRuleWins) {
  // Together the three lines give the order Average, Minimum, Multiply, Maximum, from weakest to
  // strongest.
  EXPECT_EQ(PhysicMaterial::Resolve(C::Average, C::Minimum), C::Minimum);
  EXPECT_EQ(PhysicMaterial::Resolve(C::Minimum, C::Multiply), C::Multiply);
  EXPECT_EQ(PhysicMaterial::Resolve(C::Maximum, C::Multiply), C::Maximum);
  EXPECT_FLOAT_EQ(PhysicMaterial::Combine(0.2f, C::Average, 0.6f, C::Average), 0.4f);
  EXPECT_FLOAT_EQ(PhysicMaterial::Combine(0.2f, C::Minimum, 0.6f, C::Average), 0.2f);
  EXPECT_FLOAT_EQ(PhysicMaterial::Combine(0.5f, C::Multiply, 0.4f, C::Minimum), 0.2f);
  EXPECT_FLOAT_EQ(PhysicMaterial::Combine(0.1f, C::Minimum, 0.6f, C::Maximum), 0.6f);
}

struct FrictionCase {
  // Becomes the test's name suffix, so it must be unique in its table and hold only letters,
  // digits or underscores.
  const char* name;
  float floorFriction;
  C floorRule;
  float boxFriction;
  C boxRule;
  float expected;
};

class FrictionTest : public PhysicsTest, public ::testing::WithParamInterface<FrictionCase> {};

// A box sliding on the floor slows by mu * g: the measured deceleration gives the combined mu.
TEST_P(FrictionTest, SlidingBoxDeceleratesByTheCombinedFriction) {
  const FrictionCase& c = GetParam();
  Floor()->sharedMaterial(Material(c.floorFriction, c.floorRule));
  Rigidbody* box = DynamicBox("Box", {0, 0.5f, 0});
  box->GetComponent<Collider>()->sharedMaterial(Material(c.boxFriction, c.boxRule));
  // Without this, friction at the bottom face could tip the box and the loss of speed would no
  // longer measure mu alone.
  box->constraints(RigidbodyConstraints::FreezeRotation);
  Steps(10);  // settle
  box->velocity({6, 0, 0});
  Steps(1);
  float v0 = box->velocity().x;
  Steps(10);
  float v1 = box->velocity().x;
  // A box that had already stopped would lose less speed than mu * g * t and read too low.
  ASSERT_GT(v1, 0.1f) << "still sliding";
  // Ten steps are 0.2 s. For mu 0.4 the speed falls by 0.4 x 9.81 x 0.2, about 0.785.
  float mu = (v0 - v1) / (9.81f * 0.2f);
  EXPECT_NEAR(mu, c.expected, 0.02f);
}

INSTANTIATE_TEST_SUITE_P(
    Combine, FrictionTest,
    ::testing::Values(FrictionCase{"Average", 0.6f, C::Average, 0.2f, C::Average, 0.4f},
                      FrictionCase{"MinimumBeatsAverage", 0.6f, C::Minimum, 0.2f, C::Average, 0.2f},
                      FrictionCase{"Multiply", 0.5f, C::Multiply, 0.4f, C::Average, 0.2f},
                      FrictionCase{"MultiplyBeatsMinimum", 0.3f, C::Minimum, 0.5f, C::Multiply, 0.15f},
                      FrictionCase{"MaximumBeatsAll", 0.1f, C::Minimum, 0.6f, C::Maximum, 0.6f},
                      FrictionCase{"Ice", 0.02f, C::Minimum, 0.6f, C::Average, 0.02f}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(PhysicsTest, StaticFrictionHoldsOnASlopeThatDynamicFrictionWouldNot) {
  // A 20 degree ramp: tan 20 = 0.36.
  SceneObject* ramp = Object("Ramp", {0, 0, 0});
  ramp->transform()->rotation(Quaternion::Euler(0, 0, 20));
  ramp->AddComponent<BoxCollider>()->size({20, 1, 6});
  auto grippy = std::make_shared<PhysicMaterial>("grippy");
  // Grippy on grippy averages to 0.8 static and 0.1 dynamic: above tan 20 while at rest, below it
  // once sliding. The box stays only if static friction is the one used.
  grippy->staticFriction(0.8f);
  grippy->dynamicFriction(0.1f);
  ramp->GetComponent<Collider>()->sharedMaterial(grippy);
  auto slick = std::make_shared<PhysicMaterial>("slick");
  slick->staticFriction(0.1f);
  slick->dynamicFriction(0.1f);
  slick->frictionCombine(C::Minimum);  // 0.1 against the ramp: below tan 20
  Quaternion tilt = Quaternion::Euler(0, 0, 20);
  // Half the ramp's thickness plus half the box, 0.5 + 0.5 along the ramp's normal, so the boxes
  // start resting on the surface; z -1.5 and 1.5 keep them apart.
  Vector3 onTop = tilt * Vector3{0, 1.0f, 0};
  Rigidbody* held = DynamicBox("Held", onTop + Vector3{0, 0, -1.5f});
  held->transform()->rotation(tilt);
  held->GetComponent<Collider>()->sharedMaterial(grippy);
  Rigidbody* slides = DynamicBox("Slides", onTop + Vector3{0, 0, 1.5f});
  slides->transform()->rotation(tilt);
  slides->GetComponent<Collider>()->sharedMaterial(slick);
  Vector3 heldStart = held->transform()->position(), slidesStart = slides->transform()->position();
  // Two seconds at g (sin 20 - 0.1 cos 20), about 2.4 m/s2, is nearly 5 units of slide, well past
  // the 1 asked for.
  Steps(100);
  EXPECT_LT(Vector3::Distance(held->position(), heldStart), 0.05f);
  EXPECT_GT(Vector3::Distance(slides->position(), slidesStart), 1.0f);
}

struct BounceCase {
  const char* name;
  float floorBounce;
  C floorRule;
  float ballBounce;
  C ballRule;
  float expected;
};

class BounceTest : public PhysicsTest, public ::testing::WithParamInterface<BounceCase> {};

TEST_P(BounceTest, ReboundSpeedIsTheCombinedBounciness) {
  const BounceCase& c = GetParam();
  Floor()->sharedMaterial(Material(0.6f, C::Average, c.floorBounce, c.floorRule));
  // Falls 2 units from centre height 2.5 to 0.5, hitting at about 6.3 m/s after some 32 steps,
  // within the loop's 80.
  Rigidbody* ball = DynamicSphere("Ball", {0, 2.5f, 0}, 0.5f);
  ball->GetComponent<Collider>()->sharedMaterial(Material(0.6f, C::Average, c.ballBounce, c.ballRule));
  float impact = 0.0f, rebound = 0.0f;
  for (int i = 0; i < 80; ++i) {
    float before = ball->velocity().y;
    Steps(1);
    float after = ball->velocity().y;
    // Gravity lowers the speed by about 0.2 a step, so a rise of more than 1 can only be the
    // floor's push.
    if (impact == 0.0f && after > before + 1.0f) {
      impact = -before;
      rebound = after;
      break;
    }
  }
  if (c.expected == 0.0f) {
    EXPECT_LT(rebound, 0.5f);
    return;
  }
  ASSERT_GT(impact, 2.0f);
  EXPECT_NEAR(rebound / impact, c.expected, 0.08f);
}

INSTANTIATE_TEST_SUITE_P(
    Combine, BounceTest,
    ::testing::Values(BounceCase{"Average", 0.8f, C::Average, 0.0f, C::Average, 0.4f},
                      BounceCase{"Maximum", 0.8f, C::Maximum, 0.0f, C::Average, 0.8f},
                      BounceCase{"Multiply", 0.8f, C::Multiply, 0.5f, C::Average, 0.4f},
                      BounceCase{"Minimum", 0.9f, C::Minimum, 0.3f, C::Average, 0.3f},
                      BounceCase{"Dead", 0.0f, C::Average, 0.0f, C::Average, 0.0f}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(PhysicsTest, SlowImpactsDoNotBounce) {
  // Bounciness 1 under Maximum would return the full speed, so coming to rest shows that slow hits
  // are treated as having no bounce.
  Floor()->sharedMaterial(Material(0.6f, C::Average, 1.0f, C::Maximum));
  Rigidbody* ball = DynamicSphere("Ball", {0, 0.55f, 0}, 0.5f);  // lands at about 1 m/s
  Steps(40);
  EXPECT_NEAR(ball->position().y, 0.5f, 0.02f);
  EXPECT_LT(std::fabs(ball->velocity().y), 0.1f);
}

TEST_F(PhysicsTest, OwnMaterialIsACopyAndSharedEditsApplyAtOnce) {
  auto shared = std::make_shared<PhysicMaterial>("shared");
  BoxCollider* a = StaticBox("A", {0, 0, 0}, {1, 1, 1});
  BoxCollider* b = StaticBox("B", {3, 0, 0}, {1, 1, 1});
  a->sharedMaterial(shared);
  b->sharedMaterial(shared);
  // Asking for material() gives this collider its own copy, so the edit stays off the shared one
  // and sharedMaterial() no longer returns it.
  a->material()->bounciness(0.7f);
  EXPECT_EQ(shared->bounciness(), 0.0f);
  EXPECT_EQ(a->material()->bounciness(), 0.7f);
  shared->dynamicFriction(0.1f);
  EXPECT_EQ(b->sharedMaterial()->dynamicFriction(), 0.1f);
  EXPECT_NE(a->sharedMaterial(), shared);
}

}  // namespace
}  // namespace engine::physics_test
