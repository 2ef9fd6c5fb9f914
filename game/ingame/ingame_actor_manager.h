#pragma once
// IngameActorManager: the roster of a stage scene. Every actor that takes part in the match
// enters when it starts and leaves when it goes away; the roster gives respawn and goal points
// (the stage's course route, else its spawn points) and switches movement and actions for all
// actors at once.
#include <vector>

#include "engine/core/event.h"
#include "engine/core/fields.h"
#include "engine/core/ref.h"
#include "engine/math/vector3.h"
#include "game/core/singleton_behaviour.h"

namespace engine {
class Transform;
}
class ActorController;
class RandomPointOnMesh;
class WaypointRoute;

class IngameActorManager : public SingletonBehaviour<IngameActorManager> {
 public:
  engine::Event<ActorController*> onActorEntry;
  engine::Event<ActorController*> onActorExit;

  std::vector<engine::Ref<ActorController>> entryPlayers;
  engine::Ref<WaypointRoute> respawnPoints;
  engine::Ref<RandomPointOnMesh> navmeshRandomPoint;
  // Spawn points by entry index (designer-set).
  std::vector<engine::Ref<engine::Transform>> spawnPoints;

  void EntryPlayer(ActorController* actor);
  void ExitPlayer(ActorController* actor);
  // The route's respawn waypoint near the position, else the spawn point of the entry index.
  engine::Transform* GetRespawnPoint(int entryIdx, engine::Vector3 lastPosition);
  // The route's last waypoint, else the first spawn point.
  engine::Transform* GetGoalPoint();
  // Without a room the local actor need not wait for a network binding.
  void LoadSelfPlayer();
  void SetUseActionForAllActors(bool use);
  void SetUseMoveForAllActors(bool use);

  void OnDestroy() override;
  void VisitFields(engine::FieldVisitor& v) override;

 private:
  void Actor_onFinished(ActorController* actor);
  void Actor_onNoInput();
};
