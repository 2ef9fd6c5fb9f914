/*
 * Makes clips and finds them by name through the current AudioSystem. CreateWithLength converts
 * seconds to samples and hands over to Create, which checks the sizes and registers the clip. The
 * field codec stores a clip as its name and resolves it through Find.
 */
#include "engine/audio/audio_clip.h"

#include <algorithm>
#include <cmath>

#include "engine/audio/audio_system.h"
#include "engine/core/log.h"

namespace engine {

// Direct construction skips the checks in Create, so the values are clamped here; a frequency of
// at least 1 keeps length() from dividing by zero.
AudioClip::AudioClip(std::string name, int lengthSamples, int channels, int frequency)
    : name_(std::move(name)),
      samples_(std::max(0, lengthSamples)),
      channels_(std::max(1, channels)),
      frequency_(std::max(1, frequency)) {}

std::shared_ptr<AudioClip> AudioClip::Create(std::string name, int lengthSamples, int channels, int frequency) {
  if (lengthSamples <= 0 || channels <= 0 || frequency <= 0) {
    Log::Error("AudioClip.Create > refused '" + name + "': samples, channels and frequency must be above 0");
    return nullptr;
  }
  auto clip = std::make_shared<AudioClip>(std::move(name), lengthSamples, channels, frequency);
  if (AudioSystem* a = AudioSystem::current()) a->AddClip(clip);
  return clip;
}

std::shared_ptr<AudioClip> AudioClip::CreateWithLength(std::string name, float seconds, int channels, int frequency) {
  // Written as a negated comparison so that NaN is refused too.
  if (!(seconds > 0.0f) || !std::isfinite(seconds) || frequency <= 0) {
    Log::Error("AudioClip.Create > refused '" + name + "': the length must be above 0");
    return nullptr;
  }
  // Rounds to the nearest sample: 0.35 s at 44100 Hz gives 15435. A length that rounds to 0 is
  // raised to 1 below, as Create would refuse it.
  auto samples = static_cast<int>(std::lround(static_cast<double>(seconds) * frequency));
  return Create(std::move(name), std::max(1, samples), channels, frequency);
}

std::shared_ptr<AudioClip> AudioClip::Find(std::string_view name) {
  if (AudioSystem* a = AudioSystem::current()) return a->FindClip(name);
  // Without a Runtime there is no table to keep; read the file for this one lookup.
  AudioSystem scratch;
  return scratch.FindClip(name);
}

std::vector<std::string> AudioClip::Names() {
  if (AudioSystem* a = AudioSystem::current()) return a->ClipNames();
  AudioSystem scratch;
  return scratch.ClipNames();
}

bool FieldCodec<std::shared_ptr<AudioClip>>::Read(FieldVisitor& v, const Json& j, std::shared_ptr<AudioClip>& out) {
  if (j.is_null()) {
    out = nullptr;
    return true;
  }
  if (!j.is_string()) return v.TypeError("clip name", j), false;
  auto name = j.get<std::string>();
  // An empty name clears the reference, just as null does.
  if (name.empty()) {
    out = nullptr;
    return true;
  }
  auto clip = AudioClip::Find(name);
  if (!clip) {
    v.Error("unknown audio clip '" + name + "' (content/audio/clips.json)");
    // On failure the caller's previous clip stays in place.
    return false;
  }
  out = std::move(clip);
  return true;
}

Json FieldCodec<std::shared_ptr<AudioClip>>::Write(FieldVisitor&, const std::shared_ptr<AudioClip>& value) {
  if (!value) return nullptr;
  return value->name();
}

}  // namespace engine
