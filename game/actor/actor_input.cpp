/*
 * Turns pad input, button flags set by listeners and queued emotes into requests to the mover and
 * the action player. Update runs in a fixed order: time-out, reading the pad, the input event,
 * movement, jump or struggle, punch and lift, the queued action, idle emotes, and last the
 * clearing of the buttons. Queued actions are low priority, so movement, jumps and punches cut
 * them off, while StopAction leaves an action started by PlayPriorityAction alone. Events of the
 * mover stop actions and pause input during a fall.
 */
#include "game/actor/actor_input.h"

#include "engine/core/component_registry.h"
#include "engine/core/object_api.h"
#include "engine/core/scene_object.h"
#include "engine/core/transform.h"
#include "engine/math/random.h"
#include "engine/render/camera.h"
#include "engine/render/camera_rig.h"
#include "engine/time/time.h"
#include "engine/tween/ease.h"
#include "engine/tween/tweens.h"
#include "game/actor/actor_action.h"
#include "game/actor/actor_animation.h"
#include "game/actor/actor_controller.h"
#include "game/network/photon_manager.h"
#include "game/playerdata/equipment_objs.h"
#include "game/presentation/camera_offset_aspect.h"
#include "game/presentation/input_manager.h"

ENGINE_REGISTER_COMPONENT(ActorInput, "ActorInput");

using engine::Vector3;

float ActorInput::NewStandActionDelay() { return engine::Random::Range(standActionMinDelay, standActionMaxDelay); }

// ---- switches ----

bool ActorInput::isUsePad() const { return InputManager::hasInstance() && _isUsePad; }
bool ActorInput::isUseCamera() const { return InputManager::hasInstance() && _isUseCamera; }

void ActorInput::isUseCamera(bool value) {
  _isUseCamera = value;
  OnUseCameraChanged();
}

void ActorInput::isStandby(bool value) {
  _isStandby = value;
  if (value) standActionDelay = NewStandActionDelay();
}

// ---- queries ----

bool ActorInput::IsInput() const { return isReady && !_isPause && !_isStandby && !IsBeCaught() && !IsParalysis(); }
bool ActorInput::IsBeCaught() const { return mover && mover->isBeingCaught(); }
bool ActorInput::isBeCaughtEscape() const { return mover && mover->isBeingCaughtEscape; }
bool ActorInput::IsParalysis() const { return mover && mover->paralysisTimer() > 0.0f; }
bool ActorInput::IsDown() const { return mover && mover->isDown; }
bool ActorInput::IsAbnormalState() const { return mover && mover->IsAbnormalState(); }
bool ActorInput::IsFlying() const { return mover && mover->isFlying; }
bool ActorInput::IsClimbing() const { return mover && mover->IsClimbing(); }

bool ActorInput::IsSitMode() const {
  if (!animation) return false;
  int mode = animation->sitMode();
  return mode == 1 || mode == 2;
}

// Starts at the parent, since a search from the actor itself would find its own controller. It
// works just while the actor hangs below its carrier in the scene tree.
ActorController* ActorInput::becaughtOwner() const {
  engine::Transform* parent = transform()->parent();
  return parent ? parent->gameObject()->GetComponentInParent<ActorController>() : nullptr;
}

bool ActorInput::IsActionPlaying() const { return action && action->IsActionPlaying(); }

// ---- commands ----

void ActorInput::SetStandbyEmotes(const std::vector<std::string>* list) {
  if (list && !list->empty()) {
    standbyEmotes = *list;
  } else {
    standbyEmotes = defaultEmotes;
  }
}

// OnSit and OnLieDown are toggles, so the current pose is tested first; without the test a second
// request to sit would make the actor stand up.
void ActorInput::PlayPose(const std::string& poseName) {
  if (poseName == "stand") {
    OnStand();
  } else if (poseName == "sit") {
    if (!animation || animation->sitMode() != 1) OnSit();
  } else if (poseName == "liedown") {
    if (!animation || animation->sitMode() != 2) OnLieDown();
  } else if (EmoteObj* emote = EmoteObj::FindPose(poseName)) {
    PlayEmoteAction(emote->id);
  }
}

