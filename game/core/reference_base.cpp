#include "game/core/reference_base.h"

#include <algorithm>

#include "engine/core/component_registry.h"
#include "game/core/asset_reference_manager.h"

ENGINE_REGISTER_COMPONENT(ReferenceBase, "ReferenceBase");
ENGINE_REGISTER_COMPONENT(AutoReleaseReference, "AutoReleaseReference");

std::vector<engine::Ref<ReferenceBase>> ReferenceBase::referenceList;

void ReferenceBase::Release() {
  if (released) return;
  released = true;
  OnRelease();
}

void ReferenceBase::ReleaseAll() {
  // A release may destroy holders; walk a copy and skip the ones already gone.
  const auto holders = referenceList;
  for (const auto& h : holders) {
    if (ReferenceBase* r = h.get()) r->Release();
  }
}

void ReferenceBase::Awake() {
  std::erase_if(referenceList, [](const engine::Ref<ReferenceBase>& r) { return !r; });
  referenceList.emplace_back(this);
}

void ReferenceBase::OnDestroy() {
  std::erase_if(referenceList, [this](const engine::Ref<ReferenceBase>& r) { return !r || r.get() == this; });
  Release();
}

void AutoReleaseReference::OnRelease() {
  // Never creates the manager just to drop a reference.
  if (AssetReferenceManager::hasInstance()) AssetReferenceManager::instance()->RemoveReference(key);
}
