#pragma once
// The field items that item boxes hand out. Each sits in the lifter's hands and acts when
// thrown: a banana trips whoever it hits after it leaves the hand, a bomb goes off after its
// fuse, a dash drink and a power-up burger give a timed effect, beans make the eater big, a
// spring jumps and a shotgun fires a volley.
#include <string>

#include "engine/core/designer_event.h"
#include "engine/core/event.h"
#include "engine/core/fields.h"
#include "engine/core/ref.h"
#include "engine/math/vector3.h"
#include "engine/time/routine.h"
#include "game/ingame/item_box_object.h"

class ActorController;
class DoAnimation;
class PoolingSoundPlayer;
namespace engine {
class Renderer;
class Rigidbody;
}  // namespace engine

namespace IngameObject {

class CanonObject;

class ItemBananaObject : public ItemContentObject {
 public:
  float slipPower = 10.0f;
  float flypeed = 2.0f;
  engine::Ref<PoolingSoundPlayer> slipSe;
  engine::Ref<engine::Rigidbody> body;
  SyncActionId syncSlipId;
  bool sliped = false;
  bool isThrow = false;
  float invalidTime = 0.0f;

  void Start() override;
  void OnSpawn() override;
  void OnLiftRelease() override;
  void Awake() override;
  void Update() override;
  void OnCollisionEnter(const engine::Collision& collision) override;
  void VisitFields(engine::FieldVisitor& v) override;

 private:
  void OnSyncSlip(int victimSyncId);
};

class ItemBombObject : public ItemContentObject {
 public:
  engine::Ref<engine::Renderer> renderer;
  std::string normalMaterial;
  std::string luminousMaterial;
  engine::Ref<DoAnimation> animation;
  engine::Ref<engine::SceneObject> fuseRoot;
  engine::Ref<engine::SceneObject> blastPrefab;
  bool collideFire = false;
  bool isIgnited = false;
  // Without an ignition animation the fuse burns this long before the bomb goes off.
  float fuseTime = 2.0f;

  void OnSpawn() override;
  void OnThrow(ActorActionLift* owner, engine::Vector3 force) override;
  void OnCollisionEnter(const engine::Collision& collision) override;
  // Called by the ignition animation.
  void OnSetLuminousColor();
  void OnSetNormalColor();
  void OnFire();
  void VisitFields(engine::FieldVisitor& v) override;

 private:
  void Ignite();
  void SetMaterial(const std::string& name);
  engine::Routine FuseRoutine();
};

class ItemDushObject : public ItemContentObject {
 public:
  float dushRate = 3.0f;
  float dushTime = 2.0f;
  engine::Ref<engine::SceneObject> dushEfcPrefab;
  engine::Ref<engine::SceneObject> burstEfcPrefab;

  void OnThrow(ActorActionLift* owner, engine::Vector3 force) override;
  void VisitFields(engine::FieldVisitor& v) override;
};

class ItemFoodObject : public ItemContentObject {
 public:
  engine::Event<ActorController*> onEatDone;
  std::string actionId;
  float waitTime = 1.0f;
  std::string attachBone = "Bn_Hand_L";
  SyncActionId syncEatId;

  void Start() override;
  void OnThrow(ActorActionLift* owner, engine::Vector3 force) override;
  void VisitFields(engine::FieldVisitor& v) override;

 private:
  engine::Routine EatRoutine(engine::Ref<ActorController> eater);
  void OnSyncEat(int eaterSyncId);
};

// What eating a food does; the base does nothing.
class ItemFoodEffect : public engine::Behaviour {
 public:
  virtual void OnEat(ActorController* eater) { (void)eater; }
  void Start() override;
};

class ItemFoodEffectBeans : public ItemFoodEffect {
 public:
  float effectTime = 5.0f;
  float scaleRate = 1.25f;
  engine::Ref<engine::SceneObject> particlePrefab;

  void OnEat(ActorController* eater) override;
  void VisitFields(engine::FieldVisitor& v) override;
};

class ItemJumpObject : public ItemContentObject {
 public:
  float jumpRate = 2.0f;
  engine::Ref<engine::SceneObject> jumpEfcPrefab;

  void OnThrow(ActorActionLift* owner, engine::Vector3 force) override;
  void VisitFields(engine::FieldVisitor& v) override;
};

class ItemPowerUpObject : public ItemContentObject {
 public:
  float dushRate = 1.0f;
  float jumpRate = 0.5f;
  float dushTime = 10.0f;
  float bouncePower = 10.0f;
  engine::Ref<PoolingSoundPlayer> boundSe;
  engine::Ref<engine::SceneObject> dushEfcPrefab;

  void OnThrow(ActorActionLift* owner, engine::Vector3 force) override;
  void VisitFields(engine::FieldVisitor& v) override;
};

class ItemShotgunObject : public ItemContentObject {
 public:
  int nbBullet = 3;
  float bulletRate = 3.0f;
  float delay = 0.1f;
  engine::Ref<CanonObject> cannon;
  engine::Ref<engine::Renderer> render;
  engine::Ref<engine::SceneObject> throwOwner;

  void Awake() override;
  void OnSpawn() override;
  void OnThrow(ActorActionLift* owner, engine::Vector3 force) override;
  void VisitFields(engine::FieldVisitor& v) override;

 private:
  engine::Routine FireRoutine(engine::Vector3 force);
};

}  // namespace IngameObject
