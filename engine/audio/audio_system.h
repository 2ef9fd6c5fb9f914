#pragma once
// AudioSystem: the audio state of one world (a Runtime service): the clip table, the loaded
// mixers, the sources and listeners, listener volume and pause, and the audio clock. Its frame
// system runs at FrameStart: mixer transitions move and sources advance by the frame's unscaled
// delta. Game code uses the component and asset classes; this is for the module and tests.
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/audio/audio_clip.h"
#include "engine/audio/audio_mixer.h"
#include "engine/core/ref.h"
#include "engine/time/runtime.h"

namespace engine {

class AudioSource;
class AudioListener;

class AudioSystem {
 public:
  AudioSystem();
  ~AudioSystem();
  AudioSystem(const AudioSystem&) = delete;
  AudioSystem& operator=(const AudioSystem&) = delete;

  // The running Runtime's audio system (made on first use), or nullptr without a Runtime.
  static AudioSystem* current();

  // ---- clips ----
  std::shared_ptr<AudioClip> FindClip(std::string_view name);
  void AddClip(const std::shared_ptr<AudioClip>& clip);
  std::vector<std::string> ClipNames();
  // Reads content/audio/clips.json into the table (done on first lookup).
  void LoadClipTable();

  // ---- mixers ----
  std::shared_ptr<AudioMixer> LoadMixer(std::string_view name);
  void AddMixer(const std::shared_ptr<AudioMixer>& mixer);

  // ---- sources and listeners ----
  void Register(AudioSource* s);
  void Unregister(AudioSource* s);
  void Register(AudioListener* l);
  void Unregister(AudioListener* l);
  AudioListener* ActiveListener() const;
  int ActiveListenerCount() const;
  std::vector<AudioSource*> Sources() const;

  float listenerVolume = 1.0f;
  bool listenerPause = false;
  double dspTime = 0.0;

  // One audio frame: mixers, then sources (the frame system calls it with the frame's deltas).
  void Step(float scaledDelta, float unscaledDelta);

 private:
  std::map<std::string, std::shared_ptr<AudioClip>, std::less<>> clips_;
  bool clipTableLoaded_ = false;
  std::map<std::string, std::shared_ptr<AudioMixer>, std::less<>> mixers_;
  std::vector<Ref<AudioSource>> sources_;
  std::vector<Ref<AudioListener>> listeners_;
  int warnedListenerCount_ = 1;
  SystemId system_ = 0;
};

}  // namespace engine
