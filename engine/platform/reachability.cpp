/*
 * Answers whether the device counts as online from one process-wide state: a set value and a list
 * of offline periods that override it. The setters change that state under its mutex; Current
 * copies what it needs under the same mutex, then compares the periods with the engine clock.
 */
#include "engine/platform/reachability.h"

#include <mutex>
#include <utility>
#include <vector>

#include "engine/platform/clock.h"

namespace engine {
namespace {

struct ReachState {
  std::mutex mutex;
  NetworkReachability value = NetworkReachability::ReachableViaLocalAreaNetwork;
  // Each pair is [from, to) in Unix milliseconds; periods may overlap and stay listed after they
  // have passed.
  std::vector<std::pair<std::int64_t, std::int64_t>> offline;
};

ReachState& State() {
  static ReachState state;
  return state;
}

}  // namespace

NetworkReachability Reachability::Current() {
  auto& st = State();
  std::vector<std::pair<std::int64_t, std::int64_t>> offline;
  NetworkReachability value;
  {
    std::lock_guard lock(st.mutex);
    value = st.value;
    if (st.offline.empty()) return value;
    offline = st.offline;
  }
  const std::int64_t now = Clock::NowUnixMillis();  // outside the lock: a followed clock may call out
  for (const auto& [from, to] : offline) {
    if (now >= from && now < to) return NetworkReachability::NotReachable;
  }
  return value;
}

void Reachability::Set(NetworkReachability value) {
  auto& st = State();
  std::lock_guard lock(st.mutex);
  st.value = value;
}

void Reachability::AddOfflinePeriod(std::int64_t fromUnixMillis, std::int64_t toUnixMillis) {
  // An empty or reversed period is dropped, since no instant could fall inside it.
  if (toUnixMillis <= fromUnixMillis) return;
  auto& st = State();
  std::lock_guard lock(st.mutex);
  st.offline.emplace_back(fromUnixMillis, toUnixMillis);
}

void Reachability::ClearOfflinePeriods() {
  auto& st = State();
  std::lock_guard lock(st.mutex);
  st.offline.clear();
}

void Reachability::Reset() {
  auto& st = State();
  std::lock_guard lock(st.mutex);
  st.value = NetworkReachability::ReachableViaLocalAreaNetwork;
  st.offline.clear();
}

}  // namespace engine
