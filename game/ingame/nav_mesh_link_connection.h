#pragma once
// NavMeshLinkConnection: keeps a navigation-mesh link's two ends on two moving points (a
// platform's edge, say), re-placing them and rebuilding the link every updateTiming seconds.
// The link's ends keep the offsets they had from the points when the scene started.
#include "engine/core/behaviour.h"
#include "engine/core/fields.h"
#include "engine/core/ref.h"
#include "engine/math/vector3.h"

namespace engine {
class OffMeshLink;
}

class NavMeshLinkConnection : public engine::Behaviour {
 public:
  engine::Ref<engine::Transform> startPoint;
  engine::Ref<engine::Transform> endPoint;
  float updateTiming = 0.5f;
  engine::Ref<engine::OffMeshLink> link;
  engine::Vector3 defStartPoint;
  engine::Vector3 defEndPoint;
  float timer = 0.0f;

  void Awake() override;
  void Start() override;
  void LateUpdate() override;
  void VisitFields(engine::FieldVisitor& v) override;

 private:
  // A point's position in this object's frame.
  engine::Vector3 LocalOf(const engine::Transform* point) const;
};
