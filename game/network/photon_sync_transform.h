#pragma once
// PhotonSyncTransform: the transform stream of a networked object (an actor's network object or
// a gimmick's connector). The view's controller writes a compact state of its target (a plain
// node or a physics body) into each serialisation tick, sending only what changed plus a full
// refresh every 1 to 2 seconds; every other copy reads it and moves its target toward the state
// in its physics steps, teleporting when the gap is large. Alone in the room nothing received is
// applied and the stream counts as synced at once.
//
// The connector binds the target (SetSyncTarget) and lets go of it again (StopSyncTarget); the
// target objects are never owned here.
//
// State of one tick: an int16 flag word (kFlag* below), then one value per set bit 0..7 in bit
// order: position (Vector3), rotation (Quaternion, or Vector3 Euler degrees), scale (float or
// Vector3), velocity, angular velocity (Vector3), mass, drag, angular drag (float).
#include <cstdint>
#include <string>

#include "engine/core/event.h"
#include "engine/core/fields.h"
#include "engine/core/ref.h"
#include "engine/math/quaternion.h"
#include "engine/math/vector3.h"
#include "game/core/range_float.h"
#include "game/network/network_view.h"
#include "game/network/photon_object.h"
#include "game/network/photon_simple_stream.h"

namespace engine {
class Rigidbody;
class Transform;
}  // namespace engine

namespace Project::Networking {

class PhotonSyncTransform : public PhotonObject, public ISerializeView {
 public:
  enum class TargetMode : int32_t { Transform = 0, RigidBody = 1 };
  // Disabled: never sent; UpdateOnly: when changed and on every full refresh; All: every write.
  enum class SyncOption : int32_t { Disabled = 0, UpdateOnly = 1, All = 2 };
  enum class InterpolateOption : int32_t { Disabled = 0, Leap = 1 };
  enum class RotationOption : int32_t { Quaternion = 0, Vector3 = 1 };
  // Float: the x component only, applied to all three axes.
  enum class ScaleOption : int32_t { Float = 0, Vector3 = 1 };

  static constexpr const char* kRequestSync = "OnRpcRequestSyncTransform";
  static constexpr int framePerSecond = 30;

  static constexpr uint16_t kFlagPosition = 0x0001;
  static constexpr uint16_t kFlagRotation = 0x0002;
  static constexpr uint16_t kFlagScale = 0x0004;
  static constexpr uint16_t kFlagVelocity = 0x0008;
  static constexpr uint16_t kFlagAngVelocity = 0x0010;
  static constexpr uint16_t kFlagMass = 0x0020;
  static constexpr uint16_t kFlagDrag = 0x0040;
  static constexpr uint16_t kFlagAngularDrag = 0x0080;
  static constexpr uint16_t kFlagSleep = 0x0100;
  static constexpr uint16_t kFlagLocal = 0x8000;

  // ---- designer fields ----
  int32_t skipFrameCount = 0;
  RangeFloat updateDirtyTime{1.0f, 2.0f};
  SyncOption syncPosition = SyncOption::Disabled;
  SyncOption syncRotation = SyncOption::Disabled;
  SyncOption syncScale = SyncOption::Disabled;
  SyncOption syncVelocity = SyncOption::Disabled;
  SyncOption syncAngVelocity = SyncOption::Disabled;
  SyncOption syncBody = SyncOption::UpdateOnly;
  // 0 turns teleporting off.
  float teleportForGreaterDistances = 5.0f;
  InterpolateOption interpolatePosition = InterpolateOption::Leap;
  InterpolateOption interpolateRotation = InterpolateOption::Leap;
  InterpolateOption interpolateScale = InterpolateOption::Leap;
  RotationOption rotationOption = RotationOption::Quaternion;
  ScaleOption scaleOption = ScaleOption::Float;
  std::string tag;

  // Raised once per binding, the first time the stream is in step.
  engine::Event<> onSynced;

  // ---- targets ----
  void SetSyncTarget(engine::Rigidbody* body);
  void SetSyncTarget(engine::Transform* node);
  void StopSyncTarget();
  bool HasTarget() const;
  TargetMode targetMode() const { return targetMode_; }
  engine::Transform* targetTransform() const { return targetTransform_.get(); }
  engine::Rigidbody* targetBody() const { return targetBody_.get(); }

  // ---- settings changed while running ----
  bool isSynced() const { return isSynced_; }
  bool isStopSync() const { return isStopSync_; }
  void isStopSync(bool value);
  // Local (parent-relative) position and rotation instead of world ones.
  bool isLocalSync() const { return isLocalSync_; }
  void isLocalSync(bool value);
  bool currentLocalSync() const { return currentLocalSync_; }
  bool defaultIsLocalSync() const { return defaultIsLocalSync_; }
  // Sent instead of the current position in the next write only.
  void requestPosition(engine::Vector3 value);
  // Known motions receivers extrapolate received states with (per second); stay once given.
  void linearPosVelocity(engine::Vector3 value);
  void linearAngVelocity(engine::Quaternion value);
  // While above 0 on a receiver, this client's own physics keeps the object.
  void SetRequestOwnerTime(float seconds) { requestOwnerTime_ = seconds; }
  float requestOwnerTime() const { return requestOwnerTime_; }
  // On a receiver: asks the owner for a full refresh.
  void RequstResend();

