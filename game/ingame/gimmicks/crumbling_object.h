#pragma once
// Floor pieces that crumble away after an actor steps on them. CrumblingObject: a touch by
// something in its target layers asks for the crumbling ("OnCrambling", direct route, so the
// touching client starts at once and every client that sees a touch may send it; each client
// runs only the first it receives); once the round runs the piece shows its crumbling colour,
// waits its drawn delay, turns dynamic and falls, and is gone after destroyTime.
// CrumblingColorChanger swaps the materials of the pieces in its tree.
#include <memory>
#include <vector>

#include "engine/core/designer_event.h"
#include "engine/core/fields.h"
#include "engine/core/ref.h"
#include "engine/physics/layer_mask.h"
#include "engine/render/material.h"
#include "game/actor/base_object.h"
#include "game/core/range_float.h"
#include "game/presentation/trigger_events.h"

namespace engine {
class Renderer;
class Rigidbody;
}  // namespace engine

namespace IngameObject {

class CrumblingObject : public BaseObject, public ICollisionEvent {
 public:
  engine::LayerMask targetMask;
  engine::DesignerEvent<> onEnter;
  engine::DesignerEvent<> onCrambling;
  RangeFloat crambDelay{1.0f, 2.0f};
  std::shared_ptr<engine::Material> crambColor;
  float destroyTime = 5.0f;
  bool isCramblingRequest = false;
  bool isCrambling = false;
  engine::Ref<engine::Rigidbody> body;
  engine::Ref<engine::Renderer> render;
  SyncActionId syncCramblingId;

  void OnCollisionEnterEvent(const engine::Collision& collision) override;
  void OnCollisionExitEvent(const engine::Collision& collision) override { (void)collision; }

  void Awake() override;
  void Start() override;
  void Update() override;
  void OnCollisionEnter(const engine::Collision& collision) override { OnCollisionEnterEvent(collision); }
  void VisitFields(engine::FieldVisitor& v) override;

 private:
  void OnSyncCrambling(const Value& delay);
  engine::Routine Crambling(float delay);
};

class CrumblingColorChanger : public engine::Behaviour {
 public:
  struct Replace {
    std::shared_ptr<engine::Material> target;
    std::shared_ptr<engine::Material> replace;
    void VisitFields(engine::FieldVisitor& v) { v("target", target)("replace", replace); }
  };
  std::vector<Replace> replaceList;
  bool isChangeColor = false;

  void OnChangeColor();
  void VisitFields(engine::FieldVisitor& v) override;
};

}  // namespace IngameObject