void ActorInput::PlayEmoteAction(const std::string& emoteId) {
  EmoteObj* emote = EmoteObj::Find(emoteId);
  if (!emote) return;
  switch (emote->behavierType) {
    case EmoteObj::BehaviorType::PlayAction: PlayAction(emote->actionId, 0.0f); break;
    case EmoteObj::BehaviorType::Sit: OnSit(); break;
    case EmoteObj::BehaviorType::LieDown: OnLieDown(); break;
  }
}

// Puts one request in the queue, replacing the one waiting there; Update starts it once the delay
// in seconds has run out. While a priority action plays, the request is dropped.
void ActorInput::PlayAction(const std::string& actionName, float delay) {
  if (isLowPrioAction || !IsActionPlaying()) {
    nextActionName = actionName;
    nextActionDelay = delay;
  }
}

// StopAction clears isLowPrioAction, so the action started here counts as priority: emotes and
// punches asked for later are refused until it ends.
void ActorInput::PlayPriorityAction(const std::string& actionName) {
  if (_isPause) return;
  timeoutTimer = 0.0f;
  StopAction();
  if (action) action->StartAction(actionName);
}

// Empties the queue and restarts standTime, but stops the running action only if it is a
// low-priority one; a punch or lift therefore plays on through movement and jumps.
void ActorInput::StopAction() {
  nextActionName.clear();
  standTime = 0.0f;
  if (isLowPrioAction && action) action->StopAction();
  isLowPrioAction = false;
}

void ActorInput::OnStand() {
  if (animation) animation->OnSitMode(0, false);
  standActionDelay = NewStandActionDelay();
}

void ActorInput::OnSit() {
  if (animation) animation->OnSitMode(animation->sitMode() != 1 ? 1 : 0, false);
  standActionDelay = NewStandActionDelay();
}

void ActorInput::OnLieDown() {
  if (animation) animation->OnLieDown(!animation->IsLieDown());
  standActionDelay = NewStandActionDelay();
}

void ActorInput::ResetStandAction() { standActionDelay = NewStandActionDelay(); }

// Asks for movement on behalf of a caller other than the pad. The height part is dropped, and the
// result tells whether the request was taken. The mover empties its request in its Update, so a
// steady walk needs a call per frame.
bool ActorInput::InputMove(Vector3 velocity) {
  if (!IsInput() || !mover || !isUseMove) return false;
  mover->input.velocity = Vector3(velocity.x, 0.0f, velocity.z);
  timeoutTimer = 0.0f;
  StopAction();
  return true;
}

// ---- camera ----

void ActorInput::OnUseCameraChanged() {
  if (_isUseCamera) {
    for (engine::FreeLookCamera* cam : engine::FindObjectsOfType<engine::FreeLookCamera>())
      if (cam->gameObject()->CompareTag("MainVCamera")) {
        vCamera = cam;
        break;
      }
  }
  if (engine::FreeLookCamera* cam = vCamera.get()) {
    cam->follow(followNode.get());
    cam->lookAt(followNode.get());
  }
  mainCamera = engine::Camera::main();
}

// Puts the camera behind the actor and above its position, turned by xaxis degrees. With actor and
// target at x and z 0, the actor at height 0 facing +Z, xaxis 0, distance 1.5 and height 1.98, the
// camera lands at (0, 1.98, -1.5).
void ActorInput::ResetCameraPosition(float xaxis) {
  engine::FreeLookCamera* cam = vCamera.get();
  if (!cam) return;
  Vector3 target = cam->lookAt() ? cam->lookAt()->position() : transform()->position();
  Vector3 dir = engine::Quaternion::AngleAxis(xaxis, Vector3::up()) * transform()->forward();
  Vector3 at(target.x - dir.x * resetCameraDistance, transform()->position().y + resetCameraHeight,
             target.z - dir.z * resetCameraDistance);
  cam->transform()->SetPositionAndRotation(at, engine::Quaternion::LookRotation(target - at, Vector3::up()));
  cam->m_XAxis.value = 0.0f;
  cam->m_YAxis.value = 0.5f;
}

