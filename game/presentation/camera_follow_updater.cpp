/*
 * LateUpdate has two states: with a follow target it only records the pose, without one it
 * installs the dummy at the recorded pose. From then on the dummy is itself the target, so its own
 * pose is recorded and nothing moves. Awake installs the dummy early if the camera starts with no
 * target.
 */
#include "game/presentation/camera_follow_updater.h"

#include "engine/core/component_registry.h"
#include "engine/core/object_api.h"
#include "engine/core/scene_object.h"
#include "engine/core/transform.h"

ENGINE_REGISTER_COMPONENT(CameraFollowUpdater, "CameraFollowUpdater");

engine::SceneObject* CameraFollowUpdater::createdObject() {
  if (!_createdObject) _createdObject = engine::SceneObject::Create("Dummy Follow");
  return _createdObject.get();
}

void CameraFollowUpdater::Awake() {
  // The camera is looked up on this object, which overwrites a reference assigned beforehand;
  // without one LateUpdate does nothing.
  freeLook = GetComponent<engine::FreeLookCamera>();
  engine::FreeLookCamera* f = freeLook.get();
  if (!f || f->follow()) return;
  engine::Transform* dummy = createdObject()->transform();
  dummy->position(engine::Vector3::zero());
  dummy->LookAt(transform()->position() + transform()->forward(), engine::Vector3::up());
  f->lookAt(dummy);
  f->follow(dummy);
}

void CameraFollowUpdater::LateUpdate() {
  engine::FreeLookCamera* f = freeLook.get();
  if (!f) return;
  if (engine::Transform* target = f->follow()) {
    latestPosition = target->position();
    latestRotation = target->rotation();
    return;
  }
  engine::Transform* dummy = createdObject()->transform();
  // The dummy takes the pose before the camera is given it.
  dummy->SetPositionAndRotation(latestPosition, latestRotation);
  f->lookAt(dummy);
  f->follow(dummy);
}

void CameraFollowUpdater::OnDestroy() {
  if (_createdObject) engine::Destroy(_createdObject);
}
