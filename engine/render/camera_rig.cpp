/*
 * Chooses a virtual camera for each brain and copies its pose and lens to the brain's object.
 * UpdateRig takes the enabled brains in turn, finds the live virtual camera with the highest
 * priority, has it rebuild its state and applies the result. Rebuilding sets a position and then
 * an aim, and calls the extensions after each stage; their corrections reach the final pose but
 * not the virtual camera's own transform. Brains, virtual cameras, impulses and the axis input
 * function are shared through the render world.
 */
#include "engine/render/camera_rig.h"

#include <algorithm>
#include <cmath>

#include "engine/core/component_registry.h"
#include "engine/core/scene_object.h"
#include "engine/core/transform.h"
#include "engine/render/camera.h"
#include "engine/render/render_world.h"
#include "engine/time/time.h"

ENGINE_REGISTER_COMPONENT(engine::VirtualCamera, "VirtualCamera");
ENGINE_REGISTER_COMPONENT(engine::FreeLookCamera, "FreeLookCamera");
ENGINE_REGISTER_COMPONENT(engine::CameraRigBrain, "CameraRigBrain");
ENGINE_REGISTER_COMPONENT(engine::CameraImpulseSource, "CameraImpulseSource");
ENGINE_REGISTER_COMPONENT(engine::CameraImpulseListener, "CameraImpulseListener");

