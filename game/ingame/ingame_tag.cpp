/*
 * Runs the tag mode through three cooperating components. The manager attaches a judging component
 * to every actor that enters, switches on the event's objects and swaps the music when a monster
 * comes near. Monster helpers enlist themselves in the shared tagList while enabled, and the
 * manager's distance checks and the computer players' lookups read that list. Bean damage travels
 * as a sync action: the thrower's client sends it, and life falls only where the action is
 * received.
 */
#include "game/ingame/ingame_tag.h"

#include <cmath>

#include "engine/core/component_registry.h"
#include "engine/core/log.h"
#include "engine/core/object_api.h"
#include "engine/core/scene_object.h"
#include "engine/core/transform.h"
#include "engine/math/random.h"
#include "game/actor/actor_action_lift.h"
#include "game/actor/actor_ai.h"
#include "game/actor/actor_controller.h"
#include "game/actor/actor_mover.h"
#include "game/actor/actor_sync.h"
#include "game/backend/core/gs_manager.h"
#include "game/backend/core/gs_schedule.h"
#include "game/actor/blast_object.h"
#include "game/ingame/gimmicks/bullet_object.h"
#include "game/ingame/gimmicks/depot_objects.h"
#include "game/ingame/gimmicks/pad_objects.h"
#include "game/ingame/ingame_actor_manager.h"
#include "game/ingame/ingame_displays.h"
#include "game/ingame/ingame_itembox.h"
#include "game/ingame/ingame_manager.h"
#include "game/network/ingame_mode.h"
#include "game/ingame/ingame_tresurebox.h"
#include "game/presentation/pooling_sound_player.h"
#include "game/room_hub/lobby_main_connect.h"

ENGINE_REGISTER_COMPONENT(IngameTagManager, "IngameTagManager");
ENGINE_REGISTER_COMPONENT(IngameTagJudgingMachine, "IngameTagJudgingMachine");
ENGINE_REGISTER_COMPONENT(ActorTagDemonHelper, "ActorTagDemonHelper");

using engine::Vector3;

namespace {
// A value that does not hold a vector becomes a default Vector3, so a malformed argument does not
// stop the caller.
Vector3 ToVector3(const Project::Networking::Value& v) {
  auto p = v.AsVector3();
  return p ? Vector3{p->x, p->y, p->z} : Vector3();
}
Project::Networking::Value FromVector3(Vector3 v) { return Project::Networking::Value(svc::net::Vec3{v.x, v.y, v.z}); }

// Computer players run from the tag match's monsters (the actors sit below this mode).
const bool kMonsterLookups = [] {
  // The hooks are installed during static initialisation, before any stage exists, so each one
  // looks for the manager when it is called. Without a tag manager there is no monster to report.
  ActorAi::stageLookups.nearbyMonster = [](Vector3 position) -> engine::Transform* {
    return IngameTagManager::hasInstance() ? IngameTagManager::instance()->NearbyMonster(position) : nullptr;
  };
  ActorAi::stageLookups.monsters = [] {
    ActorAi::Targets list;
    if (!IngameTagManager::hasInstance()) return list;
    for (const auto& m : ActorTagDemonHelper::tagList())
      if (m) list.push_back(m->transform());
    return list;
  };
  return true;
}();
}  // namespace

// ---- IngameTagManager ----

bool IngameTagManager::IsEvent() const {
  // The event applies in PointMatch only; a missing backend manager or schedule counts as no
  // event.
  if (IngameConfig::gameMode != IngameMode::PointMatch || !GsManager::hasInstance()) return false;
  GsSchedule* schedule = GsSchedule::instance();
  return schedule && schedule->IsEvent(eventName);
}

bool IngameTagManager::IsNearMonsters() const {
  ActorController* player = ActorController::instance();
  if (!player) return false;
  const Vector3 at = player->transform()->position();
  // Squared lengths are compared to avoid a square root: with the default distance of 5 the limit
  // is 25, and a monster exactly 5 away is not near.
  for (const auto& m : ActorTagDemonHelper::tagList())
    if (m && (m->transform()->position() - at).sqrMagnitude() < nearDeamonDistance * nearDeamonDistance) return true;
  return false;
}

engine::Transform* IngameTagManager::NearbyMonster(Vector3 position) const {
  engine::Transform* best = nullptr;
  float bestSqr = 0.0f;
  for (const auto& m : ActorTagDemonHelper::tagList()) {
    if (!m) continue;
    const float sqr = (m->transform()->position() - position).sqrMagnitude();
    // The first live monster is taken whatever its distance, so bestSqr needs no large starting
    // value. On a tie the earlier one in the list stays.
    if (!best || sqr < bestSqr) {
      best = m->transform();
      bestSqr = sqr;
    }
  }
  return best;
}

