/*
 * Turns a touched box into a field item in the lifter's hands, and keeps lists of the enabled
 * boxes and field items. A touch by the local player's actor starts a lift, and the lifted event
 * comes back to the box. The lifter's own client then draws from the stage's table and sends the
 * result as a sync action. Its handler looks up the item and the lifter again by id and gives the
 * lift action a fresh item. Field items pass their lift events on to virtual hooks, and each spawn
 * checks the cap.
 */
#include "game/ingame/item_box_object.h"

#include <memory>
#include <string>

#include "engine/core/component_registry.h"
#include "engine/core/log.h"
#include "engine/core/scene_object.h"
#include "engine/physics/collider.h"
#include "engine/physics/rigidbody.h"
#include "game/actor/actor_action_lift.h"
#include "game/actor/actor_controller.h"
#include "game/ingame/gimmicks/physics_object.h"
#include "game/ingame/ingame_actor_manager.h"
#include "game/ingame/ingame_itembox.h"
#include "game/network/photon_sync_id.h"
#include "game/playerdata/collect_type.h"
#include "game/playerdata/item_obj.h"

ENGINE_REGISTER_COMPONENT(IngameObject::ItemBoxObject, "IngameObject.ItemBoxObject");

namespace IngameObject {

using Project::Networking::PhotonSyncId;

namespace {
// Drops dead references along with the given item, so the list also tidies itself whenever
// something is disabled. An item that is not listed does no harm.
template <class T>
void Unlist(std::vector<engine::Ref<T>>& list, const T* item) {
  std::erase_if(list, [item](const engine::Ref<T>& r) { return !r || r.get() == item; });
}
}  // namespace

// ---- ItemBoxObject ----

std::vector<engine::Ref<ItemBoxObject>>& ItemBoxObject::activeItemBoxs() {
  // A function-local static is built on the first call, so no other static's start-up order
  // matters.
  static std::vector<engine::Ref<ItemBoxObject>> list;
  return list;
}

void ItemBoxObject::Awake() { physic = GetComponent<PhysicsObject>(); }

void ItemBoxObject::Start() {
  if (physic) physic->onLifted.Add(this, &ItemBoxObject::Physic_onLifted);
  RegisterSyncAction(syncLotteryId, "Lottery", [this](const std::vector<Value>& v) {
    // The values are read in the order Physic_onLifted sends them: item id, lifter's sync id, new
    // item's sync id. A missing one becomes an empty string or 0 instead of a read past the end.
    const std::string* id = v.size() > 0 ? v[0].string() : nullptr;
    OnSyncLottery(id ? *id : std::string(), v.size() > 1 ? v[1].AsInt32().value_or(0) : 0,
                  v.size() > 2 ? v[2].AsInt32().value_or(0) : 0);
  });
}

void ItemBoxObject::OnEnable() { activeItemBoxs().emplace_back(this); }
void ItemBoxObject::OnDisable() { Unlist(activeItemBoxs(), this); }

void ItemBoxObject::OnTriggerEnter(engine::Collider* other) { OnTouch(other); }
void ItemBoxObject::OnCollisionEnter(const engine::Collision& collision) { OnTouch(collision.collider()); }

void ItemBoxObject::OnTouch(engine::Collider* other) {
  // Trigger zones are not bodies, so passing through one must not start a lift.
  if (!other || other->isTrigger()) return;
  PhysicsObject* p = physic.get();
  // A held box still touches things, so one already caught is left alone.
  if (!p || !p->isReady() || p->isBeingCaught()) return;
  engine::Rigidbody* body = other->attachedRigidbody();
  if (!body) return;
  ActorController* actor = body->gameObject()->GetComponent<ActorController>();
  // Only the client that owns the actor goes on, so a touch seen by several clients starts one
  // lift.
  if (!actor || !actor->isSync() || !actor->isMine() || !actor->isReady()) return;
  ActorActionLift* lift = actor->liftAction.get();
  if (lift && lift->IsStateIdle() && lift->IsLiftTrget(p)) lift->Lift(p);
}

void ItemBoxObject::Physic_onLifted(ActorActionLift* lift) {
  // The draw is made on the lifter's client alone; the others wait for its result, or each could
  // draw a different item.
  if (!lift || !lift->isMine()) return;
  ActorController* lifter = lift->controller.get();
  IngameItembox* table = IngameItembox::instance();
  if (!lifter || !table) {
    engine::Log::Warning("ItemBoxObject.Lottery > no lifter or no item table");
    return;
  }
  IngameActorManager* roster = IngameActorManager::instance();
  const int maxEntry = roster ? static_cast<int>(roster->entryPlayers.size()) : 0;
  const IngameItembox::LotteryModel* model = table->Lottery(lifter->currentRank(), maxEntry);
  if (!model) return;  // an empty table: the box stays a box
  const int lifterSyncId = lifter->syncId();
  // A lifter with id 0 is not sent, since the receivers find the lifter by this id.
  if (lifterSyncId == 0) return;
  // The new item's id is made once here and sent along, so every client gives its copy the same
  // one.
  sync()->RequestSyncAction(syncLotteryId, {Value(model->id), Value(lifterSyncId), Value(PhotonSyncId::NewId())});
}

void ItemBoxObject::OnSyncLottery(std::string itemId, int lifterSyncId, int newSyncId) {
  // Every client: a peer may name an item this stage's table or this catalogue lacks.
  IngameItembox* table = IngameItembox::instance();
  const IngameItembox::LotteryModel* model = table ? table->Find(itemId) : nullptr;
  if (!model) {
    engine::Log::Warning("ItemBoxObject.OnSyncLottery > unknown item " + itemId);
    return;
  }
  // The lifter may have gone by the time the action arrives; then no item is made.
  ActorController* lifter = ActorController::Find(lifterSyncId);
  if (!lifter || !lifter->liftAction) return;
  auto item = ToyObj::CreateThrowItem(CollectType::FieldItem, model->id, model->stockCount);
  if (!item) {
    engine::Log::Warning("ItemBoxObject.OnSyncLottery > no field item " + model->id);
    return;
  }
  lifter->liftAction->OnCreateThrowItem(std::make_shared<ToyObj::ToyThrowItem>(*item), newSyncId);
}

// ---- ItemContentObject ----

std::vector<engine::Ref<ItemContentObject>>& ItemContentObject::items() {
  static std::vector<engine::Ref<ItemContentObject>> list;
  return list;
}

void ItemContentObject::Awake() { physic = GetComponent<PhysicsObject>(); }
// New items join at the back, so the front is the one enabled longest, which OnSpawn relies on.
void ItemContentObject::OnEnable() { items().emplace_back(this); }
void ItemContentObject::OnDisable() { Unlist(items(), this); }

void ItemContentObject::Start() {
  if (!physic) return;
  physic->onLifted.Add(this, &ItemContentObject::Physic_onLifted);
  physic->onThrow.Add(this, &ItemContentObject::Physic_onThrow);
  physic->onLift.Add(this, &ItemContentObject::Physic_onLift);
}

void ItemContentObject::OnSpawn() {
  // Dead references go first; otherwise they would count towards the cap and could sit at the
  // front.
  std::erase_if(items(), [](const engine::Ref<ItemContentObject>& r) { return !r; });
  // With 100 items listed nothing happens; with 101 the front one is up for removal, at most one
  // per spawn.
  if (static_cast<int>(items().size()) <= MaxItemCount) return;
  ItemContentObject* oldest = items().front().get();
  // Only the owner's client destroys the item; on the others this spawn removes nothing.
  if (oldest && oldest->isMine()) oldest->Destroy();
}

void ItemContentObject::Physic_onLift(bool isLift) {
  // Only the letting go matters here; a finished lift reaches the item through OnLifted.
  if (!isLift) OnLiftRelease();
}
void ItemContentObject::Physic_onLifted(ActorActionLift*) { OnLifted(); }
void ItemContentObject::Physic_onThrow(ActorActionLift* lift, engine::Vector3 force) { OnThrow(lift, force); }

}  // namespace IngameObject
