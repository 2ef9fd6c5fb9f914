/*
 * Runs the store's review prompt as a routine in two waits, first for the review info and then for
 * the prompt itself, and ends with a debug log line if either step reports an error.
 */
#include "game/playerdata/google_review.h"

#include "engine/core/component_registry.h"
#include "engine/core/log.h"
#include "services/review/review.h"

ENGINE_REGISTER_COMPONENT(GoogleReview, "GoogleReview");

engine::RoutineHandle GoogleReview::RequestReview() { return StartRoutine(RequestReviewFlow()); }

engine::Routine GoogleReview::RequestReviewFlow() {
  svc::review::ReviewManager manager;
  svc::review::ReviewOperation request = manager.RequestReviewFlow();
  // The lambda holds its own copy of the operation and is polled until done; the result and error
  // are read only after that.
  engine::Until requested{[request] { return request.IsDone(); }};
  co_await requested;
  auto info = request.GetResult();
  if (request.Error() != svc::review::ReviewErrorCode::NoError || !info) {
    engine::Log::Debug("GoogleReview.RequestReview > " + svc::review::ToString(request.Error()));
    co_return;
  }
  svc::review::ReviewOperation launch = manager.LaunchReviewFlow(*info);
  engine::Until launched{[launch] { return launch.IsDone(); }};
  co_await launched;
  if (launch.Error() != svc::review::ReviewErrorCode::NoError)
    engine::Log::Debug("GoogleReview.RequestReview > " + svc::review::ToString(launch.Error()));
}
