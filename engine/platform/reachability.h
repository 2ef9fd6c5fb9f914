#pragma once
// Device network reachability, scriptable: tests and the main job set it, or schedule offline
// periods on the engine clock (a train tunnel at minute 3). Thread-safe.
#include <cstdint>

namespace engine {

enum class NetworkReachability {
  NotReachable = 0,
  ReachableViaCarrierDataNetwork = 1,
  ReachableViaLocalAreaNetwork = 2,
};

class Reachability {
 public:
  // The set value, or NotReachable while the clock is inside an offline period.
  static NetworkReachability Current();
  static void Set(NetworkReachability value);  // default ReachableViaLocalAreaNetwork
  // Offline from `fromUnixMillis` (inclusive) to `toUnixMillis` (exclusive), on Clock time.
  static void AddOfflinePeriod(std::int64_t fromUnixMillis, std::int64_t toUnixMillis);
  static void ClearOfflinePeriods();
  // Back to reachable over the local network with no offline periods.
  static void Reset();
};

}  // namespace engine
