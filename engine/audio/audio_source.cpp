/*
 * Keeps the playback state of one sound source and works out how loud it would be to the active
 * listener. Play, PlayDelayed and PlayScheduled all end in StartPlaying, which sets the clip's
 * state; one-shots live in their own list, each with its own elapsed time. Advance, called once
 * per audio frame, moves both forward and is where a clip ends, wraps or comes out of its delay.
 * audibleVolume only reads that state. Awake and OnDestroy enter the source in AudioSystem and
 * take it out again, and OnDisable stops it.
 */
#include "engine/audio/audio_source.h"

#include <algorithm>
#include <cmath>

#include "engine/audio/audio_listener.h"
#include "engine/audio/audio_system.h"
#include "engine/core/component_registry.h"
#include "engine/core/log.h"
#include "engine/core/object_api.h"
#include "engine/core/scene_object.h"
#include "engine/core/transform.h"

ENGINE_REGISTER_COMPONENT(engine::AudioSource, "AudioSource");

namespace engine {

AudioSource::~AudioSource() = default;

// ---- settings ----------------------------------------------------------------------------

void AudioSource::clip(std::shared_ptr<AudioClip> c) {
  // Setting the same clip again leaves playback running. A different one resets the clip's state
  // but keeps the one-shots, and since they share paused_, paused one-shots resume here.
  if (c == clip_) return;
  playing_ = false;
  paused_ = false;
  delay_ = 0.0f;
  position_ = 0.0f;
  clip_ = std::move(c);
}

// std::clamp lets NaN through, so this setter and the other float ones below test isfinite first
// and fall back to a fixed value.
void AudioSource::volume(float v) { volume_ = std::isfinite(v) ? std::clamp(v, 0.0f, 1.0f) : 0.0f; }
void AudioSource::pitch(float p) { pitch_ = std::isfinite(p) ? std::clamp(p, -3.0f, 3.0f) : 1.0f; }
void AudioSource::priority(int p) { priority_ = std::clamp(p, 0, 256); }
void AudioSource::panStereo(float p) { panStereo_ = std::isfinite(p) ? std::clamp(p, -1.0f, 1.0f) : 0.0f; }
void AudioSource::spatialBlend(float b) { spatialBlend_ = std::isfinite(b) ? std::clamp(b, 0.0f, 1.0f) : 0.0f; }
void AudioSource::dopplerLevel(float d) { dopplerLevel_ = std::isfinite(d) ? std::clamp(d, 0.0f, 5.0f) : 1.0f; }
void AudioSource::minDistance(float d) { minDistance_ = std::isfinite(d) ? std::max(0.0f, d) : 1.0f; }
void AudioSource::maxDistance(float d) {
  // The floor is taken from minDistance_ as it is at this call, so set minDistance first. The 0.01
  // gap keeps the divisor of the linear rolloff above zero.
  maxDistance_ = std::isfinite(d) ? std::max(d, minDistance_ + 0.01f) : 500.0f;
}

// ---- playback ----------------------------------------------------------------------------

bool AudioSource::CanPlay(const char* operation) const {
  if (!isActiveAndEnabled()) {
    Log::Warning(std::string("AudioSource.") + operation + " > can not play a disabled audio source (" + name() + ")");
    return false;
  }
  return true;
}

void AudioSource::StartPlaying(float delay) {
  // A time set while stopped says where to start; a restart of a playing source begins at 0.
  if (playing_ || paused_) position_ = 0.0f;
  // Backwards playback from 0 would end on its first step, so it starts at the clip's end instead.
  if (pitch_ < 0.0f && position_ <= 0.0f && clip_) position_ = clip_->length();
  playing_ = true;
  paused_ = false;
  delay_ = std::max(0.0f, delay);
  // A delayed start is not counted here; Advance counts it when the delay runs out.
  if (delay_ <= 0.0f) ++playCount_;
}

void AudioSource::Play() {
  // The clip is tested first, so a source with no clip does nothing silently, while a disabled one
  // logs a warning.
  if (!clip_ || !CanPlay("Play")) return;
  StartPlaying(0.0f);
}

void AudioSource::PlayDelayed(float delay) {
  if (!clip_ || !CanPlay("PlayDelayed")) return;
  StartPlaying(std::isfinite(delay) ? delay : 0.0f);
}

void AudioSource::PlayScheduled(double dspTime) {
  // Turns a clock time into a delay: 12.5 on a clock at 12.0 waits 0.5 seconds. A time already
  // past gives 0 and starts at once.
  PlayDelayed(static_cast<float>(std::max(0.0, dspTime - AudioSettings::dspTime())));
}

void AudioSource::PlayOneShot(const std::shared_ptr<AudioClip>& c, float volumeScale) {
  if (!c) {
    Log::Warning("AudioSource.PlayOneShot > called with no clip (" + name() + ")");
    return;
  }
  if (!CanPlay("PlayOneShot")) return;
  oneShots_.push_back(OneShot{c, std::isfinite(volumeScale) ? std::max(0.0f, volumeScale) : 1.0f, 0.0f});
}

void AudioSource::Stop() {
  playing_ = false;
  paused_ = false;
  position_ = 0.0f;
  delay_ = 0.0f;
  oneShots_.clear();
}

void AudioSource::Pause() {
  // Pausing an idle source does nothing. The one flag holds the clip, its remaining delay and the
  // one-shots together.
  if (playing_ || !oneShots_.empty()) paused_ = true;
}

void AudioSource::UnPause() { paused_ = false; }

bool AudioSource::isPlaying() const { return !paused_ && (playing_ || !oneShots_.empty()); }

void AudioSource::time(float seconds) {
  if (!std::isfinite(seconds)) return;
  float len = clip_ ? clip_->length() : 0.0f;
  // Without a clip the length is 0, so the position can only become 0.
  position_ = std::clamp(seconds, 0.0f, len);
}

int AudioSource::timeSamples() const {
  if (!clip_) return 0;
  auto s = static_cast<int>(std::floor(static_cast<double>(position_) * clip_->frequency() + 1e-6));
  // The upper bound is samples() itself, so the result can be one past the last sample index.
  return std::clamp(s, 0, clip_->samples());
}

void AudioSource::timeSamples(int samples) {
  if (!clip_) return;
  time(static_cast<float>(static_cast<double>(std::clamp(samples, 0, clip_->samples())) / clip_->frequency()));
}

void AudioSource::Advance(float dt, bool listenerPaused) {
  // Written as a negation so that a NaN delta is turned away along with zero and negative ones.
  if (!(dt > 0.0f)) return;
  if (listenerPaused && !ignoreListenerPause_) return;
  if (paused_) return;
  // One-shots use the pitch without its sign: they run forwards even when the clip plays
  // backwards, and a pitch of 0 holds them still. They also ignore the clip's delay.
  float speed = std::fabs(pitch_);

  for (auto& shot : oneShots_) shot.elapsed += dt * speed;
  oneShots_.erase(std::remove_if(oneShots_.begin(), oneShots_.end(),
                                 [](const OneShot& s) { return !s.clip || s.elapsed >= s.clip->length(); }),
                  oneShots_.end());

  if (!playing_) return;
  if (!clip_ || clip_->length() <= 0.0f) {
    Stop();
    return;
  }
  if (delay_ > 0.0f) {
    // The delay counts plain seconds, not scaled by pitch. With 0.05 left and a dt of 0.08, delay_
    // becomes -0.03 and the clip moves by the remaining 0.03.
    delay_ -= dt;
    if (delay_ > 0.0f) return;
    dt = -delay_;  // what is left of this frame after the delay ran out
    delay_ = 0.0f;
    ++playCount_;
  }
  float len = clip_->length();
  // Frame times are sums of floats: a position within a few microseconds of an end is at it.
  constexpr float kEndSlack = 1e-5f;
  position_ += dt * pitch_;
  if (pitch_ > 0.0f && position_ >= len - kEndSlack) {
    if (loop_) {
      // A 2 second clip at 2.3 goes on at 0.3, so the overshoot is kept. A position just short of
      // the end is unchanged by fmod, hence the extra test that sends it to 0.
      position_ = std::fmod(position_, len);
      if (position_ >= len - kEndSlack) position_ = 0.0f;
      ++playCount_;
    } else {
      playing_ = false;
      position_ = 0.0f;
    }
  } else if (pitch_ < 0.0f && position_ <= kEndSlack) {
    if (loop_) {
      // fmod keeps the sign, so -0.2 in a 2 second clip becomes 1.8.
      position_ = len + std::fmod(position_, len);
      if (position_ >= len) position_ -= len;
      ++playCount_;
    } else {
      playing_ = false;
      // Position 0 also suits a source that ran backwards: StartPlaying moves it to the end on the
      // next Play.
      position_ = 0.0f;
    }
  }
}

// ---- what a listener hears ---------------------------------------------------------------

float AudioSource::DistanceAttenuation(float distance) const {
  float d = std::max(0.0f, distance);
  float att = 1.0f;
  switch (rolloffMode_) {
    case AudioRolloffMode::Logarithmic:
      // 1/d beyond the minimum distance; it stops falling at the maximum distance.
      if (d > minDistance_) att = minDistance_ / std::min(d, maxDistance_);
      break;
    case AudioRolloffMode::Linear:
    case AudioRolloffMode::Custom:
      // With a range of 1 to 5, a distance of 2 gives 0.75. Custom shares this straight line.
      if (d >= maxDistance_) att = 0.0f;
      else if (d > minDistance_) att = 1.0f - (d - minDistance_) / (maxDistance_ - minDistance_);
      break;
  }
  // Blends between no attenuation and the full one: att 0.25 at a blend of 0.5 gives 0.625.
  return 1.0f + (att - 1.0f) * spatialBlend_;
}

float AudioSource::audibleVolume() const {
  // A source waiting out its delay counts as playing but is silent.
  if (!isPlaying() || mute_ || delay_ > 0.0f) return 0.0f;
  AudioListener* listener = AudioListener::active();
  if (!listener) return 0.0f;
  AudioSystem* a = AudioSystem::current();
  if (a && a->listenerPause && !ignoreListenerPause_) return 0.0f;
  float v = volume_;
  if (output_) v *= output_->effectiveGain();
  if (!ignoreListenerVolume_ && a) v *= a->listenerVolume;
  if (spatialBlend_ > 0.0f) v *= DistanceAttenuation(Vector3::Distance(transform()->position(), listener->position()));
  // The listener volume is a plain field with no limit of its own, so the product can pass 1
  // before this clamp.
  return std::clamp(v, 0.0f, 1.0f);
}

AudioSource* AudioSource::PlayClipAtPoint(const std::shared_ptr<AudioClip>& c, Vector3 position, float volume) {
  if (!c) {
    Log::Warning("AudioSource.PlayClipAtPoint > called with no clip");
    return nullptr;
  }
  SceneObject* obj = SceneObject::Create("One shot audio");
  obj->transform()->position(position);
  // An OnEnable run while the component is added finds no clip and starts nothing, so the settings
  // below are in place before the one Play.
  auto* s = obj->AddComponent<AudioSource>();
  s->clip(c);
  s->spatialBlend(1.0f);
  s->volume(volume);
  // AudioSystem::Step destroys the object once it sees the source stop, so the returned pointer
  // must not be kept beyond the sound's end.
  s->destroyWhenDone = true;
  s->Play();
  return s;
}

// ---- lifecycle ---------------------------------------------------------------------------

void AudioSource::VisitFields(FieldVisitor& v) {
  Behaviour::VisitFields(v);
  v("clip", clip_)("outputAudioMixerGroup", output_)("mute", mute_)("playOnAwake", playOnAwake_)("loop", loop_);
  v("priority", priority_)("volume", volume_)("pitch", pitch_)("panStereo", panStereo_)("spatialBlend", spatialBlend_);
  v("dopplerLevel", dopplerLevel_)("spread", spread_)("rolloffMode", rolloffMode_)("minDistance", minDistance_);
  v("maxDistance", maxDistance_)("ignoreListenerPause", ignoreListenerPause_)("ignoreListenerVolume", ignoreListenerVolume_);
  if (v.reading()) {
    // Files go through the same limits as code.
    volume(volume_), pitch(pitch_), priority(priority_), panStereo(panStereo_), spatialBlend(spatialBlend_);
    // minDistance must come before maxDistance, which is limited against it: a file with 10 and 4
    // ends up with 10 and 10.01.
    dopplerLevel(dopplerLevel_), minDistance(minDistance_), maxDistance(maxDistance_);
  }
}

void AudioSource::Awake() {
  if (AudioSystem* a = AudioSystem::current()) {
    a->Register(this);
    // Remembered so that OnDestroy leaves the system alone when there was none to register with.
    registered_ = true;
  }
}

void AudioSource::OnEnable() {
  if (playOnAwake_ && clip_) Play();
}

void AudioSource::OnDisable() { Stop(); }

void AudioSource::OnDestroy() {
  if (!registered_) return;
  // current() would make the service on first use; here a missing Runtime or service is simply
  // passed over.
  if (Runtime* rt = Runtime::current())
    if (AudioSystem* a = rt->FindService<AudioSystem>()) a->Unregister(this);
  registered_ = false;
}

}  // namespace engine
