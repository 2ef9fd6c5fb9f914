#pragma once
// ActorActionLift: the "lift" action. The actor grabs what stands in front of it, lifts it over
// its head, carries it for a time that shrinks with its weight and throws, drops or uses it; it
// also holds the throw items an item box or the bag hands out, one object after another while
// stock lasts. Every change of what is held is a synchronised step that the owner of the lifting
// actor decides and every copy carries out; a step is only accepted from the client that
// controls the actor.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/event.h"
#include "engine/core/ref.h"
#include "engine/core/template.h"
#include "engine/math/vector3.h"
#include "game/actor/actor_action.h"
#include "game/actor/lift_target.h"
#include "game/playerdata/throw_item.h"
#include "game/presentation/trigger_events.h"

class PoolingSoundPlayer;

class ActorActionLift : public ActorActionController, public ITriggerEvent {
 public:
  enum class State : int { None = 0, Busy = 1, Grab = 2, Creating = 3, Lift = 4, Lifting = 5, Throw = 6 };
  static constexpr float maxWeightToGrab = ILiftTarget::maxWeightToGrab;
  // Remaining lift time below which a held actor may break free.
  static constexpr float possibleEscapeTime = 0.25f;

  std::function<bool(ILiftTarget*)> onIsLiftTarget;
  engine::Event<State> onChangeState;
  engine::Event<float> onUpdateLiftTime;
  engine::Event<> onSwapThrowItem;
  engine::Ref<engine::Transform> catchPoint;
  engine::Ref<engine::Transform> liftPoint;
  engine::Ref<engine::Transform> usePoint;
  engine::Ref<engine::Transform> packingObj;
  // An inactive prototype object (pooled copies are spawned from it).
  engine::Ref<engine::SceneObject> throwItemEfcTemplate;
  std::string attachNode;
  engine::Vector3 throwForce;
  std::vector<engine::Ref<ILiftTarget>> targets;
  float catchTime = 0.25f;
  float liftTime = 5.0f;
  float timePerWeight = 50.0f;
  float liftUpSpeed = 2.0f;
  float liftUpAngSpeed = 128.0f;
  engine::Ref<PoolingSoundPlayer> liftSe;
  engine::Ref<ILiftTarget> _targetObject;
  engine::Ref<engine::SceneObject> _targetGameObject;
  float time = 0.0f;
  State _state = State::None;
  engine::RoutineHandle currentProcess;
  SyncActionId syncLiftUpActionId;
  SyncActionId syncThrowActionId;
  SyncActionId syncLiftReleaseId;
  SyncActionId syncCreateThrowItemId;
  SyncActionId syncIdleId;
  SyncActionId syncCreateToyId;
  std::shared_ptr<ThrowItem> currentThrowItem;

  ILiftTarget* targetObject() const;
  bool IsTargetObject() const;
  bool IsTargetForThrowing() const;
  bool IsStateIdle() const { return _state == State::None; }
  bool IsStateLifting() const { return _state == State::Lifting; }
  State state() const { return _state; }
  void state(State value);
  float liftTimeRate() const { return liftTime != 0.0f ? time / liftTime : 0.0f; }
  engine::Transform* attachBone() const;
  bool IsLifting() const;
  bool CanThrowItemAgain() const { return currentThrowItem && currentThrowItem->stockCount > 0; }
  bool IsLiftPossibleEscape() const { return time < possibleEscapeTime; }

  void Grab();
  void Lift(ILiftTarget* target);
  void Release();
  void OnCreateThrowItem(std::shared_ptr<ThrowItem> item, int32_t syncId);
  void CreateToy(const std::string& toyCollectionId);
  bool IsLiftTrget(ILiftTarget* target) const;
  void SetLiftState(int value);
  int GetLiftState() const;
  void OnCallAction(const std::string& actionName);
  void OnAnmStateIdle();
  void OnAnmStateLift();
  engine::Vector3 GetThrowTargetPos() const;

  // Senders of the synchronised steps (owner only, except the lift-up).
  void SyncLiftUpAction(int32_t targetSyncId);
  void SyncThrowAction(engine::Vector3 position, engine::Vector3 direction, bool isFirst);
  void SyncLiftReleaseAction();
  void SyncCreateThrowItem();
  void SyncIdle();
  void SyncCreateToy(const std::string& toyId, int32_t newSyncId);
  // Their handlers on every copy.
  void OnSyncLiftUpAction(int32_t targetSyncId);
  void OnSyncThrowAction(engine::Vector3 position, engine::Vector3 direction);
  void OnSyncLiftReleaseAction();
  void OnSyncCreateThrowItem(int32_t newSyncId);
  void OnSyncIdle();
  void OnSyncCreateToy(const std::string& toyId, int32_t newSyncId);
  void OnLiftRelease();

  void Input_onInputUpdate();

  void OnInit() override;
  void OnUninit() override {}
  void OnBeginAction() override;
  void OnEndAction() override;
  void OnUpdateAction() override {}

  void OnTriggerEnterEvent(engine::Collider* other) override;
  void OnTriggerExitEvent(engine::Collider* other) override;

  void VisitFields(engine::FieldVisitor& v) override;

 private:
  ILiftTarget* LiftTargetOf(engine::Collider* other) const;
  void OnGrabOff();
  void OnLiftUp(ILiftTarget* target);
  void SwapThrowTarget(ILiftTarget* target);
  void AttachPackingBack();
  void StartProcess(engine::Routine routine);
  void StopProcess();
  engine::Routine CatchProcess();
  engine::Routine LiftUpProcess();
  // The received step came from the client that controls this actor (always true offline).
  bool IsFromController(const char* step) const;
};

ENGINE_ENUM_NAMES(ActorActionLift::State, {ActorActionLift::State::None, "None"},
                  {ActorActionLift::State::Busy, "Busy"}, {ActorActionLift::State::Grab, "Grab"},
                  {ActorActionLift::State::Creating, "Creating"}, {ActorActionLift::State::Lift, "Lift"},
                  {ActorActionLift::State::Lifting, "Lifting"}, {ActorActionLift::State::Throw, "Throw"});
