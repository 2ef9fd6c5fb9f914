/*
 * Plays a particle effect and clears it away when it ends. Awake collects the particle systems,
 * and the first one is treated as the effect's own: Play and StopOwner act on it alone, while Stop
 * and IsAlive go through the whole list. LateUpdate polls IsAlive and calls Destroy once nothing
 * is left, which raises onFinished and carries out stopAction.
 */
#include "game/presentation/particle_action.h"

#include "engine/core/component_registry.h"
#include "engine/core/object_api.h"
#include "engine/core/scene_object.h"
#include "engine/core/transform.h"
#include "engine/ui/canvas.h"
#include "game/core/pool_manger.h"

ENGINE_REGISTER_COMPONENT(ParticleAction, "ParticleAction");

void ParticleAction::Awake() {
  particles.clear();
  for (engine::ParticleSystem* p : GetComponentsInChildren<engine::ParticleSystem>()) particles.emplace_back(p);
}

void ParticleAction::Play() {
  // With no systems, or with the first one gone, the effect is not activated and onPlay is not
  // raised.
  if (particles.empty()) return;
  engine::ParticleSystem* own = particles.front().get();
  if (!own) return;
  bool activated = false;
  if (!gameObject()->activeSelf()) {
    gameObject()->SetActive(true);
    activated = true;
  }
  // A system that plays by itself on activation has just started: starting it again would
  // restart it.
  if (!(activated && own->main().playOnAwake)) own->Play();
  onPlay.Invoke();
}

void ParticleAction::Stop(bool isClear) {
  auto behavior =
      isClear ? engine::ParticleSystemStopBehavior::StopEmittingAndClear : engine::ParticleSystemStopBehavior::StopEmitting;
  for (auto& ref : particles)
    if (engine::ParticleSystem* p = ref.get()) p->Stop(false, behavior);
}

void ParticleAction::StopOwner(bool isClear) {
  if (particles.empty()) return;
  auto behavior =
      isClear ? engine::ParticleSystemStopBehavior::StopEmittingAndClear : engine::ParticleSystemStopBehavior::StopEmitting;
  if (engine::ParticleSystem* p = particles.front().get()) p->Stop(false, behavior);
}

bool ParticleAction::IsAlive() const {
  for (auto& ref : particles) {
    const engine::ParticleSystem* p = ref.get();
    // One system that is both playing and alive is enough to keep the whole effect going.
    if (p && p->isPlaying() && p->IsAlive(false)) return true;
  }
  return false;
}

void ParticleAction::LateUpdate() {
  if (!IsAlive()) Destroy();
}

void ParticleAction::Destroy() {
  // Listeners run before the stop action, so they are called before this component deactivates or
  // destroys the effect.
  onFinished.Invoke();
  switch (stopAction) {
    case StopAction::None:
      break;
    case StopAction::Destroy:
      engine::Destroy(gameObject());
      break;
    case StopAction::Disable:
      gameObject()->SetActive(false);
      break;
    case StopAction::DisableParent:
      // An effect without a parent switches itself off instead.
      if (engine::Transform* parent = transform()->parent()) parent->gameObject()->SetActive(false);
      else gameObject()->SetActive(false);
      break;
  }
}

void ParticleAction::BeginAction() {
  switch (startAction) {
    case StartAction::None:
      break;
    case StartAction::MoveToRoot:
      transform()->SetParent(nullptr, true);
      break;
    case StartAction::MoveToCanvasRoot: {
      engine::Transform* parent = transform()->parent();
      // The search starts at the parent, so a canvas on the effect itself is not picked. With no
      // parent or no canvas found, the effect stays where it is.
      engine::Canvas* canvas = parent ? parent->gameObject()->GetComponentInParent<engine::Canvas>(true) : nullptr;
      if (canvas) transform()->SetParent(canvas->transform(), true);
      break;
    }
    case StartAction::MoveToPoolRoot:
      // If there is no pool of this name the effect keeps its current parent.
      if (PoolPrefabDepot* pool = PoolManger::instance()->GetPool("particle")) transform()->SetParent(pool->transform(), true);
      break;
  }
}

void ParticleAction::VisitFields(engine::FieldVisitor& v) {
  Behaviour::VisitFields(v);
  v("startAction", startAction)("stopAction", stopAction);
}
