/*
 * Awake looks up the camera once, while OnEnable resolves both keys afresh, so an object
 * registered since the last enable is picked up only when the component is enabled again.
 */
#include "game/actor/ingame_cinema_control.h"

#include "engine/render/camera_rig.h"
#include "game/core/named_object.h"

ENGINE_REGISTER_COMPONENT(IngameCinemaControl, "IngameCinemaControl");

void IngameCinemaControl::VisitFields(engine::FieldVisitor& v) {
  engine::Behaviour::VisitFields(v);
  v("followKey", followKey)("lookAtKey", lookAtKey);
}

void IngameCinemaControl::Awake() { virualCamera = GetComponent<engine::VirtualCamera>(); }

void IngameCinemaControl::OnEnable() {
  engine::VirtualCamera* camera = virualCamera.get();
  if (!camera) return;
  // A key that finds nothing leaves that target as it was.
  if (NamedObject* follow = NamedObject::Find(followKey)) camera->follow(follow->transform());
  // Independent of the follow key: either target can change alone.
  if (NamedObject* lookAt = NamedObject::Find(lookAtKey)) camera->lookAt(lookAt->transform());
}
