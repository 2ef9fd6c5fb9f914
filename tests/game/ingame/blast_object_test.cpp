// Blasts: the falloff from the centre and over time, the push direction by type, one push per
// target per switching on, and the owner's say before the target hears of it.
#include <gtest/gtest.h>

#include <ostream>

#include <cmath>
#include <vector>

#include "engine/core/engine.h"
#include "engine/physics/primitive_colliders.h"
#include "engine/physics/rigidbody.h"
#include "game/actor/blast_object.h"

namespace {

using engine::Vector3;

// A pushed thing that keeps what it received; a kinematic ball, so it stays where it is put.
class RecordingTarget : public engine::Behaviour, public IBlastTarget {
 public:
  std::vector<BlastData> blasts;
  void OnBlast(const BlastData& blast) override { blasts.push_back(blast); }
  engine::SceneObject* gameObject() const override { return engine::Component::gameObject(); }
  engine::Collider* collider() const override { return GetComponent<engine::SphereCollider>(); }
  Vector3 centerPoint() const override { return transform()->position(); }
};

// An owner that doubles every push it is asked about.
class DoublingOwner : public engine::Behaviour, public IBlastOwner {
 public:
  int asked = 0;
  void OnBlastOwnerWillBlast(IBlastTarget*, BlastData& blast) override {
    ++asked;
    blast.force = blast.force * 2.0f;
  }
  engine::SceneObject* gameObject() const override { return engine::Component::gameObject(); }
};

engine::Runtime::Options OneStepFrames() {
  engine::Runtime::Options o;
  o.frameDelta = 0.02;
  return o;
}

class BlastTest : public ::testing::Test {
 protected:
  BlastTest() : rt(OneStepFrames()) {}

  // A blast sphere of radius 2 at the origin, switched off until Fire.
  BlastObject* Blast(BlastObject::BlastType type = BlastObject::BlastType::Collide, engine::Transform* parent = nullptr) {
    engine::SceneObject* o = engine::SceneObject::Create("Blast", parent);
    o->SetActive(false);
    auto* sphere = o->AddComponent<engine::SphereCollider>();
    sphere->radius(2.0f);
    sphere->isTrigger(true);
    auto* blast = o->AddComponent<BlastObject>();
    blast->blastType = type;
    return blast;
  }
  // A small ball (radius 0.25) whose centre is at `at`.
  RecordingTarget* Target(Vector3 at) {
    engine::SceneObject* o = engine::SceneObject::Create("Target");
    o->transform()->position(at);
    o->AddComponent<engine::SphereCollider>()->radius(0.25f);
    o->AddComponent<engine::Rigidbody>()->isKinematic(true);
    return o->AddComponent<RecordingTarget>();
  }

