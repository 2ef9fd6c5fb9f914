#pragma once
// IngameActorManager: the roster of a stage scene. Every actor that takes part in the match
// (player or computer player, local or remote) enters when it starts and leaves before it goes
// away. The roster spawns this client's player and, on the master, the computer players at the
// spawn points of their room entries; waits until every joined player has a ready actor; gives
// spawn, respawn and goal points; orders the actors by rank for the display and for the master's
// time-up notice; and switches movement and actions for all actors at once.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/event.h"
#include "engine/core/fields.h"
#include "engine/core/ref.h"
#include "engine/math/vector3.h"
#include "engine/time/routine.h"
#include "game/actor/actor_controller.h"
#include "game/actor/actor_roster.h"
#include "game/core/random_point_on_mesh.h"
#include "game/network/client_singleton.h"
#include "game/playerdata/stage_obj.h"

namespace engine {
class Transform;
}
namespace Project::Networking {
class LobbyMainConnect;
}
class WaypointRoute;

class IngameActorManager : public Project::Networking::ClientSingleton<IngameActorManager>, public IActorRoster {
 public:
  engine::Event<ActorController*> onActorEntry;
  engine::Event<ActorController*> onActorExit;
  engine::Event<ActorController*> onActorFinished;
  engine::Event<ActorController*> onActorFailure;
  engine::Event<> onUpdateRank;
  engine::Event<> onUpdateCoin;

  // ---- designer fields ----
  // Spawn points by entry index.
  std::vector<engine::Ref<engine::Transform>> spawnPoints;
  engine::Ref<WaypointRoute> respawnPoints;
  // The computer player of the test spawn without a room.
  std::string npcTemplate = "actors/ComputerPlayer";

  // ---- state ----
  std::vector<engine::Ref<ActorController>> entryPlayers;
  std::vector<engine::Ref<engine::Transform>> transformOfEntryPlayers;
  std::unique_ptr<RandomPointOnMesh> navmeshRandomPoint = std::make_unique<RandomPointOnMesh>();
  bool isUpdateCoin = false;

  static Project::Networking::LobbyMainConnect* lobby();

  ActorController* Find(const std::string& userId) const;
  ActorController* selfPlayer() const;

  void EntryPlayer(ActorController* actor) override;
  void ExitPlayer(ActorController* actor) override;

  void LoadSelfPlayer();
  void LoadNpcPlayers();
  // Waits until every joined player has an actor and every actor is ready. A member whose
  // actor has not come within kPlayerLoadWait seconds is dropped (the others play on).
  engine::Routine PlayerAllLoadWait();
  static constexpr float kPlayerLoadWait = 15.0f;
  bool IsAllPlayerReady() const;
  void RemoveLocalNpcPlayers();
  void DropPlayersNotLoaded();

  engine::Transform* GetSpawnPoint(int entryIdx) const;
  // The route's respawn waypoint near the position, else the spawn point of the entry index.
  engine::Transform* GetRespawnPoint(int entryIdx, engine::Vector3 lastPos) override;
  // The route's last waypoint, else the first spawn point.
  engine::Transform* GetGoalPoint() override;

  // What orders one actor: its seat, its progress, and its round rank once its entry finished
  // (0 while it runs). isRunning: it has a room entry that has not finished the round.
  struct RankKey {
    int entryIdx = 0;
    float distance = 0.0f;
    int coins = 0;
    int finishRank = 0;
    bool isRunning = false;
  };
  // Finishers first in their finishing order, then the runners by coins (coin race) or distance,
  // ties by entry index. Gives indices into `keys`.
  static std::vector<std::size_t> RankOrder(StageObj::StageType stageType, const std::vector<RankKey>& keys);
  // The running ones only, best first: by distance on athletic stages, by coins on coin races,
  // by seat on survival stages; none on a stage of unknown kind.
  static std::vector<std::size_t> RestOrder(StageObj::StageType stageType, const std::vector<RankKey>& keys);

  std::vector<ActorController*> GetRankOrder() const;
  void UpdatePlayerRank();
  engine::Routine UpdatePlayerRankTask();
  // The sync ids of the actors still running, best first, ordered as the stage kind ranks them.
  std::vector<int32_t> GetRestUserIdsInRankOrder() const;

  void SetUseActionForAllActors(bool use);
  void SetUseMoveForAllActors(bool use);
  void SaveAllChatAiPresets();
  void InstanceTestNpc();

  // ---- IActorRoster ----
  const std::vector<engine::Ref<ActorController>>& rosterActors() const override { return entryPlayers; }
  const std::vector<engine::Ref<engine::Transform>>& rosterSpawnPoints() const override { return spawnPoints; }
  WaypointRoute* respawnRoute() const override { return respawnPoints.get(); }
  const RandomPointOnMesh* navmeshPoints() const override { return navmeshRandomPoint.get(); }
  engine::Behaviour* routineHost() override { return this; }

  void Start() override;
  void LateUpdate() override;
  void OnDestroy() override;
  void VisitFields(engine::FieldVisitor& v) override;

 private:
  void Actor_onFinished(ActorController* actor);
  void Actor_onFailure(ActorController* actor, ActorController::FailureType failureType);
  void Actor_onChangeCoin(int coin);
  void Actor_onNoInput();
  void Unsubscribe(ActorController* actor);
  std::vector<RankKey> RankKeys() const;
  std::vector<ActorController*> Live() const;
};
