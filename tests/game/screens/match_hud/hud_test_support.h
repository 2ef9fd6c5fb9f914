#pragma once
// A bare actor for the in-game display's tests: an ActorController with its sync id, local or
// another player's. The display and the chat read only its id, place and thinking state.
#include <string>

#include "engine/core/scene_object.h"
#include "game/actor/actor_controller.h"
#include "game/network/photon_sync_id.h"

namespace hudtest {

inline ActorController* MakeActor(const std::string& name, int syncId, bool mine) {
  engine::SceneObject* o = engine::SceneObject::Create(name);
  o->SetActive(false);
  o->AddComponent<Project::Networking::PhotonSyncId>()->value = syncId;
  auto* actor = o->AddComponent<ActorController>();
  actor->isMyself = mine;
  o->SetActive(true);
  return actor;
}

}  // namespace hudtest
