/*
 * Registers the room hub in the current client context's roomHub slot, finds participants by user
 * id and creates networked objects. Awake claims the slot and stores the owning context in home_.
 * Object creation and OnDestroy go through home_, because another client may be current when they
 * run. The local player is the entry whose id equals the backend user id from UserGs2.
 */
#include "game/network/lobby_main_connect.h"

#include "engine/core/component_registry.h"
#include "engine/core/log.h"
#include "engine/core/object_api.h"
#include "engine/core/scene_object.h"
#include "game/core/string_hash.h"
#include "game/network/network_client_context.h"
#include "game/network/photon_manager.h"
#include "game/network/photon_sync_connector.h"
#include "game/playerdata/user_gs2.h"

ENGINE_REGISTER_COMPONENT(Project::Networking::LobbyMainConnect, "LobbyMainConnect");

namespace Project::Networking {

namespace {
std::string LocalBackendUserId() {
  UserGs2* gs2 = UserGs2::instance();
  return gs2 ? gs2->userId() : std::string();
}
}  // namespace

// ---- entries ----

bool LobbyMainConnect::EntryPlayer::IsSelf() const { return userId == LocalBackendUserId(); }

// An empty id gives 0 without being hashed.
int LobbyMainConnect::EntryPlayer::userIdHash() const { return userId.empty() ? 0 : StringHash::GetHash(userId); }

LobbyMainConnect::EntryPlayer* LobbyMainConnect::FindEntry(const std::string& userId) const {
  for (const auto& e : entryPlayers)
    if (e && e->userId == userId) return e.get();
  return nullptr;
}

LobbyMainConnect::EntryPlayer* LobbyMainConnect::SelfEntry() {
  // The flag is raised before the search, so a miss is kept as well. The first call therefore has
  // to come after the local player's entry is in entryPlayers.
  if (!selfEntryLooked_) {
    selfEntryLooked_ = true;
    const std::string self = LocalBackendUserId();
    for (const auto& e : entryPlayers)
      if (e && e->userId == self) {
        _selfEntry = e;
        break;
      }
  }
  return _selfEntry.get();
}

// ---- networked objects ----

PhotonSyncConnector* LobbyMainConnect::CreateNetworkObject(CollectType kind, const std::string& collectId,
                                                           int32_t newSyncId, engine::Vector3 position,
                                                           engine::Quaternion rotation) {
  // Instantiation below must act for the hub's own client. If home_ is empty, the scope changes
  // nothing and the current client is used.
  NetworkClientContext::Scope scope(home_.lock());
  auto path = PhotonSyncConnector::TemplatePath(objectTemplateName);
  if (!path) {
    engine::Log::Warning("LobbyMainConnect.CreateNetworkObject > no network template '" + objectTemplateName + "'");
    return nullptr;
  }
  engine::SceneObject* made = PhotonManager::Instantiate(*path, position, rotation);
  PhotonSyncConnector* connector = made ? made->GetComponent<PhotonSyncConnector>() : nullptr;
  if (!connector) return nullptr;
  // The call is sent through the new object's own connector, so it can only follow instantiation.
  connector->RpcSpawnObject(kind, collectId, newSyncId);
  return connector;
}

// ---- registration ----

LobbyMainConnect* LobbyMainConnect::instance() { return NetworkClientContext::Current().roomHub.get(); }

void LobbyMainConnect::Destroy() {
  NetworkClientContext& ctx = NetworkClientContext::Current();
  if (LobbyMainConnect* hub = ctx.roomHub.get()) engine::Destroy(hub);
  // Clearing the slot here makes instance() return none at once, whenever the component's
  // OnDestroy runs. That OnDestroy then finds the slot no longer naming its hub and leaves it
  // alone, even if a new hub has claimed it.
  ctx.roomHub = nullptr;
}

void LobbyMainConnect::Awake() {
  // The singleton base's rule, per client: the first hub registers, a second one falls silent.
  NetworkClientContext& ctx = NetworkClientContext::Current();
  // A second hub returns before home_ is set, so its later OnDestroy does not touch the
  // registration of the first.
  if (ctx.roomHub && ctx.roomHub.get() != this) {
    if (dontDestroy) {
      gameObject()->SetActive(false);
    } else {
      enabled(false);
    }
    return;
  }
  ctx.roomHub = this;
  home_ = NetworkClientContext::CurrentShared();
  if (dontDestroy) {
    // Persistence is applied to the topmost ancestor, since the hub may sit below other objects.
    engine::Transform* root = transform();
    while (root->parent()) root = root->parent();
    engine::DontDestroyOnLoad(root->gameObject());
  }
  net = GetComponent<PhotonManager>();
}

void LobbyMainConnect::OnDestroy() {
  // The slot is cleared only while it still names this hub, so a successor's registration
  // survives.
  if (auto home = home_.lock())
    if (home->roomHub.get() == this) home->roomHub = nullptr;
}

void LobbyMainConnect::VisitFields(engine::FieldVisitor& v) {
  SingletonBehaviour<LobbyMainConnect>::VisitFields(v);
  v("playerTemplateName", playerTemplateName)("npcTemplateName", npcTemplateName)("objectTemplateName", objectTemplateName);
}

}  // namespace Project::Networking
