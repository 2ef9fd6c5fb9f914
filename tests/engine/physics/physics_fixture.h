/*
 * Gives the physics tests a running engine, builders for simple bodies and a component that
 * records contacts. A test class derives from PhysicsTest, builds its scene, calls Steps to let
 * time pass and then reads bodies, queries or a ContactCounter. The Runtime is a member of the
 * fixture, so gtest's new fixture object per test brings a new Runtime with it.
 */
#pragma once
// Small scenes for the physics tests: one Runtime per test whose frames are exactly one fixed
// step (0.02 s), and builders for static and dynamic primitives.
#include <gtest/gtest.h>

#include <string>

#include "engine/core/engine.h"
#include "engine/physics/collider.h"
#include "engine/physics/joints.h"
#include "engine/physics/mesh_collider.h"
#include "engine/physics/physics.h"
#include "engine/physics/physics_system.h"
#include "engine/physics/primitive_colliders.h"
#include "engine/physics/rigidbody.h"

namespace engine::physics_test {

inline Runtime::Options OneStepFrames() {
  Runtime::Options o;
  o.frameDelta = 0.02;
  return o;
}

class PhysicsTest : public ::testing::Test {
 protected:
  // The runtime exists before a derived fixture's constructor body runs, so that constructor can
  // already build objects.
  PhysicsTest() : runtime(OneStepFrames()) {}

  // One frame = one fixed step = one physics step.
  void Steps(int n) { runtime.RunFrames(n); }

  SceneObject* Object(const std::string& name, Vector3 position, Transform* parent = nullptr) {
    SceneObject* o = SceneObject::Create(name, parent);
    // Set after parenting and in world space: a child lands at the given place whatever its
    // parent's pose.
    o->transform()->position(position);
    return o;
  }
  BoxCollider* StaticBox(const std::string& name, Vector3 position, Vector3 size, int layer = 0) {
    SceneObject* o = Object(name, position);
    o->layer(layer);
    auto* c = o->AddComponent<BoxCollider>();
    c->size(size);
    return c;
  }
  // A 40 x 1 x 40 floor whose top face is at y = 0.
  BoxCollider* Floor(int layer = 0) { return StaticBox("Floor", {0, -0.5f, 0}, {40, 1, 40}, layer); }
  Rigidbody* DynamicBox(const std::string& name, Vector3 position, Vector3 size = {1, 1, 1}, float mass = 1.0f) {
    SceneObject* o = Object(name, position);
    // The size is the full extent, so {1, 1, 1} reaches 0.5 from the centre.
    o->AddComponent<BoxCollider>()->size(size);
    auto* rb = o->AddComponent<Rigidbody>();
    rb->mass(mass);
    return rb;
  }
  Rigidbody* DynamicSphere(const std::string& name, Vector3 position, float radius = 0.5f, float mass = 1.0f) {
    SceneObject* o = Object(name, position);
    o->AddComponent<SphereCollider>()->radius(radius);
    auto* rb = o->AddComponent<Rigidbody>();
    rb->mass(mass);
    return rb;
  }

  Runtime runtime;
};

// Counts the contact calls an object receives.
class ContactCounter : public Behaviour {
 public:
  int triggerEnter = 0, triggerStay = 0, triggerExit = 0;
  int collisionEnter = 0, collisionStay = 0, collisionExit = 0;
  // Enters and exits in call order; stays are only counted, so the log does not grow with the
  // number of steps.
  std::vector<std::string> log;
  // From the latest enter or stay; an exit leaves it as it was.
  Collision lastCollision;
  void OnTriggerEnter(Collider* other) override { ++triggerEnter; log.push_back("TE " + other->name()); }
  void OnTriggerStay(Collider*) override { ++triggerStay; }
  void OnTriggerExit(Collider* other) override { ++triggerExit; log.push_back("TX " + other->name()); }
  void OnCollisionEnter(const Collision& c) override {
    ++collisionEnter;
    lastCollision = c;
    log.push_back("CE " + (c.collider() ? c.collider()->name() : std::string("?")));
  }
  void OnCollisionStay(const Collision& c) override {
    ++collisionStay;
    lastCollision = c;
  }
  void OnCollisionExit(const Collision& c) override {
    ++collisionExit;
    log.push_back("CX " + (c.collider() ? c.collider()->name() : std::string("?")));
  }
};

}  // namespace engine::physics_test
