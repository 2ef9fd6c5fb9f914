#pragma once
// The store's in-app review prompt, as a scripted stand-in. The game asks for a review flow and
// then launches it; each step is an operation that finishes after the configured latency on
// the engine clock (read it to move it on) and reports an error code. A launched flow shows the
// prompt unless the store's quota of prompts is used up, and never says whether the player
// wrote a review, as real stores do not. Tests script failures, latency and the quota through
// ReviewControl. Main thread only.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace svc::review {

enum class ReviewErrorCode {
  NoError = 0,
  PlayStoreNotFound = 1,
  NetworkError = 2,
  ErrorRequestingFlow = 3,
  ErrorLaunchingFlow = 4,
};

std::string ToString(ReviewErrorCode code);

// The store's token for one review flow; good for one launch.
struct ReviewInfo {
  std::uint64_t token = 0;
};

namespace detail {
struct OperationState;
}

class ReviewOperation {
 public:
  ReviewOperation() = default;
  explicit ReviewOperation(std::shared_ptr<detail::OperationState> s) : state_(std::move(s)) {}

  bool IsDone() const;
  ReviewErrorCode Error() const;  // NoError until done
  // The flow's token, once a request has finished without an error.
  std::optional<ReviewInfo> GetResult() const;

 private:
  std::shared_ptr<detail::OperationState> state_;
};

class ReviewManager {
 public:
  ReviewOperation RequestReviewFlow();
  ReviewOperation LaunchReviewFlow(const ReviewInfo& info);
};

class ReviewControl {
 public:
  // Back to the defaults: no latency, no failures, unlimited prompts, counters at 0.
  static void Reset();
  static void SetLatencyMillis(std::int64_t ms);
  // The next request (or launch) ends with this error.
  static void FailNextRequest(ReviewErrorCode code);
  static void FailNextLaunch(ReviewErrorCode code);
  // Prompts the store still shows; launches beyond it finish without one. Negative: unlimited.
  static void SetQuota(int prompts);
  static int requestCount();
  static int launchCount();
  static int shownCount();
};

}  // namespace svc::review
