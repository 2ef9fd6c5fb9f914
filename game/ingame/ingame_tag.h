#pragma once
// The tag mode: monsters (actors named "monster", spawned by an enemy spawner) lift and throw
// players, and a player a monster throws fails the round. During the seasonal event, players
// throw beans back: each hit costs the monster a life and paralyses it, and the thrower's client
// drops items at the hit; the event also brings its item box and treasure set, and turns the
// coins a player collected into a match reward. The music hurries while a monster is near.
#include <array>
#include <string>
#include <vector>

#include "engine/core/fields.h"
#include "engine/core/ref.h"
#include "engine/math/vector3.h"
#include "game/core/localization_string.h"
#include "game/network/client_singleton.h"
#include "game/network/network_types.h"
#include "game/network/sync_action_id.h"

class ActorController;
class ActorActionLift;
class ActorSync;
class IngameItembox;
class IngameTresurebox;
class PoolingSoundPlayer;
struct BlastData;
namespace IngameObject {
class DropperObject;
class EnemyDepotObject;
}  // namespace IngameObject

class IngameTagManager : public Project::Networking::ClientSingleton<IngameTagManager> {
 public:
  engine::Ref<IngameItembox> eventItemBox;
  engine::Ref<IngameTresurebox> tresureBox;
  engine::Ref<engine::SceneObject> tresureList;
  std::string eventName = "Event_2023_EndOfWinter_Exchange";
  std::string eventRewardItemName = "gem_red";
  engine::Ref<IngameObject::EnemyDepotObject> depot;
  LocalizationString deamonApperText;
  float nearDeamonDistance = 5.0f;
  bool isDangerState = false;

  bool IsEvent() const;
  bool IsNearMonsters() const;
  engine::Transform* NearbyMonster(engine::Vector3 position) const;

  void Start() override;
  void LateUpdate() override;
  void OnDestroy() override;
  void VisitFields(engine::FieldVisitor& v) override;

 private:
  void Depot_onInstanced();
  void ActorManager_onActorEntry(ActorController* actor);
  void IngameManager_onResult();
  static void Judge(ActorController* actor);
  bool subscribedResult = false;
};

// On every player actor: a player thrown by a monster fails.
class IngameTagJudgingMachine : public engine::Behaviour {
 public:
  engine::Ref<ActorController> controller;

  void Awake() override;
  void OnDestroy() override;

 private:
  void Controller_onLiftThrow(ActorActionLift* thrower);
};

// On each monster actor: its lives, the beans' damage, the drops and the rule that a monster
// lifts only players.
class ActorTagDemonHelper : public engine::Behaviour {
 public:
  using SyncActionId = Project::Networking::SyncActionId;
  using Value = Project::Networking::Value;

  static std::vector<engine::Ref<ActorTagDemonHelper>>& tagList();

  int life = 20;
  float beanParalysisTime = 2.0f;
  engine::Ref<PoolingSoundPlayer> finishSe;
  engine::Ref<PoolingSoundPlayer> deathSe;
  engine::Ref<ActorController> controller;
  engine::Ref<IngameObject::DropperObject> dropper;
  SyncActionId syncDamageId;
  std::vector<Value> sendDamageData = std::vector<Value>(3);

  bool IsDead() const { return life < 1; }
  ActorSync* sync() const;

  void Awake() override;
  void Start() override;
  void OnEnable() override;
  void OnDisable() override;
  void OnDestroy() override;
  void VisitFields(engine::FieldVisitor& v) override;

 private:
  void Controller_onBlast(const BlastData& blast);
  void Controller_onDisappear();
  void OnSyncDamage(int throwerSyncId, engine::Vector3 point, engine::Vector3 normal);
};
