#pragma once
// OffMeshLink: a designer-placed connection between two points of the navigation mesh that the
// surface itself does not join (a gap to jump, a ledge to drop from). While enabled and
// activated it adds a link between its two transforms; agents plan across it and report it as
// their currentOffMeshLinkData when they reach it.
#include "engine/core/behaviour.h"
#include "engine/core/ref.h"
#include "engine/core/transform.h"
#include "engine/nav/nav_mesh.h"

namespace engine {

class OffMeshLink : public Behaviour {
 public:
  Ref<Transform> startTransform;
  Ref<Transform> endTransform;
  bool biDirectional = true;
  int area = kNavAreaWalkable;
  float costOverride = -1.0f;      // kept for designers; path costs come from the area
  bool autoUpdatePositions = false;  // follow the transforms when they move
  float width = 0.0f;              // snapping width of both ends; 0 = the mesh's default

  bool activated() const { return activated_; }
  void activated(bool value);
  // True while the link is part of the mesh (enabled, activated, both ends set).
  bool isLinked() const { return instance_.valid(); }
  // Re-reads the end positions.
  void UpdatePositions();

  void VisitFields(FieldVisitor& v) override;
  void OnEnable() override;
  void OnDisable() override;
  void Update() override;

 private:
  void Relink();
  bool activated_ = true;
  NavMeshLinkInstance instance_;
  Vector3 linkedStart_, linkedEnd_;
};

}  // namespace engine
