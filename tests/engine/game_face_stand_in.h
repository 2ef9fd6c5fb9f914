#pragma once
// content/animators/actor.json gives some of its states the game's face script
// ("AnimatorStateActorFace", game/actor). The engine's tests load that controller without the
// game, so a script of the same name and field that does nothing stands in for it. Include this in
// one source file of each engine test binary that loads the actor's controller.
#include <string>

#include "engine/anim/state_machine_behaviour.h"

namespace enginetest {
class GameFaceStandIn : public engine::StateMachineBehaviour {
 public:
  std::string faceIdx;
  void VisitFields(engine::FieldVisitor& v) override { v("faceIdx", faceIdx); }
};
}  // namespace enginetest

ENGINE_REGISTER_STATE_BEHAVIOUR(enginetest::GameFaceStandIn, "AnimatorStateActorFace");
