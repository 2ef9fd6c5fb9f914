#pragma once
// The virtual camera rig: virtual cameras decide where a real camera should be; a brain on the
// real camera takes the pose of the live virtual camera (highest priority; among equals the one
// enabled last) once per frame, after every LateUpdate, and copies its lens. A virtual camera
// computes its state in pipeline stages (Body places it, Aim turns it, Noise shakes it,
// Finalize); after each stage every enabled CameraRigExtension on its object may adjust the
// state. FreeLookCamera orbits its follow target on three rings, turned by two input axes read
// through the rig's global axis-input function. Impulse sources send shakes that impulse
// listeners add after the Noise stage. Blending between virtual cameras is not simulated (cuts).
#include <array>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/behaviour.h"
#include "engine/core/fields.h"
#include "engine/core/ref.h"
#include "engine/math/quaternion.h"
#include "engine/math/vector2.h"
#include "engine/math/vector3.h"

namespace engine {

class Transform;
class Camera;

enum class CameraStage { Body = 0, Aim = 1, Noise = 2, Finalize = 3 };

struct CameraLens {
  float fieldOfView = 40.0f;
  float orthographicSize = 10.0f;
  float nearClipPlane = 0.1f;
  float farClipPlane = 5000.0f;
  float dutch = 0.0f;  // roll in degrees
  void VisitFields(FieldVisitor& v) {
    v("fieldOfView", fieldOfView)("orthographicSize", orthographicSize)("nearClipPlane", nearClipPlane);
    v("farClipPlane", farClipPlane)("dutch", dutch);
  }
};

// What a virtual camera hands the brain: a raw pose from its stages plus corrections that
// extensions add (so the raw pose stays clean from frame to frame).
struct CameraState {
  CameraLens lens;
  Vector3 referenceUp = Vector3::up();
  Vector3 referenceLookAt;
  bool lookAtSet = false;
  Vector3 rawPosition;
  Quaternion rawOrientation = Quaternion::identity();
  Vector3 positionCorrection;
  Quaternion orientationCorrection = Quaternion::identity();

  bool hasLookAt() const { return lookAtSet; }
  Vector3 correctedPosition() const { return rawPosition + positionCorrection; }
  Quaternion correctedOrientation() const { return rawOrientation * orientationCorrection; }
  Vector3 finalPosition() const { return correctedPosition(); }
  Quaternion finalOrientation() const;
};

class VirtualCamera;

// Base of rig extensions: components beside a virtual camera called after each stage.
class CameraRigExtension : public Behaviour {
 public:
  virtual void PostPipelineStageCallback(VirtualCamera* vcam, CameraStage stage, CameraState& state,
                                         float deltaTime) = 0;
  // The virtual camera on the same object, or none.
  VirtualCamera* virtualCamera() const;
};

class VirtualCamera : public Behaviour {
 public:
  int priority = 10;
  CameraLens lens;

  Transform* follow() const { return follow_.get(); }
  void follow(Transform* t) { follow_ = t; }
  Transform* lookAt() const { return lookAt_.get(); }
  void lookAt(Transform* t) { lookAt_ = t; }

  const CameraState& state() const { return state_; }
  // Runs the stages for this frame and moves its own transform to the raw pose. The brain calls
  // it once per frame; tests may too.
  void UpdateCameraState(Vector3 worldUp, float deltaTime);
  // Whether the rig would choose it (enabled on an active object).
  bool isLive() const;
  uint64_t activationOrder() const { return activation_; }

  void VisitFields(FieldVisitor& v) override;
  void OnEnable() override;
  void OnDisable() override;

 protected:
  // Fills state_ through the stages; the default places the camera at its transform and aims
  // at the look-at target when there is one.
  virtual void InternalUpdateCameraState(Vector3 worldUp, float deltaTime);
  void RunExtensions(CameraStage stage, float deltaTime);
  void AimAtTarget(Vector3 worldUp);
  CameraState state_;

