/*
 * Carries a crumbling piece from touch to fall through two flags: a collision only sets
 * isCramblingRequest, Update turns that into a sync action, and the handler sets isCrambling
 * before it starts the timed routine. Nothing here clears isCrambling, so a piece falls once. The
 * colour changer edits both the renderers and each piece's crambColor, so a piece that has not
 * started yet will later show the replaced colour.
 */
#include "game/ingame/gimmicks/crumbling_object.h"

#include "engine/core/component_registry.h"
#include "engine/core/scene_object.h"
#include "engine/math/random.h"
#include "engine/physics/collision.h"
#include "engine/physics/rigidbody.h"
#include "engine/render/material.h"
#include "engine/render/renderer.h"
#include "game/actor/actor_sync.h"
#include "game/ingame/gimmicks/gimmick_support.h"

ENGINE_REGISTER_COMPONENT(IngameObject::CrumblingObject, "IngameObject.CrumblingObject");
ENGINE_REGISTER_COMPONENT(IngameObject::CrumblingColorChanger, "IngameObject.CrumblingColorChanger");
ENGINE_REGISTER_OPERATION(IngameObject::CrumblingColorChanger, "OnChangeColor",
                          &IngameObject::CrumblingColorChanger::OnChangeColor);

namespace IngameObject {

void CrumblingObject::Awake() {
  body = GetComponentInChildren<engine::Rigidbody>(true);
  render = GetComponentInChildren<engine::Renderer>(true);
}

void CrumblingObject::Start() {
  RegisterSyncAction(syncCramblingId, "OnCrambling", [this](const Value& delay) { OnSyncCrambling(delay); });
}

void CrumblingObject::OnCollisionEnterEvent(const engine::Collision& collision) {
  engine::SceneObject* other = collision.gameObject();
  if (other && targetMask.Contains(other->layer())) isCramblingRequest = true;
}

void CrumblingObject::Update() {
  if (!isCramblingRequest || isCrambling) return;
  isCramblingRequest = false;
  // Any client whose copy was touched may start it; the first message wins on each client.
  if (ActorSync* facade = sync()) facade->RequestFastSyncAction(syncCramblingId, {Value(crambDelay.RandomRange())});
}

void CrumblingObject::OnSyncCrambling(const Value& delay) {
  if (isCrambling) return;
  isCrambling = true;
  StartRoutine(Crambling(ToFloat(delay)));
}

// With a delay of 1.5 and a destroyTime of 5, the body is released 1.5 seconds after the colour
// change and switched off at 6.5. The wait for the round asks for a manager first, because IsReady
// is false without one and the loop would never end.
engine::Routine CrumblingObject::Crambling(float delay) {
  while (GimmickRound::HasManager() && !GimmickRound::IsReady()) co_await engine::NextFrame{};
  if (engine::Renderer* r = render.get(); r && crambColor) r->sharedMaterial(crambColor);
  onEnter.Invoke();
  co_await engine::Seconds{delay};
  if (engine::Rigidbody* b = body.get()) {
    // Kinematic goes off first, since a kinematic body does not react to forces.
    b->isKinematic(false);
    b->AddRelativeForce(engine::Random::insideUnitSphere(), engine::ForceMode::VelocityChange);
  }
  onCrambling.Invoke();
  co_await engine::Seconds{destroyTime};
  if (engine::Rigidbody* b = body.get()) b->gameObject()->SetActive(false);
}

void CrumblingObject::VisitFields(engine::FieldVisitor& v) {
  BaseObject::VisitFields(v);
  v("targetMask", targetMask)("onEnter", onEnter.calls)("onCrambling", onCrambling.calls)("crambDelay", crambDelay);
  v("crambColor", crambColor)("destroyTime", destroyTime);
}

void CrumblingColorChanger::OnChangeColor() {
  // Materials are matched by pointer, not by content, and the first matching entry wins. A null
  // result means the material stays as it is.
  auto replaced = [this](const std::shared_ptr<engine::Material>& m) -> std::shared_ptr<engine::Material> {
    for (const Replace& r : replaceList)
      if (r.target == m) return r.replace;
    return nullptr;
  };
  for (CrumblingObject* piece : GetComponentsInChildren<CrumblingObject>(true))
    if (auto to = replaced(piece->crambColor)) piece->crambColor = to;
  for (engine::Renderer* r : GetComponentsInChildren<engine::Renderer>(true)) {
    auto materials = r->sharedMaterials();
    bool changed = false;
    for (auto& m : materials)
      if (auto to = replaced(m)) {
        m = to;
        changed = true;
      }
    if (changed) r->sharedMaterials(materials);
  }
}

void CrumblingColorChanger::VisitFields(engine::FieldVisitor& v) {
  Behaviour::VisitFields(v);
  v("replaceList", replaceList)("isChangeColor", isChangeColor);
}

}  // namespace IngameObject
