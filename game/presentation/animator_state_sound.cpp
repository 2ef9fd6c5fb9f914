#include "game/presentation/animator_state_sound.h"

#include "engine/core/transform.h"
#include "game/core/pool_manger.h"
#include "game/presentation/audio_manager.h"

ENGINE_REGISTER_STATE_BEHAVIOUR(AnimatorStateSound, "AnimatorStateSound");

void AnimatorStateSound::OnStateEnter(engine::Animator& animator, const engine::AnimatorStateInfo&, int) {
  if (!sound) {
    if (AudioManager* manager = AudioManager::instance())
      sound = SoundRef(manager, manager->FindSound(AudioType::SFX, soundName));
  }
  Sound* s = sound.get();
  if (!s) return;  // the pool ignores a missing sound
  PoolAudioDepot* pool = PoolAudioDepot::GetAudioPool();
  if (!pool) return;
  // Volume 1, the group none, the pool's default range, dropped out of the listener's range.
  pool->PlayInGame(s, animator.transform()->position(), 1.0f, std::nullopt, 0.0f, true);
}
