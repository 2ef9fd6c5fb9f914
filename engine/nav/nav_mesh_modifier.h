#pragma once
// NavMeshModifier: changes how the geometry of its object (and, by default, its children) is
// baked: another area (a "Jump" pad, a "Not Walkable" obstacle) or left out altogether.
// The nearest modifier up the parent chain applies.
#include "engine/core/behaviour.h"
#include "engine/nav/nav_types.h"

namespace engine {

class NavMeshModifier : public Behaviour {
 public:
  bool overrideArea = false;
  int area = kNavAreaWalkable;
  bool ignoreFromBuild = false;
  bool applyToChildren = true;

  void VisitFields(FieldVisitor& v) override;
};

}  // namespace engine
