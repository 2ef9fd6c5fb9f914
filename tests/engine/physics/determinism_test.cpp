// The same scene run twice, each in a fresh Runtime, ends in bit-identical world states.
#include "tests/engine/physics/physics_fixture.h"

namespace engine::physics_test {
namespace {

// A pile of mixed bodies on a floor with a ramp, a hinge, a trigger and a kinematic pusher; the
// test drives forces and casts from a fixed pattern so the contact set keeps changing.
uint64_t RunScene(int steps, std::vector<uint64_t>* trail = nullptr) {
  // Builds one fixed scene from constants, runs it for the given number of steps and returns a
  // hash of the physics state. Nothing depends on random numbers or time: every position, kick and
  // move follows from a loop index, so two runs get the same input. The Runtime is local, which
  // gives each call a fresh world and ends it on return. Through the optional trail the tests also
  // get the hash after each step, and compare runs step by step.
  Runtime runtime(OneStepFrames());
  SceneObject* floor = SceneObject::Create("Floor");
  floor->transform()->position({0, -0.5f, 0});
  floor->AddComponent<BoxCollider>()->size({30, 1, 30});
  SceneObject* ramp = SceneObject::Create("Ramp");
  ramp->transform()->position({-6, 0.5f, 0});
  ramp->transform()->rotation(Quaternion::Euler(0, 0, -25));
  ramp->AddComponent<BoxCollider>()->size({6, 0.5f, 6});
  SceneObject* zone = SceneObject::Create("Zone");
  zone->transform()->position({0, 1, 0});
  auto* zc = zone->AddComponent<BoxCollider>();
  zc->size({4, 2, 4});
  zc->isTrigger(true);
  std::vector<Rigidbody*> bodies;
  for (int i = 0; i < 40; ++i) {
    SceneObject* o = SceneObject::Create("Body" + std::to_string(i));
    // Eight columns, five layers and three rows in depth. Body 10, for example, starts at x -5 + 2
    // * 1.3 = -2.4, y 2.1 and z -0.3.
    o->transform()->position({-5.0f + (i % 8) * 1.3f, 1.0f + (i / 8) * 1.1f, -2.0f + (i % 3) * 1.7f});
    o->transform()->rotation(Quaternion::Euler(i * 17.0f, i * 31.0f, i * 7.0f));
    switch (i % 3) {
      case 0: o->AddComponent<BoxCollider>()->size({0.8f, 0.6f, 0.9f}); break;
      case 1: o->AddComponent<SphereCollider>()->radius(0.4f); break;
      default: {
        auto* c = o->AddComponent<CapsuleCollider>();
        c->radius(0.3f);
        c->height(1.2f);
        // Capsules are bodies 2, 5, 8 and so on, so even and odd indices alternate between two
        // axes.
        c->direction(i % 2 == 0 ? 0 : 2);
      }
    }
    auto* rb = o->AddComponent<Rigidbody>();
    rb->mass(0.5f + i * 0.1f);
    bodies.push_back(rb);
  }
  SceneObject* door = SceneObject::Create("Door");
  door->transform()->position({6, 1.5f, 0});
  door->AddComponent<BoxCollider>()->size({2, 3, 0.2f});
  auto* doorBody = door->AddComponent<Rigidbody>();
  auto* hinge = door->AddComponent<HingeJoint>();
  // The door is two wide, so this puts the hinge on its edge, at world x 5.
  hinge->anchor({-1, 0, 0});
  hinge->axis({0, 1, 0});
  JointMotor motor;
  motor.targetVelocity = 60.0f;
  motor.force = 30.0f;
  hinge->motor(motor);
  hinge->useMotor(true);
  (void)doorBody;
  SceneObject* pusher = SceneObject::Create("Pusher");
  pusher->transform()->position({0, 0.5f, 8});
  pusher->AddComponent<BoxCollider>()->size({6, 1, 1});
  auto* kin = pusher->AddComponent<Rigidbody>();
  kin->isKinematic(true);

  for (int s = 0; s < steps; ++s) {
    if (s % 25 == 0) {
      // Every 25th step kicks the next body: step 50 hits body 2. A run of 300 steps kicks bodies
      // 0 to 11.
      Rigidbody* rb = bodies[static_cast<std::size_t>(s / 25) % bodies.size()];
      rb->AddForce({3, 6, -2}, ForceMode::Impulse);
      rb->AddTorque({0, 2, 1}, ForceMode::VelocityChange);
    }
    // Advances 0.03 a step from z 8 to 2.03, then returns to 8 in a single move at step 200.
    kin->MovePosition({0, 0.5f, 8.0f - 0.03f * static_cast<float>(s % 200)});
    RaycastHit hit;
    // The hit is not used; the query simply runs between the steps, at the same point in both
    // runs.
    Physics::SphereCast({0, 6, 0}, 0.5f, Vector3::down(), hit, 10.0f);
    runtime.Step();
    if (trail) trail->push_back(PhysicsSystem::Get()->StateHash());
  }
  return PhysicsSystem::Get()->StateHash();
}

TEST(Determinism, SameInputsGiveTheSameWorld) {
  std::vector<uint64_t> first, second;
  uint64_t a = RunScene(300, &first);
  uint64_t b = RunScene(300, &second);
  EXPECT_EQ(a, b);
  ASSERT_EQ(first.size(), second.size());
  // Stops at the first difference, which names the step where the runs parted; the final hashes
  // alone could not tell.
  for (std::size_t i = 0; i < first.size(); ++i) ASSERT_EQ(first[i], second[i]) << "diverged at step " << i;
  // The hash does follow the state: it changed along the run.
  EXPECT_NE(first.front(), first.back());
}

TEST(Determinism, ADifferentInputGivesADifferentWorld) {
  uint64_t a = RunScene(60);
  // Step 60 brings no kick, so the runs differ by just one more step of motion, and the hash must
  // still notice.
  uint64_t b = RunScene(61);
  EXPECT_NE(a, b);
}

}  // namespace
}  // namespace engine::physics_test
