/*
 * Takes a coin from lying on the stage to being counted. FixedUpdate waits out busyTimer, then
 * looks for a close enough actor that this client controls and requests GetCoin; the synced action
 * sets getTarget and starts the flight. On arrival the client that controls the actor requests
 * AddCoin, which credits the actor and destroys the coin. The flags send, geted and added keep a
 * stage from repeating, and OnSpawn clears them for reuse. Enabled coins are also listed per
 * runtime, for computer players to steer to.
 */
#include "game/ingame/gimmicks/coin_object.h"

#include "engine/core/component_registry.h"
#include "engine/core/log.h"
#include "engine/core/scene_object.h"
#include "engine/physics/physics.h"
#include "engine/physics/raycast_hit.h"
#include "engine/physics/rigidbody.h"
#include "engine/time/runtime.h"
#include "engine/time/time.h"
#include "game/actor/actor_ai.h"
#include "game/actor/actor_controller.h"
#include "game/actor/actor_roster.h"
#include "game/actor/actor_sync.h"
#include "game/core/pool_prefab_depot.h"
#include "game/ingame/gimmicks/bullet_object.h"
#include "game/ingame/gimmicks/gimmick_support.h"

ENGINE_REGISTER_COMPONENT(IngameObject::CoinObject, "IngameObject.CoinObject");

