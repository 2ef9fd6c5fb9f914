// The physics step of a party-sized stage: 30 capsule characters walking about, ~470 static and
// dynamic props, hinged doors with motors, trigger zones, and per step 30 rays and 30 sphere
// casts (the characters' ground and walking probes). Reports the step's cost as a fraction of
// a 60 fps frame (16.7 ms); the goal is below 0.1. Also the cost of single queries, to show
// what a shape cast costs against a ray.
#include <benchmark/benchmark.h>

#include <btBulletDynamicsCommon.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cmath>
#include <vector>

#include "engine/core/engine.h"
#include "engine/physics/joints.h"
#include "engine/physics/mesh_collider.h"
#include "engine/physics/physics.h"
#include "engine/physics/physics_system.h"
#include "engine/physics/primitive_colliders.h"
#include "engine/physics/rigidbody.h"

namespace {

using namespace engine;

constexpr int kGround = 8, kPlayer = 9, kObstacle = 10, kSensor = 13;

struct Party {
  Runtime runtime;
  std::vector<Rigidbody*> characters;
  int statics = 0, props = 0, triggers = 0, hinges = 0;

  Party() {
    Physics::autoSimulation(false);
    Physics::queriesHitTriggers(false);
    Physics::IgnoreLayerCollision(kSensor, kSensor);
    auto box = [this](const char* name, Vector3 p, Vector3 size, int layer, Vector3 euler = {}) {
      SceneObject* o = SceneObject::Create(name);
      o->layer(layer);
      o->transform()->position(p);
      o->transform()->rotation(Quaternion::Euler(euler));
      o->AddComponent<BoxCollider>()->size(size);
      ++statics;
      return o;
    };
    box("Floor", {0, -0.5f, 0}, {60, 1, 60}, kGround);
    for (int i = 0; i < 4; ++i) {
      float a = i * 90.0f;
      Vector3 d = Quaternion::Euler(0, a, 0) * Vector3{0, 1.5f, 30.5f};
      box("Wall", d, {62, 3, 1}, 0, {0, a, 0});
    }
    // Course pieces: steps, slopes, pillars, ledges on a grid.
    for (int i = 0; i < 120; ++i) {
      float x = -25.0f + (i % 12) * 4.5f, z = -25.0f + (i / 12) * 5.0f;
      switch (i % 4) {
        case 0: box("Step", {x, 0.15f, z}, {2, 0.3f, 1}, kGround); break;
        case 1: box("Slope", {x, 0.3f, z}, {3, 0.3f, 2}, kGround, {0, 0, 20}); break;
        case 2: box("Pillar", {x, 1.5f, z}, {0.6f, 3, 0.6f}, kObstacle); break;
        default: box("Ledge", {x, 0.6f, z}, {2, 1.2f, 2}, kGround); break;
      }
    }
    // A static triangle-mesh hill.
    {
      SceneObject* hill = SceneObject::Create("Hill");
      hill->layer(kGround);
      std::vector<Vector3> v;
      std::vector<int> t;
      const int n = 16;
      for (int zi = 0; zi <= n; ++zi)
        for (int xi = 0; xi <= n; ++xi) {
          float x = 20.0f + xi * 0.5f, z = -4.0f + zi * 0.5f;
          v.push_back({x, 0.8f * std::sin(xi * 0.4f) * std::sin(zi * 0.4f), z});
        }
      for (int zi = 0; zi < n; ++zi)
        for (int xi = 0; xi < n; ++xi) {
          int a = zi * (n + 1) + xi, b = a + 1, c = a + n + 1, d = c + 1;
          t.insert(t.end(), {a, c, b, b, c, d});
        }
      hill->AddComponent<MeshCollider>()->SetMesh(v, t);
      ++statics;
    }
    // Trigger zones.
    for (int i = 0; i < 6; ++i) {
      SceneObject* o = SceneObject::Create("Zone");
      o->layer(4);
      o->transform()->position({-20.0f + i * 8.0f, 1, 20});
      auto* c = o->AddComponent<BoxCollider>();
      c->size({4, 2, 4});
      c->isTrigger(true);
      ++triggers;
    }
    // Hinged doors with motors.
    for (int i = 0; i < 4; ++i) {
      SceneObject* door = SceneObject::Create("Door");
      door->layer(kObstacle);
      door->transform()->position({-18.0f + i * 12.0f, 1.5f, 12});
      door->AddComponent<BoxCollider>()->size({3, 3, 0.2f});
      door->AddComponent<Rigidbody>()->mass(5);
      auto* h = door->AddComponent<HingeJoint>();
      h->anchor({-1.5f, 0, 0});
      h->axis({0, 1, 0});
      JointMotor m;
      m.targetVelocity = 45;
      m.force = 50;
      h->motor(m);
      h->useMotor(true);
      ++hinges;
    }
    // Loose props: boxes and balls, most of which come to rest.
    for (int i = 0; i < 300; ++i) {
      SceneObject* o = SceneObject::Create("Prop");
      o->layer(kObstacle);
      o->transform()->position({-27.0f + (i % 20) * 2.7f, 0.5f + (i / 100) * 1.2f, -12.0f + ((i / 20) % 5) * 6.0f + 1.5f});
      if (i % 2) o->AddComponent<SphereCollider>()->radius(0.3f);
      else o->AddComponent<BoxCollider>()->size({0.6f, 0.6f, 0.6f});
      o->AddComponent<Rigidbody>()->mass(1 + (i % 3));
      ++props;
    }
    // Characters: capsule body, foot box child, a trigger sensor in front.
    for (int i = 0; i < 30; ++i) {
      SceneObject* o = SceneObject::Create("Character");
      o->layer(kPlayer);
      o->transform()->position({-14.0f + (i % 10) * 3.0f, 1.0f, -20.0f + (i / 10) * 3.0f});
      auto* cap = o->AddComponent<CapsuleCollider>();
      cap->radius(0.35f);
      cap->height(1.6f);
      cap->center({0, 0.1f, 0});
      SceneObject* foot = SceneObject::Create("Foot", o->transform());
      foot->layer(kPlayer);
      foot->transform()->localPosition({0, -0.7f, 0});
      foot->AddComponent<BoxCollider>()->size({0.4f, 0.2f, 0.4f});
      SceneObject* sensor = SceneObject::Create("Sensor", o->transform());
      sensor->layer(kSensor);
      sensor->transform()->localPosition({0, 0, 0.6f});
      auto* s = sensor->AddComponent<SphereCollider>();
      s->radius(0.5f);
      s->isTrigger(true);
      auto* rb = o->AddComponent<Rigidbody>();
      rb->mass(1);
      rb->constraints(RigidbodyConstraints::FreezeRotationX | RigidbodyConstraints::FreezeRotationZ);
      rb->maxAngularVelocity(14);
      rb->maxDepenetrationVelocity(20);
      characters.push_back(rb);
    }
    runtime.Step();
    for (int i = 0; i < 100; ++i) Tick(i);  // settle: props come to rest as in a running match
  }

