#pragma once
// BlastParticle: an effect at each impact of the blast object on the same object, halfway
// between the target's centre and the point it was hit.
#include "engine/core/behaviour.h"
#include "engine/core/fields.h"
#include "engine/core/ref.h"

class IBlastObject;
class IBlastTarget;
struct BlastData;

class BlastParticle : public engine::Behaviour {
 public:
  engine::Ref<engine::SceneObject> particle;

  void Awake() override;
  void Start() override;
  void VisitFields(engine::FieldVisitor& v) override;

 private:
  void OnBlast(IBlastTarget* target, const BlastData& blast);

  IBlastObject* blastObject = nullptr;
};