void ActorInput::SetCameraOffset(bool enable) {
  engine::FreeLookCamera* cam = vCamera.get();
  auto* offset = cam ? cam->GetComponent<CameraOffsetAspect>() : nullptr;
  if (!offset) return;
  engine::Ref<CameraOffsetAspect> ref(offset);
  Vector3 goal = enable ? Vector3(0.0f, -0.5f, 0.0f) : Vector3();
  // The tween runs for half a second, so both callbacks test the reference in case the camera goes
  // away first.
  engine::Tweens::To<Vector3>(
      [ref]() { return ref ? ref->m_Offset : Vector3(); },
      [ref](Vector3 v) {
        if (ref) ref->m_Offset = v;
      },
      goal, 0.5f)
      ->SetEase(engine::Ease::OutQuad);
}

// ---- mover and action events ----

void ActorInput::Mover_onDown(bool down) {
  (void)down;
  StopAction();
}
void ActorInput::Mover_onJump(bool selfJump) {
  (void)selfJump;
  StopAction();
}
// Input stays paused from the fall until the mover raises onRetry, which its SetPosition does when
// it puts the actor back.
void ActorInput::Mover_onFall() {
  StopAction();
  _isPause = true;
}
void ActorInput::Mover_onRetry() { _isPause = false; }
void ActorInput::Mover_onParalysis(bool enable) {
  (void)enable;
  if (isLowPrioAction) StopAction();
}
void ActorInput::Mover_onBlow(Vector3 force) {
  (void)force;
  if (isLowPrioAction) StopAction();
}
void ActorInput::Mover_onBeCaught(bool caught) {
  if (engine::FreeLookCamera* cam = vCamera.get()) {
    ActorController* carrier = caught ? becaughtOwner() : nullptr;
    ActorInput* carrierInput = carrier ? carrier->input.get() : nullptr;
    cam->lookAt(carrierInput ? carrierInput->followNode.get() : followNode.get());
  }
  if (caught) StopAction();
}
void ActorInput::Mover_onChangeClimbState(ActorMover::ClimbState state) {
  if (state == ActorMover::ClimbState::Grab) StopAction();
}
void ActorInput::Action_onEndAction(const std::string& actionName) {
  (void)actionName;
  standActionDelay = NewStandActionDelay();
}

// ---- lifecycle ----

void ActorInput::Awake() {
  mover = GetComponent<ActorMover>();
  animation = GetComponent<ActorAnimation>();
  action = GetComponent<ActorAction>();
}

void ActorInput::Start() {
  if (!mover) return;
  mover->onDown.Add(this, &ActorInput::Mover_onDown);
  mover->onJump.Add(this, &ActorInput::Mover_onJump);
  mover->onFall.Add(this, &ActorInput::Mover_onFall);
  mover->onRetry.Add(this, &ActorInput::Mover_onRetry);
  mover->onBeCaught.Add(this, &ActorInput::Mover_onBeCaught);
  mover->onBlow.Add(this, &ActorInput::Mover_onBlow);
  mover->onParalysis.Add(this, &ActorInput::Mover_onParalysis);
  mover->onChangeClimbState.Add(this, &ActorInput::Mover_onChangeClimbState);
  if (action) action->onEndAction.Add(this, &ActorInput::Action_onEndAction);
}