namespace engine {

// ---- state ---------------------------------------------------------------------------------------

Quaternion CameraState::finalOrientation() const {
  Quaternion q = correctedOrientation();
  // Multiplied on the right, so the roll turns about the camera's own forward axis after the
  // corrections and leaves the view direction unchanged.
  if (lens.dutch != 0.0f) q = q * Quaternion::AngleAxis(lens.dutch, Vector3::forward());
  return q;
}

VirtualCamera* CameraRigExtension::virtualCamera() const { return GetComponent<VirtualCamera>(); }

// ---- virtual camera ------------------------------------------------------------------------------

bool VirtualCamera::isLive() const { return isActiveAndEnabled(); }

void VirtualCamera::OnEnable() {
  auto& r = detail::Render();
  detail::EraseRef(r.virtualCameras, this);
  r.virtualCameras.emplace_back(this);
  // Each enable takes a higher number, so among cameras of equal priority the one enabled last
  // wins.
  activation_ = ++r.virtualCameraActivations;
}

void VirtualCamera::OnDisable() {
  if (auto* r = detail::FindRender()) detail::EraseRef(r->virtualCameras, this);
}

void VirtualCamera::UpdateCameraState(Vector3 worldUp, float deltaTime) {
  // A negative or non-finite step counts as no time passing, so the axes hold still while the pose
  // is still rebuilt.
  if (!std::isfinite(deltaTime) || deltaTime < 0.0f) deltaTime = 0.0f;
  state_ = CameraState();
  // Lens and up vector are filled in before the stages run, so extensions can read or change them
  // there.
  state_.lens = lens;
  state_.referenceUp = worldUp;
  InternalUpdateCameraState(worldUp, deltaTime);
  // The raw pose, not the corrected one: corrections are re-applied every frame and must not
  // pile up through the transform.
  transform()->SetPositionAndRotation(state_.rawPosition, state_.rawOrientation);
}

void VirtualCamera::RunExtensions(CameraStage stage, float deltaTime) {
  for (CameraRigExtension* e : GetComponents<CameraRigExtension>())
    if (e->isActiveAndEnabled()) e->PostPipelineStageCallback(this, stage, state_, deltaTime);
}

void VirtualCamera::AimAtTarget(Vector3 worldUp) {
  if (Transform* target = lookAt()) {
    state_.referenceLookAt = target->position();
    state_.lookAtSet = true;
    // Aims from the corrected position, so what an extension changed in the Body stage is taken
    // into account.
    Vector3 dir = state_.referenceLookAt - state_.correctedPosition();
    // A target practically at the camera gives no direction; the orientation then stays as it was,
    // though lookAtSet is already true.
    if (dir.sqrMagnitude() > 1e-8f) state_.rawOrientation = Quaternion::LookRotation(dir, worldUp);
  }
}

void VirtualCamera::InternalUpdateCameraState(Vector3 worldUp, float deltaTime) {
  // A followed target's position is taken over without an offset; any distance has to come from an
  // extension or a subclass.
  state_.rawPosition = follow() ? follow()->position() : transform()->position();
  state_.rawOrientation = transform()->rotation();
  // Body extensions must run before the aim, which depends on where the camera ends up. The later
  // stages see the aimed orientation.
  RunExtensions(CameraStage::Body, deltaTime);
  AimAtTarget(worldUp);
  RunExtensions(CameraStage::Aim, deltaTime);
  RunExtensions(CameraStage::Noise, deltaTime);
  RunExtensions(CameraStage::Finalize, deltaTime);
}

void VirtualCamera::VisitFields(FieldVisitor& v) {
  Behaviour::VisitFields(v);
  v("priority", priority)("lens", lens)("follow", follow_)("lookAt", lookAt_);
}

// ---- free look -----------------------------------------------------------------------------------

bool CameraAxis::Update(float deltaTime) {
  float input = inputAxisName.empty() ? 0.0f : CameraRig::GetInputAxis(inputAxisName);
  if (invertInput) input = -input;
  inputAxisValue = input;
  // The negated comparison also stops on NaN. Returning here skips the limits too, so a value set
  // from outside stays unclamped until there is input.
  if (!(deltaTime > 0.0f) || input == 0.0f) return false;
  float before = value;
  value += input * maxSpeed * deltaTime;
  // An infinite value would keep the wrapping loops below running forever, so the step is undone.
  if (!std::isfinite(value)) value = before;
  float range = maxValue - minValue;
  // Wrapping shifts by whole ranges: between -180 and 180, a value of 185 becomes -175. Without
  // wrapping the value stops at the limit.
  if (wrap && range > 0.0f) {
    while (value > maxValue) value -= range;
    while (value < minValue) value += range;
  } else {
    value = std::clamp(value, minValue, maxValue);
  }
  return value != before;
}

// Blends the three orbits by height: 0 is the bottom, 0.5 the middle, 1 the top. At y = 0.25, t is
// 0.5, so the result lies halfway between bottom and middle.
FreeLookCamera::Orbit FreeLookCamera::OrbitAt(float y) const {
  y = Mathf::Clamp01(y);
  const Orbit& top = m_Orbits[0];
  const Orbit& mid = m_Orbits[1];
  const Orbit& bottom = m_Orbits[2];
  if (y < 0.5f) {
    float t = y * 2.0f;
    return {Mathf::Lerp(bottom.height, mid.height, t), Mathf::Lerp(bottom.radius, mid.radius, t)};
  }
  float t = (y - 0.5f) * 2.0f;
  return {Mathf::Lerp(mid.height, top.height, t), Mathf::Lerp(mid.radius, top.radius, t)};
}

void FreeLookCamera::InternalUpdateCameraState(Vector3 worldUp, float deltaTime) {
  // The axes move before the orbit is computed, so new input shows in this same update.
  m_XAxis.Update(deltaTime);
  m_YAxis.Update(deltaTime);
  if (Transform* target = follow()) {
    Orbit o = OrbitAt(m_YAxis.value);
    // Starts behind the target along -z at the orbit's height, then swings around the up axis by
    // the horizontal value. The target's own rotation is not used, so a turning target does not
    // drag the camera around.
    Vector3 offset = Quaternion::AngleAxis(m_XAxis.value, worldUp) * Vector3{0.0f, o.height, -o.radius};
    state_.rawPosition = target->position() + offset;
  } else {
    state_.rawPosition = transform()->position();
  }
  state_.rawOrientation = transform()->rotation();
  RunExtensions(CameraStage::Body, deltaTime);
  AimAtTarget(worldUp);
  RunExtensions(CameraStage::Aim, deltaTime);
  RunExtensions(CameraStage::Noise, deltaTime);
  RunExtensions(CameraStage::Finalize, deltaTime);
}

void FreeLookCamera::VisitFields(FieldVisitor& v) {
  VirtualCamera::VisitFields(v);
  v("m_XAxis", m_XAxis)("m_YAxis", m_YAxis)("m_Orbits", m_Orbits);
}

// ---- brain ---------------------------------------------------------------------------------------

VirtualCamera* CameraRigBrain::activeVirtualCamera() const {
  VirtualCamera* best = nullptr;
  auto* r = detail::FindRender();
  if (!r) return nullptr;
  for (auto& ref : r->virtualCameras) {
    VirtualCamera* v = ref.get();
    if (!v || !v->isLive()) continue;
    // Priority decides first and activation order breaks ties: priorities 10, 20 and 20 leave the
    // later enabled of the two 20s.
    if (!best || v->priority > best->priority ||
        (v->priority == best->priority && v->activationOrder() > best->activationOrder()))
      best = v;
  }
  return best;
}

// Updates at once with the caller's time step, outside UpdateRig's check for repeats. Doing both
// in one frame advances a free-look camera's axes twice.
void CameraRigBrain::ManualUpdate(float deltaTime) {
  VirtualCamera* v = activeVirtualCamera();
  if (!v) return;
  v->UpdateCameraState(worldUp, deltaTime);
  ApplyState(v);
}

void CameraRigBrain::ApplyState(const VirtualCamera* v) {
  const CameraState& s = v->state();
  transform()->SetPositionAndRotation(s.finalPosition(), s.finalOrientation());
  // The pose is applied even without a Camera on this object; just the lens needs one.
  if (Camera* cam = GetComponent<Camera>()) {
    cam->fieldOfView(s.lens.fieldOfView);
    cam->orthographicSize(s.lens.orthographicSize);
    cam->nearClipPlane(s.lens.nearClipPlane);
    cam->farClipPlane(s.lens.farClipPlane);
  }
}

void CameraRigBrain::OnEnable() {
  auto& r = detail::Render();
  detail::EraseRef(r.brains, this);
  r.brains.emplace_back(this);
}

void CameraRigBrain::OnDisable() {
  if (auto* r = detail::FindRender()) detail::EraseRef(r->brains, this);
}

void CameraRigBrain::VisitFields(FieldVisitor& v) {
  Behaviour::VisitFields(v);
  v("ignoreTimeScale", ignoreTimeScale)("worldUp", worldUp);
}

// ---- impulses ------------------------------------------------------------------------------------

void CameraImpulseSource::GenerateImpulse() { GenerateImpulse(defaultVelocity); }
void CameraImpulseSource::GenerateImpulse(float force) { GenerateImpulse(defaultVelocity * force); }

void CameraImpulseSource::GenerateImpulse(Vector3 velocity) {
  if (!std::isfinite(velocity.x) || !std::isfinite(velocity.y) || !std::isfinite(velocity.z)) return;
  detail::CameraImpulse i;
  i.startTime = Time::timeAsDouble();
  // A duration of zero is kept but gives no signal, since CurrentSignal skips it.
  i.duration = impulseDuration > 0.0f ? impulseDuration : 0.0f;
  i.velocity = velocity * amplitudeGain;
  detail::Render().impulses.push_back(i);
}

void CameraImpulseSource::VisitFields(FieldVisitor& v) {
  Behaviour::VisitFields(v);
  v("amplitudeGain", amplitudeGain)("impulseDuration", impulseDuration)("defaultVelocity", defaultVelocity);
}

Vector3 CameraImpulseListener::CurrentSignal() {
  auto* r = detail::FindRender();
  if (!r) return Vector3::zero();
  double now = Time::timeAsDouble();
  Vector3 sum;
  for (auto& i : r->impulses) {
    double age = now - i.startTime;
    if (age < 0.0 || i.duration <= 0.0f || age >= i.duration) continue;
    // Each impulse fades linearly and overlapping ones add up. After 0.05 of 0.2 seconds, 75
    // percent of the velocity is left.
    sum += i.velocity * static_cast<float>(1.0 - age / i.duration);
  }
  return sum;
}

void CameraImpulseListener::PostPipelineStageCallback(VirtualCamera*, CameraStage stage, CameraState& state, float) {
  // The callback comes once per stage; without this check the shake would be added four times per
  // update.
  if (stage != applyAfter) return;
  state.positionCorrection += CurrentSignal() * gain;
}

void CameraImpulseListener::VisitFields(FieldVisitor& v) {
  CameraRigExtension::VisitFields(v);
  v("gain", gain)("applyAfter", applyAfter);
}

// ---- rig statics ---------------------------------------------------------------------------------

void CameraRig::SetAxisInputFunction(AxisInputFunction fn) { detail::Render().axisInput = std::move(fn); }
void CameraRig::ResetAxisInputFunction() { detail::Render().axisInput = nullptr; }
bool CameraRig::hasAxisInputFunction() { return static_cast<bool>(detail::Render().axisInput); }

float CameraRig::GetInputAxis(std::string_view axisName) {
  auto& fn = detail::Render().axisInput;
  if (!fn) return 0.0f;
  float v = fn(axisName);
  // Non-finite input is turned into zero here, so it cannot spoil an axis value.
  return std::isfinite(v) ? v : 0.0f;
}

// Returns {pitch, yaw} as ApplyCameraRotation expects them. Facing +z with +y up, the direction
// (1, 0, 1) gives yaw 45 and pitch 0.
Vector2 CameraRig::GetCameraRotationToTarget(Quaternion orientation, Vector3 lookAtDir, Vector3 up) {
  if (lookAtDir.sqrMagnitude() < 1e-10f) return {0.0f, 0.0f};
  Vector3 fwd = orientation * Vector3::forward();
  Vector3 fwdFlat = Vector3::ProjectOnPlane(fwd, up);
  Vector3 dirFlat = Vector3::ProjectOnPlane(lookAtDir, up);
  float yaw = 0.0f;
  // Looking straight along the up axis leaves no flat direction to compare, so yaw stays 0 and
  // pitch does all the turning.
  if (fwdFlat.sqrMagnitude() > 1e-10f && dirFlat.sqrMagnitude() > 1e-10f) yaw = Vector3::SignedAngle(fwdFlat, dirFlat, up);
  Quaternion turned = Quaternion::AngleAxis(yaw, up) * orientation;
  Vector3 right = turned * Vector3::right();
  // Pitch is measured after the yaw, around the turned right axis, so it covers just the remaining
  // vertical difference.
  float pitch = Vector3::SignedAngle(turned * Vector3::forward(), lookAtDir, right);
  return {pitch, yaw};
}

Quaternion CameraRig::ApplyCameraRotation(Quaternion orientation, Vector2 rotation, Vector3 up) {
  // Yaw about the up axis comes first, then pitch about the right axis it produces. Swapping them
  // would no longer match GetCameraRotationToTarget.
  Quaternion q = Quaternion::AngleAxis(rotation.y, up) * orientation;
  Vector3 right = q * Vector3::right();
  return Quaternion::AngleAxis(rotation.x, right) * q;
}

std::vector<VirtualCamera*> CameraRig::virtualCameras() {
  std::vector<VirtualCamera*> out;
  if (auto* r = detail::FindRender())
    for (auto& v : r->virtualCameras)
      if (v) out.push_back(v.get());
  return out;
}

namespace detail {

void RenderWorld::UpdateRig() {
  // Extensions run below may enable or disable brains, which edits the list, so the loop walks a
  // copy.
  auto snapshot = brains;
  std::vector<VirtualCamera*> updated;  // two brains on one virtual camera must not read input twice
  for (auto& ref : snapshot) {
    CameraRigBrain* b = ref.get();
    if (!b || !b->isActiveAndEnabled()) continue;
    VirtualCamera* v = b->activeVirtualCamera();
    if (!v) continue;
    if (std::find(updated.begin(), updated.end(), v) == updated.end()) {
      v->UpdateCameraState(b->worldUp, b->ignoreTimeScale ? Time::unscaledDeltaTime() : Time::deltaTime());
      updated.push_back(v);
    }
    // Done even when the camera was already updated, so a second brain sharing it still receives
    // the pose.
    b->ApplyState(v);
  }
  double now = Time::timeAsDouble();
  // Spent impulses go after the brains have been served, which keeps the list from growing.
  impulses.erase(std::remove_if(impulses.begin(), impulses.end(),
                                [now](const CameraImpulse& i) { return now - i.startTime >= i.duration; }),
                 impulses.end());
}

}  // namespace detail
}  // namespace engine