  // One physics step with the game's per-step casts.
  int Tick(int step) {
    int hits = 0;
    const int walkMask = (1 << kGround) | (1 << kObstacle) | 1;
    for (std::size_t i = 0; i < characters.size(); ++i) {
      Rigidbody* rb = characters[i];
      float a = static_cast<float>(step) * 0.02f + static_cast<float>(i);
      Vector3 dir{std::cos(a), 0, std::sin(a)};
      rb->AddForce(dir * 20.0f, ForceMode::Acceleration);
      Vector3 p = rb->position();
      RaycastHit hit;
      hits += Physics::Raycast(p, Vector3::down(), hit, 2.0f, walkMask);
      hits += Physics::SphereCast(p - dir * 0.35f, 0.35f, dir, hit, 0.8f, walkMask, QueryTriggerInteraction::Ignore);
    }
    Physics::Simulate(0.02f);
    return hits;
  }
};

void BM_PartyStep(benchmark::State& state) {
  Party party;
  int step = 100;
  if (std::getenv("PHYSICS_BENCH_VERBOSE")) {
    int awake = 0, bodies = 0;
    for (auto* b : PhysicsSystem::Get()->world().bodies()) {
      ++bodies;
      awake += b->rigid && b->rigid->getActivationState() != 2;
    }
    std::fprintf(stderr, "bodies %d awake %d\n", bodies, awake);
  }
  double total = 0.0, physicsOnly = 0.0, sync = 0.0, bullet = 0.0, write = 0.0, deliver = 0.0;
  for (auto _ : state) {
    auto t0 = std::chrono::steady_clock::now();
    benchmark::DoNotOptimize(party.Tick(step++));
    total += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    const auto& t = PhysicsSystem::Get()->lastTiming();
    physicsOnly += t.sync + t.step + t.writeBack + t.deliver;
    sync += t.sync;
    bullet += t.step;
    write += t.writeBack;
    deliver += t.deliver;
  }
  double n = static_cast<double>(state.iterations());
  state.counters["sync_ms"] = sync / n * 1e3;
  state.counters["bullet_ms"] = bullet / n * 1e3;
  state.counters["write_ms"] = write / n * 1e3;
  state.counters["deliver_ms"] = deliver / n * 1e3;
  double perStep = total / static_cast<double>(state.iterations());
  state.counters["frame_fraction"] = perStep / (1.0 / 60.0);
  state.counters["casts_ms"] = (total - physicsOnly) / static_cast<double>(state.iterations()) * 1e3;
  state.counters["step_ms"] = physicsOnly / static_cast<double>(state.iterations()) * 1e3;
  state.counters["objects"] = party.statics + party.props + party.triggers + party.hinges + 30;
  state.SetLabel(perStep / (1.0 / 60.0) < 0.1 ? "under 0.1 of a 60 fps frame" : "OVER 0.1 of a 60 fps frame");
}
BENCHMARK(BM_PartyStep)->Unit(benchmark::kMillisecond)->MinTime(1.0);

// Single queries on the same stage, from a character's position.
enum Query { kRay, kSphere, kCapsule, kBox, kOverlap };

void BM_Query(benchmark::State& state) {
  static Party* party = new Party();  // shared by the query benches; lives to the end
  const auto q = static_cast<Query>(state.range(0));
  const int mask = (1 << kGround) | (1 << kObstacle) | 1;
  int i = 0;
  for (auto _ : state) {
    Rigidbody* rb = party->characters[static_cast<std::size_t>(i++ % 30)];
    Vector3 p = rb->position();
    Vector3 dir{0, 0, 1};
    RaycastHit hit;
    switch (q) {
      case kRay: benchmark::DoNotOptimize(Physics::Raycast(p, Vector3::down(), hit, 2.0f, mask)); break;
      case kSphere: benchmark::DoNotOptimize(Physics::SphereCast(p, 0.35f, dir, hit, 0.8f, mask)); break;
      case kCapsule:
        benchmark::DoNotOptimize(Physics::CapsuleCast(p + Vector3{0, -0.45f, 0}, p + Vector3{0, 0.45f, 0}, 0.35f, dir, hit, 0.8f, mask));
        break;
      case kBox:
        benchmark::DoNotOptimize(Physics::BoxCast(p, {0.2f, 0.1f, 0.2f}, Vector3::down(), hit, Quaternion::identity(), 2.0f, mask));
        break;
      case kOverlap: benchmark::DoNotOptimize(Physics::OverlapSphere(p, 1.0f, mask).size()); break;
    }
  }
}
BENCHMARK(BM_Query)->Arg(kRay)->Arg(kSphere)->Arg(kCapsule)->Arg(kBox)->Arg(kOverlap)->ArgName("ray0_sphere1_capsule2_box3_overlap4")->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
