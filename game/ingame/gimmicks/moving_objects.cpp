/*
 * Drives stage parts mostly from the fixed physics step; the tween runs through DoAnimation and
 * the hinge motor is switched in Update. Network actions are registered in Start under ids, and
 * public calls such as Play or SetSpeedSync just request an id, leaving the work to the registered
 * handler. Rotation, spring, swing and follower each have two paths, moving the rigidbody where
 * there is one and writing the transform otherwise, so a change to one path usually needs its
 * twin. Swing and hinge skip copies for which isOhter holds; the spring does so when its transform
 * is synced as well.
 */
#include "game/ingame/gimmicks/moving_objects.h"

#include <algorithm>
#include <cmath>

#include "engine/core/component_registry.h"
#include "engine/core/designer_event.h"
#include "engine/core/scene_object.h"
#include "engine/physics/collision.h"
#include "engine/physics/joints.h"
#include "engine/physics/rigidbody.h"
#include "engine/time/time.h"
#include "game/ingame/gimmicks/gimmick_support.h"
#include "game/network/network_view.h"
#include "game/network/photon_sync_transform.h"

ENGINE_REGISTER_COMPONENT(IngameObject::DoAnimationObject, "IngameObject.DoAnimationObject");
ENGINE_REGISTER_COMPONENT(IngameObject::RotationObject, "IngameObject.RotationObject");
ENGINE_REGISTER_COMPONENT(IngameObject::SpringObject, "IngameObject.SpringObject");
ENGINE_REGISTER_COMPONENT(IngameObject::PendulumObject, "IngameObject.PendulumObject");
ENGINE_REGISTER_COMPONENT(IngameObject::SeesawObject, "IngameObject.SeesawObject");
ENGINE_REGISTER_COMPONENT(IngameObject::MoveSyncObject, "IngameObject.MoveSyncObject");
ENGINE_REGISTER_COMPONENT(IngameObject::ConveyorObject, "IngameObject.ConveyorObject");
ENGINE_REGISTER_OPERATION(IngameObject::DoAnimationObject, "Play", &IngameObject::DoAnimationObject::Play);
ENGINE_REGISTER_OPERATION(IngameObject::DoAnimationObject, "Pause", &IngameObject::DoAnimationObject::Pause);
ENGINE_REGISTER_OPERATION(IngameObject::DoAnimationObject, "Resume", &IngameObject::DoAnimationObject::Resume);
ENGINE_REGISTER_OPERATION(IngameObject::RotationObject, "SetSpeedSync", &IngameObject::RotationObject::SetSpeedSync);

