/*
 * Sends three kinds of raised event to the room and handles them on arrival. Each Send method
 * packs its arguments into an array; OnEvent filters by code, checks for the array and passes it
 * to the matching handler, which requires the same length, order and types. The two round notices
 * are also checked against their sender, then change the room's state through IngameLobby, and
 * after that raise the local event. OnEnable and OnDisable bound the time in which events are
 * received.
 */
#include "game/ingame/ingame_events.h"

#include "engine/core/component_registry.h"
#include "engine/core/log.h"
#include "game/actor/actor_controller.h"
#include "game/actor/actor_sync.h"
#include "game/core/id_generator.h"
#include "game/ingame/ingame_actor_manager.h"
#include "game/ingame/ingame_lobby.h"
#include "game/ingame/ingame_manager.h"
#include "game/network/photon_event.h"
#include "game/network/photon_manager.h"
#include "game/room_hub/lobby_main_connect.h"

ENGINE_REGISTER_COMPONENT(IngameEvents, "IngameEvents");

using Project::Networking::LobbyMainConnect;
using Project::Networking::PhotonEvent;
using Project::Networking::PhotonEventCode;
using Project::Networking::PhotonManager;
using Project::Networking::Value;

LobbyMainConnect* IngameEvents::lobby() { return LobbyMainConnect::instance(); }

// Keeps the low 32 bits of a new id, since the chat message carries an int32; the result can be
// negative.
int IngameEvents::NewMessageId() { return static_cast<int>(static_cast<std::uint32_t>(IdGenerator::NewId())); }

// ---- sending ----

void IngameEvents::SendIngameFinishedNotice(int syncId, bool isClear, std::int64_t clearTime) {
  // OnFinishedNotice accepts exactly these three values in this order and with these types, so a
  // change here needs the same change there.
  Value::Array content{Value(static_cast<int32_t>(syncId)), Value(isClear), Value(static_cast<int64_t>(clearTime))};
  PhotonEvent::SendRaiseEvent(PhotonEventCode::InGameFinishedNotice, Value(std::move(content)));
}

void IngameEvents::SendIngameTimeupNotice(std::int64_t time) {
  std::vector<int32_t> rest;
  if (IngameActorManager* roster = IngameActorManager::instance()) rest = roster->GetRestUserIdsInRankOrder();
  Value::Array content{Value(std::move(rest)), Value(static_cast<int64_t>(time))};
  PhotonEvent::SendRaiseEvent(PhotonEventCode::InGameTimeupNotice, Value(std::move(content)));
}

void IngameEvents::SendIngameChat(int syncId, const std::string& message, int msgId) {
  Value::Array content{Value(static_cast<int32_t>(syncId)), Value(message), Value(static_cast<int32_t>(msgId))};
  PhotonEvent::SendRaiseEvent(PhotonEventCode::InGameSendChat, Value(std::move(content)));
}

void IngameEvents::SendIngameChat(int syncId, const std::string& message) {
  SendIngameChat(syncId, message, NewMessageId());
}

void IngameEvents::SendIngameNpcChat(int syncId, const std::string& message, bool isRecord) {
  // A line that is not to be recorded carries message id 0; a recorded one gets a fresh id.
  SendIngameChat(syncId, message, isRecord ? NewMessageId() : 0);
}

// ---- receiving ----

void IngameEvents::OnEnable() { PhotonEvent::AddCallback(this, &IngameEvents::OnEvent); }
// Must name the same object and method as OnEnable; otherwise events would keep reaching a
// disabled component.
void IngameEvents::OnDisable() { PhotonEvent::RemoveCallback(this, &IngameEvents::OnEvent); }

void IngameEvents::OnEvent(const Project::Networking::EventData& photonEvent) {
  const auto code = static_cast<PhotonEventCode>(photonEvent.code);
  // Foreign codes leave before the content is looked at, so their payload, array or not, causes no
  // warning.
  if (code != PhotonEventCode::InGameFinishedNotice && code != PhotonEventCode::InGameTimeupNotice &&
      code != PhotonEventCode::InGameSendChat)
    return;
  const Value::Array* content = photonEvent.content.array();
  if (!content) {
    engine::Log::Warning("IngameEvents.OnEvent > event " + std::to_string(photonEvent.code) + " without an array");
    return;
  }
  switch (code) {
    case PhotonEventCode::InGameFinishedNotice: OnFinishedNotice(*content, photonEvent.sender); break;
    case PhotonEventCode::InGameTimeupNotice: OnTimeupNotice(*content, photonEvent.sender); break;
    case PhotonEventCode::InGameSendChat: OnChat(*content); break;
    default: break;
  }
}

