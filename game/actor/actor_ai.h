#pragma once
// ActorAi: the vocabulary of a computer-controlled actor's behaviour graph: queries about the
// actor, its surroundings, the course and the match, and commands that move the actor (through
// its navigation agent and input), press its buttons and play actions. It writes the
// skill-dependent weights into the graph's variables whenever the level changes, and turns the
// mover's events into graph triggers. It runs on the owner's copy only.
#include <optional>
#include <string>
#include <vector>

#include "engine/core/behaviour.h"
#include "engine/core/ref.h"
#include "engine/math/quaternion.h"
#include "engine/math/vector3.h"
#include "engine/physics/layer_mask.h"
#include "game/actor/state_machine_runner.h"
#include "game/core/list_helper.h"
#include "game/core/range_float.h"

class ActorController;
class ActorNavAgent;
class ActorStateMachine;
class ActorSync;
class WaypointRoute;
class WaypointLink;

class ActorAi : public engine::Behaviour {
 public:
  struct AdvancedSearchOption {
    enum class OutType : int { Nearby = 0, Random = 1 };
    float range = 0.0f;
    float angle = 0.0f;
    bool isRaytest = false;
    OutType outType = OutType::Nearby;
    bool isDontNull = false;
    void VisitFields(engine::FieldVisitor& v) {
      v("range", range)("angle", angle)("isRaytest", isRaytest)("outType", outType)("isDontNull", isDontNull);
    }
  };
  using Targets = std::vector<engine::Transform*>;

  // What computer players look for on the stage, answered by the layers that place it: the tag
  // mode (game/ingame) and the coins (game/ingame/gimmicks) set their lookups when their
  // libraries start; unset, there are none.
  struct StageLookups {
    // The tag match's monster nearest to a point, and every monster; none without a tag match.
    engine::Transform* (*nearbyMonster)(engine::Vector3 position) = nullptr;
    Targets (*monsters)() = nullptr;
    // This client's coins in play: the nearest to a point, and all of them.
    engine::Transform* (*nearbyCoin)(engine::Vector3 position) = nullptr;
    Targets (*coins)() = nullptr;
  };
  static StageLookups stageLookups;

  engine::LayerMask ostacleLayerMask;
  engine::Ref<ActorStateMachine> stateMachine;
  engine::Ref<ActorController> controller;
  engine::Ref<ActorNavAgent> agent;
  int _cpuLevel = 10;
  int _currentCpuLevel = 0;

  // ---- identity ----
  int cpuLevel() const { return _cpuLevel; }
  void cpuLevel(int level);
  WaypointRoute* route() const;
  engine::Vector3 position() const;
  engine::Vector3 centerPosition() const;
  engine::Quaternion rotation() const;
  engine::Vector3 startPosition() const;
  engine::Quaternion startRotation() const;
  bool startSitting() const;
  engine::Transform* target() const;
  engine::Vector3 destination() const;
  ActorSync* sync() const;
  static ActorController* LocalPlayer();
  std::vector<ActorController*> EntryPlayers() const;
  std::vector<ActorController*> OtherPlayers() const;

  // ---- geometry ----
  bool IsInRange(engine::Vector3 point, float range) const;
  bool IsInRange(const engine::Transform* object, float range) const;
  bool IsLookAt(engine::Vector3 point, float angle) const;

  // ---- route ----
  WaypointLink* GetFollowWaypoint() const;
  bool IsEnterFollowWaypointRange() const;
  bool CurrentPositionIsNearerThanDestination() const;

