/*
 * Sounds are found by category and name in audios, and each entry carries its own audio source,
 * made on first play except for the interface sounds prepared in Awake. PlaySound and StopSound do
 * the real work, and the track functions build on them. Both cancel a pending fade of the entry
 * before they act, so an old fade can't disturb a new request. The music functions add only
 * currentTrackName_, which stays set after a stop so that ResumeCurrentTrack can start the same
 * track again. Mute and ApplyVolume act on the mixer and leave the sources alone.
 */
#include "game/presentation/audio_manager.h"

#include <algorithm>
#include <cmath>

#include "engine/core/component_registry.h"
#include "engine/core/log.h"
#include "engine/core/object_api.h"
#include "engine/core/transform.h"
#include "engine/math/random.h"
#include "engine/time/time.h"

ENGINE_REGISTER_COMPONENT(AudioManager, "AudioManager");

void UISound::Play() const {
  AudioManager* m = AudioManager::instance();
  if (!m) {
    engine::Log::Error("UISound.Play > no audio manager");
    return;
  }
  // The volume goes in as oneShotVolume, so any value but 0 takes the PlayOneShot branch.
  m->PlaySound(AudioType::UI, soundName, volume);
}

void AudioManager::VisitFields(engine::FieldVisitor& v) {
  SingletonBehaviour::VisitFields(v);
  v("mainMixer", mainMixer)("audios", audios)("defaultRolloffMode", defaultRolloffMode);
  v("defaultMinDistance", defaultMinDistance)("defaultMaxDistance", defaultMaxDistance);
  v("soundSoucesObject", soundSoucesObject);
}

void AudioManager::Awake() {
  SingletonBehaviour::Awake();
  // An object that isn't the registered instance leaves here, before it can hand itself to the
  // audio pool or build a second set of sources.
  if (!isThisInstanced()) return;
  PoolAudioDepot::RegisterAudioManager(this);
  engine::SceneObject* sources = engine::SceneObject::Create("Sound Sources", transform());
  soundSoucesObject = sources;
  // Interface sounds are ready at once; tracks and effects get their source on first play.
  if (AudioHolder* ui = FindHolder(AudioType::UI)) MakeSources(*ui, sources);
}

void AudioManager::OnDestroy() {
  PoolAudioDepot::UnregisterAudioManager(this);
  SingletonBehaviour::OnDestroy();
}

// True means that the category has a holder, not that a source was set up: MakeSource quietly
// ignores a null source.
bool AudioManager::MakePoolSource(Sound& sound, AudioType holderType, engine::AudioSource* source, bool use3d,
                                  float maxDistance) {
  AudioHolder* h = FindHolder(holderType);
  if (!h) return false;
  MakeSource(sound, *h, source, use3d, maxDistance);
  return true;
}

// ---- lookups -----------------------------------------------------------------------------

AudioManager::AudioHolder* AudioManager::FindHolder(AudioType type) {
  // The first holder of a type wins. The pointer leads into audios, so it is good only until that
  // vector changes.
  for (auto& h : audios)
    if (h.type == type) return &h;
  return nullptr;
}

std::vector<std::string> AudioManager::GetSoundNames(AudioType type) {
  std::vector<std::string> out;
  if (AudioHolder* h = FindHolder(type))
    for (auto& s : h->sounds) out.push_back(s.name);
  return out;
}

Sound* AudioManager::FindSound(std::vector<Sound>& sounds, const std::string& soundName) {
  for (auto& s : sounds)
    if (s.name == soundName) return &s;
  // An unknown name is logged, whereas an unknown category gives null without a message in the
  // overload below.
  engine::Log::Warning("Sound: " + soundName + " Not Found!");
  return nullptr;
}

Sound* AudioManager::FindSound(AudioType type, const std::string& soundName) {
  AudioHolder* h = FindHolder(type);
  return h ? FindSound(h->sounds, soundName) : nullptr;
}

// ---- sources -----------------------------------------------------------------------------

