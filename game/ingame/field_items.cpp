/*
 * Implements the items a player lifts and throws: banana, bomb, dash, food, jump, power-up and
 * shotgun. A throw arrives in OnThrow, or in OnLiftRelease for the banana, and either acts on the
 * thrower at once and destroys the item, or starts a routine or fuse. Banana and food send their
 * result as a sync action registered in Start, so the handler does the visible work. Bomb, banana
 * and shotgun are reset in OnSpawn for use after a respawn. Timed changes are handed to the
 * effects an actor carries.
 */
#include "game/ingame/field_items.h"

#include <memory>

#include "engine/core/component_registry.h"
#include "engine/core/log.h"
#include "engine/core/scene_object.h"
#include "engine/core/transform.h"
#include "engine/physics/collision.h"
#include "engine/physics/rigidbody.h"
#include "engine/render/material.h"
#include "engine/render/renderer.h"
#include "engine/time/time.h"
#include "game/actor/actor_action_lift.h"
#include "game/actor/actor_controller.h"
#include "game/actor/actor_effect.h"
#include "game/actor/actor_input.h"
#include "game/actor/actor_mover.h"
#include "game/actor/actor_skin_loader.h"
#include "game/actor/ingame_contracts.h"
#include "game/core/pool_manger.h"
#include "game/core/pool_prefab_depot.h"
#include "game/ingame/field_item_effects.h"
#include "game/ingame/gimmicks/bullet_object.h"
#include "game/network/photon_sync_id.h"
#include "game/presentation/do_animation.h"
#include "game/presentation/pooling_sound_player.h"

ENGINE_REGISTER_COMPONENT(IngameObject::ItemBananaObject, "IngameObject.ItemBananaObject");
ENGINE_REGISTER_COMPONENT(IngameObject::ItemBombObject, "IngameObject.ItemBombObject");
ENGINE_REGISTER_COMPONENT(IngameObject::ItemDushObject, "IngameObject.ItemDushObject");
ENGINE_REGISTER_COMPONENT(IngameObject::ItemFoodObject, "IngameObject.ItemFoodObject");
ENGINE_REGISTER_COMPONENT(IngameObject::ItemFoodEffectBeans, "IngameObject.ItemFoodEffectBeans");
ENGINE_REGISTER_COMPONENT(IngameObject::ItemJumpObject, "IngameObject.ItemJumpObject");
ENGINE_REGISTER_COMPONENT(IngameObject::ItemPowerUpObject, "IngameObject.ItemPowerUpObject");
ENGINE_REGISTER_COMPONENT(IngameObject::ItemShotgunObject, "IngameObject.ItemShotgunObject");
// Registering these by name lets the bomb's animation drive the colour changes and the blast.
ENGINE_REGISTER_OPERATION(IngameObject::ItemBombObject, "OnSetLuminousColor",
                          &IngameObject::ItemBombObject::OnSetLuminousColor);
ENGINE_REGISTER_OPERATION(IngameObject::ItemBombObject, "OnSetNormalColor", &IngameObject::ItemBombObject::OnSetNormalColor);
ENGINE_REGISTER_OPERATION(IngameObject::ItemBombObject, "OnFire", &IngameObject::ItemBombObject::OnFire);

