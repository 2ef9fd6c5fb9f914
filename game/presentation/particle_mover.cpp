/*
 * Each late update moves and turns the object part of the way to its target, with blend factors
 * built from the inverse physics step, a ratio and the frame time. The position at the end of the
 * previous late update is kept so that Direction mode can derive a heading; Start and OnSpawn
 * reset it, so a respawned object does not measure from its old place.
 */
#include "game/presentation/particle_mover.h"

#include "engine/core/component_registry.h"
#include "engine/core/transform.h"
#include "engine/math/mathf.h"
#include "engine/time/time.h"

ENGINE_REGISTER_COMPONENT(ParticleMover, "ParticleMover");

void ParticleMover::Awake() {
  float fixed = engine::Time::fixedDeltaTime();
  // A physics step of zero gives 0, so both blend factors become 0 and the object stays put
  // instead of dividing by zero.
  invDeltaTIme = fixed > 0.0f ? 1.0f / fixed : 0.0f;
}

void ParticleMover::Start() { lastPosition = transform()->position(); }
void ParticleMover::OnSpawn() { lastPosition = transform()->position(); }

void ParticleMover::LateUpdate() {
  if (engine::Transform* t = target.get()) {
    float dt = engine::Time::deltaTime();
    engine::Transform* self = transform();
    if (positionMethod == PositionMethod::Sync) {
      // With a physics step of 0.02 the inverse is 50, so ratio 1 and a frame of 0.01 give k =
      // 0.5, half the gap; the clamp keeps a long frame from overshooting.
      float k = engine::Mathf::Clamp01(invDeltaTIme * positionRatio * dt);
      self->position(engine::Vector3::Lerp(self->position(), t->position(), k));
    }
    float r = invDeltaTIme * rotationRatio * dt;
    if (rotationMethid == RotationMethod::Sync) {
      self->rotation(engine::Quaternion::Slerp(self->rotation(), t->rotation(), r));
    } else if (rotationMethid == RotationMethod::Direction) {
      engine::Vector3 d = t->position() - lastPosition;
      // Up to a squared length of 0.1 (about 0.32 units) the heading is too short to be used and
      // the rotation stays.
      if (d.sqrMagnitude() > 0.1f) self->rotation(engine::Quaternion::Slerp(self->rotation(), engine::Quaternion::LookRotation(d), r));
    }
  }
  // Runs without a target too, so one assigned later is measured from a fresh position.
  lastPosition = transform()->position();
}

void ParticleMover::VisitFields(engine::FieldVisitor& v) {
  Behaviour::VisitFields(v);
  v("target", target)("positionMethod", positionMethod)("rotationMethid", rotationMethid);
  v("positionRatio", positionRatio)("rotationRatio", rotationRatio);
}
