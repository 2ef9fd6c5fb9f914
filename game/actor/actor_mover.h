/*
 * Holds the mover's state, its tuning component and the small interface it needs from the actor.
 * The actor's mode is spread over two state machines (climbing and diving), countdown timers and
 * plain flags; the inline queries work out their answers from these, so one write can change
 * several answers at once. Many fields are public because neighbours read them directly: the
 * navigation agent reads flags such as isFall and inWater, the current force and the tuning, and
 * listens to the landing, retry and effect events. A change to when a flag or event is raised
 * therefore changes how computer players steer.
 */
#pragma once
// ActorMover: the character's physics mover. It draws nothing and owns no mesh: it moves the
// actor's rigid body (a foot box and a body capsule) by forces, velocity changes and moves of
// the body. The input part (or the navigation agent through it) writes a request each frame;
// the physics steps of the next frame detect the ground, walk or steer in the air, turn, jump,
// grab and climb ledges, dive, and keep the state flags and timers the animation, the hub and
// the computer players read. Its tuning lives on the sibling ActorMoverConfig.
// Only the copy this client owns runs (the hub disables the others); setters and events work
// on every copy, so the network link replays the owner's changes through them.
#include <array>
#include <memory>
#include <vector>

#include "engine/core/behaviour.h"
#include "engine/core/event.h"
#include "engine/core/fields.h"
#include "engine/core/ref.h"
#include "engine/math/quaternion.h"
#include "engine/math/vector3.h"
#include "engine/physics/layer_mask.h"
#include "engine/physics/collision.h"
#include "engine/physics/physic_material.h"
#include "engine/physics/physics_types.h"
#include "engine/physics/raycast_hit.h"
#include "engine/time/routine.h"
#include "engine/tween/animation_curve.h"

namespace engine {
// These types appear below only behind a Ref or a pointer, so a declaration is enough here. A
// source that calls into them has to include their own headers.
class BoxCollider;
class CapsuleCollider;
class Camera;
class CameraImpulseSource;
class Collider;
class Rigidbody;
class SceneObject;
class Transform;
}  // namespace engine

namespace IngameObject {
class BounceObject;
}
class ActorAnimation;
class ActorActionLift;
class PoolingSoundPlayer;

// What the mover asks of the actor it moves (the hub implements it).
class IActorMoverOwner {
 public:
  virtual ~IActorMoverOwner() = default;
  virtual engine::Vector3 centerPoint() const = 0;
  virtual bool IsActionPlaying() const = 0;
};

// The mover's tuning, set on the actor template.
class ActorMoverConfig : public engine::Behaviour {
 public:
  float moveSpeed = 2.0f;
  float jumpSpeed = 5.1f;
  float jumpMoveRate = 1.25f;
  // The navigation agent copies this into its planner once, in its Start, so a later change
  // reaches the mover's readers but not the planner.
  float rotationSpeed = 400.0f;
  float divingMoveRate = 2.0f;
  float divingAngRate = 1.0f;
  float moveRateWhenBodyOnGround = 3.0f;
  float moveRateWhenFlying = 3.0f;
  float moveRateWhenDiving = 5.0f;
  float moveDamping = 0.25f;
  float influenceRateOfGroundFriction = 0.5f;
  // Falls in a straight line from 1 at time 0 to 0 at time 1; at 0.25, for example, it gives 0.75.
  engine::AnimationCurve amountForJumpInput = engine::AnimationCurve::Linear(0.0f, 1.0f, 1.0f, 0.0f);
  // The navigation agent's Jump also uses this as the holding time for targets two units away or
  // more. It falls back to 0.3 when there is no config, so keep that literal in step with this
  // default.
  float allowTimeForJumpInput = 0.3f;
  // Lower bound of the jump times the navigation agent computes, and its holding time for targets
  // nearer than two units. Its fallback without a config is the same 0.1.
  float minTimeForJumpInput = 0.1f;
  float angularDragWhenStanding = 3.0f;
  float angularDragWhenDown = 0.5f;
  float angularDragWhenFlying = 1.0f;
  float angularDragWhenDiving = 5.0f;
  float angularDragWhenGetUp = 50.0f;
  float onGroundAngle = 80.0f;
  float onGroundHeight = 0.15f;
  float brakeRate = 0.5f;
  float moveGroundAngle = 45.0f;
  float freezeRotationCapacity = 1.0f;
  float impactVelocityOnLanding = 100.0f;
  engine::LayerMask groundLayer;
  engine::LayerMask groundRaycastLayer;
  engine::LayerMask avoidLayer;
  float downRate = 0.5f;
  float downTime = 0.2f;
  float friezeTimeWasFall = 1.5f;
  float friezeTimeWasDown = 0.5f;
  float getupRotationSpeedRate = 1.25f;
  float waterDrag = 10.0f;
  float diveBouncePower = 100.0f;
  float diveHeight = 0.5f;
  float diveStopDelay = 0.5f;
  float diveMass = 100.0f;
  float climbGrabAngle = 10.0f;
  float climbGrabTime = 0.5f;
  float climbGrabVelocity = 1.0f;
  float climbStickingTime = 3.0f;
  float climbingTime = 1.0f;
  float climbBusyTime = 0.5f;
  // Up first, then over the edge.
  engine::AnimationCurve climbCurveXZ = engine::AnimationCurve::EaseInOut(0.4f, 0.0f, 1.0f, 1.0f);
  // The two climb curves overlap on purpose in time: at 0.3 only the height has begun to change,
  // from 0.4 to 0.6 both run, and after 0.6 only the sideways part is left. Moving the 0.4 below 0
  // or the 0.6 up to 1 would lose the order of rising first.
  engine::AnimationCurve climbCurveY = engine::AnimationCurve::EaseInOut(0.0f, 0.0f, 0.6f, 1.0f);
  std::shared_ptr<engine::PhysicMaterial> physicBody_stand;
  std::shared_ptr<engine::PhysicMaterial> physicBody_noSlip;
  // Carried by the template; no rule reads them.
  float jumpTorqueRate = 0.15f;
  float diveTimeForJumpInput = 0.2f;
  float climbDelayTime = 0.5f;

