/*
 * Implements a set of unrelated small behaviours and one waiting routine. copyRotationScript and
 * friendParkScript take a value in Start that their later updates build on, so the scene's pose at
 * that moment counts. An unset reference makes a behaviour skip its work instead of failing.
 * friendParkScript can be switched by name through its two registered operations.
 */
#include "game/ingame/stage_scripts.h"

#include <cmath>
#include <memory>

#include "engine/anim/animator.h"
#include "engine/core/component_registry.h"
#include "engine/core/designer_event.h"
#include "engine/core/log.h"
#include "engine/core/scene_object.h"
#include "engine/core/transform.h"
#include "engine/math/mathf.h"
#include "engine/math/quaternion.h"
#include "engine/nav/nav_mesh_agent.h"
#include "engine/time/time.h"
#include "game/core/async_operation_manager.h"

ENGINE_REGISTER_COMPONENT(Autorotate, "Autorotate");
ENGINE_REGISTER_COMPONENT(copyRotationScript, "copyRotationScript");
ENGINE_REGISTER_COMPONENT(friendParkScript, "friendParkScript");
ENGINE_REGISTER_COMPONENT(sendAnimParamterScript, "sendAnimParamterScript");
ENGINE_REGISTER_COMPONENT(EnemyController, "EnemyController");
ENGINE_REGISTER_COMPONENT(waypooint, "waypooint");
ENGINE_REGISTER_COMPONENT(SteamInputField, "SteamInputField");
ENGINE_REGISTER_OPERATION(friendParkScript, "TurnOn", &friendParkScript::TurnOn);
ENGINE_REGISTER_OPERATION(friendParkScript, "TurnOff", &friendParkScript::TurnOff);

using engine::Quaternion;
using engine::Vector3;

namespace {
// Euler angles each taken in 0 .. 360.
Vector3 Angles360(Vector3 e) {
  // Repeat wraps negative angles too: -30 becomes 330.
  return {engine::Mathf::Repeat(e.x, 360.0f), engine::Mathf::Repeat(e.y, 360.0f), engine::Mathf::Repeat(e.z, 360.0f)};
}
}  // namespace

void Autorotate::Awake() { Trans = transform(); }

void Autorotate::Update() {
  engine::Transform* t = Trans ? Trans.get() : transform();
  const Quaternion turn = Quaternion::Euler(rotationSpeed * engine::Time::deltaTime());
  if (localSpace) {
    // Both branches put the turn on the right, which makes it act about the object's own axes;
    // localSpace only picks whether the parent-relative or the world rotation is read and written.
    t->localRotation(t->localRotation() * turn);
  } else {
    t->rotation(t->rotation() * turn);
  }
}

void Autorotate::VisitFields(engine::FieldVisitor& v) {
  engine::Behaviour::VisitFields(v);
  v("rotationSpeed", rotationSpeed)("localSpace", localSpace);
}

void copyRotationScript::Start() {
  if (!controlTransform) return;
  // Control minus own, per axis. With yaws of 90 and 30 this is 60; once the control reaches 120,
  // Update sets 120 - 60 = 60, so both have turned by 30.
  differenceRotation = Angles360(controlTransform->eulerAngles()) - Angles360(transform()->eulerAngles());
}

void copyRotationScript::Update() {
  if (!controlTransform) return;
  transform()->rotation(Quaternion::Euler(Angles360(controlTransform->eulerAngles()) - differenceRotation));
}

void copyRotationScript::VisitFields(engine::FieldVisitor& v) {
  engine::Behaviour::VisitFields(v);
  v("controlTransform", controlTransform);
}

void friendParkScript::Start() {
  if (ballObj) ballInnitPos = ballObj->transform()->position();
}

// Yaws below 180 give a positive result, those above a negative one, and exactly 180 gives 0. With
// range 30 and an unrotated parent, yaw 15 gives 0.5 and yaw 345 gives -(360 - 345) / 30 = -0.5. A
// zero range returns early, as it is the divisor.
float friendParkScript::PlatformResult() const {
  if (!platformObj || platformAngleRange == 0.0f) return 0.0f;
  const float worldYaw = engine::Mathf::Repeat(platformObj->eulerAngles().y, 360.0f);
  const float localYaw = platformObj->localEulerAngles().y;
  if (worldYaw < 180.0f) return localYaw / platformAngleRange;
  if (worldYaw > 180.0f) return -(360.0f - std::fabs(localYaw)) / platformAngleRange;
  return 0.0f;
}

void friendParkScript::FixedUpdate() {
  if (stageON) {
    if (ballObj && !ballObj->activeSelf()) ballObj->SetActive(true);
    if (!stepAnimator || !platformObj) return;
    const float result = PlatformResult();
    engine::Log::Debug("plat rot : " + std::to_string(engine::Mathf::Repeat(platformObj->eulerAngles().y, 360.0f)) +
                       " : result : " + std::to_string(result));
    const float current = stepAnimator->GetFloat("angle_v");
    const float t = engine::Mathf::Clamp01(engine::Time::deltaTime() * 0.75f);
    // Moves a fraction of the remaining way each step, so it eases in without overshoot: at 0.02
    // s, t is 0.015 and a gap of 0.5 shrinks by 0.0075.
    stepAnimator->SetFloat("angle_v", current + (result - current) * t);
    return;
  }
  // The active check makes this run once per switch-off; the ball is put back before it hides,
  // ready for the next TurnOn.
  if (ballObj && ballObj->activeSelf()) {
    ballObj->transform()->position(ballInnitPos);
    ballObj->SetActive(false);
  }
}

void friendParkScript::VisitFields(engine::FieldVisitor& v) {
  engine::Behaviour::VisitFields(v);
  v("platformAngleRange", platformAngleRange)("platformObj", platformObj)("ballObj", ballObj);
  v("stepAnimator", stepAnimator)("stageON", stageON);
}

void sendAnimParamterScript::Send(bool value) {
  if (_parameterName.empty()) return;
  if (auto* animator = GetComponent<engine::Animator>()) animator->SetBool(_parameterName, value);
}
void sendAnimParamterScript::OnEnable() { Send(true); }
void sendAnimParamterScript::OnDisable() { Send(false); }
void sendAnimParamterScript::VisitFields(engine::FieldVisitor& v) {
  engine::Behaviour::VisitFields(v);
  v("_parameterName", _parameterName);
}

void EnemyController::Start() { nmAgent = GetComponent<engine::NavMeshAgent>(); }
void EnemyController::Update() {
  // Set again every frame, since the target can move.
  if (nmAgent && player) nmAgent->SetDestination(player->position());
}
void EnemyController::VisitFields(engine::FieldVisitor& v) {
  engine::Behaviour::VisitFields(v);
  v("player", player);
}

engine::Routine WaitForAsyncOperationNode::Enter(std::function<void()> exit, std::string operationId) {
  AsyncOperationManager* manager = AsyncOperationManager::instance();
  if (manager && manager->IsOperationRunning(operationId)) {
    // The flag is shared with the callback, which may still fire after this routine has been
    // dropped; a local bool would then be gone.
    auto done = std::make_shared<bool>(false);
    manager->RegisterCallback(operationId, [done](const std::string&) { *done = true; });
    while (!*done) co_await engine::NextFrame{};
  }
  if (exit) exit();
}