 private:
  Ref<Transform> follow_;
  Ref<Transform> lookAt_;
  uint64_t activation_ = 0;
};

// An input axis driven by the rig's axis-input function.
struct CameraAxis {
  float value = 0.0f;
  float maxSpeed = 300.0f;  // units of value per second at full input
  float minValue = -180.0f;
  float maxValue = 180.0f;
  bool wrap = true;
  bool invertInput = false;
  std::string inputAxisName;
  float inputAxisValue = 0.0f;  // last input read
  // Reads the input and moves the value; false when nothing changed.
  bool Update(float deltaTime);
  void VisitFields(FieldVisitor& v) {
    v("value", value)("maxSpeed", maxSpeed)("minValue", minValue)("maxValue", maxValue)("wrap", wrap);
    v("invertInput", invertInput)("inputAxisName", inputAxisName);
  }
};

class FreeLookCamera : public VirtualCamera {
 public:
  struct Orbit {
    float height = 0.0f;
    float radius = 0.0f;
    void VisitFields(FieldVisitor& v) { v("height", height)("radius", radius); }
  };

  // Around the world up axis, degrees.
  CameraAxis m_XAxis{0.0f, 300.0f, -180.0f, 180.0f, true, false, "Mouse X", 0.0f};
  // 0 bottom ring .. 0.5 middle .. 1 top ring.
  CameraAxis m_YAxis{0.5f, 2.0f, 0.0f, 1.0f, false, false, "Mouse Y", 0.0f};
  // Top, middle, bottom.
  std::array<Orbit, 3> m_Orbits{{{4.5f, 1.75f}, {2.5f, 3.0f}, {0.4f, 1.3f}}};

  // Height and radius at a Y value.
  Orbit OrbitAt(float y) const;
  void VisitFields(FieldVisitor& v) override;

 protected:
  void InternalUpdateCameraState(Vector3 worldUp, float deltaTime) override;
};

// On a Camera: applies the live virtual camera each frame.
class CameraRigBrain : public Behaviour {
 public:
  bool ignoreTimeScale = false;
  Vector3 worldUp = Vector3::up();

  VirtualCamera* activeVirtualCamera() const;
  // What the frame system runs; public so tests can update out of the frame loop.
  void ManualUpdate(float deltaTime);
  // Copies a virtual camera's current state to this camera (pose and lens).
  void ApplyState(const VirtualCamera* vcam);

  void VisitFields(FieldVisitor& v) override;
  void OnEnable() override;
  void OnDisable() override;
};

// Sends a shake to every impulse listener: velocity × gain, fading linearly over the duration.
class CameraImpulseSource : public Behaviour {
 public:
  float amplitudeGain = 1.0f;
  float impulseDuration = 0.2f;
  Vector3 defaultVelocity{0.0f, -1.0f, 0.0f};
  void GenerateImpulse();
  void GenerateImpulse(float force);
  void GenerateImpulse(Vector3 velocity);
  void VisitFields(FieldVisitor& v) override;
};

class CameraImpulseListener : public CameraRigExtension {
 public:
  float gain = 1.0f;
  CameraStage applyAfter = CameraStage::Noise;
  void PostPipelineStageCallback(VirtualCamera* vcam, CameraStage stage, CameraState& state, float deltaTime) override;
  void VisitFields(FieldVisitor& v) override;
  // The summed displacement of the live impulses now.
  static Vector3 CurrentSignal();
};

class CameraRig {
 public:
  using AxisInputFunction = std::function<float(std::string_view axisName)>;
  // The global axis-input function the rig's axes read (one per Runtime). None reads 0.
  static void SetAxisInputFunction(AxisInputFunction fn);
  static void ResetAxisInputFunction();
  static bool hasAxisInputFunction();
  // The function's value for an axis; a non-finite answer reads as 0 so one bad input sample
  // never poisons a camera's axis state.
  static float GetInputAxis(std::string_view axisName);

  // Pitch (x) and yaw (y), degrees, that turn `orientation` to look along `lookAtDir`, yaw about
  // `up` first.
  static Vector2 GetCameraRotationToTarget(Quaternion orientation, Vector3 lookAtDir, Vector3 up);
  // The inverse: `orientation` turned by the pitch and yaw of `rotation` (yaw about `up`).
  static Quaternion ApplyCameraRotation(Quaternion orientation, Vector2 rotation, Vector3 up);

  static std::vector<VirtualCamera*> virtualCameras();
};

}  // namespace engine

ENGINE_ENUM_NAMES(engine::CameraStage, {engine::CameraStage::Body, "Body"}, {engine::CameraStage::Aim, "Aim"},
                  {engine::CameraStage::Noise, "Noise"}, {engine::CameraStage::Finalize, "Finalize"});