  void VisitFields(engine::FieldVisitor& v) override;
};

class ActorMover : public engine::Behaviour {
 public:
  // Release still counts as climbing for IsClimbing, but isLockGravityForClimb covers only Grab
  // and Climbing. A new state has to be placed in both queries and in the name table at the end of
  // the file.
  enum class ClimbState : int { Idle = 0, Grab = 1, Climbing = 2, Release = 3 };
  // Whatever is not Idle counts as diving, so Fire and Stoping keep isDiving true until the state
  // is set back to Idle.
  enum class DiveState : int { Idle = 0, Diving = 1, Fire = 2, Stoping = 3 };

  // The request of one frame.
  struct MoveInput {
    engine::Vector3 velocity;
    float jump = 0.0f;
  };

  // Movement modifiers that timed item effects put on the actor.
  class MoveEffect {
   public:
    struct Dush {
      float moveRate = 0.0f;
      float jumpRate = 0.0f;
      engine::Vector3 direction;
    };

    engine::Event<bool> onGravityInvalid;
    // Carries no data. The navigation agent only notes that something changed and looks at the
    // list itself in its next Update, so the list has to be up to date by then.
    engine::Event<> onDushEffectChanged;
    // An entry in this list is the whole test of IsDuringDushEffects; one that is left behind
    // keeps the actor in that state. Meanwhile the navigation agent steers for path corners and
    // stops measuring whether the actor is blocked.
    std::vector<std::shared_ptr<Dush>> dushEffects;
    bool forceSheld = false;

    bool gravityInvalid() const { return gravityInvalid_; }
    void gravityInvalid(bool value);
    void AddDushEffect(const std::shared_ptr<Dush>& dush, bool isAdd);
    bool IsDuringDushEffects() const { return !dushEffects.empty(); }

   private:
    // Private, so outside code has to use the setter that sits beside onGravityInvalid and cannot
    // flip the flag unnoticed.
    bool gravityInvalid_ = false;
  };

  struct ContactObject {
    engine::Ref<engine::SceneObject> gameObject;
    std::vector<engine::ContactPoint> contactPoints;
  };

  struct BodyHit {
    int layer = 0;
    engine::Vector3 normal;
    engine::Vector3 point;
    float distance = 0.0f;
    engine::Ref<engine::Collider> collider;
    bool fromFoot = false;
  };

  // ---- named constants ----
  static constexpr float MinMoveSqrVelocity = 0.2f;
  static constexpr float flyingTime = 0.3f;
  static constexpr float jumpFriezeTime = 0.5f;
  static constexpr float jumpFriezeTimeOutWater = 0.5f;
  static constexpr float jumpDelayTimeOnLand = 0.1f;
  static constexpr float forceToBeParalyzed = 300.0f;
  static constexpr float paralysisPerForce = 2000.0f;
  static constexpr float paralysisPerTorque = 200.0f;
  static constexpr float impulsePerForce = 400.0f;
  static constexpr float nonParalyzingImpactAngle = 10.0f;
  static constexpr float staggerImpactForce = 100.0f;
  static constexpr float staggerImpactAngle = 10.0f;
  static constexpr float stopHeight = 1000.0f;
  static constexpr float slidingSpeed = 1.0f;
  static constexpr float rampageMinValue = 1.0f;
  static constexpr float rampageMaxValue = 3.0f;
  static constexpr float rampageRecoveryTime = 0.5f;

