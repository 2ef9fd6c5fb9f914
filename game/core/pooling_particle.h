#pragma once
// PoolingParticle: resets a pooled particle effect each time its object is handed out by an
// object pool (stopped, its designer duration and looping restored, played again), and can cut
// or stretch an effect's life.
#include "engine/core/behaviour.h"
#include "engine/core/ref.h"
#include "engine/render/particle_system.h"
#include "engine/time/routine.h"
#include "game/core/pool_depot.h"

class PoolingParticle : public engine::Behaviour, public IPoolDepot {
 public:
  engine::Ref<engine::ParticleSystem> particle;
  float defaultDuration = 0.0f;
  bool defaultLoop = false;

  void OnSpawn() override;
  // 0 stops emitting; otherwise a looping effect stops emitting after `time` seconds and a
  // one-shot effect is replayed with that duration (only while it is not stopped).
  void SetLifetime(float time);

  void Awake() override;

 private:
  engine::Routine StopAfter(float time);
};
