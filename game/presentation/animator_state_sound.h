#pragma once
// AnimatorStateSound: a state script that plays a sound effect at the character when its state
// starts, on the pooled world audio sources (dropped when no listener is in range).
#include <string>

#include "engine/anim/animator.h"
#include "engine/anim/state_machine_behaviour.h"
#include "game/presentation/pool_audio_depot.h"

class AnimatorStateSound : public engine::StateMachineBehaviour {
 public:
  std::string soundName;
  // Looked up on the first entry with a manager and reused; held with its manager so a sound
  // of a manager that has gone is looked up again instead of being used.
  SoundRef sound;

  void OnStateEnter(engine::Animator& animator, const engine::AnimatorStateInfo& info, int layerIndex) override;
  void VisitFields(engine::FieldVisitor& v) override { v("soundName", soundName); }
};
