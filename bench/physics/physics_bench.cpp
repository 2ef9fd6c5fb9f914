// The physics step of a party-sized stage (bench/physics/party_layout.h), in the engine and as a
// bare Bullet copy of the same scene, each over the same fixed number of steps (the scene changes
// as it runs, so equal work means equal steps, not equal time). Reports the engine's step as a
// fraction of a 60 fps frame (16.7 ms; the goal is below 0.1) and its ratio to the bare copy
// (the goal is at most 1.1), the two sides each in a process of its own so that neither inherits the
// other's process-wide Bullet settings. Also the cost of single queries, to show what a shape cast costs
// against a ray.
#include <benchmark/benchmark.h>

#include <btBulletCollisionCommon.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <string_view>
#include <vector>

#include "bench/physics/bare_party.h"
#include "bench/physics/party_layout.h"
#include "engine/core/engine.h"
#include "engine/physics/joints.h"
#include "engine/physics/mesh_collider.h"
#include "engine/physics/physics.h"
#include "engine/physics/physics_system.h"
#include "engine/physics/primitive_colliders.h"
#include "engine/physics/rigidbody.h"

namespace {

using namespace engine;
using namespace party;

struct Party {
  Runtime runtime;
  std::vector<Rigidbody*> characters;
  int objects = 0;

  explicit Party(const Layout& layout) : objects(layout.objectCount()) {
    Physics::autoSimulation(false);
    Physics::queriesHitTriggers(false);
    Physics::IgnoreLayerCollision(kSensor, kSensor);
    for (const Box& b : layout.statics) {
      SceneObject* o = SceneObject::Create("Static");
      o->layer(b.layer);
      o->transform()->position(b.position);
      o->transform()->rotation(Quaternion::Euler(b.euler));
      o->AddComponent<BoxCollider>()->size(b.size);
    }
    SceneObject* hill = SceneObject::Create("Hill");
    hill->layer(kGround);
    hill->AddComponent<MeshCollider>()->SetMesh(layout.hillVertices, layout.hillTriangles);
    for (const Box& z : layout.zones) {
      SceneObject* o = SceneObject::Create("Zone");
      o->layer(z.layer);
      o->transform()->position(z.position);
      auto* c = o->AddComponent<BoxCollider>();
      c->size(z.size);
      c->isTrigger(true);
    }
    for (const Door& d : layout.doors) {
      SceneObject* door = SceneObject::Create("Door");
      door->layer(kObstacle);
      door->transform()->position(d.position);
      door->AddComponent<BoxCollider>()->size(Door::Size());
      door->AddComponent<Rigidbody>()->mass(Door::kMass);
      auto* h = door->AddComponent<HingeJoint>();
      h->anchor(Door::Anchor());
      h->axis({0, 1, 0});
      JointMotor m;
      m.targetVelocity = Door::kMotorSpeed;
      m.force = Door::kMotorForce;
      h->motor(m);
      h->useMotor(true);
    }
    for (const Prop& p : layout.props) {
      SceneObject* o = SceneObject::Create("Prop");
      o->layer(kObstacle);
      o->transform()->position(p.position);
      if (p.sphere) o->AddComponent<SphereCollider>()->radius(0.3f);
      else o->AddComponent<BoxCollider>()->size({0.6f, 0.6f, 0.6f});
      o->AddComponent<Rigidbody>()->mass(p.mass);
    }
    // Characters: capsule body, foot box child, a trigger sensor in front.
    for (const Character& ch : layout.characters) {
      SceneObject* o = SceneObject::Create("Character");
      o->layer(kPlayer);
      o->transform()->position(ch.position);
      auto* cap = o->AddComponent<CapsuleCollider>();
      cap->radius(Character::kRadius);
      cap->height(Character::kHeight);
      cap->center({0, Character::kCenterY, 0});
      SceneObject* foot = SceneObject::Create("Foot", o->transform());
      foot->layer(kPlayer);
      foot->transform()->localPosition({0, Character::kFootY, 0});
      foot->AddComponent<BoxCollider>()->size(Character::FootSize());
      SceneObject* sensor = SceneObject::Create("Sensor", o->transform());
      sensor->layer(kSensor);
      sensor->transform()->localPosition({0, 0, Character::kSensorZ});
      auto* s = sensor->AddComponent<SphereCollider>();
      s->radius(Character::kSensorRadius);
      s->isTrigger(true);
      auto* rb = o->AddComponent<Rigidbody>();
      rb->mass(1);
      rb->constraints(RigidbodyConstraints::FreezeRotationX | RigidbodyConstraints::FreezeRotationZ);
      rb->maxAngularVelocity(14);
      rb->maxDepenetrationVelocity(20);
      characters.push_back(rb);
    }
    runtime.Step();
    for (int i = 0; i < kSettleSteps; ++i) Tick(i);
  }

