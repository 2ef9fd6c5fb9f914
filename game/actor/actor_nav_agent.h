#pragma once
// ActorNavAgent: steers a computer-controlled actor over the stage's navigation mesh. It plans
// with the engine's agent on the same object but never moves the body: it feeds direction
// requests and jump presses into the actor's input, as a pad would, so all movement goes through
// the mover. It decides where to walk (a point, a followed target, a direction), when to jump
// (across links, onto walls and ledges, when blocked), when to slow at drops and walls, and when
// to ask the behaviour for a new goal.
#include "engine/core/behaviour.h"
#include "engine/core/ref.h"
#include "engine/math/vector3.h"
#include "engine/nav/nav_mesh_agent.h"
#include "engine/nav/nav_types.h"
#include "engine/time/routine.h"
#include "game/core/range_float.h"

class ActorInput;
class ActorMover;
class ActorTriggerCollect;

// Something that wants to be walked to at a particular spot (coins).
class INavTarget {
 public:
  virtual ~INavTarget() = default;
  virtual engine::Vector3 navigatePosition() = 0;
};

class ActorNavAgent : public engine::Behaviour {
 public:
  // Bit masks of the mesh's areas.
  enum class AreaMask : int { Walkable = 0, DontWalkable = 2, Jump = 4, DontJump = 8 };

  static constexpr float dropStopTime = 5.0f;
  static constexpr float minJumpDistance = 2.0f;
  static constexpr float MinMoveSqrVelocity = 0.2f;

  // Designer values.
  engine::Ref<engine::Transform> target;
  float targetDistance = 1.0f;
  float offmeshLinkJumpAngle = 25.0f;
  float jumpAccuracy = 1.0f;
  float moveAmount = 1.0f;
  float moveRange = 1.0f;
  engine::Ref<ActorTriggerCollect> jumpTest, dropTest, wallTest, climbTest, climbTest2, liftTest, itemTest;
  bool useJump = true;
  float noJumpTargetRange = 1.5f;
  float wallJumpAngle = 20.0f;
  float heightToJump = 1.0f;
  RangeFloat movePredictionRange{2.0f, 5.0f};
  float jumpIfMovePredictionTiming = 0.5f;
  float updateTime = 1.0f;  // carried, not read

  // Run-time state.
  engine::Ref<engine::NavMeshAgent> agent;
  engine::Ref<ActorInput> input;
  engine::Ref<ActorMover> mover;
  engine::Ref<INavTarget> navTarget;
  engine::Vector3 _destination;
  bool isMoving = false;
  bool isPause = false;
  bool isAgentDirty = false;
  bool isMoveNextRequest = false;
  bool isJumping = false;
  float _dropStopTimer = 0.0f;
  bool _onNavMesh = false;
  engine::NavMeshHit _NavMeshHit;
  bool _navMeshUpdated = false;
  engine::Vector3 tryNext;
  bool _onInputMove = false;
  float _jumpIfMovementPredictionTimer = 0.0f;
  engine::RoutineHandle _jumpRoutine;
  bool onEffectChanged = false;
  float nextDistance = 0.0f;
  bool isNeedsJump = false;
  bool isDirectionIfTravel = false;

  engine::Vector3 destination() const { return _destination; }
  void destination(engine::Vector3 value) { _destination = value; }

  // Commands.
  void MoveToPosition(engine::Vector3 position, float sampleRange);
  void MoveToTarget(engine::Transform* newTarget, float distance);
  void MoveToDirection(engine::Vector3 direction);
  void MoveStop();
  void SetMoveAmount(float amount) { moveAmount = amount; }

  // Queries.
  bool IsReachedDestination() const;
  bool IsStopped() const { return !isMoving; }
  bool IsPathPartial() const;
  bool IsMoveNext();
  bool IsNeedsJump();
  bool IsNeedsDive();
  bool IsDropPoint() const;
  bool IsWallPoint() const;
  float speed() const;
  float speedRate() const;
  bool OnGround() const;
  bool IsFlying() const;
  bool CanDive() const;
  bool IsDuringDushEffects() const;
  bool IsWalkingSpeed() const;
  bool Raycast(engine::Vector3 position) const;
  engine::Vector3 SamplePosition(engine::Vector3 position, float maxDistance) const;
  bool IsOnNavMesh();
  bool IsNavMeshArea(AreaMask mask);
  bool IsDirectionIfTravel(engine::Vector3 d, float angle) const;
  float GetJumpTime(float distance, float height) const;

  // Re-synchronising the agent with the actor.
  void AgentWarpPosition();
  void AgentUpdatePosition(bool warp);

  // Mover events.
  void Mover_onLanding(bool isImpact);
  void Mover_onRetry();
  void Mover_onJump(bool selfJump);
  void Effect_onChanged();

  void VisitFields(engine::FieldVisitor& v) override;
  void Awake() override;
  void Start() override;
  void Update() override;
  void LateUpdate() override;
  void FixedUpdate() override;
  void OnDestroy() override;

 private:
  engine::Transform* actorTransform() const;
  engine::Vector3 actorPosition() const;
  engine::Vector3 facing() const;
  void UpdateAgent();
  void UpdateAgentDestination();
  void InputMove(engine::Vector3 direction);
  void StartTrackedJump(engine::Vector3 jumpTarget, float jumpTime, float delay);
  engine::Routine Jump(engine::Vector3 jumpTarget, float jumpTime, float delay, bool tracked);
  bool IsSliding() const;
};