  engine::Runtime rt;
};

// The falloff radius is the sphere's radius times the length of the world scale vector: with
// scale 1 that is 2 * sqrt(3), wider than the trigger itself, so even a touch at the trigger's
// rim is pushed with more than half the power.
const float kFalloffRadius = 2.0f * std::sqrt(3.0f);
float Expected(float hit, float power) { return ((kFalloffRadius - hit) / kFalloffRadius * 0.5f + 0.5f) * power; }

// The hit point is the ball's surface point nearest the centre: 0.25 short of the ball's centre.
struct Falloff {
  float hitDistance;
  float expectedForce;  // (d / r * 0.5 + 0.5) * power, d = r - hit distance; 0: not pushed
};
void PrintTo(const Falloff& c, std::ostream* os) { *os << "hit at " << c.hitDistance; }
class BlastFalloffTest : public BlastTest, public ::testing::WithParamInterface<Falloff> {};

TEST_P(BlastFalloffTest, ForceFadesFromFullAtTheCentreToHalfAtTheRimAndNoneBeyond) {
  const Falloff c = GetParam();
  BlastObject* blast = Blast();
  blast->power = 4.0f;
  RecordingTarget* target = Target({c.hitDistance + 0.25f, 0, 0});
  blast->gameObject()->SetActive(true);
  rt.RunFrames(3);
  if (c.expectedForce == 0.0f) {
    EXPECT_TRUE(target->blasts.empty());
    return;
  }
  ASSERT_EQ(target->blasts.size(), 1u);
  const BlastData& b = target->blasts[0];
  EXPECT_NEAR(b.force.magnitude(), c.expectedForce, 1e-3f);
  EXPECT_NEAR(b.force.x, c.expectedForce, 1e-3f) << "pushed away from the centre";
  EXPECT_NEAR(b.normal.x, -1.0f, 1e-4f);
  EXPECT_NEAR(b.point.x, c.hitDistance, 1e-3f);
  EXPECT_EQ(b.origin, static_cast<IBlastObject*>(blast));
}

INSTANTIATE_TEST_SUITE_P(Distances, BlastFalloffTest,
                         ::testing::Values(Falloff{0.0f, 4.0f}, Falloff{0.5f, Expected(0.5f, 4)},
                                           Falloff{1.0f, Expected(1.0f, 4)}, Falloff{1.5f, Expected(1.5f, 4)},
                                           Falloff{1.95f, Expected(1.95f, 4)},
                                           Falloff{2.2f, 0.0f}));  // outside the trigger

TEST_F(BlastTest, ATargetIsPushedOnceEvenWhenItLeavesAndComesBack) {
  BlastObject* blast = Blast();
  RecordingTarget* target = Target({1, 0, 0});
  blast->gameObject()->SetActive(true);
  rt.RunFrames(2);
  target->transform()->position({10, 0, 0});
  rt.RunFrames(2);
  target->transform()->position({1, 0, 0});
  rt.RunFrames(2);
  EXPECT_EQ(target->blasts.size(), 1u);
  // Switched on again it is a new blast at full power.
  blast->gameObject()->SetActive(false);
  blast->gameObject()->SetActive(true);
  rt.RunFrames(2);
  ASSERT_EQ(target->blasts.size(), 2u);
  EXPECT_NEAR(target->blasts[1].force.magnitude(), target->blasts[0].force.magnitude(), 1e-3f);
}

TEST_F(BlastTest, PowerRunsOutWithTimeSoALateComerIsNotPushed) {
  BlastObject* blast = Blast();
  blast->attenuationPower = 2.0f;  // power 1: half a second
  blast->gameObject()->SetActive(true);
  rt.RunFor(0.52);
  EXPECT_LE(blast->currentPower, 0.0f);
  RecordingTarget* target = Target({1, 0, 0});
  rt.RunFrames(3);
  EXPECT_TRUE(target->blasts.empty());
}

TEST_F(BlastTest, ADownwardBlastNeverPushesDown) {
  BlastObject* blast = Blast(BlastObject::BlastType::Directon);
  blast->direction = {0, -1, 0};
  RecordingTarget* target = Target({0, -1, 0});
  blast->gameObject()->SetActive(true);
  rt.RunFrames(2);
  ASSERT_EQ(target->blasts.size(), 1u);
  EXPECT_EQ(target->blasts[0].force.y, 0.0f);
  EXPECT_LE(target->blasts[0].normal.y, 0.0f);
}

TEST_F(BlastTest, AHitAtTheTargetsCentreHasNoDirection) {
  BlastObject* blast = Blast();
  engine::SceneObject* o = engine::SceneObject::Create("Flat");
  o->AddComponent<engine::SphereCollider>()->radius(0.25f);
  o->AddComponent<engine::Rigidbody>()->isKinematic(true);
  auto* target = o->AddComponent<RecordingTarget>();  // its centre is the blast's own centre
  blast->gameObject()->SetActive(true);
  rt.RunFrames(2);
  ASSERT_EQ(target->blasts.size(), 1u);
  EXPECT_EQ(target->blasts[0].force, Vector3());
  EXPECT_EQ(target->blasts[0].normal.magnitude(), 0.0f);
}

TEST_F(BlastTest, TheOwnerAboveMayChangeTheImpactBeforeTargetAndListenersSeeIt) {
  engine::SceneObject* ownerObject = engine::SceneObject::Create("Owner");
  auto* owner = ownerObject->AddComponent<DoublingOwner>();
  BlastObject* blast = Blast(BlastObject::BlastType::Collide, ownerObject->transform());
  std::vector<float> heard;
  blast->AddBlastAction([&](IBlastTarget*, const BlastData& b) { heard.push_back(b.force.magnitude()); });
  RecordingTarget* target = Target({1.25f, 0, 0});
  blast->gameObject()->SetActive(true);
  rt.RunFrames(2);
  ASSERT_EQ(target->blasts.size(), 1u);
  EXPECT_EQ(owner->asked, 1);
  EXPECT_EQ(target->blasts[0].owner, static_cast<IBlastOwner*>(owner));
  EXPECT_NEAR(target->blasts[0].force.magnitude(), 2 * Expected(1.0f, 1), 1e-3f);
  ASSERT_EQ(heard.size(), 1u);
  EXPECT_FLOAT_EQ(heard[0], target->blasts[0].force.magnitude());
}

}  // namespace
