/*
 * Supplies the default Create coroutine, which finishes at once and does not call onCreated.
 */
#include "game/playerdata/throw_item.h"

engine::Routine ThrowItem::Create(CreatedCallback onCreated, int32_t newSyncId, bool isMine, engine::Vector3 position,
                                  engine::Quaternion rotation) {
  (void)onCreated;
  (void)newSyncId;
  (void)isMine;
  (void)position;
  (void)rotation;
  co_return;
}
