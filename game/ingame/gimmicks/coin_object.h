#pragma once
// IngameObject::CoinObject: a coin lying on the stage (or spawned, or carried by a bullet part
// that gives it a lifetime). An actor that comes close enough takes it: the coin flies to the
// actor's centre, faster and faster, and on arrival the actor counts a coin and the coin goes
// with an effect. Taking ("GetCoin") and counting ("AddCoin") are named actions through the
// server, so the first relayed taker wins on every client. Computer players steer to the
// nearest coin.
#include <vector>

#include "engine/core/fields.h"
#include "engine/core/ref.h"
#include "engine/math/vector3.h"
#include "engine/physics/layer_mask.h"
#include "game/actor/actor_nav_agent.h"
#include "game/actor/base_object.h"
#include "game/core/pool_depot.h"

class ActorController;
namespace engine {
class Rigidbody;
}

namespace IngameObject {

class CoinObject : public BaseObject, public IPoolDepot, public INavTarget {
 public:
  engine::Ref<engine::SceneObject> getEffectPrefab;
  engine::Ref<engine::Transform> effectRoot;
  float collectRadius = 1.0f;
  float movingAcc = 5.0f;
  float busyTime = 5.0f;
  engine::LayerMask groundMask;

  SyncActionId syncGetCoinId;
  SyncActionId syncAddCoinId;
  bool geted = false;
  bool send = false;
  bool added = false;
  engine::Ref<engine::Rigidbody> body;
  float currentSpeed = 0.0f;
  float busyTimer = 0.0f;
  engine::Ref<ActorController> getTarget;

  // Every enabled coin of this client, in the order they were enabled.
  static std::vector<engine::Ref<CoinObject>>& activeCoins();
  // The coin nearest to `position` (the earlier one on a tie), flying ones included.
  static CoinObject* FindNearbyCoin(engine::Vector3 position);

  bool isBusy() const { return busyTimer > 0.0f; }
  engine::Vector3 navigatePosition() override;

  void OnSpawn() override;
  void OnSyncEnd() override;

  void Awake() override;
  void Start() override;
  void OnEnable() override;
  void OnDisable() override;
  void FixedUpdate() override;
  void VisitFields(engine::FieldVisitor& v) override;

 private:
  engine::Transform* EffectRoot() const { return effectRoot ? effectRoot.get() : transform(); }
  void FlightStep(float step);
  void LookForTaker();
  void OnSyncGetCoin(const Value& actorSyncId);
  void OnSyncAddCoin(const Value& actorSyncId);
  void FreezeBullet();

  bool __navigateCash = false;
  engine::Vector3 _navigatePosition;
};

}  // namespace IngameObject
