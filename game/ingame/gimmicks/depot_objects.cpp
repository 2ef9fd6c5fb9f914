/*
 * Runs spawners as a loop between the owner's countdown and a handler on each client. The base
 * Update calls the virtual Spawn, which sends a sync action; the handler creates the object and
 * calls OnObjectInstanced, which raises the count and draws the next delay; the object's end
 * lowers the count again. A derived Start has to call the base Start, which sets the timer and
 * follows the round.
 */
#include "game/ingame/gimmicks/depot_objects.h"

#include <memory>
#include <numeric>

#include "engine/core/component_registry.h"
#include "engine/core/log.h"
#include "engine/core/object_api.h"
#include "engine/core/scene_object.h"
#include "engine/math/quaternion.h"
#include "engine/math/random.h"
#include "engine/physics/primitive_colliders.h"
#include "engine/time/time.h"
#include "game/actor/actor_controller.h"
#include "game/core/list_helper.h"
#include "game/core/pool_prefab_depot.h"
#include "game/ingame/gimmicks/gimmick_support.h"
#include "game/ingame/gimmicks/physics_object.h"
#include "game/network/photon_sync_id.h"
#include "game/network/photon_sync_loader.h"

ENGINE_REGISTER_COMPONENT(IngameObject::AreaDepotObject, "IngameObject.AreaDepotObject");
ENGINE_REGISTER_COMPONENT(IngameObject::DepotObject, "IngameObject.DepotObject");
ENGINE_REGISTER_COMPONENT(IngameObject::EnemyDepotObject, "IngameObject.EnemyDepotObject");

