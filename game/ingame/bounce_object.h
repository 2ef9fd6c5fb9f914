#pragma once
// IngameObject::BounceObject: bounces away the blast targets its body runs into, at most once
// per target within its cool time. A diving actor carries one (the mover adds it for the dive).
#include <string>
#include <vector>

#include "engine/core/behaviour.h"
#include "engine/core/fields.h"
#include "engine/core/ref.h"
#include "game/ingame/blast_object.h"

class PoolingSoundPlayer;
namespace engine {
class Rigidbody;
}

namespace IngameObject {

class BounceObject : public engine::Behaviour, public IBlastObject {
 public:
  struct BounceData {
    engine::Ref<engine::Object> target;
    float coolTime = 0.0f;
  };

  float bouncePower = 10.0f;
  engine::Ref<PoolingSoundPlayer> boundSe;
  float minImpactForce = 0.0f;
  float defaultMinImpactForce = 0.0f;
  float coolTime = 0.5f;
  std::vector<BounceData> bounceList;

  void SetMinImpactForce(float force) { minImpactForce = defaultMinImpactForce = force; }

  // ---- IBlastObject ----
  engine::SceneObject* gameObject() const override { return engine::Component::gameObject(); }
  float weight() const override;

  void Awake() override;
  void Update() override;
  void OnCollisionEnter(const engine::Collision& collision) override;
  void VisitFields(engine::FieldVisitor& v) override;

 private:
  engine::Ref<engine::Rigidbody> body;
  IBlastOwner* _owner = nullptr;
};

}  // namespace IngameObject
