#pragma once
// The game's dressing of the test stage for computer players and lifting: the baked navigation
// mesh of the stage's ground, its two links (onto the ledge and onto the block, both one way up)
// and the liftable box. The stage file itself holds only the engine's own kinds, since the
// engine's tests load it too.
#include "engine/core/object_api.h"
#include "engine/core/scene_object.h"
#include "engine/nav/nav_mesh_surface.h"
#include "engine/nav/off_mesh_link.h"
#include "game/ingame/gimmicks/physics_object.h"
#include "game/network/photon_sync_loader.h"

namespace actortest {

inline void AddJumpLink(const char* holderName) {
  engine::SceneObject* holder = engine::FindObject(holderName);
  if (!holder) return;
  engine::SceneObject* o = engine::SceneObject::Create("Link", holder->transform());
  o->SetActive(false);
  auto* link = o->AddComponent<engine::OffMeshLink>();
  link->startTransform = holder->transform()->Find("Start");
  link->endTransform = holder->transform()->Find("End");
  link->area = engine::kNavAreaJump;
  link->biDirectional = false;
  o->SetActive(true);
}

inline void DressTestStage() {
  if (engine::SceneObject* floor = engine::FindObject("Floor")) {
    engine::SceneObject* o = engine::SceneObject::Create("NavMesh", floor->transform());
    o->SetActive(false);
    auto* surface = o->AddComponent<engine::NavMeshSurface>();
    surface->layerMask = 1 << 8;  // Ground
    surface->agentRadius = 0.3f;
    surface->agentHeight = 1.2f;
    surface->agentClimb = 0.3f;
    surface->agentSlope = 40.0f;
    o->SetActive(true);
  }
  AddJumpLink("OffMeshLink");
  AddJumpLink("BlockLink");
  // A liftable box carries its own loader (its pose travels in its own stream).
  if (engine::SceneObject* box = engine::FindObject("LiftBox"))
    if (!box->GetComponent<IngameObject::PhysicsObject>()) {
      const bool addLoader = !box->GetComponent<Project::Networking::PhotonSyncLoader>();
      if (addLoader) {
        box->SetActive(false);
        box->AddComponent<Project::Networking::PhotonSyncLoader>()->photonConnectName = "objectSyncConnector";
      }
      box->AddComponent<IngameObject::PhysicsObject>();
      if (addLoader) box->SetActive(true);
    }
}

}  // namespace actortest
