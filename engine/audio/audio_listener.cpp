/*
 * Ties listener components to the current AudioSystem, which holds the master volume, the pause
 * flag and the set of listeners. The static accessors work on that shared state and fall back to
 * neutral values when there is no system. Awake registers the component and OnDestroy takes it out
 * again.
 */
#include "engine/audio/audio_listener.h"

#include <algorithm>
#include <cmath>

#include "engine/audio/audio_system.h"
#include "engine/core/component_registry.h"
#include "engine/core/transform.h"

ENGINE_REGISTER_COMPONENT(engine::AudioListener, "AudioListener");

namespace engine {

AudioListener::~AudioListener() = default;

float AudioListener::volume() {
  AudioSystem* a = AudioSystem::current();
  return a ? a->listenerVolume : 1.0f;
}

void AudioListener::volume(float v) {
  // Non-finite input becomes full volume; clamp alone would let NaN through.
  if (AudioSystem* a = AudioSystem::current()) a->listenerVolume = std::isfinite(v) ? std::clamp(v, 0.0f, 1.0f) : 1.0f;
}

bool AudioListener::pause() {
  AudioSystem* a = AudioSystem::current();
  return a && a->listenerPause;
}

void AudioListener::pause(bool v) {
  if (AudioSystem* a = AudioSystem::current()) a->listenerPause = v;
}

AudioListener* AudioListener::active() {
  AudioSystem* a = AudioSystem::current();
  return a ? a->ActiveListener() : nullptr;
}

int AudioListener::activeCount() {
  AudioSystem* a = AudioSystem::current();
  return a ? a->ActiveListenerCount() : 0;
}

Vector3 AudioListener::position() const { return transform()->position(); }

void AudioListener::Awake() {
  if (AudioSystem* a = AudioSystem::current()) {
    a->Register(this);
    // Remembers that registration took place, so OnDestroy does nothing for a listener that woke
    // without an audio system.
    registered_ = true;
  }
}

void AudioListener::OnDestroy() {
  if (!registered_) return;
  if (Runtime* rt = Runtime::current())
    if (AudioSystem* a = rt->FindService<AudioSystem>()) a->Unregister(this);
  registered_ = false;
}

double AudioSettings::dspTime() {
  AudioSystem* a = AudioSystem::current();
  return a ? a->dspTime : 0.0;
}

}  // namespace engine
