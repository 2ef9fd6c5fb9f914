/*
 * Plays out review requests and launches by polling, with no thread or timer. The manager fixes an
 * operation's outcome and ready time when it is created; asking the operation for its state runs
 * Finish, which compares the engine clock with that time. Script settings, counters and open
 * tokens sit in one process-wide record that the manager and ReviewControl share.
 */
#include "services/review/review.h"

#include <set>
#include <utility>

#include "engine/platform/clock.h"

namespace svc::review {

namespace detail {
// Held through a shared_ptr, so copies of an operation finish together.
struct OperationState {
  std::int64_t readyAt = 0;
  ReviewErrorCode error = ReviewErrorCode::NoError;
  std::optional<ReviewInfo> result;
  // Applied when the operation finishes: a launch shows the prompt only then.
  bool showsPrompt = false;
  bool finished = false;
};
}  // namespace detail

namespace {

struct Script {
  std::int64_t latencyMs = 0;
  std::optional<ReviewErrorCode> requestFailure;
  std::optional<ReviewErrorCode> launchFailure;
  int quota = -1;
  int requests = 0;
  int launches = 0;
  int shown = 0;
  std::uint64_t nextToken = 1;
  // Tokens issued by a request and not launched yet.
  std::set<std::uint64_t> openTokens;
};

Script& S() {
  static Script script;
  return script;
}

std::shared_ptr<detail::OperationState> Begin() {
  auto s = std::make_shared<detail::OperationState>();
  s->readyAt = engine::Clock::NowUnixMillis() + S().latencyMs;
  return s;
}

// May be called on every poll: the finished flag makes sure a prompt is counted once.
void Finish(detail::OperationState& s) {
  if (s.finished || engine::Clock::NowUnixMillis() < s.readyAt) return;
  s.finished = true;
  if (s.showsPrompt && s.error == ReviewErrorCode::NoError) {
    // With a quota of 1, two good launches both finish without an error, but shown stays at 1.
    if (S().quota < 0 || S().shown < S().quota) ++S().shown;
  }
}

}  // namespace

std::string ToString(ReviewErrorCode code) {
  switch (code) {
    case ReviewErrorCode::NoError: return "NoError";
    case ReviewErrorCode::PlayStoreNotFound: return "PlayStoreNotFound";
    case ReviewErrorCode::NetworkError: return "NetworkError";
    case ReviewErrorCode::ErrorRequestingFlow: return "ErrorRequestingFlow";
    case ReviewErrorCode::ErrorLaunchingFlow: return "ErrorLaunchingFlow";
  }
  return "Unknown";
}

bool ReviewOperation::IsDone() const {
  if (!state_) return true;
  Finish(*state_);
  return state_->finished;
}

ReviewErrorCode ReviewOperation::Error() const {
  // A default-constructed operation has no state: it counts as done, with this error and no
  // result.
  if (!state_) return ReviewErrorCode::ErrorRequestingFlow;
  return IsDone() ? state_->error : ReviewErrorCode::NoError;
}

std::optional<ReviewInfo> ReviewOperation::GetResult() const {
  // IsDone comes first because it is what moves the operation on.
  if (!IsDone() || !state_ || state_->error != ReviewErrorCode::NoError) return std::nullopt;
  return state_->result;
}

ReviewOperation ReviewManager::RequestReviewFlow() {
  ++S().requests;
  auto s = Begin();
  if (S().requestFailure) {
    // The exchange clears the scripted failure, so the request after this one succeeds.
    s->error = *std::exchange(S().requestFailure, std::nullopt);
  } else {
    ReviewInfo info{S().nextToken++};
    S().openTokens.insert(info.token);
    s->result = info;
  }
  return ReviewOperation(std::move(s));
}

ReviewOperation ReviewManager::LaunchReviewFlow(const ReviewInfo& info) {
  ++S().launches;
  auto s = Begin();
  // Tested before the token is erased, so after a scripted failure the same token can still be
  // launched.
  if (S().launchFailure) {
    s->error = *std::exchange(S().launchFailure, std::nullopt);
  } else if (S().openTokens.erase(info.token) == 0) {
    s->error = ReviewErrorCode::ErrorLaunchingFlow;  // not issued, or launched already
  } else {
    s->showsPrompt = true;
  }
  return ReviewOperation(std::move(s));
}

// Operations begun earlier keep their ready time and outcome, but count their prompts in the new
// script.
void ReviewControl::Reset() { S() = Script{}; }
void ReviewControl::SetLatencyMillis(std::int64_t ms) { S().latencyMs = ms < 0 ? 0 : ms; }
void ReviewControl::FailNextRequest(ReviewErrorCode code) { S().requestFailure = code; }
void ReviewControl::FailNextLaunch(ReviewErrorCode code) { S().launchFailure = code; }
void ReviewControl::SetQuota(int prompts) { S().quota = prompts; }
int ReviewControl::requestCount() { return S().requests; }
int ReviewControl::launchCount() { return S().launches; }
int ReviewControl::shownCount() { return S().shown; }

}  // namespace svc::review