namespace {
// Every client judges a notice by the sender the server stamped on it, alike, so a member's
// forgery is dropped everywhere and honest clients never diverge. Outside a room there is no
// one else to hear from.
std::string SenderName(int32_t sender) {
  const auto* p = PhotonManager::FindPlayerByActorNumber(sender);
  return "actor " + std::to_string(sender) + " (" + (p ? p->userId : std::string("not in the room")) + ")";
}

// Alone (no room, or an offline one) nobody else hears the notice: its times are this client's
// own measure. In a room every client, the sender's included, judges alike.
bool Alone() { return !PhotonManager::inRoom() || PhotonManager::offlineMode(); }

bool FromMaster(int32_t sender) {
  if (!PhotonManager::inRoom()) return true;
  const auto* master = PhotonManager::masterPlayer();
  return master && master->actorNumber == sender;
}

// The actor's round is told by the client that drives it: its view's controller (the master for
// computer players and for players who left), before the binding its own player.
bool FromController(const ActorController& actor, int32_t sender) {
  // In a room, sources are tried in turn: the view's controller, where 0 means none and falls
  // through; the master for a computer player; then the user id of the sending player. A sender no
  // longer in the room matches nothing in that last step.
  if (!PhotonManager::inRoom()) return true;
  if (const auto* view = actor.sync ? actor.sync->photonView() : nullptr)
    if (int controller = view->controllerActorNumber()) return controller == sender;
  if (actor.IsNpc()) return FromMaster(sender);
  const auto* p = PhotonManager::FindPlayerByActorNumber(sender);
  return p && p->userId == actor.userId();
}

// Why a notice cannot be of this round; empty when it can: only while a round of this client
// runs, and with a time a round can take.
std::string OutOfRound(std::int64_t clearTime) {
  IngameManager* match = IngameManager::instance();
  if (!match) return {};
  if (!match->isReady()) return "the round does not run";
  // 499 ms is refused and 500 ms passes; negative times fall under the same test.
  if (clearTime < IngameEvents::kMinClearTimeMs)
    return "time " + std::to_string(clearTime) + " ms is shorter than any round";
  return {};
}
}  // namespace

void IngameEvents::OnFinishedNotice(const Value::Array& content, int32_t sender) {
  // The length is tested before each index, so a short or long array leaves all three values empty
  // and the single check below refuses it.
  auto syncId = content.size() == 3 ? content[0].AsInt32() : std::nullopt;
  auto isClear = content.size() == 3 ? content[1].AsBool() : std::nullopt;
  auto clearTime = content.size() == 3 ? content[2].AsInt64() : std::nullopt;
  if (!syncId || !isClear || !clearTime) {
    engine::Log::Warning("IngameEvents.OnFinishedNotice > malformed content");
    return;
  }
  ActorController* actor = ActorController::Find(*syncId);
  if (!actor) return;
  if (!FromController(*actor, sender)) {
    engine::Log::Warning("IngameEvents.OnFinishedNotice > refused from " + SenderName(sender) + ": " +
                         actor->userId() + "'s actor is not theirs");
    return;
  }
  if (std::string why = Alone() ? std::string() : OutOfRound(*clearTime); !why.empty()) {
    engine::Log::Warning("IngameEvents.OnFinishedNotice > refused from " + SenderName(sender) + " for " +
                         actor->userId() + ": " + why);
    return;
  }
  // AddFinishUser decides whether the finish counts. When it returns false the method ends here,
  // so listeners do not hear of that finish; without a room there is nothing to ask and the event
  // is raised directly.
  if (LobbyMainConnect* room = lobby()) {
    if (!IngameLobby::AddFinishUser(*room, actor->userId(), *clearTime, static_cast<int>(actor->distanceTraveled()),
                                    actor->fallCount, *isClear, true))
      return;
  }
  onFinishedNotice.Invoke(actor->userId());
}

void IngameEvents::OnTimeupNotice(const Value::Array& content, int32_t sender) {
  const std::vector<int32_t>* ids = content.size() == 2 ? content[0].int32Array() : nullptr;
  auto time = content.size() == 2 ? content[1].AsInt64() : std::nullopt;
  if (!ids || !time) {
    engine::Log::Warning("IngameEvents.OnTimeupNotice > malformed content");
    return;
  }
  if (!FromMaster(sender)) {
    engine::Log::Warning("IngameEvents.OnTimeupNotice > refused from " + SenderName(sender) + ": not the master");
    return;
  }
  std::vector<std::string> restUsers;
  // Keeps the order of the received ids, which is the rank order. Ids 12, 15, 9 with 15 already
  // finished give the users of 12 and 9: a player whose finish was taken before the time-up is not
  // finished a second time.
  for (int32_t id : *ids) {
    ActorController* actor = ActorController::Find(id);
    if (!actor) continue;
    const auto* entry = actor->entry();
    if (!entry || entry->IsRoundFinished()) continue;
    restUsers.push_back(actor->userId());
  }
  // The room is updated before the event, so listeners see its new state; the event is raised even
  // when no player is left running.
  if (LobbyMainConnect* room = lobby()) IngameLobby::FinishRestUsers(*room, restUsers);
  onTimeupNotice.Invoke(*time, restUsers);
}

void IngameEvents::OnChat(const Value::Array& content) {
  auto syncId = content.size() == 3 ? content[0].AsInt32() : std::nullopt;
  const std::string* message = content.size() == 3 ? content[1].string() : nullptr;
  auto msgId = content.size() == 3 ? content[2].AsInt32() : std::nullopt;
  if (!syncId || !message || !msgId) {
    engine::Log::Warning("IngameEvents.OnChat > malformed content");
    return;
  }
  // A line whose speaker has no actor here is dropped, since listeners get the actor itself.
  if (ActorController* actor = ActorController::Find(*syncId)) onChat.Invoke(actor, *message, *msgId);
}