namespace IngameObject {

using engine::Vector3;
using Project::Networking::PhotonSyncId;

namespace {
// Null stands for a missing owner as well as for an owner without a controller, so callers need
// one check.
ActorController* Thrower(ActorActionLift* owner) { return owner ? owner->controller.get() : nullptr; }
}  // namespace

// ---- Banana ----

void ItemBananaObject::Awake() {
  ItemContentObject::Awake();
  body = GetComponent<engine::Rigidbody>();
}

void ItemBananaObject::Start() {
  ItemContentObject::Start();
  // The handler gets the victim's sync id; a value that is not an integer becomes 0.
  RegisterSyncAction(syncSlipId, "Slip", [this](const Value& v) { OnSyncSlip(v.AsInt32().value_or(0)); });
}

void ItemBananaObject::OnSpawn() {
  ItemContentObject::OnSpawn();
  // OnSyncSlip turns collisions off, so a banana that is used again needs them back on.
  if (body) body->detectCollisions(true);
  sliped = false;
  isThrow = false;
}

void ItemBananaObject::OnLiftRelease() {
  isThrow = true;
  // Contacts in the first half second after release do not count, which keeps the banana from
  // tripping someone right at the hand.
  invalidTime = 0.5f;
}

void ItemBananaObject::Update() {
  if (invalidTime > 0.0f) invalidTime -= engine::Time::deltaTime();
}

void ItemBananaObject::OnCollisionEnter(const engine::Collision& collision) {
  // A banana trips one victim per spawn, and only after it has been released; one that was merely
  // placed does nothing.
  if (sliped || !isThrow || invalidTime > 0.0f) return;
  engine::SceneObject* other = collision.gameObject();
  if (!other) return;
  ISlipTarget* target = nullptr;
  for (engine::Component* c : other->GetComponents<engine::Component>())
    if ((target = dynamic_cast<ISlipTarget*>(c))) break;
  // The collision can be seen on several clients, but only the one that owns the target goes on,
  // so one request is sent and not one per client.
  if (!target || !target->isMine()) return;
  // The victim's client trips it, whoever owns the banana.
  sync()->RequestSyncAction(syncSlipId, {Value(static_cast<int32_t>(target->syncId()))});
  // Set at once and not in the handler, so another contact before the sync action arrives sends no
  // second request.
  sliped = true;
}

void ItemBananaObject::OnSyncSlip(int victimSyncId) {
  ActorController* victim = ActorController::Find(victimSyncId);
  if (!victim) return;
  victim->OnSlip(slipPower);
  Vector3 d = victim->transform()->position() - transform()->position();
  // If both stand on the same spot there is no direction, and the banana flies straight up.
  d = d.magnitude() < 1e-5f ? Vector3() : d.normalized();
  if (body) {
    // Without collisions the banana cannot hit anything else on its way out.
    body->detectCollisions(false);
    // VelocityChange ignores the mass. With a direction of (0.6, 0, 0.8) and flypeed 5 the banana
    // gains a velocity of (3, 5, 4).
    body->AddForce({d.x * flypeed, flypeed, d.z * flypeed}, engine::ForceMode::VelocityChange);
  }
  if (slipSe) slipSe->Play();
}

void ItemBananaObject::VisitFields(engine::FieldVisitor& v) {
  BaseObject::VisitFields(v);
  v("slipPower", slipPower)("flypeed", flypeed)("slipSe", slipSe);
}

// ---- Bomb ----

void ItemBombObject::OnSpawn() {
  ItemContentObject::OnSpawn();
  // Clears what the last ignition left behind; with isIgnited still set, the bomb would never
  // light again.
  isIgnited = false;
  if (fuseRoot) fuseRoot->SetActive(false);
  if (animation) animation->Stop(false);
  SetMaterial(normalMaterial);
}

void ItemBombObject::OnThrow(ActorActionLift*, Vector3) { Ignite(); }

void ItemBombObject::OnCollisionEnter(const engine::Collision&) {
  // With collideFire set, a touch lights the bomb even without a throw.
  if (collideFire) Ignite();
}

void ItemBombObject::Ignite() {
  // A thrown bomb may also collide, and this check keeps it to one fuse.
  if (isIgnited) return;
  isIgnited = true;
  if (fuseRoot) fuseRoot->SetActive(true);
  // With an animation no timer starts here, so the animation has to call the registered OnFire at
  // its end. Otherwise fuseTime decides.
  if (animation) {
    animation->Play();
  } else {
    StartRoutine(FuseRoutine());
  }
}

engine::Routine ItemBombObject::FuseRoutine() {
  co_await engine::Seconds{fuseTime};
  OnFire();
}

void ItemBombObject::SetMaterial(const std::string& name) {
  // An empty name leaves the current material in place, so a bomb without a luminous material
  // keeps its look.
  if (renderer && !name.empty()) renderer->material(std::make_shared<engine::Material>(name));
}
void ItemBombObject::OnSetLuminousColor() { SetMaterial(luminousMaterial); }
void ItemBombObject::OnSetNormalColor() { SetMaterial(normalMaterial); }

void ItemBombObject::OnFire() {
  if (blastPrefab) {
    PoolPrefabDepot* pool = PoolManger::instance()->GetPool("bullet");
    const Vector3 scale = transform()->localScale();
    // The blast is parented to the pool, so it survives the Destroy below, and it takes over the
    // bomb's scale.
    pool->Spawn(blastPrefab.get(), transform()->position(), engine::Quaternion::identity(), pool->transform(),
                [scale](engine::SceneObject* o) { o->transform()->localScale(scale); });
  }
  Destroy();
}

void ItemBombObject::VisitFields(engine::FieldVisitor& v) {
  BaseObject::VisitFields(v);
  v("renderer", renderer)("normalMaterial", normalMaterial)("luminousMaterial", luminousMaterial);
  v("animation", animation)("fuseRoot", fuseRoot)("blastPrefab", blastPrefab)("collideFire", collideFire);
  v("fuseTime", fuseTime);
}

// ---- Dash ----

void ItemDushObject::OnThrow(ActorActionLift* owner, Vector3) {
  ActorController* thrower = Thrower(owner);
  if (thrower && thrower->effect) {
    // AddEffect returns the effect before its values are filled in. OnValid reads them, so it must
    // not run before these assignments are done.
    auto* e = thrower->effect->AddEffect<BoostDushEffect>();
    // The heading is taken once, at the throw; turning afterwards does not change the effect's
    // direction.
    e->direction = FlatForward(thrower->transform());
    e->dushRate = dushRate;
    e->timer = dushTime;
    e->dushEfcPrefab = dushEfcPrefab;
    e->burstEfcPrefab = burstEfcPrefab;
  }
  // The item is used up even when there was no thrower to boost.
  Destroy();
}

void ItemDushObject::VisitFields(engine::FieldVisitor& v) {
  BaseObject::VisitFields(v);
  v("dushRate", dushRate)("dushTime", dushTime)("dushEfcPrefab", dushEfcPrefab)("burstEfcPrefab", burstEfcPrefab);
}

// ---- Food ----

void ItemFoodObject::Start() {
  ItemContentObject::Start();
  // The handler receives the eater's sync id, and 0 if the value is not an integer.
  RegisterSyncAction(syncEatId, "eat", [this](const Value& v) { OnSyncEat(v.AsInt32().value_or(0)); });
}

void ItemFoodObject::OnThrow(ActorActionLift* owner, Vector3) {
  ActorController* thrower = Thrower(owner);
  // Without a thrower nobody can eat it, so the item is left as it is and no routine starts.
  if (!thrower) return;
  // The bone is optional: with no name, no skin loader or no such bone, the food keeps its parent
  // and is still eaten.
  if (!attachBone.empty() && thrower->skinLoader)
    if (engine::Transform* bone = thrower->skinLoader->FindBone(attachBone)) transform()->SetParent(bone, true);
  StartRoutine(EatRoutine(thrower));
}

engine::Routine ItemFoodObject::EatRoutine(engine::Ref<ActorController> eater) {
  // The action is requested one frame after the throw and not from inside the OnThrow call.
  co_await engine::NextFrame{};
  // Only the eater's own client has the input to play the action on, so the others skip it.
  if (ActorController* e = eater.get(); e && e->isMine() && e->input && !actionId.empty())
    e->input->PlayPriorityAction(actionId);
  co_await engine::Seconds{waitTime};
  // Looked up again because the eater may have gone during the wait; the food is then not eaten.
  ActorController* e = eater.get();
  // Here the check is on the food's owner, not the eater's, so that one client sends the request
  // for all.
  if (e && isMine()) RequestSyncAction(syncEatId, {Value(static_cast<int32_t>(e->syncId()))});
}

void ItemFoodObject::OnSyncEat(int eaterSyncId) {
  // Listeners run before Destroy, while the food and its components still exist. If the eater is
  // not found, the food is destroyed without any effect.
  if (ActorController* eater = PhotonSyncId::Find<ActorController>(eaterSyncId)) onEatDone.Invoke(eater);
  Destroy();
}

void ItemFoodObject::VisitFields(engine::FieldVisitor& v) {
  BaseObject::VisitFields(v);
  v("actionId", actionId)("waitTime", waitTime)("attachBone", attachBone);
}

void ItemFoodEffect::Start() {
  // Listens to the food on the same object; a subclass supplies OnEat and so decides what eating
  // does.
  if (auto* food = GetComponent<ItemFoodObject>()) food->onEatDone.Add(this, &ItemFoodEffect::OnEat);
}

void ItemFoodEffectBeans::OnEat(ActorController* eater) {
  if (!eater || !eater->effect) return;
  float scale = scaleRate;
  // Read before AddEffect, which ends the running effect. Beans stack this way: with a rate of
  // 1.5, a second helping gives 1.5 * 1.5 = 2.25, and the timer starts afresh at effectTime.
  if (BigBodyEffect* running = eater->effect->GetEffect<BigBodyEffect>()) scale *= running->scaleRate;
  auto* e = eater->effect->AddEffect<BigBodyEffect>();  // ends the running one
  e->timer = effectTime;
  e->particlePrefab = particlePrefab;
  e->scaleRate = scale;
}

void ItemFoodEffectBeans::VisitFields(engine::FieldVisitor& v) {
  engine::Behaviour::VisitFields(v);
  v("effectTime", effectTime)("scaleRate", scaleRate)("particlePrefab", particlePrefab);
}

// ---- Jump ----

void ItemJumpObject::OnThrow(ActorActionLift* owner, Vector3) {
  if (ActorController* thrower = Thrower(owner)) {
    // The jump happens at once and needs no timed effect; the particle appears even if the thrower
    // has no mover.
    if (thrower->mover) thrower->mover->StartJump(jumpRate, 1.0f, true);
    SpawnParticleAttached(jumpEfcPrefab.get(), thrower->transform());
  }
  Destroy();
}

void ItemJumpObject::VisitFields(engine::FieldVisitor& v) {
  BaseObject::VisitFields(v);
  v("jumpRate", jumpRate)("jumpEfcPrefab", jumpEfcPrefab);
}

// ---- Power-up ----

void ItemPowerUpObject::OnThrow(ActorActionLift* owner, Vector3) {
  ActorController* thrower = Thrower(owner);
  if (thrower && thrower->effect) {
    // As with the dash, the values are set after AddEffect returns and must be in place before the
    // effect comes into force.
    auto* e = thrower->effect->AddEffect<PowerUpEffect>();
    e->dushRate = dushRate;
    e->jumpRate = jumpRate;
    e->timer = dushTime;
    e->direction = FlatForward(thrower->transform());
    e->dushEfcPrefab = dushEfcPrefab;
    e->bouncePower = bouncePower;
    e->boundSe = boundSe;
  }
  // Used up by the throw, whether or not an effect could be added.
  Destroy();
}

void ItemPowerUpObject::VisitFields(engine::FieldVisitor& v) {
  BaseObject::VisitFields(v);
  v("dushRate", dushRate)("jumpRate", jumpRate)("dushTime", dushTime)("bouncePower", bouncePower);
  v("boundSe", boundSe)("dushEfcPrefab", dushEfcPrefab);
}

// ---- Shotgun ----

void ItemShotgunObject::Awake() {
  ItemContentObject::Awake();
  cannon = GetComponent<CanonObject>();
  render = gameObject()->GetComponentInChildren<engine::Renderer>(true);
}

void ItemShotgunObject::OnSpawn() {
  ItemContentObject::OnSpawn();
  throwOwner = nullptr;
  // FireRoutine hides the item, so a respawned one must be made visible again.
  if (render) render->enabled(true);
}

void ItemShotgunObject::OnThrow(ActorActionLift* owner, Vector3 force) {
  ActorController* thrower = Thrower(owner);
  // Remembered for the whole volley, since each shot passes it on as the one who fired. It is null
  // without a thrower, and the shots are still fired.
  throwOwner = thrower ? thrower->gameObject() : nullptr;
  StartRoutine(FireRoutine(force));
}

engine::Routine ItemShotgunObject::FireRoutine(Vector3 force) {
  // Only the renderer is switched off: the object has to stay alive and active to run the rest of
  // the volley.
  if (render) render->enabled(false);
  for (int i = 0; i < nbBullet; ++i) {
    if (CanonObject* c = cannon.get()) {
      // The throw force is turned into the item's own axes anew for each shot, because the item
      // may rotate between shots.
      const Vector3 local = transform()->InverseTransformDirection(force);
      c->fireOwner(throwOwner.get());
      c->Fire(local * bulletRate);
    }
    // The pause follows each bullet, the last one included: 5 bullets with a delay of 0.1 keep the
    // routine going for about 0.5 s.
    co_await engine::Seconds{delay};
  }
}

void ItemShotgunObject::VisitFields(engine::FieldVisitor& v) {
  BaseObject::VisitFields(v);
  v("nbBullet", nbBullet)("bulletRate", bulletRate)("delay", delay);
}

}  // namespace IngameObject
