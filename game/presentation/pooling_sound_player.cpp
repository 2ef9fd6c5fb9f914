/*
 * Plays a named sound through the shared audio pool, at once or after a delay, and remembers the
 * source it received so that Stop can end it. The Play overloads all lead to the static one taking
 * a Sound with full settings, which chooses between the pool's 3D and flat paths. The collision
 * and particle players reuse this and differ in what triggers them: an impact force, or a flag
 * that LateUpdate consumes.
 */
#include "game/presentation/pooling_sound_player.h"

#include <algorithm>

#include "engine/core/component_registry.h"
#include "engine/core/transform.h"
#include "engine/physics/collision.h"
#include "game/presentation/particle_action.h"

ENGINE_REGISTER_COMPONENT(PoolingSoundPlayer, "PoolingSoundPlayer");
ENGINE_REGISTER_COMPONENT(PoolingCollisionSoundPlayer, "PoolingCollisionSoundPlayer");
ENGINE_REGISTER_COMPONENT(PoolingParticleSoundPlayer, "PoolingParticleSoundPlayer");

// ---- PoolingSoundPlayer ------------------------------------------------------------------

void PoolingSoundPlayer::VisitFields(engine::FieldVisitor& v) {
  Behaviour::VisitFields(v);
  v("soundName", soundName)("playTiming", playTiming)("delay", delay)("volume", volume)("use3dSound", use3dSound);
  v("maxDistance", maxDistance)("clipDistantSounds", clipDistantSounds);
  // A group name; "" in files means the group none.
  std::string g = group.value_or("");
  // On writing, g carries the present group out; on reading, the visitor fills it, so the
  // conversion back has to follow this call.
  v("group", g);
  if (v.reading()) group = g.empty() ? AudioGroup() : AudioGroup(g);
}

Sound* PoolingSoundPlayer::sound() {
  // A failed lookup is not kept, so the next call tries again. The reference also turns empty once
  // the manager that owned the sound is gone, which leads to a new lookup.
  if (!_sound) {
    if (IPoolAudioManager* m = PoolAudioDepot::audioManager())
      if (Sound* s = m->FindPoolSound(AudioType::SFX, soundName)) _sound = SoundRef(PoolAudioDepot::audioManagerBehaviour(), s);
  }
  return _sound.get();
}

void PoolingSoundPlayer::Play(engine::Transform* point, float vol) {
  if (!point) return;
  if (delay <= 0.0f) {
    current = Play(sound(), point->position(), vol, group, use3dSound, maxDistance, clipDistantSounds);
    return;
  }
  // Lets go of the earlier source without stopping it; current is set again when the delayed play
  // runs.
  current = nullptr;
  StartRoutine(DelayedPlay(point, vol));
}

// The point is held as a reference because it may be destroyed during the wait, in which case
// nothing plays.
engine::Routine PoolingSoundPlayer::DelayedPlay(engine::Ref<engine::Transform> point, float vol) {
  co_await engine::Seconds{delay};
  if (!point) co_return;
  current = Play(sound(), point->position(), vol, group, use3dSound, maxDistance, clipDistantSounds);
}

void PoolingSoundPlayer::Play(engine::Vector3 position, float vol) {
  current = Play(sound(), position, vol, group, use3dSound, maxDistance, clipDistantSounds);
}

void PoolingSoundPlayer::Stop(float fadeTime) {
  engine::AudioSource* s = current.get();
  if (s && s->isPlaying()) {
    IPoolAudioManager* m = PoolAudioDepot::audioManager();
    // The fade is the manager's routine but runs on this component. It gets its own copy of the
    // reference, so clearing current below does not disturb it. With no fade time or no manager
    // the source stops at once.
    if (fadeTime > 0.0f && m) StartRoutine(m->PoolFadingStop(current, fadeTime, nullptr));
    else s->Stop();
  }
  current = nullptr;
}