void AudioManager::MakeSource(Sound& sound, const AudioHolder& holder, engine::AudioSource* source, bool use3d,
                              float maxDistance) {
  if (!source) return;
  // A distance of 0 stands for "use the default", so pool callers can leave it open.
  if (maxDistance == 0.0f) maxDistance = defaultMaxDistance;
  source->clip(sound.clip);
  source->volume(sound.volume);
  source->pitch(sound.pitch);
  source->loop(sound.loop);
  source->outputAudioMixerGroup(holder.group);
  source->priority(holder.priority);
  source->rolloffMode(defaultRolloffMode);
  // Flat sounds return early: their distance limits and doppler level stay as the source had them.
  if (!use3d) {
    source->spatialBlend(0.0f);
    return;
  }
  source->spatialBlend(1.0f);
  source->minDistance(defaultMinDistance);
  source->maxDistance(maxDistance);
  source->dopplerLevel(sound.dopplerLevel);
}

void AudioManager::MakeSource(Sound& sound, AudioType type, engine::AudioSource* source, bool use3d) {
  AudioManager* m = instance();
  if (!m) return;
  if (AudioHolder* h = m->FindHolder(type)) m->MakeSource(sound, *h, source, use3d, m->defaultMaxDistance);
}

engine::AudioSource* AudioManager::AddSource(Sound& sound, const AudioHolder& holder, engine::SceneObject* object,
                                             bool use3d, float maxDistance) {
  if (!object) return nullptr;
  auto* source = object->AddComponent<engine::AudioSource>();
  // Played on demand only, also when its object is enabled again.
  source->playOnAwake(false);
  MakeSource(sound, holder, source, use3d, maxDistance);
  // The entry now points at this source. A former one is neither stopped nor removed here, so call
  // DestroySource first when replacing it.
  sound.source(source);
  return source;
}

engine::AudioSource* AudioManager::AddSource(Sound& sound, AudioType type, engine::SceneObject* object, bool use3d) {
  AudioManager* m = instance();
  if (!m) return nullptr;
  AudioHolder* h = m->FindHolder(type);
  return h ? m->AddSource(sound, *h, object, use3d, m->defaultMaxDistance) : nullptr;
}

void AudioManager::MakeSources(AudioHolder& holder, engine::SceneObject* object) {
  for (auto& s : holder.sounds) AddSource(s, holder, object, false, defaultMaxDistance);
}

void AudioManager::DestroySource(Sound& sound) {
  engine::AudioSource* s = sound.source();
  if (!s) return;
  if (s->isPlaying()) s->Stop();
  engine::Destroy(s);
  // Clearing the link makes the next PlaySound create a fresh source instead of using the
  // destroyed one.
  sound.source(nullptr);
}

// ---- playing -----------------------------------------------------------------------------

void AudioManager::PlaySound(AudioType type, const std::string& soundName, float oneShotVolume) {
  Sound* sound = FindSound(type, soundName);
  if (!sound) return;
  // A fade left running would keep lowering the volume of the restarted sound and finally stop it.
  if (sound->IsStopping()) {
    StopRoutine(sound->stopRoutine());
    sound->stopRoutine(engine::RoutineHandle());
  }
  if (sound->IsPlaying()) sound->source()->Stop();
  // First play, or first since DestroySource: the source is made flat, under the shared sources
  // object.
  if (!sound->source()) {
    AudioHolder* h = FindHolder(type);
    engine::SceneObject* where = soundSoucesObject.get();
    if (!h || !where) return;
    AddSource(*sound, *h, where, false, defaultMaxDistance);
  }
  engine::AudioSource* source = sound->source();
  if (!source) return;
  float volume = sound->volume;
  // The random spread is centred on the entry's volume. With volume 0.8 and randomRange 0.2, r = 0
  // gives 0.7 and r = 1 gives 0.9; the clamp keeps the result within 0..1.
  if (sound->randomVolume) {
    float r = engine::Random::value();
    volume = std::clamp(volume + r * sound->randomRange - sound->randomRange * 0.5f, 0.0f, 1.0f);
  }
  // Written on every play, because a finished fade leaves the source's volume at 0.
  source->volume(volume);
  float pitch = sound->pitch;
  // Pitch draws its own random number but shares randomRange with the volume; it is limited only
  // from below.
  if (sound->randomPitch) {
    float r = engine::Random::value();
    pitch = std::max(0.0f, pitch + r * sound->randomRange - sound->randomRange * 0.5f);
  }
  source->pitch(pitch);
  // 0 is the marker for a normal Play, so a one-shot can't be requested with volume 0.
  if (oneShotVolume != 0.0f) source->PlayOneShot(sound->clip, oneShotVolume);
  else source->Play();
}

