#pragma once
// One slot of a per-user form as the backend's formation service stores it.
#include <string>

namespace Gs2Formation {
struct Slot {
  std::string name;
  std::string propertyId;
  std::string metadata;
};
}  // namespace Gs2Formation
