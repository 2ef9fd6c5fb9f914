/*
 * Chooses which camera's audio listener is active and answers range checks against it. Entries
 * register on enable and unregister on disable, which only marks the selector dirty; LateUpdate
 * then makes one choice however many changes the frame brought. Both range checks read the
 * listener stored by that choice.
 */
#include "game/presentation/audio_listener_selector.h"

#include <algorithm>

#include "engine/core/component_registry.h"
#include "engine/core/transform.h"

ENGINE_REGISTER_COMPONENT(AudioListenerSelector, "AudioListenerSelector");
ENGINE_REGISTER_COMPONENT(AudioListenerEntry, "AudioListenerEntry");

void AudioListenerSelector::Awake() {
  dontDestroy = true;  // the listener choice outlives scene loads
  SingletonGenerateBehaviour::Awake();
}

void AudioListenerSelector::LateUpdate() {
  if (!dirty) return;
  // Cleared before the update, so a change flagged while it runs is kept for the next frame.
  dirty = false;
  UpdateListener();
}

void AudioListenerSelector::AddListener(AudioListenerEntry* entry) {
  if (!entry) return;
  listeners.emplace_back(entry);
  dirty = true;
}

void AudioListenerSelector::RemoveListener(AudioListenerEntry* entry) {
  // Also drops entries whose objects are already gone.
  listeners.erase(std::remove_if(listeners.begin(), listeners.end(),
                                 [entry](const engine::Ref<AudioListenerEntry>& e) { return !e || e.get() == entry; }),
                  listeners.end());
  dirty = true;
}

void AudioListenerSelector::UpdateListener() {
  current_ = nullptr;
  if (listeners.empty()) return;  // listeners are left as they are
  AudioListenerEntry* best = nullptr;
  for (auto& ref : listeners) {
    AudioListenerEntry* e = ref.get();
    if (!e) continue;
    // Every live entry's listener is switched off first, so the winner enabled below is the only
    // registered one left on.
    if (engine::AudioListener* l = e->listener()) l->enabled(false);
    engine::Camera* cam = e->camera();
    if (!cam) continue;
    // With depths 0, 1, 1 the third entry wins, because >= lets a later equal replace the earlier
    // one.
    if (!best || cam->depth() >= best->camera()->depth()) best = e;
  }
  if (!best) return;
  if (engine::AudioListener* l = best->listener()) {
    l->enabled(true);
    current_ = l;
  }
}

bool AudioListenerSelector::CanPlaySound(const engine::AudioSource* source) const {
  const engine::AudioListener* l = current_.get();
  if (!l || !source) return false;
  float range = source->maxDistance();
  // Squared distances avoid a square root; at a range of 10, a source exactly 10 away fails, as
  // 100 < 100 is false.
  return engine::Vector3::SqrDistance(l->transform()->position(), source->transform()->position()) < range * range;
}

bool AudioListenerSelector::CanPlaySound(engine::Vector3 point, float maxDistance) const {
  const engine::AudioListener* l = current_.get();
  if (!l) return false;
  return engine::Vector3::SqrDistance(l->transform()->position(), point) < maxDistance * maxDistance;
}

void AudioListenerEntry::Awake() {
  listener_ = GetComponent<engine::AudioListener>();
  camera_ = GetComponent<engine::Camera>();
  if (!listener_ || !camera_) enabled(false);
}

void AudioListenerEntry::OnEnable() {
  // Repeats the Awake condition, so re-enabling an incomplete entry later still does not register
  // it.
  if (!listener_ || !camera_) return;
  AudioListenerSelector::instance()->AddListener(this);
}

void AudioListenerEntry::OnDisable() {
  // The selector may already be gone at teardown, so instance() is used only if one exists.
  if (AudioListenerSelector::hasInstance()) AudioListenerSelector::instance()->RemoveListener(this);
}
