#pragma once
// ReferenceBase: a scene component holding something to give back when its object goes (or
// when released by hand). AutoReleaseReference gives back one reference of a cached asset
// handle of the AssetReferenceManager. Every live holder is listed, so all can be released
// at once (the title screen's cache clearing).
#include <string>
#include <vector>

#include "engine/core/behaviour.h"
#include "engine/core/ref.h"

class ReferenceBase : public engine::Behaviour {
 public:
  bool released = false;
  // Live holders in creation order.
  static std::vector<engine::Ref<ReferenceBase>> referenceList;

  void Release();
  static void ReleaseAll();
  virtual void OnRelease() {}

  void Awake() override;
  void OnDestroy() override;
};

class AutoReleaseReference : public ReferenceBase {
 public:
  std::string key;  // the cached handle's key
  void OnRelease() override;
};
