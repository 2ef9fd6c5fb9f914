/*
 * Turns a component's place in the object tree and an action name into a number, and keeps the
 * registry's reference to an id correct through its life. The constructor builds the path text and
 * hashes it. Copying takes number and handlers but not the registration, moving hands the
 * registration over, and destruction ends it.
 */
#include "game/network/sync_action_id.h"

#include "engine/core/scene_object.h"
#include "engine/text/utf.h"
#include "game/core/transform_helper.h"
#include "game/network/photon_sync_action.h"

namespace Project::Networking {

std::string SyncActionId::PathText(const engine::Transform* target, std::string_view name, const engine::Transform* root) {
  std::string path;
  // The root has no path below itself, so its name and sibling index stand in: root "Door" at
  // index 2 with "open" gives "Door#2/open".
  if (target && target == root) {
    path = target->gameObject()->name() + "#" + std::to_string(Transform_Helper::GetSiblingIndex(target));
  } else {
    // Without a path the text is just "/" and the name.
    path = Transform_Helper::PathNumber(target, root).value_or("");
  }
  return path + "/" + std::string(name);
}

int32_t SyncActionId::GetStringHash(std::string_view text) {
  uint32_t h1 = 5381, h2 = 5381;
  const std::u16string units = engine::text::Utf8ToUtf16(text);
  // Even positions feed h1 and odd ones h2, so "a" gives h1 = 177573 ^ 97 = 177604 and leaves h2
  // at 5381.
  for (size_t i = 0; i < units.size() && units[i] != 0; ++i) {
    if (i % 2 == 0) h1 = (h1 * 33u) ^ units[i];
    else h2 = (h2 * 33u) ^ units[i];
  }
  return static_cast<int32_t>(h1 + h2 * 1566083941u);
}

SyncActionId::SyncActionId(const engine::Transform* target, std::string_view name, const engine::Transform* root)
    : id(GetStringHash(PathText(target, name, root))) {}

SyncActionId::SyncActionId(const SyncActionId& other)
    : id(other.id), action0(other.action0), action1(other.action1), action2(other.action2), action3(other.action3) {}

SyncActionId& SyncActionId::operator=(const SyncActionId& other) {
  if (this == &other) return *this;
  // Unregisters while this id still holds its old number and handlers.
  if (registOwner) registOwner->UnregisterAction(*this);
  id = other.id;
  action0 = other.action0;
  action1 = other.action1;
  action2 = other.action2;
  action3 = other.action3;
  return *this;
}

void SyncActionId::MoveFrom(SyncActionId& other) noexcept {
  id = other.id;
  action0 = std::move(other.action0);
  action1 = std::move(other.action1);
  action2 = std::move(other.action2);
  action3 = std::move(other.action3);
  registOwner = other.registOwner;
  // Cleared so that the destructor of `other` does not unregister what now belongs here.
  other.registOwner = nullptr;
  if (registOwner) registOwner->ReplaceRegistered(&other, this);
}

SyncActionId::SyncActionId(SyncActionId&& other) noexcept { MoveFrom(other); }

SyncActionId& SyncActionId::operator=(SyncActionId&& other) noexcept {
  if (this == &other) return *this;
  // Must precede MoveFrom, which overwrites registOwner.
  if (registOwner) registOwner->UnregisterAction(*this);
  MoveFrom(other);
  return *this;
}

SyncActionId::~SyncActionId() {
  if (registOwner) registOwner->UnregisterAction(*this);
}

}  // namespace Project::Networking
