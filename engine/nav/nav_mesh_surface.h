#pragma once
// NavMeshSurface: bakes the navigation mesh of its scene when the scene loads (its first enable)
// and keeps it loaded while enabled. The bake gathers the static colliders (those without a
// Rigidbody, not triggers, on layers in layerMask) of the whole scene or of the surface's own
// children, plus sources added in code, with NavMeshModifier overrides. A stage scene carries
// one surface object; agents anywhere in the scene find the mesh whatever their load order.
#include <memory>
#include <vector>

#include "engine/core/behaviour.h"
#include "engine/core/fields.h"
#include "engine/nav/nav_mesh.h"
#include "engine/nav/nav_mesh_data.h"

namespace engine {

enum class CollectObjects { All = 0, Children = 1 };

class NavMeshSurface : public Behaviour {
 public:
  CollectObjects collectObjects = CollectObjects::All;
  int layerMask = -1;
  int defaultArea = kNavAreaWalkable;
  float agentRadius = 0.5f;
  float agentHeight = 2.0f;
  float agentClimb = 0.4f;
  float agentSlope = 45.0f;
  float cellSize = 0.0f;  // 0: a third of the agent radius
  float minRegionArea = 2.0f;
  bool buildOnLoad = true;

  // Gathers and bakes now, replacing the loaded mesh. False (logged) when nothing walkable results.
  bool BuildNavMesh();
  // Extra geometry for the next bake (tests and procedural stages).
  void AddSource(NavMeshBuildSource source) { extraSources_.push_back(std::move(source)); }
  void ClearSources() { extraSources_.clear(); }
  std::vector<NavMeshBuildSource> CollectSources() const;
  std::shared_ptr<const NavMeshData> navMeshData() const { return data_; }
  bool isLoaded() const { return instance_.valid(); }
  NavMeshBuildSettings buildSettings() const;

  void VisitFields(FieldVisitor& v) override;
  void OnEnable() override;
  void OnDisable() override;

 private:
  std::vector<NavMeshBuildSource> extraSources_;
  std::shared_ptr<const NavMeshData> data_;
  NavMeshDataInstance instance_;
  bool builtOnce_ = false;
};

}  // namespace engine

ENGINE_ENUM_NAMES(engine::CollectObjects, {engine::CollectObjects::All, "All"},
                  {engine::CollectObjects::Children, "Children"});
