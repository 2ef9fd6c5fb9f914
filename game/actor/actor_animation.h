#pragma once
// ActorAnimation: turns the mover's state and events into the actor's animator parameters, keeps
// the sit mode (standing, seated, lying) and passes the animator's named actions on.
// ActorAnimationEvent: on the animator's object, plays the sounds the clips name.
// Only the owner's copy drives the animator; the other copies receive its parameters.
#include <string>

#include "engine/anim/animator.h"
#include "engine/core/behaviour.h"
#include "engine/core/event.h"
#include "engine/core/ref.h"
#include "engine/math/vector3.h"
#include "engine/time/routine.h"
#include "game/actor/actor_mover.h"
#include "game/presentation/animator_state_helpers.h"

class ActorAnimation : public engine::Behaviour, public IAnimatorActionCallback {
 public:
  // Animator parameter hashes, fixed names.
  static int32_t velocityId();
  static int32_t jumpId();
  static int32_t damageId();
  static int32_t downId();
  static int32_t directionXId();
  static int32_t directionYId();
  static int32_t liftId();
  static int32_t rampageId();
  static int32_t stunnedId();
  static int32_t sitId();
  static int32_t climbId();

  static constexpr float blowPerForce = 200.0f;
  static constexpr float rampageMinValue = 0.3f;

  engine::Event<const std::string&> onAnimatorAction;
  engine::Event<int> onSitModeChanged;
  float walkSpeedRate = 1.0f;
  engine::Ref<engine::Animator> animator;
  engine::Ref<ActorMover> mover;
  int _sitMode = 0;
  bool _sitDirty = false;

  // A larger actor walks with a slower blend.
  float speedRate() const;
  int sitMode();
  bool IsSit() { return sitMode() == 1; }
  bool IsLieDown() { return sitMode() == 2; }

  void Reload();
  void Reset();
  void OnSitMode(int nextMode, bool isForce);
  void OnSit(bool enable, bool isForce);
  void OnLieDown(bool enable);
  void SyncSitMode();
  void OnCallAction(const std::string& actionName) override;

  // Mover events.
  void OnJump(bool selfJump);
  void OnLanding(bool isImpact);
  void Mover_onChangeDown(bool isDown);
  void Mover_onRetry();
  void Mover_onBlow(engine::Vector3 power);
  void Mover_onBeCaught(bool enable);
  void Mover_onParalysis(bool enable);
  void Mover_onChangeDiveState(ActorMover::DiveState state);
  void Mover_onChangeClimbState(ActorMover::ClimbState state);

  void VisitFields(engine::FieldVisitor& v) override;
  void Awake() override;
  void Start() override;
  void Update() override;
  void OnDestroy() override;

 private:
  engine::Routine StruggleUpdate();
  engine::Routine ClearDiveJump();
  void SubscribeMover();
  void UnsubscribeMover();
  engine::RoutineHandle _struggleRoutine;
  bool _moverSubscribed = false;
};

class ActorAnimationEvent : public engine::Behaviour {
 public:
  float maxDistance = 10.0f;
  void PlaySound(const std::string& soundName);
  void VisitFields(engine::FieldVisitor& v) override;
  void Awake() override;
};
