/*
 * Restarts a pooled effect with the settings it had at Awake. SetLifetime may overwrite the
 * duration for one use, and the next OnSpawn puts the stored values back.
 */
#include "game/core/pooling_particle.h"

#include "engine/core/component_registry.h"

ENGINE_REGISTER_COMPONENT(PoolingParticle, "PoolingParticle");

void PoolingParticle::Awake() {
  particle = GetComponentInChildren<engine::ParticleSystem>(true);
  if (engine::ParticleSystem* p = particle.get()) {
    defaultDuration = p->main().duration;
    defaultLoop = p->main().loop;
  }
}

void PoolingParticle::OnSpawn() {
  engine::ParticleSystem* p = particle.get();
  if (!p) return;
  p->Stop(true, engine::ParticleSystemStopBehavior::StopEmittingAndClear);
  p->main().duration = defaultDuration;
  p->main().loop = defaultLoop;
  p->Play(true);
}

void PoolingParticle::SetLifetime(float time) {
  engine::ParticleSystem* p = particle.get();
  if (!p) return;
  if (time == 0.0f) {
    // Only emission stops, so particles already alive are not cleared, unlike in the restarts.
    p->Stop(true, engine::ParticleSystemStopBehavior::StopEmitting);
    return;
  }
  if (p->isStopped()) return;
  if (p->main().loop) {
    StartRoutine(StopAfter(time));
  } else if (p->main().duration != time) {
    // A one-shot of duration 2 given 5 is cleared and replayed from the start with 5; given 2 it
    // plays on untouched.
    p->Stop(true, engine::ParticleSystemStopBehavior::StopEmittingAndClear);
    p->main().duration = time;
    p->Play(true);
  }
}

engine::Routine PoolingParticle::StopAfter(float time) {
  co_await engine::Seconds{time};
  SetLifetime(0.0f);
}
