#pragma once
// IngameObject::ItemBoxObject: a networked item box. The owner's ready actor that touches it
// lifts it at once; the lift draws a field item from the stage's lottery by the lifter's rank
// and every client puts that item in the lifter's hands. A player entering the room leaves the
// boxes in play: the newcomer's copies bind to the same networked boxes.
//
// IngameObject::ItemContentObject: the base of the usable field items, with the cap on how many
// may exist at once (the oldest goes first).
#include <vector>

#include "engine/core/ref.h"
#include "engine/math/vector3.h"
#include "game/actor/base_object.h"
#include "game/core/pool_depot.h"

class ActorActionLift;
class ActorController;
namespace engine {
class Collider;
class Collision;
}  // namespace engine

namespace IngameObject {

class PhysicsObject;

class ItemBoxObject : public BaseObject {
 public:
  static std::vector<engine::Ref<ItemBoxObject>>& activeItemBoxs();

  engine::Ref<PhysicsObject> physic;
  SyncActionId syncLotteryId;

  void Awake() override;
  void Start() override;
  void OnEnable() override;
  void OnDisable() override;
  void OnTriggerEnter(engine::Collider* other) override;
  void OnCollisionEnter(const engine::Collision& collision) override;

 private:
  void OnTouch(engine::Collider* other);
  void Physic_onLifted(ActorActionLift* lift);
  void OnSyncLottery(std::string itemId, int lifterSyncId, int newSyncId);
};

class ItemContentObject : public BaseObject, public IPoolDepot {
 public:
  static std::vector<engine::Ref<ItemContentObject>>& items();
  static constexpr int MaxItemCount = 100;

  engine::Ref<PhysicsObject> physic;

  void Start() override;
  void OnSpawn() override;
  virtual void OnLifted() {}
  virtual void OnThrow(ActorActionLift* owner, engine::Vector3 force) { (void)owner, (void)force; }
  virtual void OnLiftRelease() {}

  void Awake() override;
  void OnEnable() override;
  void OnDisable() override;

 private:
  void Physic_onLift(bool isLift);
  void Physic_onLifted(ActorActionLift* lift);
  void Physic_onThrow(ActorActionLift* lift, engine::Vector3 force);
};

}  // namespace IngameObject
