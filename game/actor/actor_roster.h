#pragma once
// IActorRoster: a stage's roster as the actors, the gimmicks that serve them and the room hub use
// it: the actors taking part, their spawn points, the course's route, the walkable mesh, and
// entering and leaving. The stage's roster (IngameActorManager, game/ingame) implements it and
// sets `find` when its library starts; with none set, or no roster on the stage, there is none.
#include <vector>

#include "engine/core/ref.h"
#include "engine/math/vector3.h"

namespace engine {
class Behaviour;
class Transform;
}  // namespace engine
class ActorController;
class RandomPointOnMesh;
class WaypointRoute;

class IActorRoster {
 public:
  virtual ~IActorRoster() = default;

  // Every actor that takes part, in entry order (a slot may have gone: check each).
  virtual const std::vector<engine::Ref<ActorController>>& rosterActors() const = 0;
  // The spawn points by entry index.
  virtual const std::vector<engine::Ref<engine::Transform>>& rosterSpawnPoints() const = 0;
  // The course's route; none on a stage without one.
  virtual WaypointRoute* respawnRoute() const = 0;
  virtual const RandomPointOnMesh* navmeshPoints() const = 0;
  // The roster's own component, which runs routines that must outlive a switched-off gimmick.
  virtual engine::Behaviour* routineHost() = 0;

  virtual void EntryPlayer(ActorController* actor) = 0;
  virtual void ExitPlayer(ActorController* actor) = 0;
  // The route's respawn waypoint near the position, else the spawn point of the entry index.
  virtual engine::Transform* GetRespawnPoint(int entryIdx, engine::Vector3 lastPos) = 0;
  // The route's last waypoint, else the first spawn point.
  virtual engine::Transform* GetGoalPoint() = 0;

  // The current client's roster, also one placed on a loaded stage and not yet registered (as
  // the roster's own instance()).
  static IActorRoster* current() { return find ? find(true) : nullptr; }
  // A roster is registered for the current client (no search, as the roster's hasInstance()).
  static bool hasCurrent() { return find && find(false) != nullptr; }
  // Set by the roster's library: the current client's roster; `search` as current(), else only
  // a registered one.
  static inline IActorRoster* (*find)(bool search) = nullptr;
};
