#pragma once
// OpenTresureboxConsole_ForTag: the tag mode's treasure console, which drops items on the field
// around its drop point instead of drawing a lottery.
#include <functional>

#include "engine/core/behaviour.h"
#include "engine/core/fields.h"
#include "engine/core/ref.h"
#include "game/ingame/access_console.h"

namespace IngameObject {
class DropperObject;
}

class OpenTresureboxConsole_ForTag : public engine::Behaviour, public IAccessConsole {
 public:
  engine::Ref<engine::Transform> dropPoint;
  float dropRange = 0.5f;
  bool isBusy = false;
  bool isComplated = false;
  std::function<void()> _onAccess;
  engine::Ref<IngameObject::DropperObject> dropper;

  engine::SceneObject* gameObject() const override { return engine::Component::gameObject(); }
  std::function<void()>& onAccess() override { return _onAccess; }
  bool IsBusyAccess() const override { return isBusy; }
  bool IsCompletedAccess() const override { return isComplated; }
  void OnAccess() override;

  void Awake() override;
  void VisitFields(engine::FieldVisitor& v) override;
};