namespace IngameObject {

using engine::Vector3;

namespace {
// The coins of one client's world (each client's computer players steer to its own coins).
struct ActiveCoins {
  std::vector<engine::Ref<CoinObject>> coins;
};

// Computer players steer to the coins (the actors sit below the gimmicks).
const bool kCoinLookups = [] {
  ActorAi::stageLookups.nearbyCoin = [](Vector3 position) -> engine::Transform* {
    CoinObject* coin = CoinObject::FindNearbyCoin(position);
    return coin ? coin->transform() : nullptr;
  };
  ActorAi::stageLookups.coins = [] {
    ActorAi::Targets list;
    for (const auto& coin : CoinObject::activeCoins())
      if (coin) list.push_back(coin->transform());
    return list;
  };
  // The value itself is unused; initialising this namespace-scope constant is what makes the
  // assignments above run.
  return true;
}();
}  // namespace

std::vector<engine::Ref<CoinObject>>& CoinObject::activeCoins() {
  static std::vector<engine::Ref<CoinObject>> none;
  engine::Runtime* rt = engine::Runtime::current();
  // With no current runtime, callers still get a valid list to iterate.
  return rt ? rt->Service<ActiveCoins>().coins : none;
}

CoinObject* CoinObject::FindNearbyCoin(Vector3 position) {
  CoinObject* nearest = nullptr;
  float best = 0.0f;
  for (const auto& ref : activeCoins()) {
    CoinObject* coin = ref.get();
    if (!coin) continue;
    const float d = (coin->transform()->position() - position).sqrMagnitude();
    // Squared distances order the same as real ones. The !nearest test lets the first coin in
    // despite best starting at 0, and on a tie the earlier coin stays.
    if (!nearest || d < best) {
      nearest = coin;
      best = d;
    }
  }
  return nearest;
}

void CoinObject::Awake() { body = GetComponent<engine::Rigidbody>(); }

void CoinObject::Start() {
  RegisterSyncAction(syncGetCoinId, "GetCoin", [this](const Value& id) { OnSyncGetCoin(id); });
  RegisterSyncAction(syncAddCoinId, "AddCoin", [this](const Value& id) { OnSyncAddCoin(id); });
  busyTimer = busyTime;
}

void CoinObject::OnEnable() { activeCoins().emplace_back(this); }

void CoinObject::OnDisable() {
  // Sweeps out references to coins that are already gone along with this one.
  std::erase_if(activeCoins(), [this](const engine::Ref<CoinObject>& c) { return !c || c.get() == this; });
}

Vector3 CoinObject::navigatePosition() {
  // Looked up once per life: a coin that moves afterwards keeps the old point until OnSpawn. With
  // no ground within 2 units below, its own position is used.
  if (!__navigateCash) {
    __navigateCash = true;
    _navigatePosition = transform()->position();
    engine::RaycastHit hit;
    if (engine::Physics::Raycast(_navigatePosition, Vector3::down(), hit, 2.0f, groundMask.value,
                                 engine::QueryTriggerInteraction::Ignore))
      _navigatePosition = hit.point;
  }
  return _navigatePosition;
}

void CoinObject::OnSpawn() {
  getTarget = nullptr;
  geted = send = added = false;
  busyTimer = busyTime;
  // Undoes OnSyncGetCoin, which turns collisions off for the flight.
  if (engine::Rigidbody* b = body.get()) b->detectCollisions(true);
  currentSpeed = 0.0f;
  __navigateCash = false;
}

void CoinObject::OnSyncEnd() {
  // A copy that followed another client ends with the binding.
  if (isOhter()) Destroy(true);
  BaseObject::OnSyncEnd();
}

void CoinObject::FixedUpdate() {
  const float step = engine::Time::fixedDeltaTime();
  if (geted) {
    FlightStep(step);
  } else if (busyTimer > 0.0f) {
    busyTimer -= step;
  }
  LookForTaker();
}

void CoinObject::FlightStep(float step) {
  ActorController* target = getTarget.get();
  if (!target) return;
  currentSpeed += movingAcc * step;
  // The visible centre meets the actor's centre.
  const Vector3 goal = target->centerPoint() - (EffectRoot()->position() - transform()->position());
  const Vector3 from = body ? body->position() : transform()->position();
  const Vector3 delta = goal - from;
  // Speed builds up from zero: with movingAcc 10 and a step of 0.02 it gains 0.2 per step, so the
  // fifth step covers at most 1.0 * 0.02 = 0.02. A goal within reach is taken exactly, which
  // prevents overshooting.
  const float maxStep = currentSpeed * step;
  const Vector3 next = delta.magnitude() <= maxStep ? goal : from + delta.normalized() * maxStep;
  if (engine::Rigidbody* b = body.get()) b->MovePosition(next);
  transform()->position(next);
  // The limit is a squared distance, so arrival means closer than 0.1.
  if ((goal - next).sqrMagnitude() < 0.01f && target->isMine() && !added) {
    added = true;
    if (ActorSync* facade = sync()) facade->RequestSyncAction(syncAddCoinId, {Value(target->syncId())});
    FreezeBullet();
  }
}

void CoinObject::LookForTaker() {
  // The send flag covers the wait between request and reply; without it a new request would go out
  // on every step.
  if (busyTimer > 0.0f || geted || send) return;
  IActorRoster* roster = IActorRoster::current();
  if (!roster) return;
  const Vector3 centre = EffectRoot()->position();
  for (const auto& ref : roster->rosterActors()) {
    ActorController* actor = ref.get();
    if (!actor || !actor->isMine() || !actor->isReady() || !actor->IsEntryUser() || !actor->isAlive() ||
        actor->isFinished)
      continue;
    // An actor of ours that still waits for its network binding ends the search; one that needs
    // none (offline, or a computer player of an offline room) may take the coin like any other.
    if (actor->isSyncWait && !actor->isSync() && !actor->isMyself) break;
    // The first actor in roster order within range takes the coin, not the nearest one.
    if ((actor->centerPoint() - centre).magnitude() < collectRadius) {
      if (ActorSync* facade = sync()) facade->RequestSyncAction(syncGetCoinId, {Value(actor->syncId())});
      send = true;
      break;
    }
  }
}

void CoinObject::OnSyncGetCoin(const Value& actorSyncId) {
  // Several clients may claim the same coin at once; the first claim handled wins and later ones
  // are ignored.
  if (geted) return;
  const int32_t id = ToInt(actorSyncId);
  ActorController* actor = ActorController::Find(id);
  if (!actor) {
    engine::Log::Warning("Not Found Player! > " + std::to_string(id));
    return;
  }
  getTarget = actor;
  geted = true;
  if (engine::Rigidbody* b = body.get()) b->detectCollisions(false);
  FreezeBullet();
}

void CoinObject::FreezeBullet() {
  // Pausing stops the bullet's lifetime and fall check, so the coin can't expire on its way to the
  // taker.
  if (auto* bullet = GetComponent<BulletObject>()) bullet->IsPause(true);
}

void CoinObject::OnSyncAddCoin(const Value& actorSyncId) {
  // The actor may be gone by now; the coin still shows its effect and is destroyed.
  if (ActorController* actor = ActorController::Find(ToInt(actorSyncId))) actor->OnAddCoin();
  if (getEffectPrefab) {
    PoolPrefabDepot* pool = GimmickPool("particle");
    engine::Transform* root = EffectRoot();
    pool->Spawn(getEffectPrefab.get(), root->position(), root->rotation(), pool->transform());
  }
  Destroy();
}

void CoinObject::VisitFields(engine::FieldVisitor& v) {
  BaseObject::VisitFields(v);
  v("getEffectPrefab", getEffectPrefab)("effectRoot", effectRoot)("collectRadius", collectRadius)("movingAcc", movingAcc);
  v("busyTime", busyTime)("groundMask", groundMask);
}

}  // namespace IngameObject
