#pragma once
// GoogleReview: asks the store to show its in-app review prompt. The screens decide when
// (UserPlayStatus::PlayData::IsViewdReview); nothing is recorded here, and a store that cannot
// show the prompt ends the request quietly.
#include "engine/core/behaviour.h"
#include "engine/time/routine.h"

class GoogleReview : public engine::Behaviour {
 public:
  // Starts the review flow on this component; the handle tells when it has ended.
  engine::RoutineHandle RequestReview();

 private:
  engine::Routine RequestReviewFlow();
};