namespace IngameObject {

using engine::Quaternion;
using engine::Vector3;

// ---- DoAnimationObject ----

void DoAnimationObject::Awake() {
  // The settings are copied out before the flags on the tween are cleared, because AutoPlay,
  // OnEnable and OnSyncPlay work from these copies afterwards. Reversing the order would lose the
  // designer's loop and auto-play choices.
  animation = GetComponent<DoAnimation>();
  if (DoAnimation* a = animation.get()) {
    playTiming = a->playTiming;
    isLoop = a->isLoop;
    autoPlay = a->isAutoPlay;
    startDelay = a->startDelay;
    // Only the network drives it.
    a->isAutoPlay = false;
    a->isLoop = false;
  }
}

void DoAnimationObject::Start() {
  // The three ids are filled in here, so Play, Pause and Resume depend on Start having run. Each
  // handler looks the tween up again when it is called and does nothing if it has gone.
  RegisterSyncAction(syncPlayId, "play", [this](const Value& delay) { OnSyncPlay(delay); });
  RegisterSyncAction(syncPauseId, "pause", [this] {
    if (DoAnimation* a = animation.get()) a->Pause();
  });
  RegisterSyncAction(syncResumeId, "resume", [this] {
    if (DoAnimation* a = animation.get()) a->Resume();
  });
  if (autoPlay) StartRoutine(AutoPlay());
  // Set last, so that an OnEnable arriving before Start finds it false and does not request an
  // action whose id is not registered yet.
  active = true;
}

// Holds the first play back, one frame at a time, until the round is loaded. Where there is no
// round manager the loop ends at once and the request goes out immediately.
engine::Routine DoAnimationObject::AutoPlay() {
  while (GimmickRound::HasManager() && !GimmickRound::IsLoaded()) co_await engine::NextFrame{};
  RequestSyncAction(syncPlayId, {Value(startDelay)});
}

void DoAnimationObject::OnEnable() {
  // Replays on a later enable, and just for the Enable timing; the first play belongs to Start.
  if (active && autoPlay && playTiming == DoAnimation::PlayTiming::Enable) RequestSyncAction(syncPlayId, {Value(startDelay)});
}

void DoAnimationObject::Play() { RequestSyncAction(syncPlayId, {Value(0.0f)}); }
void DoAnimationObject::Pause() { RequestSyncAction(syncPauseId); }
void DoAnimationObject::Resume() { RequestSyncAction(syncResumeId); }

// Runs one pass of the sequence. Looping is done here and not by the tween, whose own flag was
// cleared in Awake: at the end of a pass a new play is requested with delay 0, so startDelay is
// waited for before the first pass and not between passes.
void DoAnimationObject::OnSyncPlay(const Value& delay) {
  DoAnimation* a = animation.get();
  if (!a) return;
  a->startDelay = ToFloat(delay);
  a->PlaySeq([this] {
    if (isLoop) RequestSyncAction(syncPlayId, {Value(0.0f)});
  });
}

// ---- RotationObject ----

void RotationObject::Awake() { body = GetComponent<engine::Rigidbody>(); }

void RotationObject::Start() {
  RegisterSyncAction(syncChangeSpeedId, "SetSpeedSync", [this](const Value& value) {
    speed = ToFloat(value);
    UpdateView();
  });
}

// Gives the turn in the object's own space, since FixedUpdate multiplies it on the right of the
// current rotation. A world axis is therefore converted first, and again on each call, because the
// object's orientation keeps changing. With speed 90, a step of 0.02 s turns by 1.8.
Quaternion RotationObject::StepRotation(float seconds) const {
  const Vector3 a = isLocal ? axis : transform()->InverseTransformDirection(axis);
  return Quaternion::AngleAxis(speed * seconds, a);
}

void RotationObject::FixedUpdate() {
  const float step = engine::Time::fixedDeltaTime();
  const Quaternion turn = StepRotation(step);
  if (engine::Rigidbody* b = body.get())
    b->MoveRotation(b->rotation() * turn);
  else
    transform()->localRotation(transform()->localRotation() * turn);
  // The motor moves speed towards targetSpeed from either side and stops exactly on it. With
  // accelerate 10 and a step of 0.02 the change is 0.2, so 9.9 heading for 10 is clamped to 10 and
  // does not become 10.1. The turn above still used the speed from before this change.
  if (useMotor) {
    const float change = motor.accelerate * step;
    speed = speed < motor.targetSpeed ? std::min(motor.targetSpeed, speed + change) : std::max(motor.targetSpeed, speed - change);
    UpdateView();
  }
}

void RotationObject::UpdateView() {
  // Hands the stream the turn of one whole second, not of one step. It has to be refreshed after a
  // speed change that the stream should know about; without a bound view this does nothing.
  if (auto* view = transView.get()) view->linearAngVelocity(StepRotation(1.0f));
}

void RotationObject::SetSpeedSync(float value) { RequestSyncAction(syncChangeSpeedId, {Value(value)}); }

void RotationObject::OnSyncStart(NetworkView* view) {
  // The base class binds first; then the stream is looked up and given the current speed, as any
  // UpdateView before this point had no stream to write to.
  BaseObject::OnSyncStart(view);
  transView = view ? view->GetComponent<Project::Networking::PhotonSyncTransform>() : nullptr;
  UpdateView();
}

void RotationObject::OnSyncEnd() {
  transView = nullptr;
  BaseObject::OnSyncEnd();
}

void RotationObject::OnSyncPlayerEntered(const Player& player) {
  // Brings the entering player up to the current speed, which may have left its initial value
  // through SetSpeedSync or the motor. It is addressed to that player alone.
  SendSyncAction(&player, syncChangeSpeedId, {Value(speed)});
}

void RotationObject::VisitFields(engine::FieldVisitor& v) {
  BaseObject::VisitFields(v);
  v("axis", axis)("speed", speed)("isLocal", isLocal)("useMotor", useMotor)("motor", motor);
}

// ---- SpringObject ----

void SpringObject::Awake() { _body = GetComponent<engine::Rigidbody>(); }

// World space with a body, local space without one. startPos and the motor target have to be read
// in the same space, or the differences in FixedUpdate would mix the two.
Vector3 SpringObject::Position() const { return _body ? _body->position() : transform()->localPosition(); }

void SpringObject::Position(Vector3 value) {
  if (engine::Rigidbody* b = _body.get())
    b->MovePosition(value);
  else
    transform()->localPosition(value);
}

void SpringObject::Start() {
  acc = vel = Vector3::zero();
  // The rest point is wherever the object stands at Start, and the spring pulls back to it even
  // after the motor has carried the object elsewhere.
  startPos = Position();
}

void SpringObject::FixedUpdate() {
  if (isOhter() && isSyncTransform()) return;
  const Vector3 position = Position();
  // The motor replaces the spring for this step and leaves vel and acc untouched. Once the
  // remaining way fits into one step the target itself is taken, which prevents overshoot and
  // avoids normalising a zero-length delta.
  if (_useMotor && motorTarget) {
    const Vector3 target = _body ? motorTarget->position() : motorTarget->localPosition();
    const Vector3 delta = target - position;
    const float maxStep = motorVelocity * engine::Time::fixedDeltaTime();
    Position(delta.magnitude() <= maxStep ? target : position + delta.normalized() * maxStep);
    return;
  }
  // Per step, not scaled by time: the spring's feel is tuned in steps.
  acc = (startPos - position) * accRate;
  // Drag applies to the new pull as well as to the old velocity. Starting at rest 1 unit away with
  // accRate 0.1 and vecDrag 0.9, the first step moves 0.09 back, to 0.91, and the second 0.1629,
  // to 0.7471.
  vel = (acc + vel) * vecDrag;
  Position(position + vel);
}

void SpringObject::VisitFields(engine::FieldVisitor& v) {
  BaseObject::VisitFields(v);
  v("accRate", accRate)("vecDrag", vecDrag)("motorVelocity", motorVelocity)("motorTarget", motorTarget)("useMotor", _useMotor);
}

// ---- PendulumObject ----

void PendulumObject::Awake() {
  _body = GetComponent<engine::Rigidbody>();
  // The working acceleration changes sign during the swing, so it is kept apart from the
  // configured value, which supplies the magnitude at each flip.
  currentAngularAcceleration = angularAcceleration;
}

void PendulumObject::FixedUpdate() {
  if (isOhter() || !pivot) return;
  const Vector3 up = transform()->up();
  const float step = engine::Time::fixedDeltaTime();
  // Opposite signs mean the swing is being slowed, which selects backRate; otherwise forwardRate
  // applies. With acceleration 10, a step of 0.02 and the default rates, a velocity of 3 gains
  // 0.18 and one of -3 gains 0.2.
  angularVelocity += currentAngularAcceleration * step *
                     (angularVelocity * currentAngularAcceleration < 0.0f ? backRate : forwardRate);
  const Vector3 p = pivot->position();
  if (engine::Rigidbody* b = _body.get()) {
    const Quaternion q = Quaternion::AngleAxis(angularVelocity, transform()->forward());
    // Turning the arm from the pivot to the body moves it along the arc, and the same turn applied
    // to its rotation keeps it facing along the arm.
    b->MovePosition(p + q * (b->position() - p));
    b->MoveRotation(q * b->rotation());
  } else {
    transform()->RotateAround(p, Vector3::forward(), angularVelocity);
  }
  // The lean is judged from the up vector taken before this step's turn. Leaning left makes the
  // acceleration negative and leaning right positive, given a positive angularAcceleration, so it
  // pulls back towards upright. The sign tests leave it alone when it already points the right
  // way.
  const float d = Vector3::Dot(up, Vector3::left());
  if (d > 0.0f && currentAngularAcceleration >= 0.0f)
    currentAngularAcceleration = -angularAcceleration;
  else if (d < 0.0f && currentAngularAcceleration <= 0.0f)
    currentAngularAcceleration = angularAcceleration;
}

Vector3 PendulumObject::GetCurrentVelocity() const {
  if (!pivot) return Vector3::zero();
  const float dx = transform()->position().x - pivot->position().x;
  const float dy = transform()->position().y - pivot->position().y;
  const float r = std::sqrt(dx * dx + dy * dy);
  if (r <= 1e-5f) return Vector3::zero();
  // The arm turned by a quarter gives the tangent, scaled by angularVelocity: an arm of (2, 0)
  // with 3 gives (0, 6). An arm of almost no length was ruled out above because it has no
  // direction to divide out.
  return Vector3{-dy, dx, 0.0f} / r * (r * angularVelocity);
}

void PendulumObject::VisitFields(engine::FieldVisitor& v) {
  BaseObject::VisitFields(v);
  v("pivot", pivot)("angularVelocity", angularVelocity)("angularAcceleration", angularAcceleration);
  v("forwardRate", forwardRate)("backRate", backRate);
}

// ---- SeesawObject ----

void SeesawObject::Awake() {
  if (!joint) joint = GetComponent<engine::HingeJoint>();
}

// Alternates between pushing and resting. State None with delay 0 takes the else branch, so the
// first push starts on the first Update with the configured sign. With velocity 50 and the default
// times it pushes at 50 for 3 s, rests for 3 s, then pushes at -50.
void SeesawObject::Update() {
  if (isOhter()) return;
  delay -= engine::Time::deltaTime();
  if (delay > 0.0f) return;
  engine::HingeJoint* hinge = joint.get();
  if (currentState == State::Append) {
    currentState = State::Delay;
    delay = motorDelayTime;
    if (hinge) hinge->useMotor(false);
    // Each push goes the other way.
    velocity = -velocity;
  } else {
    currentState = State::Append;
    delay = motorAppendTime;
    if (hinge) {
      // The motor settings are changed in a local copy, which has to be assigned back to take
      // effect; the other settings are carried over as they were.
      engine::JointMotor m = hinge->motor();
      m.targetVelocity = velocity;
      hinge->motor(m);
      hinge->useMotor(true);
    }
  }
}

void SeesawObject::VisitFields(engine::FieldVisitor& v) {
  BaseObject::VisitFields(v);
  v("joint", joint)("motorAppendTime", motorAppendTime)("motorDelayTime", motorDelayTime)("velocity", velocity);
}

// ---- MoveSyncObject ----

void MoveSyncObject::Start() {
  if (!syncDest) syncDest = transform();
  body = syncDest->gameObject()->GetComponent<engine::Rigidbody>();
  if (engine::Transform* target = syncTarget.get()) {
    // Records the pose of the destination as seen from the target, so FixedUpdate can rebuild it
    // from wherever the target has moved. The distance and angle at Start are thus kept.
    localOffsetPosition = target->InverseTransformPoint(syncDest->position());
    localOffsetRotation = Quaternion::Inverse(target->rotation()) * syncDest->rotation();
  }
}

void MoveSyncObject::FixedUpdate() {
  engine::Transform* target = syncTarget.get();
  engine::Transform* dest = syncDest.get();
  if (!target || !dest) return;
  const float step = engine::Time::fixedDeltaTime();
  Vector3 position = target->TransformPoint(localOffsetPosition);
  Quaternion rotation = target->rotation() * localOffsetRotation;
  const Vector3 current = body ? body->position() : dest->position();
  const Quaternion currentRotation = body ? body->rotation() : dest->rotation();
  // A limit of zero means no limit, and the full pose is taken at once. With maxVelocity 5 and a
  // step of 0.02 the follower covers at most 0.1 per step.
  if (syncPosition && maxVelocity > 0.0f) {
    const Vector3 delta = position - current;
    const float maxStep = maxVelocity * step;
    if (delta.magnitude() > maxStep) position = current + delta.normalized() * maxStep;
  }
  if (syncRotation && maxRotateVelocity > 0.0f) {
    // Nearly equal rotations are settled here because the other branch divides by the angle
    // between them.
    if (Quaternion::IsEqualUsingDot(Quaternion::Dot(currentRotation, rotation))) {
      rotation = currentRotation;
    } else {
      const float angle = Quaternion::Angle(currentRotation, rotation);
      // The fraction is the allowed turn over the remaining one: 90 per second for 0.02 s with 9
      // to go gives 1.8 / 9 = 0.2. With 1 to go it would be 1.8 and is capped at 1.
      rotation = Quaternion::Slerp(currentRotation, rotation, std::min(1.0f, maxRotateVelocity * step / angle));
    }
  }
  if (engine::Rigidbody* b = body.get()) {
    if (syncPosition) b->MovePosition(position);
    if (syncRotation) b->MoveRotation(rotation);
  } else {
    if (syncPosition) dest->position(position);
    if (syncRotation) dest->rotation(rotation);
  }
}

void MoveSyncObject::VisitFields(engine::FieldVisitor& v) {
  Behaviour::VisitFields(v);
  v("syncTarget", syncTarget)("syncDest", syncDest)("maxVelocity", maxVelocity)("maxRotateVelocity", maxRotateVelocity);
  v("syncPosition", syncPosition)("syncRotation", syncRotation);
}

// ---- ConveyorObject ----

void ConveyorObject::Remove(const engine::Rigidbody* b) {
  // Clears entries whose body has gone along with those of the given body, so one call also tidies
  // the list.
  std::erase_if(contactObjects, [b](const ContactObject& c) { return !c.body || c.body.get() == b; });
}

void ConveyorObject::OnCollisionEnter(const engine::Collision& collision) {
  engine::Rigidbody* b = collision.rigidbody();
  if (!b) return;
  contactObjects.push_back({b, collision.contactCount() > 0 ? collision.GetContact(0).point : b->position()});
}

void ConveyorObject::OnCollisionStay(const engine::Collision& collision) {
  engine::Rigidbody* b = collision.rigidbody();
  if (!b) return;
  // Replaces the entry instead of adding one, so the contact point follows the body along the belt
  // and the body is not pushed once per callback.
  Remove(b);
  contactObjects.push_back({b, collision.contactCount() > 0 ? collision.GetContact(0).point : b->position()});
}

void ConveyorObject::OnCollisionExit(const engine::Collision& collision) {
  if (engine::Rigidbody* b = collision.rigidbody()) Remove(b);
}

void ConveyorObject::FixedUpdate() {
  if (contactObjects.empty()) return;
  // Bodies may have gone since their last contact, and the loop below dereferences each one
  // without a test.
  std::erase_if(contactObjects, [](const ContactObject& c) { return !c.body; });
  // Compares just the speed along the belt, so sideways motion does not count. At a target of 2, a
  // body doing 1.5 is pushed and one doing 2 or more is left alone, not braked. Acceleration mode
  // makes the push independent of mass.
  const Vector3 direction = transform()->TransformDirection(driveDirection);
  for (const ContactObject& c : contactObjects)
    if (Vector3::Dot(c.body->velocity(), direction) < driveTargetSpeed)
      c.body->AddForceAtPosition(direction * drivePower, c.point, engine::ForceMode::Acceleration);
}

void ConveyorObject::VisitFields(engine::FieldVisitor& v) {
  Behaviour::VisitFields(v);
  v("driveTargetSpeed", driveTargetSpeed)("driveDirection", driveDirection)("drivePower", drivePower);
}

}  // namespace IngameObject
