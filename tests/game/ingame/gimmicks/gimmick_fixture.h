#pragma once
// Small worlds for the gimmick tests: a Runtime whose frames are one physics step (0.02 s), a
// floor, and builders that make an object inactive, let the test set its designer values and
// then switch it on (so Awake sees them, as when a scene loads).
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "engine/core/engine.h"
#include "engine/math/random.h"
#include "engine/physics/collider.h"
#include "engine/physics/physics.h"
#include "engine/physics/primitive_colliders.h"
#include "engine/physics/rigidbody.h"
#include "game/actor/blast_object.h"

namespace gimmicktest {

using engine::Quaternion;
using engine::SceneObject;
using engine::Vector3;

inline engine::Runtime::Options OneStepFrames() {
  engine::Runtime::Options o;
  o.frameDelta = 0.02;
  return o;
}

// Records the impacts it receives.
class BlastRecorder : public engine::Behaviour, public IBlastTarget {
 public:
  std::vector<BlastData> blasts;
  std::vector<double> times;
  void OnBlast(const BlastData& blast) override {
    blasts.push_back(blast);
    times.push_back(engine::Time::time());
  }
  engine::SceneObject* gameObject() const override { return engine::Component::gameObject(); }
  engine::Collider* collider() const override { return GetComponent<engine::Collider>(); }
  Vector3 centerPoint() const override { return transform()->position(); }
};

// An owner that doubles every impact of its blast objects.
class DoublingOwner : public engine::Behaviour, public IBlastOwner {
 public:
  int told = 0;
  void OnBlastOwnerWillBlast(IBlastTarget*, BlastData& blast) override {
    ++told;
    blast.force = blast.force * 2.0f;
  }
  engine::SceneObject* gameObject() const override { return engine::Component::gameObject(); }
};

class GimmickTest : public ::testing::Test {
 protected:
  GimmickTest() : runtime(OneStepFrames()) { engine::Random::InitState(7); }

  void Steps(int n) { runtime.RunFrames(n); }
  void Seconds(double s) { runtime.RunFor(s); }

  // An inactive object; `dress` adds and sets its components, then it is switched on.
  SceneObject* Make(const std::string& name, Vector3 position, const std::function<void(SceneObject*)>& dress,
                    engine::Transform* parent = nullptr) {
    SceneObject* o = SceneObject::Create(name, parent);
    o->transform()->position(position);
    o->SetActive(false);
    dress(o);
    o->SetActive(true);
    return o;
  }
  // A template: an object that stays inactive and is only copied.
  SceneObject* Template(const std::string& name, const std::function<void(SceneObject*)>& dress) {
    SceneObject* o = SceneObject::Create(name);
    o->SetActive(false);
    dress(o);
    return o;
  }
  // A 40 x 1 x 40 floor whose top face is at y = 0.
  SceneObject* Floor() {
    return Make("Floor", {0, -0.5f, 0}, [](SceneObject* o) { o->AddComponent<engine::BoxCollider>()->size({40, 1, 40}); });
  }
  static engine::Rigidbody* Body(SceneObject* o, float mass = 1.0f, bool kinematic = false) {
    auto* b = o->AddComponent<engine::Rigidbody>();
    b->mass(mass);
    b->isKinematic(kinematic);
    return b;
  }

  engine::Runtime runtime;
};

}  // namespace gimmicktest
