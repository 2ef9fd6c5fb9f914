#pragma once
// AudioListenerSelector: keeps exactly one audio listener enabled, the one on the camera of
// highest depth (the later registered among equals), re-chosen after the frame's updates
// whenever the registered set changed; pooled 3D sounds ask it whether a point is in range.
// AudioListenerEntry registers a camera's listener while enabled.
#include <vector>

#include "engine/audio/audio_listener.h"
#include "engine/audio/audio_source.h"
#include "engine/core/ref.h"
#include "engine/math/vector3.h"
#include "engine/render/camera.h"
#include "game/core/singleton_behaviour.h"

class AudioListenerEntry;

class AudioListenerSelector : public SingletonGenerateBehaviour<AudioListenerSelector> {
 public:
  std::vector<engine::Ref<AudioListenerEntry>> listeners;
  bool dirty = false;

  // The enabled listener, or none.
  engine::AudioListener* current() const { return current_.get(); }

  void AddListener(AudioListenerEntry* entry);
  void RemoveListener(AudioListenerEntry* entry);
  void UpdateListener();
  // Whether the source is strictly within its maximum distance of the current listener.
  bool CanPlaySound(const engine::AudioSource* source) const;
  bool CanPlaySound(engine::Vector3 point, float maxDistance) const;

  void Awake() override;
  void LateUpdate() override;

 private:
  engine::Ref<engine::AudioListener> current_;
};

class AudioListenerEntry : public engine::Behaviour {
 public:
  engine::AudioListener* listener() const { return listener_.get(); }
  engine::Camera* camera() const { return camera_.get(); }

  void Awake() override;
  void OnEnable() override;
  void OnDisable() override;

 private:
  engine::Ref<engine::AudioListener> listener_;
  engine::Ref<engine::Camera> camera_;
};
