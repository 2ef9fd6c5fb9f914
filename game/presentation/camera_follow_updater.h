#pragma once
// CameraFollowUpdater: keeps a free-look camera framing something when its follow target goes
// away. It remembers the target's last pose after every frame; once the target is destroyed or
// cleared, a substitute object ("Dummy Follow") takes that pose and becomes the follow and
// look-at target, so the camera rests where the followed object was last seen.
#include "engine/core/behaviour.h"
#include "engine/core/ref.h"
#include "engine/math/quaternion.h"
#include "engine/math/vector3.h"
#include "engine/render/camera_rig.h"

class CameraFollowUpdater : public engine::Behaviour {
 public:
  engine::Ref<engine::FreeLookCamera> freeLook;
  engine::Vector3 latestPosition;
  engine::Quaternion latestRotation = engine::Quaternion::identity();

  // The substitute target, made on first use.
  engine::SceneObject* createdObject();

  void Awake() override;
  void LateUpdate() override;
  void OnDestroy() override;

 private:
  engine::Ref<engine::SceneObject> _createdObject;
};
