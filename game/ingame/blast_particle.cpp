/*
 * Spawns a pooled effect when the blast object beside it reports a hit. Awake finds that blast
 * object, Start subscribes to it, and OnBlast places the effect.
 */
#include "game/ingame/blast_particle.h"

#include "engine/core/component_registry.h"
#include "engine/core/scene_object.h"
#include "engine/core/transform.h"
#include "game/actor/blast_object.h"
#include "game/core/pool_manger.h"
#include "game/core/pool_prefab_depot.h"

ENGINE_REGISTER_COMPONENT(BlastParticle, "BlastParticle");

void BlastParticle::Awake() {
  for (engine::Component* c : gameObject()->GetComponents<engine::Component>())
    if ((blastObject = dynamic_cast<IBlastObject*>(c))) break;
}

void BlastParticle::Start() {
  if (!blastObject) return;
  // The blast object keeps the callback, so a Ref lets it outlive this component without calling
  // into a destroyed one.
  engine::Ref<BlastParticle> self(this);
  blastObject->AddBlastAction([self](IBlastTarget* target, const BlastData& blast) {
    if (BlastParticle* p = self.get()) p->OnBlast(target, blast);
  });
}

void BlastParticle::OnBlast(IBlastTarget* target, const BlastData& blast) {
  if (!particle || !target) return;
  PoolPrefabDepot* pool = PoolManger::instance()->GetPool("particle");
  if (!pool) return;
  // The average of two points is their middle: centre height 1 and hit height 2 give 1.5.
  const engine::Vector3 at = (target->centerPoint() + blast.point) * 0.5f;
  // Parented to the pool, so the effect stays where it was spawned and does not follow the target.
  pool->Spawn(particle.get(), at, transform()->rotation(), pool->transform());
}

void BlastParticle::VisitFields(engine::FieldVisitor& v) {
  engine::Behaviour::VisitFields(v);
  v("particle", particle);
}
