/*
 * Keeps a transform or rigidbody in step between the owning client and the others. On the owner,
 * OnSerializeView calls Write, which queues a flag word followed by the values it announces. On a
 * receiver, Read takes such a state into the next* fields and collects its flags, and FixedUpdate
 * moves the target towards them. The next* fields serve both roles: last sent on the owner, latest
 * goal on a receiver. A target must be set first, and the dirty mark forces a write that carries
 * every enabled value.
 */
#include "game/network/photon_sync_transform.h"

#include <cmath>

#include "engine/core/component_registry.h"
#include "engine/core/log.h"
#include "engine/core/scene_object.h"
#include "engine/core/transform.h"
#include "engine/math/mathf.h"
#include "engine/physics/rigidbody.h"
#include "engine/time/time.h"
#include "game/core/vector3_helper.h"
#include "game/network/network_client_context.h"
#include "game/network/photon_manager.h"

ENGINE_REGISTER_COMPONENT(Project::Networking::PhotonSyncTransform, "PhotonSyncTransform");

namespace Project::Networking {

using engine::Quaternion;
using engine::Vector3;

namespace {
// A vector counts as changed from this squared distance on; a rotation while the dot product
// with the last sent one is not above kSameRotationDot.
constexpr float kChangedSqrDistance = 9.9999994e-11f;
// The dot product is the cosine of half the turn, so 0.999999 corresponds to about 0.16 degrees.
constexpr float kSameRotationDot = 0.999999f;
// Read masks the received word with this, so other bits never reach isUpdateFlags_.
constexpr uint16_t kKnownFlags = 0x81FF;

bool Finite(Vector3 v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }
Vector3 ToVector(svc::net::Vec3 v) { return {v.x, v.y, v.z}; }
svc::net::Vec3 ToWire(Vector3 v) { return {v.x, v.y, v.z}; }
svc::net::Quat ToWire(Quaternion q) { return {q.x, q.y, q.z, q.w}; }

// Like the two readers below, this consumes one queued value and yields nothing when it is
// missing, of another kind or not finite, which makes Read drop the whole state.
std::optional<Vector3> ReadVector(PhotonSimpleStream& s) {
  auto v = s.ReceiveNext();
  if (!v) return std::nullopt;
  auto vec = v->AsVector3();
  if (!vec) return std::nullopt;
  Vector3 out = ToVector(*vec);
  if (!Finite(out)) return std::nullopt;
  return out;
}

std::optional<float> ReadFloat(PhotonSimpleStream& s) {
  auto v = s.ReceiveNext();
  if (!v) return std::nullopt;
  auto f = v->AsFloat();
  if (!f || !std::isfinite(*f)) return std::nullopt;
  return f;
}

std::optional<Quaternion> ReadQuaternion(PhotonSimpleStream& s) {
  auto v = s.ReceiveNext();
  if (!v) return std::nullopt;
  auto q = v->AsQuaternion();
  if (!q) return std::nullopt;
  Quaternion out{q->x, q->y, q->z, q->w};
  // This is the squared length, so the limit of 1e-6 below means a length of 0.001.
  const float norm = Quaternion::Dot(out, out);
  // A zero or broken quaternion is no rotation at all; applying it would poison the pose.
  if (!std::isfinite(norm) || norm < 1e-6f) return std::nullopt;
  return out.normalized();
}

bool Wants(PhotonSyncTransform::SyncOption option, bool due) {
  using SyncOption = PhotonSyncTransform::SyncOption;
  // An option other than All and UpdateOnly never sends, not even on a dirty write.
  return option == SyncOption::All || (option == SyncOption::UpdateOnly && due);
}

// The limit is on the squared distance, so a move of about 0.00001 units already counts.
bool VectorChanged(Vector3 a, Vector3 b) { return Vector3::SqrDistance(a, b) >= kChangedSqrDistance; }
// Truncated quaternions are no longer unit length; compared raw, any turned rotation would
// count as changed in every write.
bool RotationChanged(Quaternion a, Quaternion b) {
  return !(Quaternion::Dot(a.normalized(), b.normalized()) > kSameRotationDot);
}
}  // namespace

// ---- targets ----

void PhotonSyncTransform::SetSyncTarget(engine::Rigidbody* body) {
  // Passing null is the same as calling StopSyncTarget.
  if (!body) {
    StopSyncTarget();
    return;
  }
  // The references and the mode must be set before ResetForTarget, which reads the pose through
  // them.
  targetBody_ = body;
  targetTransform_ = body->transform();
  targetMode_ = TargetMode::RigidBody;
  ResetForTarget();
}

void PhotonSyncTransform::SetSyncTarget(engine::Transform* node) {
  if (!node) {
    StopSyncTarget();
    return;
  }
  targetBody_ = nullptr;
  targetTransform_ = node;
  targetMode_ = TargetMode::Transform;
  ResetForTarget();
}

void PhotonSyncTransform::StopSyncTarget() {
  // targetMode_ is left alone; with both references cleared, HasTarget is false in either mode.
  targetBody_ = nullptr;
  targetTransform_ = nullptr;
  // States read for the old target must not land on the next one.
  isReceved_ = false;
  isUpdateFlags_ = 0;
}

bool PhotonSyncTransform::HasTarget() const {
  return targetMode_ == TargetMode::RigidBody ? static_cast<bool>(targetBody_) : static_cast<bool>(targetTransform_);
}

void PhotonSyncTransform::ResetForTarget() {
  isSynced_ = false;
  isInitalize_ = false;
  isReceved_ = false;
  isUpdateFlags_ = 0;
  // A local or world choice made while running ends with the old target; the new one starts from
  // the value noted in Awake.
  isLocalSync_ = defaultIsLocalSync_;
  isStopSync_ = false;
  useRequestPosition_ = false;
  useLinearPosVelocity_ = false;
  useLinearAngVelocity_ = false;
  currentSkipCount_ = 0;
  MakeDirty();
  // The view is bound by now, so the client's real tick rate is known.
  ComputeUpdateDeltaTime();
  engine::Transform* node = targetTransform_.get();
  // The next* fields start from the target's present state, so a received state that carries only
  // some values leaves the rest at what the target had when it was set.
  nextPosition = node->position();
  nextRotation = node->rotation();
  nextScale = node->localScale();
  if (engine::Rigidbody* body = targetBody_.get()) {
    nextVelocity = body->velocity();
    nextAngVelocity = body->angularVelocity();
    nextMass = body->mass();
    nextSleep = body->IsSleeping();
    nextDrag = body->drag();
    nextAngularDrag = body->angularDrag();
  }
}

// ---- settings changed while running ----

void PhotonSyncTransform::isStopSync(bool value) {
  isStopSync_ = value;
  MakeDirty();
}

void PhotonSyncTransform::isLocalSync(bool value) {
  isLocalSync_ = value;
  MakeDirty();
}

void PhotonSyncTransform::requestPosition(Vector3 value) {
  // Good for one write: Write clears the request at its end, and a write in local space ignores
  // the value.
  requestPosition_ = value;
  useRequestPosition_ = true;
}

void PhotonSyncTransform::linearPosVelocity(Vector3 value) {
  linearPosVelocity_ = value;
  useLinearPosVelocity_ = true;
}

void PhotonSyncTransform::linearAngVelocity(Quaternion value) {
  linearAngVelocity_ = value;
  useLinearAngVelocity_ = true;
}

void PhotonSyncTransform::RequstResend() {
  // Only a copy that does not own the object asks; the call goes to the view's controller, whose
  // handler marks its state dirty.
  if (!isOther() || !CanUseRpc()) return;
  NetworkView* view = photonView();
  RPC(kRequestSync, view ? view->Controller() : nullptr);
}

void PhotonSyncTransform::MakeDirty() {
  // Receivers set this as well. It has no effect there until the copy starts writing, and then its
  // first write with a target is a full one.
  dirty_ = true;
  dirtyTimer_ = updateDirtyTime.RandomRange();
}

void PhotonSyncTransform::ComputeUpdateDeltaTime() {
  int rate = 0;
  // The running client's own rate is preferred over the configured one, and 20 stands in when
  // neither gives a positive number.
  if (PhotonManager* m = manager()) rate = m->client() ? m->client()->serializationRate() : m->sendRateOnSerialize;
  if (rate <= 0) rate = 20;
  const int skip = skipFrameCount > 0 ? skipFrameCount : 0;
  // Turns a remaining distance into a speed. With a fixed step of 0.02 s, rate 20, framePerSecond
  // 50 and no skipping: 0.02 / 0.05 * 50 = 20, so a gap of 1 unit is closed at 20 units per
  // second, within one send interval of 0.05 s. A skip count of 1 halves this to 10, as states
  // then come half as often.
  updateDeltaTime_ = (engine::Time::fixedDeltaTime() / (1.0f / static_cast<float>(rate))) * framePerSecond /
                     static_cast<float>(skip + 1);
}

void PhotonSyncTransform::MarkSynced() {
  // onSynced fires once per target; ResetForTarget arms it again.
  if (isSynced_) return;
  isSynced_ = true;
  onSynced.Invoke();
}

bool PhotonSyncTransform::RoomHasOthers() const {
  PhotonManager* m = manager();
  // The room queries are static and answer for the current client, so this view's own context is
  // made current first.
  NetworkClientContext::Scope scope(m ? m->context() : nullptr);
  return PhotonManager::inRoom() && PhotonManager::inRoomPlayerList().size() >= 2;
}

// ---- the owner's write ----

void PhotonSyncTransform::Write() {
  // With skipFrameCount 2 the counter goes 1, 2 and then back to 0 with a write, so one tick in
  // three carries a state. A dirty state does not wait for its turn.
  if (dirty_) {
    currentSkipCount_ = 0;
  } else if (currentSkipCount_ + 1 > skipFrameCount) {
    currentSkipCount_ = 0;
  } else {
    ++currentSkipCount_;
    return;
  }
  // Leaves before dirty_ is cleared, so the full write is still due once a target exists.
  if (!HasTarget()) return;
  engine::Transform* node = targetTransform_.get();
  engine::Rigidbody* body = targetMode_ == TargetMode::RigidBody ? targetBody_.get() : nullptr;

  Vector3 position;
  // Local space wins over a requested position, and a requested position wins over the real one.
  if (isLocalSync_) position = node->localPosition();
  else if (useRequestPosition_) position = requestPosition_;
  else position = body ? body->position() : node->position();
  Quaternion rotation = isLocalSync_ ? node->localRotation() : (body ? body->rotation() : node->rotation());
  // Rounding comes before the comparisons, so what is compared and remembered is the value that
  // was sent, and changes lost in the rounding cause no traffic.
  position = Vector3_Helper::Floor3(position);
  rotation = Vector3_Helper::Floor3(rotation);
  const Vector3 scale = Vector3_Helper::Floor3(node->localScale());

  uint16_t flags = 0;
  std::vector<Value> values;
  values.reserve(8);
  // From here on the order of the values is part of the format: position, rotation, scale,
  // velocity, angular velocity, mass, drag, angular drag. Read takes them in the same order and
  // knows only from the flags which are present.
  if (Wants(syncPosition, dirty_ || VectorChanged(position, nextPosition))) {
    flags |= kFlagPosition;
    nextPosition = position;
    values.emplace_back(ToWire(position));
  }
  if (Wants(syncRotation, dirty_ || RotationChanged(rotation, nextRotation))) {
    flags |= kFlagRotation;
    nextRotation = rotation;
    if (rotationOption == RotationOption::Vector3) {
      Vector3 e = rotation.eulerAngles();
      // Angles are wrapped into one turn, so -90 travels as 270.
      e = {engine::Mathf::Repeat(e.x, 360.0f), engine::Mathf::Repeat(e.y, 360.0f), engine::Mathf::Repeat(e.z, 360.0f)};
      values.emplace_back(ToWire(e));
    } else {
      values.emplace_back(ToWire(rotation));
    }
  }
  if (Wants(syncScale, dirty_ || VectorChanged(scale, nextScale))) {
    flags |= kFlagScale;
    nextScale = scale;
    // Only x is sent, and the receiver uses it for all three axes, so this option suits uniform
    // scales only.
    if (scaleOption == ScaleOption::Float) values.emplace_back(scale.x);
    else values.emplace_back(ToWire(scale));
  }
  if (body) {
    const Vector3 velocity = Vector3_Helper::Floor3(body->velocity());
    const Vector3 angVelocity = Vector3_Helper::Floor3(body->angularVelocity());
    if (Wants(syncVelocity, dirty_ || VectorChanged(velocity, nextVelocity))) {
      flags |= kFlagVelocity;
      nextVelocity = velocity;
      values.emplace_back(ToWire(velocity));
    }
    if (Wants(syncAngVelocity, dirty_ || VectorChanged(angVelocity, nextAngVelocity))) {
      flags |= kFlagAngVelocity;
      nextAngVelocity = angVelocity;
      values.emplace_back(ToWire(angVelocity));
    }
    if (syncBody != SyncOption::Disabled) {
      // Mass and the drags are compared exactly, without rounding or a tolerance; a dirty write
      // sends all three unless syncBody is disabled.
      const bool all = syncBody == SyncOption::All || dirty_;
      if (all || body->mass() != nextMass) {
        flags |= kFlagMass;
        nextMass = body->mass();
        values.emplace_back(nextMass);
      }
      if (all || body->drag() != nextDrag) {
        flags |= kFlagDrag;
        nextDrag = body->drag();
        values.emplace_back(nextDrag);
      }
      if (all || body->angularDrag() != nextAngularDrag) {
        flags |= kFlagAngularDrag;
        nextAngularDrag = body->angularDrag();
        values.emplace_back(nextAngularDrag);
      }
    }
    // Sleep and local space are bare bits in the flag word, with no value behind them.
    if (body->IsSleeping()) flags |= kFlagSleep;
  }
  if (isLocalSync_) flags |= kFlagLocal;

  // Only the two state bits unchanged and no value due: the tick carries nothing for us.
  const uint16_t stateBits = flags & (kFlagSleep | kFlagLocal);
  // A body that falls asleep without any other change still gets through: no value is due, but its
  // sleep bit differs from the last one sent, so the flag word goes out alone.
  if ((flags & 0x00FF) != 0 || dirty_ || stateBits != lastStateBits_) {
    // The word travels as a signed number with the same bits: 0x8001 goes out as -32767, and
    // Read's cast back to unsigned restores it.
    streamQueue.SendNext(Value(static_cast<int16_t>(flags)));
    for (Value& v : values) streamQueue.SendNext(std::move(v));
    lastStateBits_ = stateBits;
  }
  dirty_ = false;
  // Dropped even if the position was not sent, so an old request cannot surface in a later write.
  useRequestPosition_ = false;
  MarkSynced();
}

// ---- a receiver's read ----

bool PhotonSyncTransform::Read(int64_t ageMs) {
  auto Reject = [this](const char* what) {
    engine::Log::Warning(std::string("PhotonSyncTransform.Read > ") + what + ", name:" + gameObject()->name() +
                         "; state dropped");
    // After one bad value the rest can no longer be matched to their flags, so the queue is
    // emptied rather than read on.
    streamQueue.Reset();
    return false;
  };
  auto flagValue = streamQueue.ReceiveNext();
  if (!flagValue) return Reject("no flag word");
  auto flagWord = flagValue->AsInt16();
  if (!flagWord) return Reject("flag word is not int16");
  const uint16_t flags = static_cast<uint16_t>(*flagWord) & kKnownFlags;

  // Everything is taken into temporaries first, so a broken state changes nothing.
  Vector3 position = nextPosition, scale = nextScale, velocity = nextVelocity, angVelocity = nextAngVelocity;
  // Each temporary starts from the last known value, so one whose flag is not set keeps it.
  Quaternion rotation = nextRotation;
  float mass = nextMass, drag = nextDrag, angularDrag = nextAngularDrag;
  if (flags & kFlagPosition) {
    auto v = ReadVector(streamQueue);
    if (!v) return Reject("bad position");
    position = *v;
  }
  if (flags & kFlagRotation) {
    if (rotationOption == RotationOption::Vector3) {
      auto e = ReadVector(streamQueue);
      if (!e) return Reject("bad rotation");
      // The angles are rebuilt into a quaternion here, so rotationOption must be the same on
      // sender and receiver; the flag word does not tell which form was sent.
      rotation = Quaternion::Euler(*e);
    } else {
      auto q = ReadQuaternion(streamQueue);
      if (!q) return Reject("bad rotation");
      rotation = *q;
    }
  }
  if (flags & kFlagScale) {
    if (scaleOption == ScaleOption::Float) {
      auto f = ReadFloat(streamQueue);
      if (!f) return Reject("bad scale");
      scale = {*f, *f, *f};
    } else {
      auto v = ReadVector(streamQueue);
      if (!v) return Reject("bad scale");
      scale = *v;
    }
  }
  if (flags & kFlagVelocity) {
    auto v = ReadVector(streamQueue);
    if (!v) return Reject("bad velocity");
    velocity = *v;
  }
  if (flags & kFlagAngVelocity) {
    auto v = ReadVector(streamQueue);
    if (!v) return Reject("bad angular velocity");
    angVelocity = *v;
  }
  if (flags & kFlagMass) {
    auto f = ReadFloat(streamQueue);
    // A body without positive mass breaks the physics world.
    if (!f || *f <= 0.0f) return Reject("bad mass");
    mass = *f;
  }
  if (flags & kFlagDrag) {
    auto f = ReadFloat(streamQueue);
    if (!f || *f < 0.0f) return Reject("bad drag");
    drag = *f;
  }
  if (flags & kFlagAngularDrag) {
    auto f = ReadFloat(streamQueue);
    if (!f || *f < 0.0f) return Reject("bad angular drag");
    angularDrag = *f;
  }

  nextPosition = position;
  nextRotation = rotation;
  nextScale = scale;
  nextVelocity = velocity;
  nextAngVelocity = angVelocity;
  nextMass = mass;
  nextDrag = drag;
  nextAngularDrag = angularDrag;
  currentLocalSync_ = (flags & kFlagLocal) != 0;
  nextSleep = (flags & kFlagSleep) != 0;

  // The server clock can lie behind the stamp, so the sign is dropped; the result is in seconds.
  const float age = static_cast<float>(ageMs < 0 ? -ageMs : ageMs) / 1000.0f;
  // Moves the goal ahead by the time the state was under way: an age of 250 ms and a velocity of
  // (4, 0, 0) add 1 unit on x.
  if ((flags & kFlagPosition) && useLinearPosVelocity_) nextPosition = nextPosition + linearPosVelocity_ * age;
  // linearAngVelocity_ is the turn made in one second, and the age picks the fraction of it: 0.25
  // s applies a quarter.
  if ((flags & kFlagRotation) && useLinearAngVelocity_)
    nextRotation = Quaternion::Slerp(nextRotation, nextRotation * linearAngVelocity_, age);

  isReceved_ = true;
  // Several states can arrive between two physics steps. The flags add up while next* holds the
  // newest values, so a position from the first is still applied when the second brought only a
  // rotation.
  isUpdateFlags_ |= flags;
  return true;
}

void PhotonSyncTransform::OnSerializeView(svc::net::NetStream& stream, const svc::net::TickInfo* info) {
  if (stream.isWriting()) {
    Write();
    // Runs also when Write skipped this tick or found nothing to send.
    streamQueue.Serialize(stream);
    return;
  }
  streamQueue.Serialize(stream);
  if (!streamQueue.HasQueuedObjects()) return;
  int64_t age = 0;
  // Without tick info or a view the age stays 0, and nothing is predicted ahead.
  if (info && info->view) age = info->view->client().serverTime() - info->stamp;
  Read(age);
  // Values left over after a good read are dropped, so the next tick begins with its own flag
  // word.
  streamQueue.Reset();
}

// ---- the receiver's physics step ----

Vector3 PhotonSyncTransform::CurrentPosition() const {
  // No null check here: the caller, FixedUpdate, has already made sure of a target. The space must
  // match the one ApplyPosition writes in, or the distance would mix local and world coordinates.
  engine::Transform* node = targetTransform_.get();
  if (isLocalSync_) return node->localPosition();
  if (targetMode_ == TargetMode::RigidBody) return targetBody_->position();
  return node->position();
}

Quaternion PhotonSyncTransform::CurrentRotation() const {
  engine::Transform* node = targetTransform_.get();
  if (isLocalSync_) return node->localRotation();
  if (targetMode_ == TargetMode::RigidBody) return targetBody_->rotation();
  return node->rotation();
}

void PhotonSyncTransform::ApplyPosition(bool interpolate) {
  engine::Transform* node = targetTransform_.get();
  engine::Rigidbody* body = targetMode_ == TargetMode::RigidBody ? targetBody_.get() : nullptr;
  auto SetNow = [&](Vector3 p) {
    if (isLocalSync_) node->localPosition(p);
    else if (body) body->position(p);
    else node->position(p);
  };
  // Fresh means a position arrived since the last applied step. Only then is the speed worked out
  // again; steps in between go on towards the same goal at the old speed.
  const bool fresh = (isUpdateFlags_ & kFlagPosition) != 0;
  if (!interpolate) {
    if (fresh) SetNow(nextPosition);
    return;
  }
  if (fresh) {
    const float d = Vector3::Distance(CurrentPosition(), nextPosition);
    // A limit of 0 turns teleporting off. Otherwise a gap at or above it is jumped at once, and
    // the zero rate leaves no movement over for the next steps.
    if (!engine::Mathf::Approximately(teleportForGreaterDistances, 0.0f) && d >= teleportForGreaterDistances) {
      SetNow(nextPosition);
      positionRate = 0.0f;
      return;
    }
    // With updateDeltaTime_ 20 a gap of 2 units gives 40 units per second, or 0.8 per step of 0.02
    // s: the gap shrinks to 1.2, then 0.4, then 0.
    positionRate = d * updateDeltaTime_;
  }
  const Vector3 to = Vector3::MoveTowards(CurrentPosition(), nextPosition, positionRate * engine::Time::fixedDeltaTime());
  if (isLocalSync_) node->localPosition(to);
  else if (body) body->MovePosition(to);
  else node->position(to);
}

void PhotonSyncTransform::ApplyRotation(bool interpolate) {
  engine::Transform* node = targetTransform_.get();
  engine::Rigidbody* body = targetMode_ == TargetMode::RigidBody ? targetBody_.get() : nullptr;
  const bool fresh = (isUpdateFlags_ & kFlagRotation) != 0;
  if (!interpolate) {
    if (!fresh) return;
    if (isLocalSync_) node->localRotation(nextRotation);
    else if (body) body->rotation(nextRotation);
    else node->rotation(nextRotation);
    return;
  }
  const Quaternion current = CurrentRotation();
  // A quaternion and its negative are the same rotation, hence the absolute value.
  const bool same = std::fabs(Quaternion::Dot(current, nextRotation)) > kSameRotationDot;
  // The rate is in degrees per second: 90 degrees at factor 20 gives 1800, or 36 degrees in a step
  // of 0.02 s.
  if (fresh) rotationRate = same ? 0.0f : Quaternion::Angle(current, nextRotation) * updateDeltaTime_;
  const Quaternion to =
      same ? nextRotation : Quaternion::RotateTowards(current, nextRotation, rotationRate * engine::Time::fixedDeltaTime());
  if (isLocalSync_) node->localRotation(to);
  else if (body) body->MoveRotation(to);
  else node->rotation(to);
}

void PhotonSyncTransform::ApplyScale(bool interpolate) {
  engine::Transform* node = targetTransform_.get();
  const bool fresh = (isUpdateFlags_ & kFlagScale) != 0;
  if (!interpolate) {
    if (fresh) node->localScale(nextScale);
    return;
  }
  // Scale is always the node's local one, so it needs neither a rigidbody path nor the check on
  // matching spaces.
  const Vector3 current = node->localScale();
  if (fresh) scaleRate = (nextScale - current).magnitude() * updateDeltaTime_;
  node->localScale(Vector3::MoveTowards(current, nextScale, scaleRate * engine::Time::fixedDeltaTime()));
}

void PhotonSyncTransform::ApplyBodyValues() {
  engine::Rigidbody* body = targetBody_.get();
  if (!body || syncBody == SyncOption::Disabled) return;
  // Only values that arrived since the last applied step are written, so local changes to the
  // others are left alone.
  if (isUpdateFlags_ & kFlagMass) body->mass(nextMass);
  if (isUpdateFlags_ & kFlagDrag) body->drag(nextDrag);
  if (isUpdateFlags_ & kFlagAngularDrag) body->angularDrag(nextAngularDrag);
}

void PhotonSyncTransform::FixedUpdate() {
  if (!RoomHasOthers() || !HasTarget()) {
    // Nobody to follow: the local copy is the truth, so it is in step at once.
    streamQueue.Reset();
    currentSkipCount_ = 0;
    if (HasTarget()) MarkSynced();
    return;
  }
  if (!isOther()) {
    // This copy owns the object now, so a pending request for it is over.
    requestOwnerTime_ = 0.0f;
    return;
  }
  // Until a first state has been read, next* holds only the starting pose and there is nothing to
  // follow.
  if (!isReceved_) return;
  if (requestOwnerTime_ > 0.0f) requestOwnerTime_ -= engine::Time::fixedDeltaTime();
  if (isStopSync_) {
    // The collected flags are kept while stopped, so after resuming the newest values are set at
    // once instead of being glided to.
    isInitalize_ = false;
    return;
  }

  const bool rigid = targetMode_ == TargetMode::RigidBody;
  // The flags are still cleared below, so a pose that arrives during the request does not count as
  // fresh once it ends.
  if (requestOwnerTime_ > 0.0f) {
    // Asking for the object: our own physics keeps it; only its body settings follow.
    if (rigid) ApplyBodyValues();
  } else {
    // A state sent in one space must not be applied in the other: while sender and receiver
    // disagree on local or world, position and rotation wait.
    if (syncPosition != SyncOption::Disabled && isLocalSync_ == currentLocalSync_)
      ApplyPosition(interpolatePosition == InterpolateOption::Leap && isInitalize_);
    if (syncRotation != SyncOption::Disabled && isLocalSync_ == currentLocalSync_)
      ApplyRotation(interpolateRotation == InterpolateOption::Leap && isInitalize_);
    if (syncScale != SyncOption::Disabled) ApplyScale(interpolateScale == InterpolateOption::Leap && isInitalize_);
    if (rigid) {
      engine::Rigidbody* body = targetBody_.get();
      // Velocities are set only on a body that physics moves, and only when new ones came, so the
      // simulation carries on between states.
      if (!body->isKinematic()) {
        if (syncVelocity != SyncOption::Disabled && (isUpdateFlags_ & kFlagVelocity)) body->velocity(nextVelocity);
        if (syncAngVelocity != SyncOption::Disabled && (isUpdateFlags_ & kFlagAngVelocity))
          body->angularVelocity(nextAngVelocity);
      }
      ApplyBodyValues();
      // Placed after the other writes to the body, and checked in each step rather than only on a
      // fresh state, so a body that wakes up here is put back to sleep.
      if (nextSleep && !body->IsSleeping()) body->Sleep();
    }
  }
  // The first applied state is set directly, and later ones may interpolate because isInitalize_
  // is now true. A state whose flag word is 0 changes nothing here and does not count as synced.
  if (isUpdateFlags_ != 0) {
    isUpdateFlags_ = 0;
    isInitalize_ = true;
    MarkSynced();
  }
}

// ---- room events and calls ----

void PhotonSyncTransform::OnPlayerEntered(const Player& player) {
  (void)player;
  // The newcomer has none of the earlier states, and UpdateOnly values would otherwise reach it
  // only when they next change.
  if (isMine()) MakeDirty();
}

void PhotonSyncTransform::RegisterRpcs(RpcMethods& methods) {
  // Anyone may ask: the answer is only our next write carrying every value.
  methods.Add(kRequestSync, {}, [this](const std::vector<Value>&, const svc::net::RpcInfo&) { MakeDirty(); });
}

// ---- lifecycle ----

void PhotonSyncTransform::Awake() {
  // Notes the designer's choice as the default that ResetForTarget goes back to, and assumes the
  // sender uses the same space until a state says otherwise.
  defaultIsLocalSync_ = currentLocalSync_ = isLocalSync_;
  ComputeUpdateDeltaTime();
  MakeDirty();
}

void PhotonSyncTransform::Update() {
  // A full write falls due whenever the timer runs out, so a copy that missed a change catches up
  // without asking. MakeDirty also draws the next interval.
  dirtyTimer_ -= engine::Time::deltaTime();
  if (dirtyTimer_ <= 0.0f) MakeDirty();
}

void PhotonSyncTransform::VisitFields(engine::FieldVisitor& v) {
  PhotonObject::VisitFields(v);
  v("skipFrameCount", skipFrameCount)("updateDirtyTime", updateDirtyTime)("syncPosition", syncPosition);
  v("syncRotation", syncRotation)("syncScale", syncScale)("syncVelocity", syncVelocity);
  v("syncAngVelocity", syncAngVelocity)("syncBody", syncBody)("teleportForGreaterDistances", teleportForGreaterDistances);
  v("interpolatePosition", interpolatePosition)("interpolateRotation", interpolateRotation);
  v("interpolateScale", interpolateScale)("rotationOption", rotationOption)("scaleOption", scaleOption);
  v("isLocalSync", isLocalSync_)("tag", tag);
}

}  // namespace Project::Networking