void AudioManager::StopSound(AudioType type, const std::string& soundName, float fadeTime) {
  Sound* sound = FindSound(type, soundName);
  if (!sound) return;
  // A new stop request replaces a running fade. The next fade starts from the volume reached so
  // far, since FadingStop reads it from the source.
  if (sound->IsStopping()) {
    StopRoutine(sound->stopRoutine());
    sound->stopRoutine(engine::RoutineHandle());
  }
  if (!sound->IsPlaying()) return;
  // Written as a negation so that NaN, like 0 and negative times, stops the sound at once.
  if (!(fadeTime > 0.0f)) {
    sound->Stop();
    return;
  }
  engine::Ref<AudioManager> self(this);
  sound->stopRoutine(StartRoutine(FadingStop(sound->source(), fadeTime, [self, sound] {
    // The entry lives as long as its manager.
    if (self) sound->Stop();
  })));
}

bool AudioManager::IsPlaying(AudioType type, const std::string& soundName) {
  Sound* sound = FindSound(type, soundName);
  // A sound that is fading out counts as not playing, even while it can still be heard.
  return sound && sound->IsPlaying() && !sound->IsStopping();
}

void AudioManager::PlayTrackSound(const std::string& soundName) {
  // The old track is cut before the new name is looked up, so an unknown name still silences the
  // music and leaves currentTrackName_ at the old track.
  if (!currentTrackName_.empty() && currentTrackName_ != soundName) StopSound(AudioType::Track, currentTrackName_, 0.0f);
  Sound* sound = FindSound(AudioType::Track, soundName);
  if (!sound) return;
  // A track that is playing steadily runs on undisturbed; one in the middle of a fade is started
  // again.
  if (!sound->source() || !sound->IsPlaying() || sound->IsStopping()) {
    PlaySound(AudioType::Track, soundName, 0.0f);
    currentTrackName_ = soundName;
  }
}

void AudioManager::ResumeCurrentTrack() {
  // PlaySound stops a playing source first, so calling this during playback restarts the track.
  if (!currentTrackName_.empty()) PlaySound(AudioType::Track, currentTrackName_, 0.0f);
}

void AudioManager::StopCurrentTrack(float fadeTime) {
  if (!currentTrackName_.empty()) StopSound(AudioType::Track, currentTrackName_, fadeTime);
}

engine::Routine AudioManager::FadingStop(engine::Ref<engine::AudioSource> source, float fadeTime,
                                         std::function<void()> onComplate) {
  float v = source ? source->volume() : 0.0f;
  // The rate is fixed at the start: volume 0.8 over 2 seconds falls by 0.4 a second, or 0.04 in a
  // frame of 0.1 s. A fadeTime of 0 or less avoids the division and fades over one second.
  const float step = fadeTime > 0.0f ? v / fadeTime : v;
  while (true) {
    // The source may vanish between frames, so it is tested in each round; onComplate is called in
    // that case too.
    if (!(v > 0.0f) || !source) {
      if (source) source->Stop();
      if (onComplate) onComplate();
      co_return;
    }
    v = std::max(0.0f, v - step * engine::Time::deltaTime());
    source->volume(v);
    co_await engine::NextFrame{};
  }
}

// ---- mixer -------------------------------------------------------------------------------

void AudioManager::Mute(bool mute, float time) {
  if (!mainMixer) return;
  // A snapshot that isn't in the mixer leaves the mix unchanged.
  if (engine::AudioMixerSnapshot* s = mainMixer->FindSnapshot(mute ? "Mute" : "Default")) s->TransitionTo(time);
}

void AudioManager::ApplyVolume(float bgmVolume, float sfxVolume) {
  if (!mainMixer) return;
  // A setting of 0.5 gives -40. Interface sounds and effects share the sfx setting.
  mainMixer->SetFloat("TrackVolume", (bgmVolume - 1.0f) * 80.0f);
  mainMixer->SetFloat("UIVolume", (sfxVolume - 1.0f) * 80.0f);
  mainMixer->SetFloat("SFXVolume", (sfxVolume - 1.0f) * 80.0f);
}
