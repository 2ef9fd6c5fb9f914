/*
 * Holds the audio state shared by a Runtime's sources, listeners, clips and mixers, and moves it
 * forward once per frame. The constructor hooks Step into the frame; Step advances the clock, then
 * the mixers, then the sources. Clips come from a JSON table read on first need, and mixers are
 * read by name and cached. Sources and listeners are held through Ref handles that read as null
 * once the object is gone, so the loops test each handle before using it.
 */
#include "engine/audio/audio_system.h"

#include <algorithm>
#include <cmath>
#include <set>

#include "engine/audio/audio.h"
#include "engine/core/log.h"
#include "engine/core/object_api.h"
#include "engine/core/resources.h"
#include "engine/time/time.h"

namespace engine {

AudioSystem::AudioSystem() {
  // Without a Runtime system_ stays 0 and no frame calls Step; the caller then has to.
  if (Runtime* rt = Runtime::current()) {
    // Before pending Starts and Update, so behaviours read this frame's playback state.
    system_ = rt->AddSystem(
        Phase::FrameStart, [this] { Step(Time::deltaTime(), Time::unscaledDeltaTime()); }, -100, "audio");
  }
}

AudioSystem::~AudioSystem() {
  // The frame system's lambda captures this, so it has to be removed before the object goes away.
  if (system_)
    if (Runtime* rt = Runtime::current()) rt->RemoveSystem(system_);
}

AudioSystem* AudioSystem::current() {
  Runtime* rt = Runtime::current();
  return rt ? &rt->Service<AudioSystem>() : nullptr;
}

// ---- clips -------------------------------------------------------------------------------

void AudioSystem::LoadClipTable() {
  // Set before any reading, so a missing or broken file is tried and logged once, not on each
  // lookup.
  clipTableLoaded_ = true;
  // Resolving first separates an absent file, which is only a warning, from one that is present
  // but malformed.
  auto path = Resources::Resolve("audio/clips", {".json"});
  if (!path) {
    Log::Warning("AudioClip > content/audio/clips.json is missing; no designer clips");
    return;
  }
  auto json = Resources::LoadJson("audio/clips");
  if (!json || !json->is_object()) {
    Log::Error("AudioClip > content/audio/clips.json is not a JSON object; no designer clips");
    return;
  }
  int frequency = 44100;
  if (json->contains("frequency")) {
    const Json& f = (*json)["frequency"];
    if (f.is_number_integer() && f.get<int64_t>() > 0 && f.get<int64_t>() <= 384000) frequency = f.get<int>();
    else Log::Error("audio/clips.json: 'frequency' must be a whole number of Hz; using 44100");
  }
  // Unknown keys are reported but do not stop the load.
  for (auto it = json->begin(); it != json->end(); ++it)
    if (it.key() != "frequency" && it.key() != "clips")
      Log::Error("audio/clips.json: unknown key '" + it.key() + "'");
  if (!json->contains("clips") || !(*json)["clips"].is_object()) {
    Log::Error("audio/clips.json: 'clips' must map clip names to lengths");
    return;
  }
  // An entry is either a bare length in seconds, giving one channel at the file's frequency, or an
  // object that may override both. One unknown key or bad value drops the whole clip; the other
  // clips still load.
  for (auto& [name, entry] : (*json)["clips"].items()) {
    double length = 0.0;
    int channels = 1;
    int clipFrequency = frequency;
    bool good = true;
    if (entry.is_number()) {
      length = entry.get<double>();
    } else if (entry.is_object()) {
      for (auto& [k, val] : entry.items()) {
        if (k == "length" && val.is_number()) length = val.get<double>();
        else if (k == "channels" && val.is_number_integer() && val.get<int64_t>() >= 1 && val.get<int64_t>() <= 8)
          channels = val.get<int>();
        else if (k == "frequency" && val.is_number_integer() && val.get<int64_t>() > 0 && val.get<int64_t>() <= 384000)
          clipFrequency = val.get<int>();
        else good = false;
      }
    } else {
      good = false;
    }
    // A missing length is still 0 here and fails the same test; the negated comparison catches NaN
    // too.
    if (!good || !(length > 0.0) || !std::isfinite(length) || length > 24 * 3600.0) {
      Log::Error("audio/clips.json: clip '" + name + "' needs a length in seconds above 0 (and only length, channels, frequency); left out");
      continue;
    }
    // 0.5 seconds at 44100 Hz gives 22050 samples. A very short clip, such as 0.00001 seconds,
    // would round to 0, so it gets one sample.
    auto samples = static_cast<int>(std::max<long>(1, std::lround(length * clipFrequency)));
    clips_[name] = std::make_shared<AudioClip>(name, samples, channels, clipFrequency);
  }
}

std::shared_ptr<AudioClip> AudioSystem::FindClip(std::string_view name) {
  if (!clipTableLoaded_) LoadClipTable();
  auto it = clips_.find(name);
  return it == clips_.end() ? nullptr : it->second;
}

void AudioSystem::AddClip(const std::shared_ptr<AudioClip>& clip) {
  if (!clip) return;
  // The table is loaded first so that a later load cannot overwrite this clip with a file entry of
  // the same name.
  if (!clipTableLoaded_) LoadClipTable();
  clips_[clip->name()] = clip;
}

std::vector<std::string> AudioSystem::ClipNames() {
  if (!clipTableLoaded_) LoadClipTable();
  std::vector<std::string> out;
  // The map is ordered, so the names come out sorted.
  for (auto& [k, c] : clips_) out.push_back(k);
  return out;
}

// ---- mixers ------------------------------------------------------------------------------

std::shared_ptr<AudioMixer> AudioSystem::LoadMixer(std::string_view name) {
  // Mixers given to AddMixer are found here too, without touching a file. Failures are not cached,
  // so a later call tries and logs again.
  if (auto it = mixers_.find(name); it != mixers_.end()) return it->second;
  std::string n(name);
  // The name becomes part of a resource path, so an empty one or one containing '..' is refused
  // before anything is read.
  if (n.empty() || n.find("..") != std::string::npos) {
    Log::Error("AudioMixer.Load > bad mixer name '" + n + "'");
    return nullptr;
  }
  auto json = Resources::LoadJson("audio/" + n);
  if (!json) {
    Log::Error("AudioMixer.Load > no mixer content/audio/" + n + ".json");
    return nullptr;
  }
  std::string error;
  auto mixer = AudioMixer::FromJson(n, *json, error);
  if (!mixer) {
    Log::Error("audio/" + n + ".json: " + error);
    return nullptr;
  }
  mixers_[n] = mixer;
  return mixer;
}

void AudioSystem::AddMixer(const std::shared_ptr<AudioMixer>& mixer) {
  // Replaces a mixer already held under that name; Step then advances the new one in that slot.
  if (mixer) mixers_[mixer->name()] = mixer;
}

// ---- sources and listeners ---------------------------------------------------------------

void AudioSystem::Register(AudioSource* s) { sources_.emplace_back(s); }

void AudioSystem::Unregister(AudioSource* s) {
  // Clears out handles whose source is already gone in the same pass.
  sources_.erase(std::remove_if(sources_.begin(), sources_.end(), [s](const Ref<AudioSource>& r) { return r == s || !r; }),
                 sources_.end());
}

void AudioSystem::Register(AudioListener* l) { listeners_.emplace_back(l); }

void AudioSystem::Unregister(AudioListener* l) {
  listeners_.erase(
      std::remove_if(listeners_.begin(), listeners_.end(), [l](const Ref<AudioListener>& r) { return r == l || !r; }),
      listeners_.end());
}

AudioListener* AudioSystem::ActiveListener() const {
  // Registration order decides: the first enabled listener wins when there are several.
  for (auto& r : listeners_)
    if (AudioListener* l = r.get(); l && l->isActiveAndEnabled()) return l;
  return nullptr;
}

int AudioSystem::ActiveListenerCount() const {
  int n = 0;
  for (auto& r : listeners_)
    if (AudioListener* l = r.get(); l && l->isActiveAndEnabled()) ++n;
  return n;
}

// The raw pointers are good only while the sources live, so use them at once and don't store them.
std::vector<AudioSource*> AudioSystem::Sources() const {
  std::vector<AudioSource*> out;
  for (auto& r : sources_)
    if (AudioSource* s = r.get()) out.push_back(s);
  return out;
}

void AudioSystem::Step(float scaledDelta, float unscaledDelta) {
  // A negative delta counts as 0, so the clock never runs backwards here. listenerPause does not
  // stop the clock or the mixers; it is only handed to the sources.
  float dt = std::max(0.0f, unscaledDelta);
  dspTime += dt;
  for (auto& [name, mixer] : mixers_) mixer->Advance(scaledDelta, dt);

  int count = ActiveListenerCount();
  // Warns when the count changes, not each frame: 2 listeners warn once and a third warns again.
  // Dropping to 1 resets the memory, so a return to 2 warns anew.
  if (count > 1 && count != warnedListenerCount_)
    Log::Warning("AudioListener > there are " + std::to_string(count) +
                 " audio listeners in the scene; exactly one should be enabled");
  warnedListenerCount_ = std::max(1, count);

  // Sources may be destroyed by what follows; work on handles.
  std::vector<Ref<AudioSource>> list = sources_;
  for (auto& r : list) {
    AudioSource* s = r.get();
    if (!s) continue;
    // Only a change from playing to not playing during this step triggers destruction. A paused
    // source reads as not playing both before and after, so it survives the pause.
    bool was = s->isPlaying();
    s->Advance(dt, listenerPause);
    if (s->destroyWhenDone && was && !s->isPlaying() && !s->gameObject()->destroyRequested()) Destroy(s->gameObject());
  }
  sources_.erase(std::remove_if(sources_.begin(), sources_.end(), [](const Ref<AudioSource>& r) { return !r; }),
                 sources_.end());
}

}  // namespace engine
