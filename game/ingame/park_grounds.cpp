/*
 * Seats the player on a bench and raises an event when a park ticket is held. The bench gives
 * itself a sync id, hands itself to the access console beside it, and then answers that console's
 * calls. The gate trigger listens to item changes and runs the same ticket check at start and on
 * each change of the ticket.
 */
#include "game/ingame/park_grounds.h"

#include "engine/core/component_registry.h"
#include "engine/core/scene_object.h"
#include "engine/core/transform.h"
#include "game/actor/actor_action.h"
#include "game/actor/actor_controller.h"
#include "game/actor/actor_mover.h"
#include "game/network/photon_sync_id.h"
#include "game/playerdata/item_obj.h"
#include "game/playerdata/user_item_condition.h"
#include "game/playerdata/user_items.h"

ENGINE_REGISTER_COMPONENT(OpenSitConsole, "OpenSitConsole");
ENGINE_REGISTER_COMPONENT(ParkGateTrigger, "ParkGateTrigger");

using Project::Networking::PhotonSyncId;

// ---- OpenSitConsole ----

void OpenSitConsole::Awake() {
  auto* id = gameObject()->AddComponent<PhotonSyncId>();
  // A value of 0 means no id yet. It must be filled before Setup below, which is given the id.
  if (id->value == 0) id->value = PhotonSyncId::NewId();
  if (auto* access = GetComponent<AccessConsole>()) access->Setup(id->value, this);
}

// Looks at the local player's state, not at the bench: sitting, lying down or playing an action
// each count as completed. With no player the answer is no.
bool OpenSitConsole::IsCompletedAccess() const {
  ActorController* player = ActorController::instance();
  if (!player) return false;
  if (player->mover && (player->mover->IsSit() || player->mover->IsLieDown())) return true;
  return player->action && player->action->IsActionPlaying();
}

void OpenSitConsole::OnAccess() {
  ActorController* player = ActorController::instance();
  if (!player) return;
  player->SetSitMode(true, false);
  player->SetPosition(transform(), engine::Vector3(), false);
}

bool OpenSitConsole::GetDisplayWorldPoint(TargetToScreenPositioner::DisplayPoint, engine::Vector3& position) const {
  position = transform()->position();
  return true;
}

// ---- ParkGateTrigger ----

void ParkGateTrigger::Start() {
  if (UserItems* items = UserItems::instance()) {
    items->onChangeValue.Add(this, &ParkGateTrigger::UserItems_onChangeValue);
    subscribed = true;
  }
  // Covers a ticket held before the scene began, for which no change would be reported.
  Check();
}

// Removes the handler only if Start added it, and looks the item store up again in case it has
// gone.
void ParkGateTrigger::OnDestroy() {
  if (!subscribed) return;
  if (UserItems* items = UserItems::instance()) items->onChangeValue.Remove(this, &ParkGateTrigger::UserItems_onChangeValue);
}

void ParkGateTrigger::Check() {
  // Nothing remembers an earlier call, so listeners must bear repeats: a ticket held at start and
  // a later change from one to two raise the event twice.
  if (UserItemCondition::HasParkTicket()) onTicketPurchased.Invoke();
}

void ParkGateTrigger::UserItems_onChangeValue(const std::string& itemId) {
  ItemObj* ticket = UserItemCondition::GetParkTicket();
  // Changes of other items are ignored, as are all changes when there is no ticket item to compare
  // with.
  if (ticket && itemId == ticket->id) Check();
}

void ParkGateTrigger::VisitFields(engine::FieldVisitor& v) {
  engine::Behaviour::VisitFields(v);
  v("onTicketPurchased", onTicketPurchased.calls);
}