  // ---- events ----
  engine::Event<bool> onJump;
  // The navigation agent reads the argument as "the planner has lost the actor": true makes it
  // warp the planner and ask for a new destination, false only resets its jump and lag tracking.
  engine::Event<bool> onLanding;
  engine::Event<> onFall;
  engine::Event<bool> onDown;
  // Handled by the navigation agent like a hard landing, with a warp and a new destination, since
  // the actor may now be far from its planned path.
  engine::Event<> onRetry;
  engine::Event<engine::Vector3> onBlow;
  engine::Event<bool> onBeCaught;
  engine::Event<bool> onRampage;
  engine::Event<bool> onParalysis;
  engine::Event<engine::Vector3> onMoveNext;
  engine::Event<DiveState> onChangeDiveState;
  engine::Event<ClimbState> onChangeClimbState;

  // ---- fields ----
  float maxAngularVelocity = 14.0f;
  float maxDepenetrationVelocity = 20.0f;
  IActorMoverOwner* owner_ = nullptr;  // the hub on the same object, found at creation
  engine::Ref<ActorMoverConfig> config;
  MoveInput input;
  MoveInput localInput;
  MoveEffect effect;
  engine::Ref<engine::Camera> mainCamera;
  engine::Ref<engine::CameraImpulseSource> impulse;
  bool isUseImpulse = false;
  bool isBeingCaughtEscape = false;
  engine::Ref<ActorActionLift> beingCaughtOwner;
  float groundHeight = 0.0f;
  float groundFriction = 0.0f;
  // Starts as straight up, so code that measures a slope before the first ground check sees level
  // ground and not a zero vector.
  engine::Vector3 groundNormal = engine::Vector3::up();
  engine::Vector3 groundPosition;
  bool isFlying = false;
  // Separate from isFlying, and the navigation agent treats them differently: both stop its
  // planning, but only this one breaks off a jump in progress and holds back the request for a new
  // destination.
  bool isFall = false;
  // While set, the navigation agent sends its direction without scaling it by moveAmount, so a
  // slow walker still gives full input when down.
  bool isDown = false;
  bool inWater = false;
  bool inLava = false;
  bool inFlyingArea = false;
  engine::Vector3 lastPoint, fallPoint, startPoint;
  engine::Quaternion startRotation = engine::Quaternion::identity();
  float radius = 0.0f;
  engine::Ref<engine::BoxCollider> footCollider;
  engine::Ref<engine::CapsuleCollider> bodyCollider;
  float dropHeight = 5.0f;
  bool isControllerReady = false;
  float _downTimer = 0.0f;
  // The timers are read through the queries below as "greater than zero means running". Zero and a
  // small negative remainder both count as finished, so a countdown does not need to stop exactly
  // at zero.
  float _paralysisTimer = 0.0f;
  float _friezeTimer = 0.0f;
  float _jumpDelayTimer = 0.0f;
  float _flyingTimer = 0.0f;
  float _nonslipTimer = 0.0f;
  bool _onGround = false;
  bool _onGroundCollision = false;
  bool _onCollision = false;
  bool _isBeingCaught = false;
  // A fixed buffer of five hits kept as a member, so filling it needs no allocation. A query that
  // writes here must be limited to the array's size.
  std::array<engine::RaycastHit, 5> rayResuts;
  // The navigation agent turns its sensors towards this when its length is at least 0.1, and
  // towards the body's forward otherwise. Leaving an old value here would keep the sensors
  // pointing the old way.
  engine::Vector3 currentForce;
  float standRate = 1.0f;
  float rampageValue = 1.0f;
  engine::Vector3 tryForce;
  bool lastOnGround = false;
  engine::Vector3 lastForce;
  float _currentVectoryRate = 0.0f;
  engine::Ref<ActorAnimation> animation;
  bool _isFreezeRotation = false;
  float lavaTorqueMagnitude = 10.0f;
  float getupRotationSpeed = 0.0f;
  engine::CollisionDetectionMode oldDetectionMode = engine::CollisionDetectionMode::Discrete;
  std::vector<ContactObject> contactObjects;
  bool isBodyPhysicNoSlip = false;
  float predictedAngleTime = 300.0f;
  bool isJumpInput = false;
  bool useJump = false;
  float jumpContinueTimer = 0.0f;
  float currentJumpRate = 0.0f;
  float forceJumpTime = 0.0f;
  float impulseStartGain = 1.0f;
  float impulseStartSustainTime = 0.0f;
  float impulseStartDecayTime = 0.0f;
  // Climbing.
  engine::Ref<engine::Transform> climbCheckPoint;
  engine::Ref<engine::Transform> climbCheckUpPoint;
  ClimbState _climbState = ClimbState::Idle;
  engine::Vector3 climbStartPosition;
  engine::Vector3 climbGoalPosition;
  engine::Vector3 climbDirection;
  bool isClimbPoint = false;
  float climbTimer = 0.0f;
  float climbBusy = 0.0f;
  bool climbInputed = false;
  engine::Ref<engine::SceneObject> climbTarget;
  engine::Ref<engine::SceneObject> climbTargetObject;
  // Diving.
  engine::Ref<IngameObject::BounceObject> diveBounce;
  DiveState diveState = DiveState::Idle;
  bool useDive = false;
  float divingTimer = 0.0f;
  float defaultMass = 1.0f;
  float defaultFootBounce = 0.0f;
  float defaultBodyBounce = 0.0f;
  engine::LayerMask staggerImpactLayer;

