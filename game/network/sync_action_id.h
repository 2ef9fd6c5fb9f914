#pragma once
// SyncActionId: the number of a named action, equal on every copy of an object, and the
// handlers registered under it. The number is the string hash of the registering component's
// numbered path below the object's root, "/", and the action's name ("Lever#2/switch"), so the
// same component gets the same number for the same name everywhere. The registering code owns
// the id; the registry (PhotonSyncAction) refers to it until it is unregistered, and an id
// released while registered unregisters itself.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/transform.h"
#include "game/network/network_types.h"

namespace Project::Networking {

class PhotonSyncAction;

class SyncActionId {
 public:
  using Action0 = std::function<void()>;
  using Action1 = std::function<void(const Value&)>;
  using Action2 = std::function<void(const Value&, const Value&)>;
  using Action3 = std::function<void(const std::vector<Value>&)>;

  SyncActionId() = default;
  explicit SyncActionId(int32_t id) : id(id) {}
  // Numbered path of `target` below `root` (or the root's own name and index), "/", `name`.
  SyncActionId(const engine::Transform* target, std::string_view name, const engine::Transform* root);
  // A copy is a fresh, unregistered id with the same number and handlers.
  SyncActionId(const SyncActionId& other);
  SyncActionId& operator=(const SyncActionId& other);
  // A move carries the registration along.
  SyncActionId(SyncActionId&& other) noexcept;
  SyncActionId& operator=(SyncActionId&& other) noexcept;
  ~SyncActionId();

  int32_t id = 0;
  Action0 action0;
  Action1 action1;
  Action2 action2;
  Action3 action3;
  PhotonSyncAction* registOwner = nullptr;

  // The text the number is made from.
  static std::string PathText(const engine::Transform* target, std::string_view name, const engine::Transform* root);
  // The string hash all clients agree on: two 32-bit accumulators from 5381 over the text's
  // UTF-16 units taken in pairs (h = h * 33 ^ unit), stopping at a 0 unit; h1 + h2 * 1566083941.
  static int32_t GetStringHash(std::string_view text);

  bool Equals(const SyncActionId& other) const { return id == other.id; }
  int32_t GetHashCode() const { return id; }
  friend bool operator==(const SyncActionId& a, const SyncActionId& b) { return a.id == b.id; }

 private:
  friend class PhotonSyncAction;
  void MoveFrom(SyncActionId& other) noexcept;
};

}  // namespace Project::Networking
