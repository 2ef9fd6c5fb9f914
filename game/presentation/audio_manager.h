#pragma once
// AudioManager: every sound of the game by category and name. It plays and stops them on audio
// sources of its own (one per entry, under its child "Sound Sources"), keeps one current music
// track, fades sounds out, mutes the mixer through its snapshots and turns the player's volume
// settings into mixer levels. Made at login from the template "AudioManager"; reached through
// instance(), which never searches (no manager before login).
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/audio/audio_mixer.h"
#include "engine/audio/audio_source.h"
#include "engine/core/ref.h"
#include "engine/core/scene_object.h"
#include "engine/time/routine.h"
#include "game/core/singleton_behaviour.h"
#include "game/presentation/pool_audio_depot.h"
#include "game/presentation/sound.h"

class AudioManager : public SingletonBehaviour<AudioManager>, public IPoolAudioManager {
 public:
  class AudioHolder {
   public:
    AudioType type = AudioType::UI;
    std::vector<Sound> sounds;
    std::shared_ptr<engine::AudioMixerGroup> group;
    int priority = 128;
    void VisitFields(engine::FieldVisitor& v) { v("type", type)("sounds", sounds)("group", group)("priority", priority); }
  };

  std::shared_ptr<engine::AudioMixer> mainMixer;
  std::vector<AudioHolder> audios;
  engine::AudioRolloffMode defaultRolloffMode = engine::AudioRolloffMode::Logarithmic;
  float defaultMinDistance = 2.0f;
  float defaultMaxDistance = 20.0f;
  engine::Ref<engine::SceneObject> soundSoucesObject;

  // The registered manager, or none (never searches the scenes).
  static AudioManager* instance() { return _instance.get(); }

  // The name of the track last started ("" when none).
  const std::string& currentTrackName() const { return currentTrackName_; }

  AudioHolder* FindHolder(AudioType type);
  // Names of the holder's sounds in order; empty when there is no such holder.
  std::vector<std::string> GetSoundNames(AudioType type);
  static Sound* FindSound(std::vector<Sound>& sounds, const std::string& soundName);
  Sound* FindSound(AudioType type, const std::string& soundName);

  void MakeSource(Sound& sound, const AudioHolder& holder, engine::AudioSource* source, bool use3d, float maxDistance);
  // With the registered manager's holder of that type and the default maximum distance.
  static void MakeSource(Sound& sound, AudioType type, engine::AudioSource* source, bool use3d);
  engine::AudioSource* AddSource(Sound& sound, const AudioHolder& holder, engine::SceneObject* object, bool use3d,
                                 float maxDistance);
  static engine::AudioSource* AddSource(Sound& sound, AudioType type, engine::SceneObject* object, bool use3d);
  void MakeSources(AudioHolder& holder, engine::SceneObject* object);
  void DestroySource(Sound& sound);

  void PlaySound(AudioType type, const std::string& soundName, float oneShotVolume = 0.0f);
  void StopSound(AudioType type, const std::string& soundName, float fadeTime = 0.0f);
  bool IsPlaying(AudioType type, const std::string& soundName);
  void PlayUISound(const std::string& soundName, float oneShotVolume = 0.0f) { PlaySound(AudioType::UI, soundName, oneShotVolume); }
  void PlaySFXSound(const std::string& soundName, float oneShotVolume = 0.0f) { PlaySound(AudioType::SFX, soundName, oneShotVolume); }
  void StopUISound(const std::string& soundName) { StopSound(AudioType::UI, soundName, 0.0f); }
  bool IsUIPlaying(const std::string& soundName) { return IsPlaying(AudioType::UI, soundName); }
  bool IsSFXPlaying(const std::string& soundName) { return IsPlaying(AudioType::SFX, soundName); }
  bool IsTrackPlaying(const std::string& soundName) { return IsPlaying(AudioType::Track, soundName); }
  void PlayTrackSound(const std::string& soundName);
  void StopTrackSound(const std::string& soundName, float fadeTime = 0.0f) { StopSound(AudioType::Track, soundName, fadeTime); }
  void ResumeCurrentTrack();
  void StopCurrentTrack(float fadeTime = 0.0f);

  // Lowers the source's volume to 0 over fadeTime seconds of game time, frame by frame, then
  // stops it (in the frame after it reached 0) and calls onComplate.
  static engine::Routine FadingStop(engine::Ref<engine::AudioSource> source, float fadeTime,
                                    std::function<void()> onComplate);

  void Mute(bool mute, float time);
  // From the player's UserSetting (bgmVolume, sfxVolume in 0..1): full volume is 0 dB, none
  // -80 dB, linear in between. A template so this layer needs nothing of the player data.
  template <class Setting>
  void ApplyVolume(const Setting& setting) {
    ApplyVolume(setting.bgmVolume, setting.sfxVolume);
  }
  void ApplyVolume(float bgmVolume, float sfxVolume);

  void Awake() override;
  void OnDestroy() override;
  void VisitFields(engine::FieldVisitor& v) override;

  // What the audio pool of the core layer asks of the manager.
  float PoolDefaultMaxDistance() const override { return defaultMaxDistance; }
  Sound* FindPoolSound(AudioType type, const std::string& soundName) override { return FindSound(type, soundName); }
  bool MakePoolSource(Sound& sound, AudioType holderType, engine::AudioSource* source, bool use3d,
                      float maxDistance) override;
  engine::Routine PoolFadingStop(engine::Ref<engine::AudioSource> source, float fadeTime,
                                 std::function<void()> onComplate) override {
    return FadingStop(std::move(source), fadeTime, std::move(onComplate));
  }

 private:
  std::string currentTrackName_;
};