  // ---- targets ----
  engine::Transform* NearbyMonster() const;
  engine::Transform* GetAdvancedSearchMonster(const AdvancedSearchOption& option) const;
  engine::Transform* GetAdvancedSearchPlayer(const AdvancedSearchOption& option) const;
  engine::Transform* GetAdvancedSearchTargets(const Targets& list, const AdvancedSearchOption& option) const;
  engine::Transform* GetNearbyPlayer() const;
  engine::Transform* GetNearbyPlayerWithRaytest() const;
  engine::Transform* GetRandomPlayer(float range) const;
  Targets WithinRangeTargets(const Targets& list, float range) const;
  Targets WithinAngleTargets(const Targets& list, float angle) const;
  Targets WithinRangeAndAngleTargets(const Targets& list, float range, float angle) const;
  Targets RaytestTargets(const Targets& list) const;
  engine::Transform* NearbyTarget(const Targets& list) const;
  static engine::Transform* RandomTarget(const Targets& list);
  engine::Transform* GetNearTriggerItem() const;
  engine::Transform* GetNearbyCoin() const;
  // The behaviour graph a computer player plays on the current stage.
  static std::string StageGraph(const std::string& graphName);
  engine::Transform* GetRandomCoin(float range) const;

  // ---- points ----
  engine::Vector3 GetRandomAround(RangeFloat range, RangeFloat angle) const;
  engine::Vector3 GetRandomMeshPoint(float radius) const;
  engine::Vector3 GetRandomEscapedMeshPoint(float escapeRange, float radius) const;

  // ---- movement ----
  void MoveStop();
  bool MoveToTarget(engine::Transform* newTarget, float distance);
  void MoveToPosition(engine::Vector3 point, float sampleRange);
  void MoveToForward();
  void SetMoveAmount(float amount);
  void SetMoveAmount(const RangeFloat& range);
  float speedRate() const;
  bool IsDuringDushEffects() const;
  bool IsNeedsJump() const;
  bool IsNeedsDive() const;
  bool IsDropPoint() const;
  bool IsWallPoint() const;
  bool IsReachedDestination() const;
  bool IsStopped() const;
  bool IsMoveNext() const;
  bool IsSlideFriction() const;
  bool IsClimbGrab() const;
  bool IsClimbBusy() const;
  bool IsClimbing() const;
  bool CanDive() const;

  // ---- buttons and actions ----
  void SetJumpButton();
  void SetActionButton();
  void SetPunchButton();
  void PlayAction(const std::string& actionName);
  void PlayEmote(const std::string& emoteId);
  bool IsActionPlaying() const;

  // ---- lift ----
  bool CanLifted() const;
  bool IsLifting() const;
  bool IsLiftingTargetForThrowing() const;
  bool IsBeingCaught() const;
  bool IsNearbyItem() const;
  bool IsNearbyObstacle() const;

  // ---- state ----
  bool IsSitting() const;
  static bool IsIngame();
  static bool IsIngameInterfaceReady();
  static bool IsIngameReady();
  bool IsReady() const;
  bool IsFinished() const;

  // ---- graph ----
  void SetStateTrigger(const std::string& key, const std::vector<GraphValue>& args = {});
  // None when the variable does not hold a weight list.
  std::optional<std::vector<NameWeight>> GetWeightList(const std::string& key) const;
  void SetWeightList(const std::string& key, const std::vector<NameWeight>& list);
  void SetRangeFloat(const std::string& key, const RangeFloat& range);
  static void SetWeight(std::vector<NameWeight>& list, const std::string& value, float weight);
  float GetWeight(float minLevelWeight, float maxLevelWeidht) const;
  void OnChangeCpuLevel();

  // Mover events.
  void Mover_onBlow(engine::Vector3 power);
  void Mover_onBeCaught(bool caught);
  void Mover_onFall();
  void Mover_onRetry();

  void VisitFields(engine::FieldVisitor& v) override;
  void Awake() override;
  void Start() override;
  void Update() override;
  void OnDestroy() override;

 private:
  // The graph's calls into this vocabulary.
  void RegisterOperations();
  // The tag monsters of the match, without this actor.
  Targets Monsters() const;
  engine::Transform* behaviourTransform() const { return transform(); }
};

inline ActorAi::StageLookups ActorAi::stageLookups{};

ENGINE_ENUM_NAMES(ActorAi::AdvancedSearchOption::OutType, {ActorAi::AdvancedSearchOption::OutType::Nearby, "Nearby"},
                  {ActorAi::AdvancedSearchOption::OutType::Random, "Random"});
