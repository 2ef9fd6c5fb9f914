#pragma once
// The party stage built with plain Bullet the usual way (no engine): static rigid bodies of
// mass 0, one shape per body (a compound only where a character has two), trigger volumes as
// objects without contact response, layers as collision groups and masks, a hinge with a
// motor per door. The yardstick the engine's physics step is measured against.
#include <memory>

#include "bench/physics/party_layout.h"

namespace party {

class BareParty {
 public:
  explicit BareParty(const Layout& layout);
  ~BareParty();
  BareParty(const BareParty&) = delete;
  BareParty& operator=(const BareParty&) = delete;

  // One step with the characters' walking forces and probes; returns the probes' hit count.
  int Tick(int step);
  // Wall time of the last stepSimulation, in seconds.
  double lastBulletSeconds() const;
  int awakeBodies() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace party
