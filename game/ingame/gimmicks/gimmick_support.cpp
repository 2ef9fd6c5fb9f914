/*
 * Gives the gimmicks one way to reach the current round, their pools and the contents of action
 * values. The round is looked up on each call, so a missing manager gives a default answer instead
 * of a null access. The value readers likewise fall back to zero or false when the type does not
 * fit, so handlers must check ranges themselves.
 */
#include "game/ingame/gimmicks/gimmick_support.h"

#include "engine/core/object_api.h"
#include "engine/core/scene_object.h"
#include "game/actor/match_round.h"
#include "game/core/pool_manger.h"
#include "game/core/pool_prefab_depot.h"

namespace IngameObject {

bool GimmickRound::HasManager() { return IMatchRound::current() != nullptr; }

bool GimmickRound::IsReady() {
  IMatchRound* m = IMatchRound::current();
  return m && m->roundReady();
}

// Without a manager this is true while IsReady is false, so a caller of IsReady that should also
// work without a round has to ask HasManager.
bool GimmickRound::IsLoaded() {
  IMatchRound* m = IMatchRound::current();
  return !m || m->roundLoaded();
}

void GimmickRound::Follow(engine::Behaviour* owner, std::function<void(bool)> onChange) {
  if (IMatchRound* m = IMatchRound::current()) m->roundReadyChanged().Add(owner, std::move(onChange));
}

void GimmickRound::Unfollow(engine::Behaviour* owner) {
  if (IMatchRound* m = IMatchRound::current()) m->roundReadyChanged().RemoveAll(owner);
}

PoolPrefabDepot* GimmickPool(std::string_view poolName) {
  PoolManger* manager = PoolManger::instance();
  if (manager && engine::FindObjectOfType<PoolManger>() == manager) return manager->GetPool(poolName);
  constexpr std::string_view kRoot = "GimmickPools";
  engine::SceneObject* root = engine::FindObject(kRoot);
  if (!root) root = engine::SceneObject::Create(std::string(kRoot));
  // The child is found by name, so later calls with the same name get the pool made by the first.
  if (engine::Transform* child = root->transform()->Find(poolName))
    if (auto* pool = child->gameObject()->GetComponent<PoolPrefabDepot>()) return pool;
  engine::SceneObject* child = engine::SceneObject::Create(std::string(poolName), root->transform());
  return child->AddComponent<PoolPrefabDepot>();
}

engine::Vector3 ToVector3(const Project::Networking::Value& v) {
  auto p = v.AsVector3();
  return p ? engine::Vector3{p->x, p->y, p->z} : engine::Vector3{};
}
Project::Networking::Value FromVector3(engine::Vector3 v) { return Project::Networking::Value(svc::net::Vec3{v.x, v.y, v.z}); }
int32_t ToInt(const Project::Networking::Value& v) { return static_cast<int32_t>(v.AsInteger().value_or(0)); }
// Float, double and integer are tried in turn, so an integer 3 is read as 3.0.
float ToFloat(const Project::Networking::Value& v) {
  if (auto f = v.AsFloat()) return *f;
  if (auto d = v.AsDouble()) return static_cast<float>(*d);
  return static_cast<float>(v.AsInteger().value_or(0));
}
bool ToBool(const Project::Networking::Value& v) { return v.AsBool().value_or(false); }

}  // namespace IngameObject
