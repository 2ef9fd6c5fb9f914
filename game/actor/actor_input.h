#pragma once
// ActorInput: the actor's command layer. For the local player it reads the merged input of the
// frame and turns it into the mover's request, jumps, struggle presses and named actions;
// computer players reach the same layer through its button flags and InputMove. It queues
// emotes and poses, plays idle emotes while the actor stands still, raises a time-out when the
// local player gives no input for too long, and places the local player's follow camera.
#include <string>
#include <vector>

#include "engine/core/behaviour.h"
#include "engine/core/event.h"
#include "engine/core/fields.h"
#include "engine/core/ref.h"
#include "engine/math/vector3.h"
#include "game/actor/actor_mover.h"

namespace engine {
class Camera;
class FreeLookCamera;
class Transform;
}  // namespace engine

class ActorAction;
class ActorAnimation;
class ActorController;

class ActorInput : public engine::Behaviour {
 public:
  static constexpr float standActionMinDelay = 2.0f;
  static constexpr float standActionMaxDelay = 5.0f;
  static constexpr float standbyAnimationTime = 5.0f;

  engine::Event<> onTimeout;
  engine::Event<> onInputUpdate;

  engine::Ref<ActorMover> mover;
  engine::Ref<ActorAction> action;
  engine::Ref<ActorAnimation> animation;
  engine::Ref<engine::FreeLookCamera> vCamera;
  engine::Ref<engine::Transform> followNode;
  std::string nextActionName;
  bool isUseMove = true;
  bool isUseAction = true;
  bool isReady = false;
  bool isNoTimelimt = true;
  bool isNoStandAction = false;
  std::vector<std::string> standbyEmotes{std::string()};
  std::vector<std::string> defaultEmotes;
  float standActionDelay = 0.0f;
  float nextActionDelay = 0.0f;
  bool _isUseCamera = false;
  bool _isUsePad = false;
  bool _isPause = false;
  bool _isStandby = false;
  float standTime = 0.0f;
  float timeoutTimer = 0.0f;
  float timeoutTimeLimit = 45.0f;
  bool isLowPrioAction = false;
  bool punchButton = false;
  bool actionButton = false;
  bool jumpButton = false;
  engine::Ref<engine::Camera> mainCamera;
  float resetCameraDistance = 1.5f;
  float resetCameraHeight = 1.98f;
  bool isTimeout = false;

  // ---- switches ----
  bool isUsePad() const;
  void isUsePad(bool value) { _isUsePad = value; }
  bool isUseCamera() const;
  void isUseCamera(bool value);
  bool isPause() const { return _isPause; }
  void isPause(bool value) { _isPause = value; }
  bool isStandby() const { return _isStandby; }
  void isStandby(bool value);

  // ---- queries ----
  bool IsInput() const;
  bool IsBeCaught() const;
  bool isBeCaughtEscape() const;
  bool IsParalysis() const;
  bool IsDown() const;
  bool IsAbnormalState() const;
  bool IsFlying() const;
  bool IsClimbing() const;
  bool IsSitMode() const;
  bool IsOnActionButton() const { return IsInput() && actionButton; }
  bool IsOnPunchButton() const { return IsInput() && punchButton; }
  ActorController* becaughtOwner() const;

  // ---- commands ----
  void SetStandbyEmotes(const std::vector<std::string>* list);
  void SetStandbyEmotes(const std::vector<std::string>& list) { SetStandbyEmotes(&list); }
  void PlayPose(const std::string& poseName);
  void PlayEmoteAction(const std::string& emoteId);
  void PlayAction(const std::string& actionName, float delay);
  void PlayPriorityAction(const std::string& actionName);
  void StopAction();
  void OnStand();
  void OnSit();
  void OnLieDown();
  void ResetNoInput() { timeoutTimer = 0.0f; }
  void ResetStandAction();
  bool InputMove(engine::Vector3 velocity);

  // ---- camera ----
  void ResetCameraPosition(float xaxis);
  void SetCameraOffset(bool enable);
  void OnUseCameraChanged();

  void Awake() override;
  void Start() override;
  void Update() override;
  void OnDestroy() override;
  void VisitFields(engine::FieldVisitor& v) override;

 private:
  void Mover_onDown(bool down);
  void Mover_onJump(bool selfJump);
  void Mover_onFall();
  void Mover_onRetry();
  void Mover_onParalysis(bool enable);
  void Mover_onBlow(engine::Vector3 force);
  void Mover_onBeCaught(bool caught);
  void Mover_onChangeClimbState(ActorMover::ClimbState state);
  void Action_onEndAction(const std::string& actionName);
  bool IsActionPlaying() const;
  static float NewStandActionDelay();
};
