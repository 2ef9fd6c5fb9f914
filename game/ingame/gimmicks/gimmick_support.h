#pragma once
// What the stage gimmicks share: the round they follow (the match manager's ready flag and its
// changes), the named pools they spawn from, and the conversions of their action values.
#include <functional>
#include <string_view>

#include "engine/core/behaviour.h"
#include "engine/math/vector3.h"
#include "game/network/network_types.h"

class PoolPrefabDepot;

namespace IngameObject {

// The running round as seen by the gimmicks. Without a match manager (tests, the park) there is
// no round to follow: spawners and cannons then stay ready and timers never run.
class GimmickRound {
 public:
  static bool HasManager();
  static bool IsReady();
  static bool IsLoaded();
  // Calls `onChange` with the new ready state each time it changes, for as long as `owner` lives.
  static void Follow(engine::Behaviour* owner, std::function<void(bool)> onChange);
  static void Unfollow(engine::Behaviour* owner);
};

// The named pool of the current client's world ("depot", "bullet", "particle", "marks", "drops").
// Several client worlds share one process in tests while the pool manager is one per process,
// so a world that does not hold it keeps its own pools on a root object of its own.
PoolPrefabDepot* GimmickPool(std::string_view poolName);

engine::Vector3 ToVector3(const Project::Networking::Value& v);
Project::Networking::Value FromVector3(engine::Vector3 v);
int32_t ToInt(const Project::Networking::Value& v);
float ToFloat(const Project::Networking::Value& v);
bool ToBool(const Project::Networking::Value& v);

}  // namespace IngameObject
