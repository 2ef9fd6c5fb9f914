#pragma once
// AudioSource: plays clips, headless. Playing state and playback time are real and advance
// with the engine clock, unscaled (audio keeps time while the game's time scale is 0), once per
// frame before the behaviours' Update: a clip started in one frame is one frame delta into the
// clip in the next. A non-looping clip stops at its end; a looping one wraps. Pitch is the
// playback speed (negative plays backwards). One-shots overlap on the same source and keep it
// "playing" while any of them sounds. Nothing is heard: audibleVolume() is the maths of what a
// listener would hear (volume, mute, mixer group gain, listener volume, 3D distance rolloff).
//
// Play needs an enabled source on an active object. Disabling the source or its object stops
// it; enabling it again plays from the start when playOnAwake is set.
#include <memory>
#include <vector>

#include "engine/audio/audio_clip.h"
#include "engine/audio/audio_mixer.h"
#include "engine/core/behaviour.h"

namespace engine {

enum class AudioRolloffMode { Logarithmic = 0, Linear = 1, Custom = 2 };

class AudioSource : public Behaviour {
 public:
  AudioSource() = default;
  ~AudioSource() override;

  // ---- settings ----
  const std::shared_ptr<AudioClip>& clip() const { return clip_; }
  // Changing the clip of a playing source stops it.
  void clip(std::shared_ptr<AudioClip> c);
  const std::shared_ptr<AudioMixerGroup>& outputAudioMixerGroup() const { return output_; }
  void outputAudioMixerGroup(std::shared_ptr<AudioMixerGroup> g) { output_ = std::move(g); }
  float volume() const { return volume_; }
  void volume(float v);  // clamped to 0..1
  float pitch() const { return pitch_; }
  void pitch(float p);   // clamped to -3..3
  bool loop() const { return loop_; }
  void loop(bool v) { loop_ = v; }
  bool mute() const { return mute_; }
  void mute(bool v) { mute_ = v; }
  bool playOnAwake() const { return playOnAwake_; }
  void playOnAwake(bool v) { playOnAwake_ = v; }
  int priority() const { return priority_; }
  void priority(int p);  // clamped to 0..256
  float panStereo() const { return panStereo_; }
  void panStereo(float p);
  float spatialBlend() const { return spatialBlend_; }
  void spatialBlend(float b);  // 0 = 2D .. 1 = 3D
  float dopplerLevel() const { return dopplerLevel_; }
  void dopplerLevel(float d);
  float spread() const { return spread_; }
  void spread(float s) { spread_ = s; }
  AudioRolloffMode rolloffMode() const { return rolloffMode_; }
  void rolloffMode(AudioRolloffMode m) { rolloffMode_ = m; }
  float minDistance() const { return minDistance_; }
  void minDistance(float d);
  float maxDistance() const { return maxDistance_; }
  void maxDistance(float d);
  bool ignoreListenerPause() const { return ignoreListenerPause_; }
  void ignoreListenerPause(bool v) { ignoreListenerPause_ = v; }
  bool ignoreListenerVolume() const { return ignoreListenerVolume_; }
  void ignoreListenerVolume(bool v) { ignoreListenerVolume_ = v; }

  // ---- playback ----
  // Plays the clip from the start (or from the time set while stopped).
  void Play();
  // Counts as playing at once; the clip starts after `delay` seconds.
  void PlayDelayed(float delay);
  // Starts at the given AudioSettings::dspTime().
  void PlayScheduled(double dspTime);
  // An extra, overlapping play of `clip` scaled by volumeScale; Stop ends it too.
  void PlayOneShot(const std::shared_ptr<AudioClip>& clip, float volumeScale = 1.0f);
  void Stop();
  void Pause();
  void UnPause();

  bool isPlaying() const;
  bool isPaused() const { return paused_; }
  // Seconds into the clip. Setting it while stopped chooses where the next Play starts.
  float time() const { return position_; }
  void time(float seconds);
  int timeSamples() const;
  void timeSamples(int samples);
  // Seconds left before a PlayDelayed clip starts.
  float delayRemaining() const { return delay_; }
  int oneShotCount() const { return static_cast<int>(oneShots_.size()); }
  // How many times the clip has started (Play, PlayDelayed start, loop wraps count as one each).
  int playCount() const { return playCount_; }

  // What a listener would hear now, 0..1 (0 without an active listener).
  float audibleVolume() const;
  // Distance attenuation alone for a listener at `distance` (1 for a 2D source).
  float DistanceAttenuation(float distance) const;

  // A new object "One shot audio" at `position` playing `clip` in 3D, destroyed when done.
  static AudioSource* PlayClipAtPoint(const std::shared_ptr<AudioClip>& clip, Vector3 position, float volume = 1.0f);

  // Advances playback by `dt` unscaled seconds (the audio frame system calls it).
  void Advance(float dt, bool listenerPaused);

  void VisitFields(FieldVisitor& v) override;
  void Awake() override;
  void OnEnable() override;
  void OnDisable() override;
  void OnDestroy() override;

  bool destroyWhenDone = false;  // set by PlayClipAtPoint

 private:
  struct OneShot {
    std::shared_ptr<AudioClip> clip;
    float volumeScale = 1.0f;
    float elapsed = 0.0f;
  };
  bool CanPlay(const char* operation) const;
  void StartPlaying(float delay);

  std::shared_ptr<AudioClip> clip_;
  std::shared_ptr<AudioMixerGroup> output_;
  float volume_ = 1.0f;
  float pitch_ = 1.0f;
  bool loop_ = false;
  bool mute_ = false;
  bool playOnAwake_ = true;
  int priority_ = 128;
  float panStereo_ = 0.0f;
  float spatialBlend_ = 0.0f;
  float dopplerLevel_ = 1.0f;
  float spread_ = 0.0f;
  AudioRolloffMode rolloffMode_ = AudioRolloffMode::Logarithmic;
  float minDistance_ = 1.0f;
  float maxDistance_ = 500.0f;
  bool ignoreListenerPause_ = false;
  bool ignoreListenerVolume_ = false;

  bool playing_ = false;  // the clip plays (or waits out its delay)
  bool paused_ = false;
  float position_ = 0.0f;
  float delay_ = 0.0f;
  int playCount_ = 0;
  std::vector<OneShot> oneShots_;
  bool registered_ = false;
};

}  // namespace engine

ENGINE_ENUM_NAMES(engine::AudioRolloffMode, {engine::AudioRolloffMode::Logarithmic, "Logarithmic"},
                  {engine::AudioRolloffMode::Linear, "Linear"}, {engine::AudioRolloffMode::Custom, "Custom"});