void ActorInput::Update() {
  const float dt = engine::Time::deltaTime();
  const bool pad = isUsePad();
  standTime += dt;

  // Idle time-out: once in the life of the component.
  if (pad && !_isPause && !isTimeout && !_isStandby && !isNoTimelimt) {
    timeoutTimer += dt;
    if (timeoutTimeLimit <= timeoutTimer) {
      isTimeout = true;
      onTimeout.Invoke();
    }
  }

  const InputManager::InputData* data = pad ? &InputManager::input() : nullptr;
  if (data) {
    punchButton = data->triggerA;
    actionButton = data->triggerC;
    jumpButton = data->triggerB;
  }
  // Raised after the pad was read and before the flags are used, so a listener can still set or
  // override the three buttons for this frame.
  onInputUpdate.Invoke();

  if (IsInput() && mover && data && isUseMove) {
    // The stick is relative to the camera with its tilt removed: if the camera faces +X, pushing
    // up, (0, 1), gives the velocity (1, 0, 0). A camera looking straight down has no level
    // direction, and the stick then follows the world axes.
    Vector3 camForward = mainCamera ? mainCamera->transform()->forward() : Vector3::forward();
    camForward.y = 0.0f;
    engine::Quaternion look = camForward.sqrMagnitude() > 0.0f ? engine::Quaternion::LookRotation(camForward, Vector3::up())
                                                              : engine::Quaternion::identity();
    mover->input.velocity = look * Vector3(data->lPad.x, 0.0f, data->lPad.y);
    if (data->lPadOn) {
      timeoutTimer = 0.0f;
      StopAction();
    }
  }

  if (IsInput() && isUseAction) {
    if (jumpButton && mover) {
      mover->input.jump = 1.0f;
      timeoutTimer = 0.0f;
      StopAction();
    }
  } else if (IsBeCaught() && (jumpButton || punchButton || actionButton) && mover) {
    // A press of one of the three buttons refills the struggle; only the jump button, and only
    // while isBeingCaughtEscape is set, also asks to break free.
    mover->SetRampage(mover->isBeingCaughtEscape && jumpButton);
    timeoutTimer = 0.0f;
    StopAction();
  }

  const bool playing = IsActionPlaying();
  if (IsInput() && isUseAction && !IsDown() && !IsClimbing() && (!playing || isLowPrioAction)) {
    if (punchButton) {
      PlayPriorityAction("punch");
    } else if (actionButton) {
      PlayPriorityAction("lift");
    }
  }
  // Asks again whether an action plays, because a punch or lift may have started just above. A
  // waiting action with no delay starts in this same frame.
  if (!_isPause && !(IsActionPlaying() && !isLowPrioAction) && !nextActionName.empty()) {
    if (nextActionDelay > 0.0f) nextActionDelay -= dt;
    if (nextActionDelay <= 0.0f) {
      // The name is copied first because StopAction clears nextActionName. The low-priority mark
      // is set last for the same reason: StopAction resets it.
      std::string name = nextActionName;
      StopAction();
      if (action) action->StartAction(name);
      isLowPrioAction = true;
    }
  }

  // Idle emotes need standTime below 5 seconds, counted from the last StopAction, and the drawn
  // delay is 2 to 5 seconds. If a condition fails the delay is drawn anew, so the wait starts over
  // once the actor is idle again.
  bool canIdle = Project::Networking::PhotonManager::isMessageQueueRunning() && !IsSitMode() && !_isPause && !_isStandby &&
                 standTime < standbyAnimationTime && !isNoStandAction && !IsAbnormalState() && !IsClimbing() &&
                 !IsFlying() && !IsBeCaught() && !IsActionPlaying();
  if (canIdle) {
    standActionDelay -= dt;
    if (standActionDelay <= 0.0f && !standbyEmotes.empty()) {
      std::string id = standbyEmotes[static_cast<std::size_t>(engine::Random::Range(0, static_cast<int>(standbyEmotes.size())))];
      if (id.empty() && !defaultEmotes.empty())
        id = defaultEmotes[static_cast<std::size_t>(engine::Random::Range(0, static_cast<int>(defaultEmotes.size())))];
      if (!id.empty()) PlayEmoteAction(id);
      standActionDelay = NewStandActionDelay();
    }
  } else {
    standActionDelay = NewStandActionDelay();
  }

  // The buttons are presses for one frame. Without this clearing, a flag set by a computer player
  // would repeat its jump or punch.
  punchButton = actionButton = jumpButton = false;
}

void ActorInput::OnDestroy() {
  if (ActorMover* m = mover.get()) {
    m->onDown.RemoveAll(this);
    m->onJump.RemoveAll(this);
    m->onFall.RemoveAll(this);
    m->onRetry.RemoveAll(this);
    m->onBeCaught.RemoveAll(this);
    m->onBlow.RemoveAll(this);
    m->onParalysis.RemoveAll(this);
    m->onChangeClimbState.RemoveAll(this);
  }
}

void ActorInput::VisitFields(engine::FieldVisitor& v) {
  Behaviour::VisitFields(v);
  v("followNode", followNode)("isUseMove", isUseMove)("isUseAction", isUseAction)("isNoStandAction", isNoStandAction);
  v("defaultEmotes", defaultEmotes)("timeoutTimeLimit", timeoutTimeLimit)("resetCameraDistance", resetCameraDistance);
  v("resetCameraHeight", resetCameraHeight);
}