  // ---- queries ----
  IActorMoverOwner* owner() const { return owner_; }
  // Returns what the Ref holds now, which is null when no body is set, so callers have to test the
  // result.
  engine::Rigidbody* body() const { return body_.get(); }
  bool onGround() const;
  bool onGroundCollision() const;
  bool onCollision() const { return _onCollision; }
  bool isBeingCaught() const { return _isBeingCaught; }
  void isBeingCaught(bool value);
  float paralysisTimer() const { return _paralysisTimer; }
  float friezeTimer() const { return _friezeTimer; }
  ClimbState climbState() const { return _climbState; }
  // Ownership is read from the component's enabled flag, which works because the hub disables the
  // copies owned elsewhere. Disabling this mover for another reason would make the client's own
  // actor report as not its own.
  bool isMine() const { return enabled(); }
  float scale() const;
  engine::Vector3 centerPoint() const;
  bool IsActionPlaying() const;
  bool IsSit() const;
  bool IsLieDown() const;
  float velocityRate() const { return _currentVectoryRate; }
  engine::Vector3 GetVelocity() const;
  // The navigation agent divides distances by this to estimate travel times. It guards against
  // zero itself, and a new caller that divides has to do the same.
  float GetCurrentMoveSpeed() const;
  float GetCurrentMoveSpeedRate() const;
  // Compares squared lengths, so the real threshold is about 0.45: a force of (0.4, 0, 0) gives
  // 0.16 and does not count, while (0.5, 0, 0) gives 0.25 and does.
  bool IsWalkingSpeed() const { return tryForce.sqrMagnitude() > 0.2f; }
  bool IsSlideFriction() const;
  bool isParalysis() const { return _paralysisTimer > 0.0f; }
  bool isFrieze() const { return _friezeTimer > 0.0f; }
  bool isJumpDelay() const { return _jumpDelayTimer > 0.0f; }
  bool isNonslip() const { return _nonslipTimer > 0.0f; }
  bool isDownRate() const;
  bool IsAbnormalState() const;
  bool CanDive() const;
  bool isDiving() const { return diveState != DiveState::Idle; }
  bool IsClimbing() const { return _climbState != ClimbState::Idle; }
  // While this is true the navigation agent gives no steering at all, neither across a link nor
  // towards its goal.
  bool IsClimbGrabBusy() const;
  bool isLockGravityForClimb() const { return _climbState == ClimbState::Grab || _climbState == ClimbState::Climbing; }
  engine::Vector3 climbGrabPoint() const;
  float rampageValueRate() const;

  // ---- body switches ----
  void SetKinematic(bool kinematic);
  void SetDetectCollisions(bool enable);
  void UseGravity(bool use);
  void SetFreezeRotation(bool enable);
  void SetInWater(bool enable);
  void SetInLava(bool enable);
  void ResetMass();
  void ResetBounce();

