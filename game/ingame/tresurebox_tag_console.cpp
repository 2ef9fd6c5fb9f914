/*
 * Drops items at a random spot near the drop point and completes within the OnAccess call, so
 * isBusy is true only while the drop is made.
 */
#include "game/ingame/tresurebox_tag_console.h"

#include "engine/core/component_registry.h"
#include "engine/core/log.h"
#include "engine/core/scene_object.h"
#include "engine/core/transform.h"
#include "engine/math/random.h"
#include "game/ingame/gimmicks/pad_objects.h"

ENGINE_REGISTER_COMPONENT(OpenTresureboxConsole_ForTag, "OpenTresureboxConsole_ForTag");

void OpenTresureboxConsole_ForTag::Awake() { dropper = GetComponent<IngameObject::DropperObject>(); }

void OpenTresureboxConsole_ForTag::OnAccess() {
  if (_onAccess) _onAccess();
  isBusy = true;
  if (IngameObject::DropperObject* d = dropper.get()) {
    engine::Transform* at = dropPoint ? dropPoint.get() : transform();
    // insideUnitSphere has length 1 at most, so a dropRange of 0.5 keeps the offset within 0.5
    // units in any direction. The up direction is the console's own, even with a dropPoint set.
    d->Drop(at->position() + engine::Random::insideUnitSphere() * dropRange, transform()->up());
  } else {
    engine::Log::Warning("OpenTresureboxConsole_ForTag.OnAccess > no dropper");
  }
  isBusy = false;
  isComplated = true;
}

void OpenTresureboxConsole_ForTag::VisitFields(engine::FieldVisitor& v) {
  engine::Behaviour::VisitFields(v);
  v("dropPoint", dropPoint)("dropRange", dropRange);
}
