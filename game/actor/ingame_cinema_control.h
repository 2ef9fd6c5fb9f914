#pragma once
// IngameCinemaControl: when enabled, points the virtual camera on its object at the scene
// objects registered under its follow and look-at keys.
#include "engine/core/behaviour.h"
#include "engine/core/ref.h"
#include "game/core/string_hash.h"

namespace engine {
class VirtualCamera;
}

class IngameCinemaControl : public engine::Behaviour {
 public:
  StringHash followKey;
  StringHash lookAtKey;
  engine::Ref<engine::VirtualCamera> virualCamera;

  void VisitFields(engine::FieldVisitor& v) override;
  void Awake() override;
  void OnEnable() override;
};
