#pragma once
// AudioClip: a piece of sound data, headless. Only its timing is real: a name, a sample rate, a
// channel count and a length, which is what playback needs to know when a sound ends. Clips are
// shared (std::shared_ptr); the designer-made ones come from content/audio/clips.json and are
// found by name, code can make its own with Create.
//
// content/audio/clips.json:
//   {"frequency": 44100, "clips": {"ok": 0.35, "bgm_title": {"length": 96, "channels": 2}}}
// A bad entry (non-positive or non-numeric length, unknown key) is logged and left out.
// In designer fields a clip is written as its name ("clip": "ok"); an unknown name is an error.
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/fields.h"

namespace engine {

enum class AudioDataLoadState { Unloaded = 0, Loading = 1, Loaded = 2, Failed = 3 };

class AudioClip {
 public:
  AudioClip(std::string name, int lengthSamples, int channels, int frequency);

  // A clip of `lengthSamples` samples per channel, registered under its name for this Runtime
  // (so designer fields and copies find it). Refuses non-positive sizes with an error log.
  static std::shared_ptr<AudioClip> Create(std::string name, int lengthSamples, int channels, int frequency);
  // A clip lasting `seconds` at `frequency` (convenience for tests and content).
  static std::shared_ptr<AudioClip> CreateWithLength(std::string name, float seconds, int channels = 1,
                                                     int frequency = 44100);
  // The clip of that name (content/audio/clips.json or made with Create); none when unknown.
  static std::shared_ptr<AudioClip> Find(std::string_view name);
  // Every known clip name, sorted.
  static std::vector<std::string> Names();

  const std::string& name() const { return name_; }
  // Seconds.
  float length() const { return static_cast<float>(samples_) / static_cast<float>(frequency_); }
  int samples() const { return samples_; }
  int channels() const { return channels_; }
  int frequency() const { return frequency_; }
  AudioDataLoadState loadState() const { return AudioDataLoadState::Loaded; }
  bool LoadAudioData() { return true; }
  bool UnloadAudioData() { return true; }

 private:
  std::string name_;
  int samples_ = 0;
  int channels_ = 1;
  int frequency_ = 44100;
};

template <>
struct FieldCodec<std::shared_ptr<AudioClip>> {
  static bool Read(FieldVisitor& v, const Json& j, std::shared_ptr<AudioClip>& out);
  static Json Write(FieldVisitor& v, const std::shared_ptr<AudioClip>& value);
};

}  // namespace engine