  bool isDirty() const { return dirty_; }
  float dirtyTimer() const { return dirtyTimer_; }
  bool isReceved() const { return isReceved_; }
  bool isInitalize() const { return isInitalize_; }
  int32_t isUpdateFlags() const { return isUpdateFlags_; }
  float updateDeltaTime() const { return updateDeltaTime_; }

  // Last sent values on the owner, received targets on receivers.
  engine::Vector3 nextPosition;
  engine::Quaternion nextRotation;
  engine::Vector3 nextScale{1.0f, 1.0f, 1.0f};
  engine::Vector3 nextVelocity;
  engine::Vector3 nextAngVelocity;
  float nextMass = 1.0f;
  float nextDrag = 0.0f;
  float nextAngularDrag = 0.0f;
  bool nextSleep = false;
  float positionRate = 0.0f;
  float rotationRate = 0.0f;
  float scaleRate = 0.0f;

  // ---- PhotonObject / ISerializeView ----
  void OnSerializeView(svc::net::NetStream& stream, const svc::net::TickInfo* info) override;
  void RegisterRpcs(RpcMethods& methods) override;
  void OnPlayerEntered(const Player& player) override;

  // ---- lifecycle ----
  void Awake() override;
  void Update() override;
  void FixedUpdate() override;
  void VisitFields(engine::FieldVisitor& v) override;

  // ---- for the stream itself and tests ----
  // The owner's write of one tick into the queue (nothing queued when nothing is due).
  void Write();
  // A receiver's read of one state; false (nothing taken) when it is malformed.
  bool Read(int64_t ageMs);
  PhotonSimpleStream streamQueue{100};

 private:
  void MakeDirty();
  void ComputeUpdateDeltaTime();
  void ResetForTarget();
  void MarkSynced();
  bool RoomHasOthers() const;
  engine::Vector3 CurrentPosition() const;
  engine::Quaternion CurrentRotation() const;
  void ApplyPosition(bool interpolate);
  void ApplyRotation(bool interpolate);
  void ApplyScale(bool interpolate);
  void ApplyBodyValues();

  engine::Ref<engine::Transform> targetTransform_;
  engine::Ref<engine::Rigidbody> targetBody_;
  TargetMode targetMode_ = TargetMode::Transform;

  bool isSynced_ = false;
  bool isStopSync_ = false;
  bool isLocalSync_ = false;
  bool currentLocalSync_ = false;
  bool defaultIsLocalSync_ = false;
  engine::Vector3 requestPosition_;
  bool useRequestPosition_ = false;
  engine::Vector3 linearPosVelocity_;
  bool useLinearPosVelocity_ = false;
  engine::Quaternion linearAngVelocity_;
  bool useLinearAngVelocity_ = false;
  float requestOwnerTime_ = 0.0f;

  bool dirty_ = true;
  float dirtyTimer_ = 0.0f;
  bool isReceved_ = false;
  bool isInitalize_ = false;
  int32_t isUpdateFlags_ = 0;
  int32_t currentSkipCount_ = 0;
  // Sleep and local bits of the last flag word sent: a change of either alone still goes out.
  uint16_t lastStateBits_ = 0;
  float updateDeltaTime_ = 0.0f;
};

}  // namespace Project::Networking

ENGINE_ENUM_NAMES(Project::Networking::PhotonSyncTransform::SyncOption,
                  {Project::Networking::PhotonSyncTransform::SyncOption::Disabled, "Disabled"},
                  {Project::Networking::PhotonSyncTransform::SyncOption::UpdateOnly, "UpdateOnly"},
                  {Project::Networking::PhotonSyncTransform::SyncOption::All, "All"});
ENGINE_ENUM_NAMES(Project::Networking::PhotonSyncTransform::InterpolateOption,
                  {Project::Networking::PhotonSyncTransform::InterpolateOption::Disabled, "Disabled"},
                  {Project::Networking::PhotonSyncTransform::InterpolateOption::Leap, "Leap"});
ENGINE_ENUM_NAMES(Project::Networking::PhotonSyncTransform::RotationOption,
                  {Project::Networking::PhotonSyncTransform::RotationOption::Quaternion, "Quaternion"},
                  {Project::Networking::PhotonSyncTransform::RotationOption::Vector3, "Vector3"});
ENGINE_ENUM_NAMES(Project::Networking::PhotonSyncTransform::ScaleOption,
                  {Project::Networking::PhotonSyncTransform::ScaleOption::Float, "Float"},
                  {Project::Networking::PhotonSyncTransform::ScaleOption::Vector3, "Vector3"});
