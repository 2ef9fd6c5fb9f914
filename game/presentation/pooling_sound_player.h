#pragma once
// Sound players on pooled sources: PoolingSoundPlayer plays a named effect (SFX category of
// the audio manager) at start, on each enable or on demand, in 3D at its transform by default;
// PoolingCollisionSoundPlayer plays on impact, louder with the force; PoolingParticleSoundPlayer
// plays when its particle effect plays, once per frame however often it was triggered.
#include <string>

#include "engine/audio/audio_source.h"
#include "engine/core/behaviour.h"
#include "engine/core/ref.h"
#include "engine/math/vector3.h"
#include "engine/time/routine.h"
#include "game/presentation/pool_audio_depot.h"

class ParticleAction;

class PoolingSoundPlayer : public engine::Behaviour {
 public:
  enum class PlayTiming { None = 0, Enable = 1, Start = 2 };

  std::string soundName;
  PlayTiming playTiming = PlayTiming::Enable;
  float delay = 0.0f;
  float volume = 1.0f;
  bool use3dSound = true;
  float maxDistance = 0.0f;
  bool clipDistantSounds = true;
  AudioGroup group;
  SoundRef _sound;
  bool initalized = false;
  engine::Ref<engine::AudioSource> current;

  // The sound, looked up by name (SFX) on first use while an audio manager exists.
  Sound* sound();

  void Play() { Play(transform(), 1.0f); }
  void Play(float vol) { Play(transform(), vol); }
  // At the point's position; with a delay, at where the point is when the delay has passed.
  void Play(engine::Transform* point, float vol);
  void Play(engine::Vector3 position, float vol);
  void Stop(float fadeTime = 0.0f);

  static engine::AudioSource* Play(const std::string& soundName, engine::Vector3 position, float volume,
                                   const AudioGroup& group, bool use3dSound, float maxDistance, bool clipDistantSounds);
  static engine::AudioSource* Play(Sound* sound, engine::Vector3 position, float volume, const AudioGroup& group,
                                   bool use3dSound, float maxDistance, bool clipDistantSounds);
  // Flat, at the world origin, in the group none.
  static engine::AudioSource* Play(Sound* sound, float volume);

  void Start() override;
  void OnEnable() override;
  void VisitFields(engine::FieldVisitor& v) override;

 private:
  engine::Routine DelayedPlay(engine::Ref<engine::Transform> point, float vol);
  engine::Routine WaitForManager();
};

class PoolingCollisionSoundPlayer : public PoolingSoundPlayer {
 public:
  PoolingCollisionSoundPlayer() { playTiming = PlayTiming::None; }

  float minImpactForce = 10.0f;
  float maxImpactForce = 200.0f;
  float currentForce = 0.0f;

  // Plays when the force reaches minImpactForce, scaled up to full volume at maxImpactForce.
  void PlayForce(engine::Vector3 forceVector);

  void OnCollisionEnter(const engine::Collision& collision) override;
  void VisitFields(engine::FieldVisitor& v) override;
};

class PoolingParticleSoundPlayer : public PoolingSoundPlayer {
 public:
  PoolingParticleSoundPlayer() { playTiming = PlayTiming::None; }

  engine::Ref<ParticleAction> action;
  bool isPlay = false;

  void Awake() override;
  void OnEnable() override;
  void LateUpdate() override;

 private:
  void ParticleAction_onPlay() { isPlay = true; }
};

ENGINE_ENUM_NAMES(PoolingSoundPlayer::PlayTiming, {PoolingSoundPlayer::PlayTiming::None, "None"},
                  {PoolingSoundPlayer::PlayTiming::Enable, "Enable"}, {PoolingSoundPlayer::PlayTiming::Start, "Start"});
