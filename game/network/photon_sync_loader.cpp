/*
 * Binds a local object to a networked connector and passes the connector's notices on to the
 * object's callbacks. Start, OnSpawn and Update all lead to Connect, which does nothing until a
 * request is open and the master can make a connector. The connector then reports back through
 * OnSyncStart, which stores the view and marks the loader ready. Disconnect, run when the object
 * is disabled, releases the connector from the client that owns its view. Work on the network runs
 * inside the loader's home context, because the manager's static calls act on the current client.
 */
#include "game/network/photon_sync_loader.h"

#include <algorithm>

#include "engine/core/component_registry.h"
#include "engine/core/log.h"
#include "engine/core/scene_object.h"
#include "engine/core/transform.h"
#include "game/network/network_client_context.h"
#include "game/network/network_view.h"
#include "game/network/photon_manager.h"
#include "game/network/photon_sync_connector.h"
#include "game/network/photon_sync_id.h"
#include "game/network/sync_loader_callback.h"

ENGINE_REGISTER_COMPONENT(Project::Networking::PhotonSyncLoader, "PhotonSyncLoader");

namespace Project::Networking {

namespace {
// The callbacks of an object (and, with `children`, of its whole tree), held so that one that
// goes away while the others are told is skipped.
std::vector<engine::Ref<ISyncLoaderCallback>> CallbacksOf(engine::SceneObject* object, bool children) {
  std::vector<engine::Ref<ISyncLoaderCallback>> out;
  if (!object) return out;
  const std::vector<ISyncLoaderCallback*> found =
      children ? object->GetComponentsInChildren<ISyncLoaderCallback>(true) : object->GetComponents<ISyncLoaderCallback>();
  for (ISyncLoaderCallback* c : found) out.emplace_back(c);
  return out;
}
}  // namespace

// ---- sync id ----

PhotonSyncId* PhotonSyncLoader::SyncIdComponent() {
  PhotonSyncId* id = GetComponent<PhotonSyncId>();
  return id ? id : gameObject()->AddComponent<PhotonSyncId>();
}

int32_t PhotonSyncLoader::syncId() { return SyncIdComponent()->value; }

void PhotonSyncLoader::syncId(int32_t value) {
  PhotonSyncId* id = SyncIdComponent();
  id->value = value;
  // The id must be found by the client that gives it: an object made outside that client's
  // scope (a delivery load finishing later, a copy another client gave back to a shared pool
  // in a multi-client test) moves its registration there. One client per process: no change.
  const auto& list = PhotonSyncId::objectList();
  // The list belongs to the current client, so an id registered with another client counts as
  // absent here.
  const bool here = std::any_of(list.begin(), list.end(), [id](const engine::Ref<PhotonSyncId>& r) { return r == id; });
  if (!here) {
    // RemoveList has to come first: AddList returns at once while isAdded is still set.
    id->RemoveList();
    id->AddList();
  }
  // The home moves along with the id, so later Connect and Disconnect calls act for the same
  // client.
  home_ = NetworkClientContext::CurrentShared();
}

std::shared_ptr<NetworkClientContext> PhotonSyncLoader::home() const { return home_.lock(); }

// ---- connectors ----

PhotonSyncConnector* PhotonSyncLoader::Spawn(const std::string& templateName, engine::Vector3 position,
                                             engine::Quaternion rotation) {
  // An idle connector is only moved into place; a new room object is made only when no idle one is
  // found.
  if (PhotonSyncConnector* idle = PhotonSyncConnector::GetCashedEmptyConnector(templateName)) {
    idle->transform()->SetPositionAndRotation(position, rotation);
    return idle;
  }
  auto path = PhotonSyncConnector::TemplatePath(templateName);
  if (!path) return nullptr;
  engine::SceneObject* made = PhotonManager::InstantiateRoomObject(*path, position, rotation);
  return made ? made->GetComponent<PhotonSyncConnector>() : nullptr;
}

PhotonSyncLoader* PhotonSyncLoader::FindLoader(int32_t syncId) { return PhotonSyncId::Find<PhotonSyncLoader>(syncId); }

void PhotonSyncLoader::Connect() {
  // Update comes through here each frame, so a loader with no open request, or one already synced,
  // leaves before any network query.
  if (!connectRequest_ || isSynced_) return;
  NetworkClientContext::Scope scope(home());
  // Only the master makes connectors for loaders; the others wait for its "OnRpcSyncStart".
  if (!PhotonManager::hasInstance() || !PhotonManager::inRoom() || !PhotonManager::isMaster() ||
      !PhotonManager::CanUseRpc())
    return;
  // Unlike a failed creation below, a name without a template path leaves the request open, and
  // the next Update tries again.
  auto path = PhotonSyncConnector::TemplatePath(photonConnectName);
  if (!path) return;
  const engine::Vector3 position = transform()->position();
  const engine::Quaternion rotation = transform()->rotation();
  PhotonSyncConnector* connector = nullptr;
  if (pooing) {
    connector = Spawn(photonConnectName, position, rotation);
  } else if (engine::SceneObject* made = PhotonManager::InstantiateRoomObject(*path, position, rotation)) {
    connector = made->GetComponent<PhotonSyncConnector>();
  }
  if (!connector) {
    // A template that cannot be made would be tried again every frame.
    engine::Log::Warning("PhotonSyncLoader.Connect > no connector from '" + photonConnectName + "', name:" +
                         gameObject()->name());
    connectRequest_ = false;
    return;
  }
  // Ownership is passed on before the start is announced; 0 skips the transfer.
  if (ownerId != 0) connector->TransferOwnership(ownerId);
  connector->RpcSyncStart(syncId());
  ownerId = 0;
  connectRequest_ = false;
  // Set already here, before OnSyncStart arrives, so that the next Update does not make a second
  // connector. isReady_ stays false until the view is bound.
  isSynced_ = true;
}

void PhotonSyncLoader::Disconnect() {
  NetworkClientContext::Scope scope(home());
  // Only the client that owns the bound view releases it. On other clients the synced and ready
  // flags stay as they are until OnSyncEnd.
  if (isSynced_ && PhotonManager::hasInstance() && PhotonManager::inRoom() && PhotonManager::CanUseRpc() &&
      syncChecker.isMine()) {
    if (NetworkView* view = syncChecker.photonView()) {
      PhotonSyncConnector* connector = view->GetComponent<PhotonSyncConnector>();
      if (pooing) {
        // Every client lets go; the connector stays, empty, for the next loader.
        if (connector) connector->RpcSyncEnd();
      } else if (connector) {
        connector->Destroy();
      } else {
        // The view carries no connector component, so its whole network object is destroyed
        // instead.
        PhotonManager::DestroyObject(view->gameObject());
      }
    }
    isSynced_ = false;
    isReady_ = false;
  }
  // The request is withdrawn even when nothing was bound, so a disabled loader does not leave one
  // open.
  connectRequest_ = false;
}

// ---- the connector's notices ----

void PhotonSyncLoader::OnSyncStart(NetworkView* view) {
  // The view and the flags are set before the callbacks run, so a callback that asks this loader
  // for its view or isReady gets the new binding.
  syncChecker.photonView(view);
  isReady_ = true;
  connectRequest_ = false;
  isSynced_ = true;
  for (const auto& c : CallbacksOf(gameObject(), false))
    if (ISyncLoaderCallback* cb = c.get()) cb->OnSyncStart(view);
  for (const auto& c : CallbacksOf(addSyncTarget.get(), true))
    if (ISyncLoaderCallback* cb = c.get()) cb->OnSyncStart(view);
}

void PhotonSyncLoader::OnSyncEnd() {
  for (const auto& c : CallbacksOf(gameObject(), false))
    if (ISyncLoaderCallback* cb = c.get()) cb->OnSyncEnd();
  for (const auto& c : CallbacksOf(addSyncTarget.get(), true))
    if (ISyncLoaderCallback* cb = c.get()) cb->OnSyncEnd();
  // Cleared only after the callbacks, which can still reach the old view while they wind down.
  syncChecker.photonView(nullptr);
  isReady_ = false;
  isSynced_ = false;
}

void PhotonSyncLoader::OnSyncSwitchOwner(NetworkView* view) {
  syncChecker.photonView(view);
  // Owner changes and entering players are told to the object's own callbacks only, not to those
  // under addSyncTarget.
  for (const auto& c : CallbacksOf(gameObject(), false))
    if (ISyncLoaderCallback* cb = c.get()) cb->OnSyncSwitchOwner(view);
}

void PhotonSyncLoader::OnSyncPlayerEntered(const Player& player) {
  for (const auto& c : CallbacksOf(gameObject(), false))
    if (ISyncLoaderCallback* cb = c.get()) cb->OnSyncPlayerEntered(player);
}

// ---- lifecycle ----

void PhotonSyncLoader::Awake() {
  home_ = NetworkClientContext::CurrentShared();
  SyncIdComponent();
}

void PhotonSyncLoader::Start() {
  connectRequest_ = autoConnect;
  Connect();
}

void PhotonSyncLoader::OnSpawn() {
  // OnDisable withdrew the request, so an object handed out again has to open it anew from
  // autoConnect.
  connectRequest_ = autoConnect;
  Connect();
}

void PhotonSyncLoader::Update() { Connect(); }

void PhotonSyncLoader::OnDisable() { Disconnect(); }

void PhotonSyncLoader::OnDestroy() { isReady_ = false; }

void PhotonSyncLoader::VisitFields(engine::FieldVisitor& v) {
  Behaviour::VisitFields(v);
  v("photonConnectName", photonConnectName)("autoConnect", autoConnect)("pooing", pooing)("addSyncTarget", addSyncTarget)(
      "ownerId", ownerId);
}

}  // namespace Project::Networking