  // ---- pushes ----
  void AddForce(engine::Vector3 force, engine::ForceMode mode = engine::ForceMode::Impulse);
  void AddForceAtPoint(engine::Vector3 force, engine::Vector3 point, engine::ForceMode mode = engine::ForceMode::Impulse);
  // The default mode differs from the two pushes above. VelocityChange ignores the body's mass,
  // while Impulse is divided by it: a push of 100 on a mass of 100 adds a speed of 1 as an
  // Impulse, but 100 as a VelocityChange.
  void AddForceTorque(float force, engine::ForceMode mode = engine::ForceMode::VelocityChange);
  void GenerateImpulse(float gain);

  // ---- jump ----
  void StartJump(float jumpRate, float moveRate, bool isAutoJump);

  // ---- placement ----
  void SetPosition(engine::Vector3 position);
  void SetPosition(engine::Vector3 position, engine::Quaternion rotation);
  void ReturnFallPosition();
  void ReturnStartPosition();

  // ---- ground ----
  void CheckGround();

  // ---- stun, freeze, non-slip ----
  void AddParalysis(float seconds);
  void ResetParalysis(bool isForce);
  void OnNoticeParalysis(bool enable);
  void AddFrieze(float seconds);
  // Clears the timer and does nothing else, so no event tells listeners that the freeze ended
  // early.
  void ResetFrieze() { _friezeTimer = 0.0f; }
  void AddNonslip(float seconds);

  // ---- climbing ----
  void SetClimbState(ClimbState state);
  void ReleaseClimbling();
  void SetCollisionTrigger(bool enable);
  bool CheckClimbPosition(bool isGrap);
  bool UpdateClimbPosition(engine::Transform* anchor, bool isGrap);

  // ---- diving ----
  void SetDiveState(DiveState state);
  void StartDive();
  void FireDive();
  void StopDive();
  IngameObject::BounceObject* AddBounce(float bouncePower, PoolingSoundPlayer* sound);

  // ---- carried and struggle ----
  void OnChangeBecaught();
  void ReleaseChangeBecaught();
  void SetRampage(bool isJump);
  void UpdateRampage();

  // ---- down state ----
  void OnDown(bool down);

  // ---- lifecycle ----
  void Awake() override;
  void Start() override;
  void Update() override;
  void LateUpdate() override;
  void FixedUpdate() override;
  void OnCollisionEnter(const engine::Collision& collision) override;
  void OnCollisionStay(const engine::Collision& collision) override;
  void OnCollisionExit(const engine::Collision& collision) override;
  void OnTriggerEnter(engine::Collider* other) override;
  void OnDestroy() override;
  void VisitFields(engine::FieldVisitor& v) override;

 private:
  void SetFall();
  void Land();
  void OnForce(engine::Vector3 force);
  void UpdateStandRate();
  void UpdateWalk(float dt);
  void UpdateDownState();
  void UpdateRotation(float dt, engine::Vector3 direction);
  void UpdateJump(float dt);
  void UpdateClimbing(float dt);
  void UpdateFlyingAndFall();
  void UpdateBodyMaterial();
  void OnClimbingCollide(engine::Collider* other);
  void DisarmAndStopDive();
  bool IsInputDirection(engine::Vector3 direction) const;
  float GroundFrictionOf(const engine::Collider* collider) const;
  float BodyLinearDragForCap() const;
  void RecordContact(const engine::Collision& collision, bool replace);
  engine::Routine DiveStopRoutine();
  void OnGravityInvalidChanged(bool on);
  // Dereferences without a test, so config must be set before a rule that reads the tuning runs.
  // Code that may run earlier has to check config first, as the navigation agent does.
  const ActorMoverConfig& cfg() const { return *config; }

  engine::Ref<engine::Rigidbody> body_;
  // Refers to the running DiveStopRoutine, which lives across frames; without the handle, later
  // code could not stop the one in progress.
  engine::RoutineHandle diveStopRoutine_;
};

ENGINE_ENUM_NAMES(ActorMover::ClimbState, {ActorMover::ClimbState::Idle, "Idle"},
                  {ActorMover::ClimbState::Grab, "Grab"}, {ActorMover::ClimbState::Climbing, "Climbing"},
                  {ActorMover::ClimbState::Release, "Release"});
// The strings repeat the enumerators letter for letter, unusual spelling included, so renaming a
// state means changing both halves of its entry.
ENGINE_ENUM_NAMES(ActorMover::DiveState, {ActorMover::DiveState::Idle, "Idle"},
                  {ActorMover::DiveState::Diving, "Diving"}, {ActorMover::DiveState::Fire, "Fire"},
                  {ActorMover::DiveState::Stoping, "Stoping"});