  // One physics step with the game's per-step casts.
  [[gnu::noinline]] int Tick(int step) {
    int hits = 0;
    for (std::size_t i = 0; i < characters.size(); ++i) {
      Rigidbody* rb = characters[i];
      Vector3 dir = WalkDirection(step, i);
      rb->AddForce(dir * kWalkAcceleration, ForceMode::Acceleration);
      Vector3 p = rb->position();
      RaycastHit hit;
      hits += Physics::Raycast(p, Vector3::down(), hit, kProbeLength, kWalkMask);
      hits += Physics::SphereCast(p - dir * kProbeRadius, kProbeRadius, dir, hit, kProbeReach, kWalkMask,
                                  QueryTriggerInteraction::Ignore);
    }
    Physics::Simulate(kDt);
    return hits;
  }

  int awakeBodies() const {
    int awake = 0;
    const auto& world = PhysicsSystem::Get()->world();
    for (auto* b : world.bodies()) awake += b->rigid && !b->isKinematic && !world.IsSleeping(b);
    return awake;
  }
};

double Seconds(std::chrono::steady_clock::time_point since) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

// Per-step means of the last runs, for the ratio printed after the benchmarks.
double g_oursStep = 0.0, g_bareStep = 0.0, g_oursBullet = 0.0, g_bareBullet = 0.0;

void Report(benchmark::State& state, double total, double bullet, int awake, int objects) {
  double n = static_cast<double>(state.iterations());
  state.counters["step_ms"] = total / n * 1e3;
  state.counters["bullet_ms"] = bullet / n * 1e3;
  state.counters["frame_fraction"] = total / n / (1.0 / 60.0);
  state.counters["awake_at_start"] = awake;
  state.counters["objects"] = objects;
}

void BM_PartyStep(benchmark::State& state) {
  Party party(MakeLayout());
  int awake = party.awakeBodies();
  int step = kSettleSteps;
  double total = 0.0, sync = 0.0, bullet = 0.0, world = 0.0, write = 0.0, deliver = 0.0;
  for (auto _ : state) {
    auto t0 = std::chrono::steady_clock::now();
    benchmark::DoNotOptimize(party.Tick(step++));
    total += Seconds(t0);
    const auto& t = PhysicsSystem::Get()->lastTiming();
    sync += t.sync;
    bullet += t.bullet;
    world += t.step;
    write += t.writeBack;
    deliver += t.deliver;
  }
  double n = static_cast<double>(state.iterations());
  Report(state, total, bullet, awake, party.objects);
  state.counters["sync_ms"] = sync / n * 1e3;
  state.counters["world_ms"] = world / n * 1e3;  // the world's whole step, Bullet's included
  state.counters["write_ms"] = write / n * 1e3;
  state.counters["deliver_ms"] = deliver / n * 1e3;
  state.counters["casts_ms"] = (total - sync - world - write - deliver) / n * 1e3;
  g_oursStep = total / n;
  g_oursBullet = bullet / n;
  state.SetLabel(total / n / (1.0 / 60.0) < 0.1 ? "under 0.1 of a 60 fps frame" : "OVER 0.1 of a 60 fps frame");
}
BENCHMARK(BM_PartyStep)->Unit(benchmark::kMillisecond)->Iterations(kMeasuredSteps);

void BM_BarePartyStep(benchmark::State& state) {
  Layout layout = MakeLayout();
  BareParty bare(layout);
  int awake = bare.awakeBodies();
  int step = kSettleSteps;
  double total = 0.0, bullet = 0.0;
  for (auto _ : state) {
    auto t0 = std::chrono::steady_clock::now();
    benchmark::DoNotOptimize(bare.Tick(step++));
    total += Seconds(t0);
    bullet += bare.lastBulletSeconds();
  }
  Report(state, total, bullet, awake, layout.objectCount());
  g_bareStep = total / static_cast<double>(state.iterations());
  g_bareBullet = bullet / static_cast<double>(state.iterations());
}
BENCHMARK(BM_BarePartyStep)->Unit(benchmark::kMillisecond)->Iterations(kMeasuredSteps);

// Single queries on the same stage, from a character's position.
enum Query { kRay, kSphere, kCapsule, kBox, kOverlap };

void BM_Query(benchmark::State& state) {
  static Party* party = new Party(MakeLayout());  // shared by the query benches; lives to the end
  const auto q = static_cast<Query>(state.range(0));
  const int mask = kWalkMask;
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

// The two step benches, each in a process of its own made before either side built anything:
// Bullet keeps some settings process-wide (the engine widens the broadphase's box margin), so a
// side built after the other in one process would inherit them. The child reports its per-step
// means through a pipe.
struct SideFigures {
  double step = 0.0;
  double bullet = 0.0;
};

SideFigures RunApart(const char* filter, const double& step, const double& bullet) {
  int fds[2];
  if (pipe(fds) != 0) return {};
  std::fflush(stdout);
  pid_t child = fork();
  if (child == 0) {
    close(fds[0]);
    std::printf("(in a process of its own; Bullet's broadphase margin %.3f at its start)\n", static_cast<double>(gDbvtMargin));
    benchmark::RunSpecifiedBenchmarks(filter);
    std::fflush(stdout);
    SideFigures f{step, bullet};
    ssize_t written = write(fds[1], &f, sizeof f);
    _exit(written == static_cast<ssize_t>(sizeof f) ? 0 : 1);
  }
  close(fds[1]);
  SideFigures f;
  if (child < 0 || read(fds[0], &f, sizeof f) != static_cast<ssize_t>(sizeof f)) f = {};
  close(fds[0]);
  if (child > 0) waitpid(child, nullptr, 0);
  return f;
}

double LoadAverage() {
  double load = -1.0;
  if (std::FILE* f = std::fopen("/proc/loadavg", "r")) {
    if (std::fscanf(f, "%lf", &load) != 1) load = -1.0;
    std::fclose(f);
  }
  return load;
}

}  // namespace

// With --benchmark_filter the chosen benches run in this process as given (for a profiler);
// without, the two step benches run apart (above), then the queries here.
int main(int argc, char** argv) {
  bool filtered = false;
  for (int i = 1; i < argc; ++i) filtered |= std::string_view(argv[i]).starts_with("--benchmark_filter");
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  if (filtered) {
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
  }
  double loadBefore = LoadAverage();
  SideFigures ours = RunApart("^BM_PartyStep/", g_oursStep, g_oursBullet);
  SideFigures bare = RunApart("^BM_BarePartyStep/", g_bareStep, g_bareBullet);
  double loadAfter = LoadAverage();
  benchmark::RunSpecifiedBenchmarks("^BM_Query");
  benchmark::Shutdown();
  if (ours.step > 0 && bare.step > 0)
    std::printf("party step over %d steps, each side in a process of its own: engine %.3f ms, bare Bullet %.3f ms, "
                "ratio %.2f (goal <= 1.1); inside Bullet's step: %.3f ms and %.3f ms; load %.2f before, %.2f after\n",
                kMeasuredSteps, ours.step * 1e3, bare.step * 1e3, ours.step / bare.step, ours.bullet * 1e3, bare.bullet * 1e3,
                loadBefore, loadAfter);
  return 0;
}
