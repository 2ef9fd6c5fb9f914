/*
 * Ties a networked object to a local one that each client finds or makes for itself. A remote call
 * delivers a sync id, either directly or once a catalogue object has been spawned; TryBind looks
 * for the loader with that id, and Update repeats the attempt until it succeeds or times out. Bind
 * then points the streams, facade and message receiver at the local object, and Unbind takes them
 * away again. currentSyncId and isSynced_ together hold the state that these steps and the room
 * events test. Idle connectors are listed in a pool under their template, where
 * GetCashedEmptyConnector finds them.
 */
#include "game/network/photon_sync_connector.h"

#include <algorithm>

#include "engine/anim/animator.h"
#include "engine/core/component_registry.h"
#include "engine/core/log.h"
#include "engine/core/resources.h"
#include "engine/core/scene_object.h"
#include "engine/core/transform.h"
#include "engine/physics/rigidbody.h"
#include "engine/time/time.h"
#include "game/core/pool_manger.h"
#include "game/core/pool_prefab_depot.h"
#include "game/network/network_client_context.h"
#include "game/network/photon_manager.h"
#include "game/network/photon_sync_animator.h"
#include "game/network/photon_sync_loader.h"
#include "game/network/photon_sync_message.h"
#include "game/network/photon_sync_transform.h"
#include "game/network/sync_connector.h"
#include "game/network/sync_facade.h"
#include "game/playerdata/catalogue_object.h"
#include "game/playerdata/collection_data.h"
#include "game/playerdata/product_item_obj.h"
#include "game/presentation/scene_loading_manager.h"

ENGINE_REGISTER_COMPONENT(Project::Networking::PhotonSyncConnector, "PhotonSyncConnector");