engine::AudioSource* PoolingSoundPlayer::Play(const std::string& soundName, engine::Vector3 position, float volume,
                                              const AudioGroup& group, bool use3dSound, float maxDistance,
                                              bool clipDistantSounds) {
  IPoolAudioManager* m = PoolAudioDepot::audioManager();
  if (!m) return nullptr;
  Sound* s = m->FindPoolSound(AudioType::SFX, soundName);
  if (!s) return nullptr;
  return Play(s, position, volume, group, use3dSound, maxDistance, clipDistantSounds);
}

engine::AudioSource* PoolingSoundPlayer::Play(Sound* sound, engine::Vector3 position, float volume,
                                              const AudioGroup& group, bool use3dSound, float maxDistance,
                                              bool clipDistantSounds) {
  // Tested before the pool is requested, so a missing sound or clip does not create one.
  if (!sound || !sound->clip) return nullptr;
  PoolAudioDepot* pool = PoolAudioDepot::GetAudioPool();
  if (use3dSound) return pool->PlayInGame(sound, position, volume, group, maxDistance, clipDistantSounds);
  // Flat sounds all share the group none.
  return pool->Play(sound, position, volume, AudioGroup(), false, 0.0f);
}

engine::AudioSource* PoolingSoundPlayer::Play(Sound* sound, float volume) {
  return Play(sound, engine::Vector3::zero(), volume, AudioGroup(), false, 0.0f, false);
}

void PoolingSoundPlayer::Start() {
  // Both timings play here; they differ only on later enables, which OnEnable handles.
  if (playTiming == PlayTiming::Enable || playTiming == PlayTiming::Start) {
    if (PoolAudioDepot::audioManager()) Play(transform(), volume);
    else StartRoutine(WaitForManager());
  }
  initalized = true;
}

// Checks once per frame until a manager has registered; the configured delay then starts counting
// from that moment.
engine::Routine PoolingSoundPlayer::WaitForManager() {
  while (!PoolAudioDepot::audioManager()) co_await engine::NextFrame{};
  Play(transform(), volume);
}

void PoolingSoundPlayer::OnEnable() {
  // An enable before Start is skipped because initalized is still false; Start makes that first
  // play, so it is not doubled.
  if (initalized && playTiming == PlayTiming::Enable) Play(transform(), volume);
}

// ---- PoolingCollisionSoundPlayer ---------------------------------------------------------

void PoolingCollisionSoundPlayer::VisitFields(engine::FieldVisitor& v) {
  PoolingSoundPlayer::VisitFields(v);
  v("minImpactForce", minImpactForce)("maxImpactForce", maxImpactForce);
}

void PoolingCollisionSoundPlayer::PlayForce(engine::Vector3 forceVector) {
  float force = forceVector.magnitude();
  if (force >= minImpactForce) {
    // With the defaults 10 and 200, a force of 105 gives 95 / 190 = 0.5 of the volume, exactly 10
    // gives 0, and 200 or more gives all of it.
    float span = maxImpactForce - minImpactForce;
    // A designer range of zero width plays at full volume instead of dividing by zero.
    float scale = span > 0.0f ? std::min(1.0f, (force - minImpactForce) / span) : 1.0f;
    Play(transform(), volume * scale);
  }
  // Records weak impacts too, not just those that play.
  currentForce = force;
}

void PoolingCollisionSoundPlayer::OnCollisionEnter(const engine::Collision& collision) { PlayForce(collision.impulse()); }

// ---- PoolingParticleSoundPlayer ----------------------------------------------------------

void PoolingParticleSoundPlayer::Awake() {
  action = GetComponent<ParticleAction>();
  if (ParticleAction* a = action.get()) a->onPlay.Add(this, &PoolingParticleSoundPlayer::ParticleAction_onPlay);
}

// Replaces the base version without calling it, so an enable raises the flag whatever playTiming
// says. The constructor's None keeps the base Start from adding a second play.
void PoolingParticleSoundPlayer::OnEnable() { isPlay = true; }

void PoolingParticleSoundPlayer::LateUpdate() {
  if (!isPlay) return;
  // Cleared before playing, so a trigger raised during Play counts for the next late update.
  isPlay = false;
  Play(transform(), 1.0f);
}
