#pragma once
// Value types of the navigation module: query results, paths and link data. Queries follow the
// Detour habit: they return whether they succeeded and write into a record the caller owns.
#include <cstdint>
#include <vector>

#include "engine/core/ref.h"
#include "engine/math/vector3.h"

namespace engine {

class OffMeshLink;

// Area indices 0..15; a mask has bit i set for area i. Areas 0..2 are fixed ("Walkable",
// "Not Walkable", "Jump"); the rest come from the "nav" key of content/settings.json.
inline constexpr int kNavAreaCount = 16;
inline constexpr int kNavAreaWalkable = 0;
inline constexpr int kNavAreaNotWalkable = 1;
inline constexpr int kNavAreaJump = 2;

// The result of a position query (sample, raycast, closest edge).
struct NavMeshHit {
  Vector3 position;
  Vector3 normal;
  float distance = 0.0f;
  int mask = 0;  // area mask of the polygon at `position` (one bit)
  bool hit = false;
};

enum class NavMeshPathStatus { PathComplete = 0, PathPartial = 1, PathInvalid = 2 };

// A planned path: corners from the start point to the (possibly partial) end point, including
// both ends and the two ends of every off-mesh link on the way.
class NavMeshPath {
 public:
  std::vector<Vector3> corners;
  NavMeshPathStatus status = NavMeshPathStatus::PathInvalid;

  // Copies up to results.size() corners; returns how many were written.
  int GetCornersNonAlloc(std::vector<Vector3>& results) const;
  void ClearCorners() {
    corners.clear();
    status = NavMeshPathStatus::PathInvalid;
  }
  // Sum of the corner-to-corner distances (0 for fewer than two corners).
  float Length() const;
};

// Triangles of every loaded navigation mesh (polygons fanned), with one area index per triangle.
struct NavMeshTriangulation {
  std::vector<Vector3> vertices;
  std::vector<int> indices;
  std::vector<int> areas;
};

enum class OffMeshLinkType { LinkTypeManual = 0, LinkTypeDropDown = 1, LinkTypeJumpAcross = 2 };

// The link an agent stands on (or will reach next).
struct OffMeshLinkData {
  bool valid = false;
  bool activated = false;
  OffMeshLinkType linkType = OffMeshLinkType::LinkTypeManual;
  Vector3 startPos;
  Vector3 endPos;
  int area = 0;
  Ref<OffMeshLink> offMeshLink;  // none for links added in code
};

// A link described in code (OffMeshLink components make one of these from their transforms).
struct NavMeshLinkData {
  Vector3 startPosition;
  Vector3 endPosition;
  float width = 0.0f;  // 0: the mesh's agent radius is the snapping radius of both ends
  bool bidirectional = true;
  int area = kNavAreaWalkable;
};

}  // namespace engine