namespace Project::Networking {

namespace {
// The template root that keys a template's connectors in the pool.
engine::SceneObject* TemplateRoot(const std::string& templateName) {
  auto path = PhotonSyncConnector::TemplatePath(templateName);
  if (!path) return nullptr;
  auto t = engine::Resources::LoadTemplate(*path);
  return t ? t->root() : nullptr;
}
}  // namespace

const std::string& PhotonSyncConnector::DefaultName() const {
  // The fallback covers calls made before Awake has stored a name.
  return defaultName.empty() ? gameObject()->name() : defaultName;
}

std::optional<std::string> PhotonSyncConnector::TemplatePath(const std::string& templateName) {
  if (templateName.empty()) return std::nullopt;
  auto* asset = CollectionData::instance().connectCollection.Find<TemplateAsset>(templateName);
  // An entry without a path counts as missing, so callers have one failure to handle.
  if (!asset || asset->path.empty()) return std::nullopt;
  return asset->path;
}

// Looks in the holder keyed by the template's root, the same key AddPool uses. The connector found
// is not reserved: it counts as empty until an id is stored in it, so a second call before then
// can return the same one.
PhotonSyncConnector* PhotonSyncConnector::GetCashedEmptyConnector(const std::string& templateName) {
  engine::SceneObject* root = TemplateRoot(templateName);
  if (!root) return nullptr;
  PoolPrefabDepot::PoolHolder& holder = PoolManger::instance()->GetPool(kPoolName)->FindOrCreateHolder(PoolPrefabDepot::KeyOf(root));
  const auto& context = NetworkClientContext::CurrentShared();
  for (const auto& ref : holder.instanceObjects) {
    engine::SceneObject* o = ref.get();
    // The list holds references that can outlive their objects, so dead entries and those awaiting
    // destruction are passed over.
    if (!o || o->destroyRequested()) continue;
    PhotonSyncConnector* c = o->GetComponent<PhotonSyncConnector>();
    if (!c || c->destoryed || !c->IsEmpty()) continue;
    // Only a live view of this client can carry a new binding (several clients may share the
    // pool in one process).
    NetworkView* nv = c->photonView();
    if (!nv || !nv->isBound() || !nv->manager() || nv->manager()->context() != context) continue;
    return c;
  }
  return nullptr;
}

// ---- calls ----

void PhotonSyncConnector::RpcSpawnObject(CollectType kind, const std::string& itemId, int32_t newSyncId) {
  // The call goes to the sender as well, so the driving client makes its object through the same
  // handler as the others.
  RPC(kSpawnObject, RpcTarget::All, {Value(static_cast<int32_t>(kind)), Value(itemId), Value(newSyncId)});
}

void PhotonSyncConnector::RpcSyncStart(int32_t syncId) { RPC(kSyncStart, RpcTarget::All, {Value(syncId)}); }

void PhotonSyncConnector::RpcSyncEnd() {
  // Sends nothing while the connector is empty or still waiting, matching OnRpcSyncEnd, which
  // ignores an end in those states.
  if (!isSynced_) return;
  RPC(kSyncEnd, RpcTarget::All);
}

bool PhotonSyncConnector::IsTrustedSender(int32_t sender) const {
  svc::net::NetView* v = boundView();
  if (!v) return false;
  // Owner 0 stands for no owning player, so it is left out of the comparison; the controller and
  // the master can still call.
  if (sender == v->controllerActor() || (v->ownerActor() != 0 && sender == v->ownerActor())) return true;
  const Player* master = v->client().masterClient();
  return master && master->actorNumber == sender;
}

// The sender test sits in these wrappers, not in the OnRpc methods, so a direct call to a handler
// skips it.
void PhotonSyncConnector::RegisterRpcs(RpcMethods& methods) {
  using svc::net::ValueKind;
  // The service has checked count and kinds before a handler runs.
  methods.Add(kSpawnObject, {ValueKind::Int32, ValueKind::String, ValueKind::Int32},
              [this](const std::vector<Value>& a, const svc::net::RpcInfo& info) {
                if (!IsTrustedSender(info.sender)) {
                  engine::Log::Warning("PhotonSyncConnector.OnRpcSpawnObject > refused from " + std::to_string(info.sender));
                  return;
                }
                OnRpcSpawnObject(static_cast<CollectType>(*a[0].AsInt32()), *a[1].string(), *a[2].AsInt32());
              });
  methods.Add(kSyncStart, {ValueKind::Int32}, [this](const std::vector<Value>& a, const svc::net::RpcInfo& info) {
    if (!IsTrustedSender(info.sender)) {
      engine::Log::Warning("PhotonSyncConnector.OnRpcSyncStart > refused from " + std::to_string(info.sender));
      return;
    }
    OnRpcSyncStart(*a[0].AsInt32());
  });
  methods.Add(kSyncEnd, {}, [this](const std::vector<Value>&, const svc::net::RpcInfo& info) {
    if (!IsTrustedSender(info.sender)) {
      engine::Log::Warning("PhotonSyncConnector.OnRpcSyncEnd > refused from " + std::to_string(info.sender));
      return;
    }
    OnRpcSyncEnd();
  });
}

// ---- handlers ----

void PhotonSyncConnector::OnRpcSpawnObject(CollectType kind, const std::string& itemId, int32_t newSyncId) {
  // Zero is the mark of an empty connector, so it cannot serve as an id.
  if (newSyncId == 0) {
    engine::Log::Warning("PhotonSyncConnector.OnRpcSpawnObject > no sync id for " + itemId);
    return;
  }
  // A connector still holding an object lets it go before it makes another.
  if (isSynced_) Unbind();
  // These must be stored after Unbind, which clears isSpaned. OnPlayerEntered reads all three to
  // repeat the spawn for a newcomer.
  collectId = itemId;
  isSpaned = true;
  collectType = kind;
  ItemCollection* collection = CollectionData::instance().GetItemCollection(kind);
  ProductItemObj* entry = collection ? collection->Find<ProductItemObj>(itemId) : nullptr;
  if (!entry) return;

  // The callback can run frames later, when this connector may be gone and another client may be
  // current, so it carries a checked reference and the client context instead of relying on
  // either.
  engine::Ref<PhotonSyncConnector> self(this);
  std::shared_ptr<NetworkClientContext> context = manager() ? manager()->context() : NetworkClientContext::CurrentShared();
  // The model may come a few frames later (a first delivery load); the binding waits for it.
  entry->Spawn(
      [self, context, newSyncId](engine::SceneObject* object) {
        PhotonSyncConnector* c = self.get();
        if (!c || !object) return;
        NetworkClientContext::Scope scope(context);
        if (PhotonSyncLoader* loader = object->GetComponent<PhotonSyncLoader>()) {
          // The loader needs its id before TryBind below, which finds it by that id.
          loader->syncId(newSyncId);
          loader->pooing = false;
        }
        // Waiting starts here and not when the call arrived, so the time spent loading the model
        // does not count towards the time-out.
        c->currentSyncId = newSyncId;
        c->syncTime = 0.0f;
        c->isSynced_ = false;
        c->TryBind();
      },
      transform()->position(), transform()->rotation());
}

void PhotonSyncConnector::OnRpcSyncStart(int32_t syncId) {
  if (syncId == 0) {
    engine::Log::Warning("PhotonSyncConnector.OnRpcSyncStart > no sync id, name:" + gameObject()->name());
    return;
  }
  BeginWait(syncId);
}

void PhotonSyncConnector::OnRpcSyncEnd() {
  // A pending connector keeps waiting: its object may still turn up.
  if (!isSynced_) return;
  Unbind();
}

// ---- binding ----

void PhotonSyncConnector::BeginWait(int32_t syncId) {
  // A start while bound (the sender saw this connector empty before our end arrived) would
  // leave the old object believing it is still bound.
  if (isSynced_) Unbind();
  currentSyncId = syncId;
  isSynced_ = false;
  syncTime = 0.0f;
  // Tries at once, so an object that already exists is bound without waiting for the next Update.
  TryBind();
}

void PhotonSyncConnector::TryBind() {
  // Repeated calls are harmless: without an id, or once bound, nothing happens. Success shows only
  // in isSynced_, which Update checks afterwards.
  if (currentSyncId == 0 || isSynced_) return;
  if (PhotonSyncLoader* loader = PhotonSyncLoader::FindLoader(currentSyncId)) Bind(*loader);
}

void PhotonSyncConnector::Bind(PhotonSyncLoader& loader) {
  // The calls below run other components' code, which may destroy the loader, so it is held by
  // reference and tested again before its own OnSyncStart.
  engine::Ref<PhotonSyncLoader> bound(&loader);
  engine::SceneObject* local = loader.gameObject();
  NetworkView* view = photonView();
  if (PhotonSyncTransform* stream = GetComponent<PhotonSyncTransform>()) {
    // A rigidbody takes precedence over the plain transform as the stream's target.
    if (engine::Rigidbody* body = local->GetComponent<engine::Rigidbody>()) stream->SetSyncTarget(body);
    else stream->SetSyncTarget(local->transform());
  }
  if (PhotonSyncAnimator* stream = GetComponent<PhotonSyncAnimator>())
    if (engine::Animator* animator = local->GetComponentInChildren<engine::Animator>(true)) stream->SetSyncTarget(animator);
  ISyncFacade* facade = local->GetComponent<ISyncFacade>();
  // If the object has no facade, the add hook may supply one. With neither, the facade and message
  // steps are skipped and the rest of the binding still goes ahead.
  if (!facade && ISyncFacade::add) facade = ISyncFacade::add(local);
  if (facade) facade->ConnectNetwork(view);
  if (PhotonSyncMessage* message = GetComponent<PhotonSyncMessage>(); message && facade)
    message->recvTarget(facade->syncAction());
  for (ISyncConnector* part : gameObject()->GetComponents<ISyncConnector>()) part->OnSyncStart(local);
  currentSyncLoader = bound;
  if (PhotonSyncLoader* l = bound.get()) l->OnSyncStart(view);
  syncTime = 0.0f;
  // Set last, so code called during the binding still sees the connector as not synced, and an
  // RpcSyncEnd made from there sends nothing.
  isSynced_ = true;
}

void PhotonSyncConnector::Unbind() {
  PhotonSyncLoader* loader = currentSyncLoader.get();
  // Needs currentSyncId, so the lookup has to come before the id is cleared below.
  if (!loader) loader = PhotonSyncLoader::FindLoader(currentSyncId);
  if (loader) {
    // OnSyncEnd may destroy the object, so it is held by reference and checked before the facade
    // and the connector parts are told.
    engine::Ref<engine::SceneObject> local(loader->gameObject());
    loader->OnSyncEnd();
    if (engine::SceneObject* o = local.get()) {
      if (ISyncFacade* facade = o->GetComponent<ISyncFacade>()) facade->ConnectNetwork(nullptr);
      for (ISyncConnector* part : gameObject()->GetComponents<ISyncConnector>()) part->OnSyncEnd(o);
    }
  }
  // The streams and the receiver are released even when no loader was found, so none keeps a
  // target from the ended binding.
  if (PhotonSyncTransform* stream = GetComponent<PhotonSyncTransform>()) stream->StopSyncTarget();
  if (PhotonSyncAnimator* stream = GetComponent<PhotonSyncAnimator>()) stream->StopSyncTarget();
  if (PhotonSyncMessage* message = GetComponent<PhotonSyncMessage>()) message->recvTarget(nullptr);
  currentSyncLoader = nullptr;
  currentSyncId = 0;
  isSynced_ = false;
  // collectType and collectId keep their old values; with this flag false, OnPlayerEntered does
  // not use them.
  isSpaned = false;
  syncTime = 0.0f;
}

// ---- room events ----

void PhotonSyncConnector::OnPlayerEntered(const Player& player) {
  if (SceneLoadingManager::isDeleting() || currentSyncId == 0 || !CanUseRpc()) return;
  engine::Log::Info("PhotonSyncConnector.OnPlayerEnteredRoom > " + std::to_string(currentSyncId));
  // Only the controlling client repeats the binding, so the newcomer gets one call and not one
  // from each player. A connector still waiting for its loader repeats it too.
  if (isMine()) {
    if (isSpaned) {
      // A catalogue object was made during play and the newcomer has no copy, so it must be
      // spawned there; for other objects the id is enough.
      RPC(kSpawnObject, &player, {Value(static_cast<int32_t>(collectType)), Value(collectId), Value(currentSyncId)});
    } else {
      RPC(kSyncStart, &player, {Value(currentSyncId)});
    }
  }
  // Runs on every bound copy, not just the controller's.
  if (isSynced_)
    if (PhotonSyncLoader* loader = currentSyncLoader.get()) loader->OnSyncPlayerEntered(player);
}

void PhotonSyncConnector::OnViewOwnerChanged(const Player* newOwner, const Player* previousOwner) {
  // Replaces the base's step: currentOwner stays the owner recorded when this was enabled, so
  // isDeleteWhenOwnerLeaves still knows whose departure ends it.
  (void)newOwner;
  (void)previousOwner;
  if (SceneLoadingManager::isDeleting() || currentSyncId == 0 || !isSynced_) return;
  if (PhotonSyncLoader* loader = currentSyncLoader.get()) loader->OnSyncSwitchOwner(photonView());
}

void PhotonSyncConnector::OnViewPreDestroy(NetworkView& rootView) {
  (void)rootView;
  if (SceneLoadingManager::isDeleting() || !isMessageQueueRunning()) return;
  if (currentSyncId != 0) {
    // The loader is told before the id and reference are dropped. The full Unbind is not used
    // here, and the streams are left as they are.
    if (PhotonSyncLoader* loader = currentSyncLoader.get()) loader->OnSyncEnd();
    currentSyncId = 0;
    currentSyncLoader = nullptr;
    isSynced_ = false;
  }
  // Leaves the pool now, so the connector cannot be handed out while it is being destroyed. The
  // later call from OnDestroy then returns at once.
  RemovePool();
}

void PhotonSyncConnector::OnPlayerLeft(const Player& player) {
  if (SceneLoadingManager::isDeleting() || !isMessageQueueRunning()) return;
  // The comparison uses the recorded owner, not the present one: if actor 3 was recorded and the
  // view has since passed to actor 5, the departure of 3 still ends the connector and that of 5
  // does not.
  if (!isDeleteWhenOwnerLeaves || destoryed || !currentOwner || currentOwner->actorNumber != player.actorNumber) return;
  PhotonManager* m = manager();
  if (m && m->isDisconnecting()) return;
  // Inside "player left" the new controller already knows it is one: it destroys for all.
  Destroy();
}

// ---- lifecycle ----

void PhotonSyncConnector::Awake() {
  // Fixes the name at waking, so renaming the object later does not change DefaultName.
  if (defaultName.empty()) defaultName = gameObject()->name();
  AddPool();
}

void PhotonSyncConnector::Update() {
  PhotonManager* m = manager();
  NetworkClientContext::Scope scope(m ? m->context() : nullptr);
  // While the message queue is paused there is neither an attempt nor any time counted, so a long
  // scene load does not use up the wait.
  if (isSynced_ || currentSyncId == 0 || !isMessageQueueRunning()) return;
  TryBind();
  if (isSynced_) return;
  // Time is added only after a failed attempt. With frames of 0.02 seconds, the 10 second limit is
  // reached after about 500 of them.
  syncTime += engine::Time::deltaTime();
  if (syncTime >= kTimeout) {
    engine::Log::Warning("Sync Connect Timeout. > " + std::to_string(currentSyncId) + ", name:" + gameObject()->name());
    // Clearing the id is enough to make the connector empty again, since nothing was bound. An
    // object that turns up later is not picked up without a new start.
    currentSyncId = 0;
  }
}

void PhotonSyncConnector::OnDestroy() {
  PhotonObject::OnDestroy();
  RemovePool();
}

void PhotonSyncConnector::VisitFields(engine::FieldVisitor& v) {
  PhotonObject::VisitFields(v);
  v("poolKey", poolKey)("isDeleteWhenOwnerLeaves", isDeleteWhenOwnerLeaves);
}

// ---- pool "sync" ----

void PhotonSyncConnector::AddPool() {
  // An empty key means the template is never pooled; the flag stops a second entry.
  if (poolKey.empty() || isPooled) return;
  engine::SceneObject* root = TemplateRoot(poolKey);
  if (!root) {
    engine::Log::Warning("PhotonSyncConnector.AddPool > no network template '" + poolKey + "'");
    return;
  }
  PoolPrefabDepot* pool = PoolManger::instance()->GetPool(kPoolName);
  PoolPrefabDepot::PoolHolder& holder = pool->FindOrCreateHolder(PoolPrefabDepot::KeyOf(root));
  for (const auto& ref : holder.instanceObjects)
    if (ref == gameObject()) return;
  holder.instanceObjects.emplace_back(gameObject());
  // The depot and template are remembered so that RemovePool reaches the same holder without
  // another catalogue lookup.
  pool_ = pool;
  poolTemplate_ = root;
  isPooled = true;
}

void PhotonSyncConnector::RemovePool() {
  if (!isPooled) return;
  isPooled = false;
  PoolPrefabDepot* pool = pool_.get();
  engine::SceneObject* root = poolTemplate_.get();
  // During shutdown the depot, the template or the manager may already be gone, and then there is
  // no list left to clean.
  if (!pool || !root || !PoolManger::hasInstance()) return;
  PoolPrefabDepot::PoolHolder& holder = pool->FindOrCreateHolder(PoolPrefabDepot::KeyOf(root));
  engine::SceneObject* self = gameObject();
  // Dead references left by other connectors are swept out in the same pass.
  std::erase_if(holder.instanceObjects, [self](const engine::Ref<engine::SceneObject>& r) { return !r || r == self; });
}

}  // namespace Project::Networking
