/*
 * Turns a neck bone toward a point by easing a stored rotation and blending it over the captured
 * pose. LateUpdate runs the steps in a fixed order: weight, target choice, then the turn, so the
 * turn uses this frame's weight and target. The bones arrive through the skin loader's completion
 * event; without a neck bone no turn is written, and without an eye no new one is measured. The
 * trigger callbacks maintain the list that the nearest-target search reads.
 */
#include "game/actor/actor_neck.h"

#include <cmath>
#include <limits>

#include "engine/math/mathf.h"
#include "engine/physics/collider.h"
#include "engine/physics/rigidbody.h"
#include "engine/time/time.h"
#include "game/actor/actor_skin_loader.h"
#include "game/presentation/input_manager.h"

ENGINE_REGISTER_COMPONENT(ActorNeck, "ActorNeck");

void ActorNeck::VisitFields(engine::FieldVisitor& v) {
  engine::Behaviour::VisitFields(v);
  v("angleLimit", angleLimit)("fieldOfViewAngle", fieldOfViewAngle)("rotationSpeed", rotationSpeed)("weight", weight)(
      "weightSpeed", weightSpeed)("noTargetResetDelay", noTargetResetDelay)("targetMode", targetMode)(
      "eyeLocalPoint", eyeLocalPoint)("loader", loader);
}

void ActorNeck::Awake() {
  if (!loader) loader = GetComponentInParent<ActorSkinLoader>(true);
  if (ActorSkinLoader* l = loader.get()) l->onLoadComplated.Add(this, &ActorNeck::Loader_onLoadComplated);
}

// Keeps a designer's weight as it is: with the default target of 1, a weight of 0.5 would
// otherwise drift up to 1. A target weight set before Start is replaced here.
void ActorNeck::Start() { _targetWeight = weight; }

void ActorNeck::OnDestroy() {
  if (ActorSkinLoader* l = loader.get()) l->onLoadComplated.Remove(this, &ActorNeck::Loader_onLoadComplated);
}

void ActorNeck::Loader_onLoadComplated() {
  ActorSkinLoader* l = loader.get();
  if (!l) return;
  engine::Transform* neck = l->FindBone("Bn_neck");
  // Captures the pose just for a different bone. On a repeat event the same bone already holds the
  // turn UpdateNeck wrote, and capturing that would add the turn twice.
  if (neck != _neckBone.get()) {
    _neckBone = neck;
    if (neck) _animatedRotation = neck->localRotation();
  }
  engine::Transform* head = l->FindBone("Bn_head");
  if (!head) {
    _eyeBone = nullptr;
    return;
  }
  // One eye point per head bone: a reload of the same skin (an accessory change) reuses it.
  engine::Transform* eye = head->Find("eye");
  if (!eye) eye = engine::SceneObject::Create("eye", head)->transform();
  eye->localPosition(eyeLocalPoint);
  _eyeBone = eye;
}

void ActorNeck::OnTriggerEnter(engine::Collider* other) {
  if (!other || other->isTrigger()) return;
  engine::Rigidbody* body = other->attachedRigidbody();
  if (!body) return;
  ILookAtTarget* target = body->gameObject()->GetComponent<ILookAtTarget>();
  if (!target) return;
  for (const auto& t : targets)
    if (t.get() == target) return;
  targets.emplace_back(target);
}

void ActorNeck::OnTriggerExit(engine::Collider* other) {
  if (!other || other->isTrigger()) return;
  engine::Rigidbody* body = other->attachedRigidbody();
  if (!body) return;
  ILookAtTarget* target = body->gameObject()->GetComponent<ILookAtTarget>();
  for (auto it = targets.begin(); it != targets.end(); ++it)
    if (it->get() == target) {
      targets.erase(it);
      return;
    }
}

void ActorNeck::LateUpdate() {
  const float dt = engine::Time::deltaTime();
  UpdateWeight(dt);
  if (targetMode == TargetMode::NearTarget && _eyeBone) UpdateTargets();
  UpdateNeck(dt);
}

void ActorNeck::UpdateWeight(float dt) {
  if (weight != _targetWeight) weight = engine::Mathf::MoveTowards(weight, _targetWeight, weightSpeed * dt);
}

void ActorNeck::UpdateTargets() {
  // The choice starts afresh each frame, so an assigned target does not survive in NearTarget
  // mode. Squared distances rank the same as real ones and save the root.
  _target = nullptr;
  const engine::Vector3 eye = _eyeBone->position();
  float best = std::numeric_limits<float>::max();
  for (const auto& ref : targets) {
    ILookAtTarget* t = ref.get();
    engine::Transform* bone = t ? t->GetLookAtTargetBone() : nullptr;
    if (!bone) continue;
    float d = (bone->position() - eye).sqrMagnitude();
    if (d < best) {
      best = d;
      _target = bone;
    }
  }
}

void ActorNeck::UpdateNeck(float dt) {
  engine::Transform* neck = _neckBone.get();
  if (!neck || targetMode == TargetMode::None) return;
  // Measure from the animated pose: the eye still carries last frame's turn otherwise, and the
  // turn would swing between two answers frame after frame.
  neck->localRotation(_animatedRotation);
  bool hasPoint = false;
  engine::Vector3 point;
  if (_target && (targetMode == TargetMode::NearTarget || targetMode == TargetMode::Free)) {
    point = _target->position();
    hasPoint = true;
  } else if (targetMode == TargetMode::TapPoint) {
    const InputManager::InputData& in = InputManager::input();
    if (in.tapOn) {
      point = in.tapWorldPoint;
      hasPoint = true;
    }
  }
  engine::Transform* eye = _eyeBone.get();
  if (hasPoint && eye) {
    // In the eye's own space straight ahead is the identity rotation, so the angle of q is how far
    // the point lies off the gaze.
    engine::Vector3 d = eye->InverseTransformDirection(point - eye->position());
    if (d.sqrMagnitude() > 0.0f) {
      engine::Quaternion q = engine::Quaternion::LookRotation(d, engine::Vector3::up());
      float a = engine::Quaternion::Angle(engine::Quaternion::identity(), q);
      // With the defaults, a point 15 degrees off passes the 20 degree test and is cut to 10 by a
      // Slerp of 10 / 15. One at 25 degrees is ignored, and nextAngle keeps its last value.
      if (a < fieldOfViewAngle) {
        // At most angleLimit degrees of turn.
        if (a > 0.0f && angleLimit / a < 1.0f) q = engine::Quaternion::Slerp(engine::Quaternion::identity(), q, angleLimit / a);
        nextAngle = q;
        resetDelayTimer = noTargetResetDelay;
      }
    }
  }
  // Holds the last turn for noTargetResetDelay seconds after the last accepted point, then heads
  // back to straight. A delay no longer than one frame would cancel a turn in the frame that
  // measured it.
  resetDelayTimer -= dt;
  if (resetDelayTimer <= 0.0f) {
    resetDelayTimer = 0.0f;
    nextAngle = engine::Quaternion::identity();
  }
  currentRotation = engine::Quaternion::Slerp(currentRotation, nextAngle, rotationSpeed * dt);
  const engine::Quaternion animated = _animatedRotation;
  neck->localRotation(engine::Quaternion::Slerp(animated, animated * currentRotation, weight));
}