void IngameTagManager::Start() {
  if (IsEvent()) {
    if (IngameManager* match = IngameManager::instance()) {
      if (eventItemBox) match->currentItemBox = eventItemBox->gameObject();
      match->onResult.Add(this, &IngameTagManager::IngameManager_onResult);
      // Remembered so that OnDestroy removes the listener by what was done here, without asking
      // IsEvent again, whose answer may have changed by then.
      subscribedResult = true;
    }
    if (tresureBox) tresureBox->gameObject()->SetActive(true);
    if (tresureList) tresureList->SetActive(true);
  }
  if (depot) depot->onInstanced.Add(this, &IngameTagManager::Depot_onInstanced);
  if (IngameActorManager* roster = IngameActorManager::instance()) {
    roster->onActorEntry.Add(this, &IngameTagManager::ActorManager_onActorEntry);
    // Actors that entered before this Start raised their entry event unheard, so they are handled
    // here; later ones arrive through onActorEntry.
    for (const auto& actor : roster->entryPlayers) Judge(actor.get());
  }
}

void IngameTagManager::OnDestroy() {
  if (depot) depot->onInstanced.Remove(this, &IngameTagManager::Depot_onInstanced);
  // During teardown the roster or match may already be gone, hence the hasInstance checks before
  // each removal.
  if (IngameActorManager::hasInstance())
    IngameActorManager::instance()->onActorEntry.Remove(this, &IngameTagManager::ActorManager_onActorEntry);
  if (subscribedResult && IngameManager::hasInstance())
    IngameManager::instance()->onResult.Remove(this, &IngameTagManager::IngameManager_onResult);
  ClientSingleton::OnDestroy();
}

void IngameTagManager::Judge(ActorController* actor) {
  // The component check makes repeated calls harmless: an actor seen both in the roster and
  // through the entry event is still judged once, and a throw is not handled twice.
  if (actor && !actor->GetComponent<IngameTagJudgingMachine>()) actor->gameObject()->AddComponent<IngameTagJudgingMachine>();
}

void IngameTagManager::ActorManager_onActorEntry(ActorController* actor) { Judge(actor); }

void IngameTagManager::Depot_onInstanced() {
  if (IAcquisitionDisplay* display = engine::FindObjectOfType<IAcquisitionDisplay>()) {
    LocalizationString text = deamonApperText;
    display->ShowMessage(text.text(), "msg");
  }
}

void IngameTagManager::LateUpdate() {
  const bool near = IsNearMonsters();
  // The music call is made only when the state changes, not on every frame spent near a monster.
  if (near == isDangerState) return;
  isDangerState = near;
  if (IngameManager* match = IngameManager::instance()) match->PlayTrackSound(near);
}

void IngameTagManager::IngameManager_onResult() {
  ActorController* player = ActorController::instance();
  // Coins convert one for one, so 7 coins add a reward with count 7. No coins, or an empty item
  // name, adds nothing.
  if (!player || eventRewardItemName.empty() || player->coinCount <= 0) return;
  auto* entry = player->entry();
  if (!entry) return;
  Project::Networking::LobbyMainConnect::RewardItem reward;
  reward.itemName = eventRewardItemName;
  reward.count = player->coinCount;
  entry->scoreStatus.AddReward(reward);
}

void IngameTagManager::VisitFields(engine::FieldVisitor& v) {
  ClientSingleton::VisitFields(v);
  v("eventItemBox", eventItemBox)("tresureBox", tresureBox)("tresureList", tresureList)("eventName", eventName);
  v("eventRewardItemName", eventRewardItemName)("depot", depot)("deamonApperText", deamonApperText);
  v("nearDeamonDistance", nearDeamonDistance);
}

// ---- IngameTagJudgingMachine ----

void IngameTagJudgingMachine::Awake() {
  controller = GetComponent<ActorController>();
  if (controller) controller->onLiftThrow.Add(this, &IngameTagJudgingMachine::Controller_onLiftThrow);
}

void IngameTagJudgingMachine::OnDestroy() {
  if (controller) controller->onLiftThrow.Remove(this, &IngameTagJudgingMachine::Controller_onLiftThrow);
}

void IngameTagJudgingMachine::Controller_onLiftThrow(ActorActionLift* thrower) {
  ActorController* by = thrower ? thrower->controller.get() : nullptr;
  // Only a thrower named as a monster fails the round; being thrown by another player has no
  // effect here.
  if (by && controller && by->namedName() == ActorController::namedName_monster)
    controller->OnFailure(ActorController::FailureType::Default);
}

// ---- ActorTagDemonHelper ----

std::vector<engine::Ref<ActorTagDemonHelper>>& ActorTagDemonHelper::tagList() {
  // A function-local static is built on first use, so the list exists whichever file's code asks
  // for it first.
  static std::vector<engine::Ref<ActorTagDemonHelper>> list;
  return list;
}

ActorSync* ActorTagDemonHelper::sync() const { return controller ? controller->sync.get() : nullptr; }

void ActorTagDemonHelper::OnEnable() { tagList().emplace_back(this); }
void ActorTagDemonHelper::OnDisable() {
  // References whose object has gone are swept out along with this one.
  std::erase_if(tagList(), [this](const auto& r) { return !r || r.get() == this; });
}

