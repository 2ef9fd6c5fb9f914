#include "game/playerdata/item_obj.h"

#include "engine/core/log.h"
#include "engine/time/time.h"

ToyObj::ToyThrowItem::NetworkCreate ToyObj::ToyThrowItem::networkCreate = nullptr;

engine::Routine ToyObj::ToyThrowItem::Create(CreatedCallback onCreated, int32_t newSyncId, bool isMine,
                                             engine::Vector3 position, engine::Quaternion rotation) {
  // Everything the routine needs is taken now: the item may be gone before the toy arrives.
  const ToyObj* entry = toy;
  if (!entry || !networkCreate) {
    if (entry) engine::Log::Error("ToyThrowItem.Create > no networking layer makes " + entry->id);
    if (onCreated) onCreated(nullptr);
    co_return;
  }
  const engine::Vector3 at = position + rotation * entry->appearPosition;
  const engine::Quaternion spawnRotation = rotation * engine::Quaternion::Euler(entry->appearRotation);
  const ReadyToy ready = networkCreate(*entry, type, newSyncId, isMine, at, spawnRotation);

  // Real time: a paused game (time scale 0) must still give up on a toy that never comes.
  float waited = 0.0f;
  for (;;) {
    if (engine::SceneObject* toyObject = ready ? ready() : nullptr) {
      if (onCreated) onCreated(toyObject);
      co_return;
    }
    if (waited >= kCreateTimeout) break;
    co_await engine::NextFrame{};
    waited += engine::Time::unscaledDeltaTime();
  }
  if (onCreated) onCreated(nullptr);
}