namespace IngameObject {

using engine::Quaternion;
using engine::Vector3;
using Project::Networking::PhotonSyncId;
using Project::Networking::PhotonSyncLoader;

namespace {
// Before a spawned object's own pool callbacks: it takes the sync id the spawn carried.
void GiveSyncId(engine::SceneObject* obj, int32_t syncId) {
  if (auto* loader = obj->GetComponent<PhotonSyncLoader>()) loader->syncId(syncId);
}
engine::Transform* PointOr(engine::Transform* point, engine::Transform* self) { return point ? point : self; }
}  // namespace

// ---- DepotBaseObject ----

void DepotBaseObject::Start() {
  timer_ = startDelay.RandomRange();
  if (GimmickRound::HasManager()) {
    // The present state is read first because Follow reports only later changes. Without a manager
    // isReady_ keeps its default of true.
    isReady_ = GimmickRound::IsReady();
    GimmickRound::Follow(this, [this](bool ready) { isReady_ = ready; });
  }
}

// The round's callback captures this object, so it must be taken off before the spawner is gone.
void DepotBaseObject::OnDestroy() { GimmickRound::Unfollow(this); }

// The timer is also the armed flag. At 0.01 with a frame of 0.02 it drops to -0.01 and Spawn is
// called once; later frames skip the block until OnObjectInstanced draws a new delay. At
// maxSpawnCount the timer keeps its value: with a limit of 1 and a drawn delay of 3, the 3 seconds
// start to run only after the object is gone.
void DepotBaseObject::Update() {
  const float dt = engine::Time::deltaTime();
  if (isMine() && isReady_ && currentSpawnCount_ < maxSpawnCount && timer_ >= 0.0f) {
    timer_ -= dt;
    if (timer_ < 0.0f) Spawn();
  }
  // The motor also runs on clients that do not own the spawner. With a lower end of 5,
  // addRespawnDelay of -0.5 and a floor of 2, that end is 4 after two seconds and stays at 2 from
  // the sixth. The new range takes effect at the next draw in OnObjectInstanced.
  if (useMotor) {
    if (respawnDelay._minValue > motor.minRespawnDelay)
      respawnDelay._minValue = std::max(motor.minRespawnDelay, respawnDelay._minValue + motor.addRespawnDelay * dt);
    if (motor.minRespawnDelay < respawnDelay._maxValue)
      respawnDelay._maxValue = std::max(motor.minRespawnDelay, respawnDelay._maxValue + motor.addRespawnDelay * dt);
  }
}

// Called from the spawn handlers, so clients that do not count down still keep the count and hold
// an armed timer.
void DepotBaseObject::OnObjectInstanced() {
  ++currentSpawnCount_;
  timer_ = respawnDelay.RandomRange();
  onInstanced.Invoke();
}

void DepotBaseObject::OnObjectDestroyed() { --currentSpawnCount_; }

// An object without a BaseObject is not followed and keeps its place in the count.
void DepotBaseObject::FollowDestroy(engine::SceneObject* spawned) {
  if (auto* base = spawned->GetComponent<BaseObject>()) base->onDestroy.Add(this, &DepotBaseObject::Spawned_onDestroy);
}

void DepotBaseObject::Spawned_onDestroy(BaseObject* destroyed) {
  // The same pooled object may pass through FollowDestroy again, and a leftover subscription could
  // then lower the count twice.
  destroyed->onDestroy.Remove(this, &DepotBaseObject::Spawned_onDestroy);
  OnObjectDestroyed();
}

void DepotBaseObject::VisitFields(engine::FieldVisitor& v) {
  BaseObject::VisitFields(v);
  v("startDelay", startDelay)("respawnDelay", respawnDelay)("maxSpawnCount", maxSpawnCount)("useMotor", useMotor);
  v("motor", motor)("note", note);
}

// ---- AreaDepotObject ----

void AreaDepotObject::Awake() {
  engine::Transform* point = PointOr(spawnPoint.get(), transform());
  if (!collider) collider = point->gameObject()->GetComponent<engine::Collider>();
}

void AreaDepotObject::Start() {
  DepotBaseObject::Start();
  RegisterSyncAction(syncSpawnId, "spawn", [this](const std::vector<Value>& values) { OnSyncSpawn(values); });
}

// A box of size 4 and centre 1 on x gives local x from -1 to 3; a draw of 0.75 gives 0.25 * 4 + 1
// = 2. TransformPoint then applies the point's own position, rotation and scale. With no box or
// sphere the point itself is used.
Vector3 AreaDepotObject::SpawnPosition() const {
  engine::Transform* point = PointOr(spawnPoint.get(), transform());
  if (auto* box = dynamic_cast<engine::BoxCollider*>(collider.get())) {
    const Vector3 size = box->size(), center = box->center();
    const float r1 = engine::Random::value(), r2 = engine::Random::value(), r3 = engine::Random::value();
    return point->TransformPoint({(r1 - 0.5f) * size.x + center.x, (r2 - 0.5f) * size.y + center.y,
                                  (r3 - 0.5f) * size.z + center.z});
  }
  if (auto* sphere = dynamic_cast<engine::SphereCollider*>(collider.get()))
    return point->TransformPoint(engine::Random::insideUnitSphere() * sphere->radius() + sphere->center());
  return point->position();
}

void AreaDepotObject::Spawn() {
  // A depot without templates spawns nothing.
  if (spawnPrefabs.empty()) return;
  // Template, position and scale are drawn before sending, so the clients receive the same choice
  // instead of each drawing its own.
  const int32_t index = engine::Random::Range(0, static_cast<int>(spawnPrefabs.size()));
  RequestSyncAction(syncSpawnId, {Value(PhotonSyncId::NewId()), Value(index), FromVector3(SpawnPosition()),
                                  Value(spawnScale.RandomRange())});
}

void AreaDepotObject::OnSyncSpawn(const std::vector<Value>& values) {
  // The order of the four values must match the one in Spawn. A rejected message returns before
  // OnObjectInstanced, so it changes neither count nor timer.
  if (values.size() < 4) return;
  const int32_t syncId = ToInt(values[0]);
  const int32_t index = ToInt(values[1]);
  const Vector3 position = ToVector3(values[2]);
  const float scale = ToFloat(values[3]);
  if (index < 0 || index >= static_cast<int32_t>(spawnPrefabs.size()) || !spawnPrefabs[index]) {
    engine::Log::Warning("AreaDepotObject.OnSyncSpawn > no template " + std::to_string(index));
    return;
  }
  engine::Transform* point = PointOr(spawnPoint.get(), transform());
  // The fixed rotation is applied in the point's own frame: a point turned 90 degrees about y with
  // a spawnRotation of 45 about y gives 135.
  const Quaternion rotation = isRandomRotation ? engine::Random::rotation()
                                               : point->rotation() * Quaternion::Euler(spawnRotation);
  PoolPrefabDepot* pool = GimmickPool("depot");
  // The sync id, the destroy subscription and the count are handled in the first callback, ahead
  // of the object's own pool callbacks. The drawn scale reaches only objects that have a
  // PhysicsObject.
  pool->Spawn(
      spawnPrefabs[index].get(), position, rotation, transform(),
      [this, syncId](engine::SceneObject* obj) {
        GiveSyncId(obj, syncId);
        FollowDestroy(obj);
        OnObjectInstanced();
      },
      [scale](engine::SceneObject* obj) {
        if (auto* physics = obj->GetComponent<PhysicsObject>()) {
          physics->SetDefaultKinematic(false);
          physics->SetScale(scale);
        }
      });
  if (spawnEfcPrefab)
    if (engine::SceneObject* efc = pool->Spawn(spawnEfcPrefab.get(), position, point->rotation(), transform()))
      efc->transform()->localScale(Vector3::one() * scale);
}

void AreaDepotObject::VisitFields(engine::FieldVisitor& v) {
  DepotBaseObject::VisitFields(v);
  v("spawnPrefabs", spawnPrefabs)("spawnEfcPrefab", spawnEfcPrefab)("spawnPoint", spawnPoint);
  v("spawnRotation", spawnRotation)("spawnScale", spawnScale)("isRandomRotation", isRandomRotation)("collider", collider);
}

// ---- DepotObject ----

void DepotObject::Start() {
  DepotBaseObject::Start();
  RegisterSyncAction(syncSpawnId, "spawn", [this](const Value& id) { OnSyncSpawn(id); });
  // An object already in place counts as the first spawn. This must follow the base Start, because
  // OnObjectInstanced replaces the startDelay timer with a respawnDelay one; with a limit of 1,
  // nothing more spawns until that object is destroyed.
  if (engine::SceneObject* loaded = loadedObject.get()) {
    if (spawnPrefab) GimmickPool("depot")->AddCache(PoolPrefabDepot::KeyOf(spawnPrefab.get()), loaded);
    if (loaded->GetComponent<BaseObject>()) {
      FollowDestroy(loaded);
      OnObjectInstanced();
    }
  }
}

void DepotObject::Spawn() { RequestSyncAction(syncSpawnId, {Value(PhotonSyncId::NewId())}); }

void DepotObject::OnSyncSpawn(const Value& newSyncId) {
  const int32_t syncId = ToInt(newSyncId);
  // An object still in place is destroyed before its successor is made, and the flag keeps the
  // spawn effect from playing for this replacement.
  if (engine::SceneObject* loaded = loadedObject.get()) {
    isRespawn = true;
    if (auto* base = loaded->GetComponent<BaseObject>()) base->Destroy();
  }
  if (!spawnPrefab) return;
  engine::Transform* point = PointOr(spawnPoint.get(), transform());
  PoolPrefabDepot* pool = GimmickPool("depot");
  pool->Spawn(spawnPrefab.get(), point->position(), point->rotation(), transform(),
              [this, syncId](engine::SceneObject* obj) {
                GiveSyncId(obj, syncId);
                FollowDestroy(obj);
                loadedObject = obj;
                OnObjectInstanced();
              });
  if (spawnEfcPrefab && !isRespawn) pool->Spawn(spawnEfcPrefab.get(), point->position(), point->rotation(), transform());
  isRespawn = false;
}

void DepotObject::Spawned_onDestroy(BaseObject* destroyed) {
  // Only the current object clears the reference, so the late end of an older one cannot make the
  // depot forget its successor.
  if (loadedObject.get() == destroyed->gameObject()) loadedObject = nullptr;
  DepotBaseObject::Spawned_onDestroy(destroyed);
}

// A timer of 0 still counts as armed, so the owner's next counted frame takes it below zero and
// spawns, provided the round is ready and the count is below the limit. That spawn plays no
// effect.
void DepotObject::OnSyncPlayerEntered(const Player&) {
  timer_ = 0.0f;
  isRespawn = true;
}

void DepotObject::VisitFields(engine::FieldVisitor& v) {
  DepotBaseObject::VisitFields(v);
  v("spawnPrefab", spawnPrefab)("spawnEfcPrefab", spawnEfcPrefab)("loadedObject", loadedObject)("spawnPoint", spawnPoint);
}

// ---- EnemyDepotObject ----

void EnemyDepotObject::Start() {
  DepotBaseObject::Start();
  RegisterSyncAction(syncSpawnId, "spawn", [this](const std::vector<Value>& values) { OnSyncSpawn(values); });
}

void EnemyDepotObject::Spawn() {
  // Without templates or points there is nothing to spawn.
  if (spawnObjects.empty() || !spawnPoints || spawnPoints->childCount() == 0) return;
  std::vector<int32_t> indexes(spawnObjects.size());
  std::iota(indexes.begin(), indexes.end(), 0);
  // The lottery runs over indexes, not entries, because the index is what the message carries.
  const int32_t index = List_Helper::Lottery(indexes, [this](int32_t i) { return spawnObjects[i].weight; });
  const int32_t point = engine::Random::Range(0, spawnPoints->childCount());
  RequestSyncAction(syncSpawnId, {Value(PhotonSyncId::NewId()), Value(index), Value(point)});
}

void EnemyDepotObject::OnSyncSpawn(const std::vector<Value>& values) {
  if (values.size() < 3) return;
  const int32_t syncId = ToInt(values[0]), index = ToInt(values[1]), pointIndex = ToInt(values[2]);
  // Both numbers are checked against this client's own lists before anything is created.
  if (index < 0 || index >= static_cast<int32_t>(spawnObjects.size()) || !spawnObjects[index].spawnObject ||
      !spawnPoints || pointIndex < 0 || pointIndex >= spawnPoints->childCount()) {
    engine::Log::Warning("EnemyDepotObject.OnSyncSpawn > bad spawn " + std::to_string(index) + ", " +
                         std::to_string(pointIndex));
    return;
  }
  engine::SceneObject* obj = engine::Instantiate(spawnObjects[index].spawnObject.get(), Vector3::zero(),
                                                 Quaternion::identity(), nullptr);
  obj->SetActive(true);
  if (auto* loader = obj->GetComponentInChildren<PhotonSyncLoader>(true)) loader->syncId(syncId);
  engine::Transform* point = spawnPoints->GetChild(pointIndex);
  float scale = 1.0f;
  if (auto* actor = obj->GetComponentInChildren<ActorController>(true)) {
    // Add returns the token only after the lambda has been built, so the two share it through a
    // pointer that is filled afterwards. The lambda uses it to unsubscribe, so one actor lowers
    // the count once.
    auto token = std::make_shared<engine::EventToken>();
    *token = actor->onDisappear.Add(this, [this, actor = engine::Ref<ActorController>(actor), token] {
      if (actor) actor->onDisappear.Remove(*token);
      OnObjectDestroyed();
    });
    actor->SetPosition(point, Vector3::zero(), true);
    // The actor's scale sizes the effect below; without an actor it stays at 1.
    scale = actor->scale();
  }
  OnObjectInstanced();
  if (spawnEfcPrefab) {
    PoolPrefabDepot* pool = GimmickPool("depot");
    if (engine::SceneObject* efc = pool->Spawn(spawnEfcPrefab.get(), point->position(), point->rotation(), pool->transform()))
      efc->transform()->localScale(Vector3::one() * scale);
  }
}

void EnemyDepotObject::VisitFields(engine::FieldVisitor& v) {
  DepotBaseObject::VisitFields(v);
  v("spawnObjects", spawnObjects)("spawnPoints", spawnPoints)("spawnEfcPrefab", spawnEfcPrefab);
}

}  // namespace IngameObject