void ActorTagDemonHelper::Awake() {
  dropper = GetComponent<IngameObject::DropperObject>();
  controller = GetComponent<ActorController>();
  // Everything below hooks into the controller, so a helper without one takes no damage and plays
  // no death effects. OnDestroy returns early on the same condition.
  if (!controller) return;
  controller->onBlast.Add(this, &ActorTagDemonHelper::Controller_onBlast);
  controller->onDisappear.Add(this, &ActorTagDemonHelper::Controller_onDisappear);
  // Monsters lift players only, never one another.
  if (controller->liftAction)
    controller->liftAction->onIsLiftTarget = [](ILiftTarget* target) {
      if (!target) return false;
      const std::string name = target->namedName();
      return name == ActorController::namedName_self || name == ActorController::namedName_default;
    };
}

void ActorTagDemonHelper::OnDestroy() {
  if (!controller) return;
  controller->onBlast.Remove(this, &ActorTagDemonHelper::Controller_onBlast);
  controller->onDisappear.Remove(this, &ActorTagDemonHelper::Controller_onDisappear);
}

void ActorTagDemonHelper::Start() {
  ActorSync* facade = sync();
  if (!facade) return;
  // The id must exist before registration, and Controller_onBlast sends with the same one, which
  // is how the request finds this handler.
  syncDamageId = SyncActionId(transform(), "SyncDamage", facade->transform());
  facade->RegisterSyncAction(
      [this](const std::vector<Value>& v) {
        // Arguments arrive in the order Controller_onBlast fills them: thrower's sync id, point,
        // normal. Missing ones fall back to 0 or a default vector.
        OnSyncDamage(v.size() > 0 ? v[0].AsInt32().value_or(0) : 0, v.size() > 1 ? ToVector3(v[1]) : Vector3(),
                     v.size() > 2 ? ToVector3(v[2]) : Vector3());
      },
      syncDamageId);
}

// Turns a bean hit into a damage request. Each check drops a blast that must not count: outside
// the event, on a dead monster, from another kind of object, or from a bullet whose owner is not
// an actor.
void ActorTagDemonHelper::Controller_onBlast(const BlastData& blast) {
  IngameTagManager* manager = IngameTagManager::instance();
  if (!manager || !manager->IsEvent() || life <= 0) return;
  if (!blast.origin || blast.origin->blastObjectName() != "beans") return;
  engine::SceneObject* origin = blast.origin->gameObject();
  auto* bullet = origin ? origin->GetComponent<IngameObject::BulletObject>() : nullptr;
  engine::SceneObject* owner = bullet ? bullet->throwOwner() : nullptr;
  ActorController* thrower = owner ? owner->GetComponent<ActorController>() : nullptr;
  // Several clients may see the same bean land. Only the one that owns the thrower reports it, so
  // one hit costs one life.
  if (!thrower || !thrower->isMine()) return;
  ActorSync* facade = sync();
  if (!facade) return;
  sendDamageData[0] = Value(static_cast<int32_t>(thrower->syncId()));
  sendDamageData[1] = FromVector3(blast.point);
  sendDamageData[2] = FromVector3(blast.normal);
  // Life is left alone here; OnSyncDamage lowers it when the action comes back, so it is not
  // counted twice on the sender.
  facade->RequestSyncAction(syncDamageId, sendDamageData);
}

// Applies one hit. Each receiving client lowers its own copy of life, but only the monster's owner
// paralyses it and declares the failure. With the default 20 lives, the twentieth hit takes life
// from 1 to 0 and ends it.
void ActorTagDemonHelper::OnSyncDamage(int throwerSyncId, Vector3 point, Vector3 normal) {
  // Hits still in flight when the monster dies stop here, so the failure and its sound do not
  // repeat.
  if (life < 1) return;
  --life;
  if (controller && controller->isMine()) {
    if (controller->mover) controller->mover->AddParalysis(beanParalysisTime);
    if (life <= 0) {
      if (controller->mover) controller->mover->AddFrieze(beanParalysisTime);
      controller->OnFailure(ActorController::FailureType::Default);
      if (finishSe) finishSe->Play();
    }
  } else if (life < 1 && finishSe) {
    // Clients that do not own the monster just play the sound.
    finishSe->Play();
  }
  ActorController* thrower = ActorController::Find(throwerSyncId);
  // The drop is made only by the client whose own player threw the bean; otherwise every client
  // would create its own set.
  if (thrower && thrower->isMyself && dropper) dropper->Drop(point, normal);
}

void ActorTagDemonHelper::Controller_onDisappear() {
  if (dropper && controller) {
    // Rounding down before multiplying keeps the count a multiple of three: a roll of 2.7 becomes
    // 2 and gives 6, where a roll below 1 gives 0.
    const int count = 3 * static_cast<int>(std::floor(dropper->dropCount.RandomRange()));
    dropper->Drop(controller->centerPoint(), Vector3::up(), count);
  }
  if (deathSe) deathSe->Play();
}

void ActorTagDemonHelper::VisitFields(engine::FieldVisitor& v) {
  engine::Behaviour::VisitFields(v);
  v("life", life)("beanParalysisTime", beanParalysisTime)("finishSe", finishSe)("deathSe", deathSe);
}
