#pragma once
// Spawners: gimmicks that create other objects while a round runs. DepotBaseObject keeps the
// shared countdown and count (only the owner counts down and spawns; the spawn itself is the
// named action "spawn", so every client makes the same object under the same sync id).
// AreaDepotObject spawns random templates at random points of a box or sphere, DepotObject keeps
// one template in place and replaces it when it is taken away, EnemyDepotObject makes computer
// actors at numbered points.
#include <string>
#include <vector>

#include "engine/core/fields.h"
#include "engine/core/ref.h"
#include "engine/math/vector3.h"
#include "game/actor/base_object.h"
#include "game/core/range_float.h"

namespace engine {
class Collider;
class SceneObject;
class Transform;
}  // namespace engine
class ActorController;

namespace IngameObject {

class DepotBaseObject : public BaseObject {
 public:
  struct Motor {
    // Seconds added to both ends of respawnDelay per second (negative shortens it).
    float addRespawnDelay = 0.0f;
    // The floor of both ends.
    float minRespawnDelay = 0.0f;
    void VisitFields(engine::FieldVisitor& v) { v("addRespawnDelay", addRespawnDelay)("minRespawnDelay", minRespawnDelay); }
  };

  engine::Event<> onInstanced;
  RangeFloat startDelay;
  RangeFloat respawnDelay;
  int32_t maxSpawnCount = 1;
  bool useMotor = false;
  Motor motor;
  bool note = false;

  float timer() const { return timer_; }
  int32_t currentSpawnCount() const { return currentSpawnCount_; }
  bool isReady() const { return isReady_; }

  virtual void Spawn() {}

  void Start() override;
  void Update() override;
  void OnDestroy() override;
  void VisitFields(engine::FieldVisitor& v) override;

 protected:
  void OnObjectInstanced();
  void OnObjectDestroyed();
  // Counts `spawned` off when its BaseObject is taken out of play.
  void FollowDestroy(engine::SceneObject* spawned);
  virtual void Spawned_onDestroy(BaseObject* destroyed);

  float timer_ = 0.0f;
  int32_t currentSpawnCount_ = 0;
  bool isReady_ = true;
};

class AreaDepotObject : public DepotBaseObject {
 public:
  std::vector<engine::Ref<engine::SceneObject>> spawnPrefabs;
  engine::Ref<engine::SceneObject> spawnEfcPrefab;
  engine::Ref<engine::Transform> spawnPoint;
  engine::Vector3 spawnRotation;
  RangeFloat spawnScale{1.0f, 1.0f};
  bool isRandomRotation = false;
  engine::Ref<engine::Collider> collider;
  SyncActionId syncSpawnId;

  void Spawn() override;
  // Where the next spawn lands: a random point of the volume on spawnPoint.
  engine::Vector3 SpawnPosition() const;

  void Awake() override;
  void Start() override;
  void VisitFields(engine::FieldVisitor& v) override;

 private:
  void OnSyncSpawn(const std::vector<Value>& values);
};

class DepotObject : public DepotBaseObject {
 public:
  engine::Ref<engine::SceneObject> spawnPrefab;
  engine::Ref<engine::SceneObject> spawnEfcPrefab;
  engine::Ref<engine::SceneObject> loadedObject;
  engine::Ref<engine::Transform> spawnPoint;
  SyncActionId syncSpawnId;
  bool isRespawn = false;

  void Spawn() override;
  void OnSyncPlayerEntered(const Player& player) override;

  void Start() override;
  void VisitFields(engine::FieldVisitor& v) override;

 protected:
  void Spawned_onDestroy(BaseObject* destroyed) override;

 private:
  void OnSyncSpawn(const Value& newSyncId);
};

class EnemyDepotObject : public DepotBaseObject {
 public:
  struct SpawnData {
    engine::Ref<engine::SceneObject> spawnObject;
    float weight = 1.0f;
    void VisitFields(engine::FieldVisitor& v) { v("spawnObject", spawnObject)("weight", weight); }
  };

  std::vector<SpawnData> spawnObjects;
  engine::Ref<engine::Transform> spawnPoints;
  engine::Ref<engine::SceneObject> spawnEfcPrefab;
  SyncActionId syncSpawnId;

  void Spawn() override;

  void Start() override;
  void VisitFields(engine::FieldVisitor& v) override;

 private:
  void OnSyncSpawn(const std::vector<Value>& values);
  void Actor_onDisappear();
};

}  // namespace IngameObject
