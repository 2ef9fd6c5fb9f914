/*
 * Names objects by a 32-bit id and looks them up through a list held by the current client
 * context. Awake settles the id and then registers the component, and OnDestroy takes it off
 * again. The component remembers which context it joined, so removal works on that list even when
 * another client is current.
 */
#include "game/network/photon_sync_id.h"

#include "engine/core/component_registry.h"
#include "game/core/id_generator.h"
#include "game/core/string_hash.h"
#include "game/core/transform_helper.h"
#include "game/network/network_client_context.h"

ENGINE_REGISTER_COMPONENT(Project::Networking::PhotonSyncId, "PhotonSyncId");

namespace Project::Networking {

std::vector<engine::Ref<PhotonSyncId>>& PhotonSyncId::objectList() { return NetworkClientContext::Current().syncIds; }

PhotonSyncId* PhotonSyncId::Find(int32_t id) {
  if (id == 0) return nullptr;
  for (const auto& ref : objectList())
    if (PhotonSyncId* s = ref.get(); s && s->value == id) return s;
  return nullptr;
}

int32_t PhotonSyncId::NewId() {
  int32_t candidate = 0;
  for (int attempt = 0; attempt < 64; ++attempt) {
    // Only the low 32 bits of the generated number survive, so two different numbers can give the
    // same id; Find catches this for ids registered with the current client.
    candidate = static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(IdGenerator::NewId())));
    // 0 means "no id", so it is never handed out.
    if (candidate != 0 && !Find(candidate)) return candidate;
  }
  // A generator that keeps repeating itself: walk on from the last draw to a free value.
  do {
    // The step is done unsigned so that it wraps: 2147483647 is followed by -2147483648.
    candidate = static_cast<int32_t>(static_cast<uint32_t>(candidate) + 1u);
  } while (candidate == 0 || Find(candidate));
  return candidate;
}

int32_t PhotonSyncId::PathId(const engine::Transform* node) {
  return StringHash::GetHash(Transform_Helper::PathNumber(node, nullptr).value_or(""));
}

void PhotonSyncId::AddList() {
  if (isAdded) return;
  objectList().emplace_back(this);
  home_ = NetworkClientContext::CurrentShared();
  isAdded = true;
}

void PhotonSyncId::RemoveList() {
  if (!isAdded) return;
  isAdded = false;
  // Dead entries are swept out in the same pass; if the context is already gone, its list went
  // with it.
  if (auto home = home_.lock())
    std::erase_if(home->syncIds, [this](const engine::Ref<PhotonSyncId>& r) { return !r || r.get() == this; });
  home_.reset();
}

void PhotonSyncId::Awake() {
  if (value == 0) value = PathId(transform());
  AddList();
}

void PhotonSyncId::OnDestroy() { RemoveList(); }

void PhotonSyncId::VisitFields(engine::FieldVisitor& v) {
  Behaviour::VisitFields(v);
  v("value", value);
}

}  // namespace Project::Networking
