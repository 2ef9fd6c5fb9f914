#pragma once
// PoolAudioDepot: the audio sources that short world sounds play on, kept per group name, at
// most poolLength (15) per group. A full group takes over a busy source: the oldest, unless it
// is still in the first half of its clip and a listener exists; then the one farthest from the
// listener, and a new sound farther away than that one is dropped instead. Sources are never
// destroyed by the pool. The one pool of a scene is GetAudioPool's.
//
// The audio manager registers itself here (IPoolAudioManager) while it exists and the listener
// selector is read through its registered instance only, so playing never creates either.
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "engine/audio/audio_listener.h"
#include "engine/audio/audio_source.h"
#include "engine/core/behaviour.h"
#include "engine/core/ref.h"
#include "engine/math/vector3.h"
#include "engine/time/routine.h"
#include "game/presentation/sound.h"

// A pool group: a name, or none (its own group).
using AudioGroup = std::optional<std::string>;

class IPoolAudioManager {
 public:
  virtual ~IPoolAudioManager() = default;
  virtual float PoolDefaultMaxDistance() const = 0;
  // The sound of that category and name (the manager logs a missing one); none otherwise.
  virtual Sound* FindPoolSound(AudioType type, const std::string& soundName) = 0;
  // Sets the source up for the sound with the holder of `holderType`; false without such a holder.
  virtual bool MakePoolSource(Sound& sound, AudioType holderType, engine::AudioSource* source, bool use3d,
                              float maxDistance) = 0;
  // The manager's fade-out routine (lowers the volume to 0 over fadeTime, then stops).
  virtual engine::Routine PoolFadingStop(engine::Ref<engine::AudioSource> source, float fadeTime,
                                         std::function<void()> onComplate) = 0;
};

// A Sound together with the manager that owns it, so a kept sound is never used after its
// manager is gone.
class SoundRef {
 public:
  SoundRef() = default;
  SoundRef(engine::Behaviour* owner, Sound* sound) : owner_(owner), sound_(owner ? sound : nullptr) {}
  Sound* get() const { return owner_ ? sound_ : nullptr; }
  Sound* operator->() const { return get(); }
  explicit operator bool() const { return get() != nullptr; }

 private:
  engine::Ref<engine::Behaviour> owner_;
  Sound* sound_ = nullptr;
};

class PoolAudioDepot : public engine::Behaviour {
 public:
  class PoolHolder {
   public:
    AudioGroup group;
    std::vector<engine::Ref<engine::AudioSource>> instanceObjects;
  };

  std::vector<PoolHolder> poolHolders;
  int poolLength = 15;
  AudioType audioType = AudioType::UI;

  // The pool of the current scene: the "AudioPool" child of the scene's pool manager, made on
  // first use (the pool manager too), so it ends with the scene's pools.
  static PoolAudioDepot* GetAudioPool();
  // The registered audio manager, or none.
  static IPoolAudioManager* audioManager();
  static engine::Behaviour* audioManagerBehaviour();
  static void RegisterAudioManager(engine::Behaviour* manager);
  static void UnregisterAudioManager(engine::Behaviour* manager);
  // The listener the selector keeps enabled, or none.
  static engine::AudioListener* currentListener();
  // The selector's range test: a listener exists and the point is strictly within maxDistance.
  static bool CanPlaySound(engine::Vector3 position, float maxDistance);

  engine::AudioSource* Play(Sound* sound, engine::Vector3 position, float volume, const AudioGroup& group, bool use3d,
                            float maxDistance);
  engine::AudioSource* PlayInGame(Sound* sound, engine::Vector3 position, float volume, const AudioGroup& group,
                                  float maxDistance, bool clipDistantSounds);
  engine::AudioSource* SpawnInGame(Sound* sound, engine::Vector3 position, const AudioGroup& group, float maxDistance,
                                   bool clipDistantSounds);
  engine::AudioSource* Spawn(Sound* sound, engine::Vector3 position, const AudioGroup& group, bool use3d,
                             float maxDistance);
  // The audio manager's default maximum distance, else 20.
  float maxDistance() const;
  void ClearCash(const AudioGroup& group);

  void VisitFields(engine::FieldVisitor& v) override;

 private:
  PoolHolder& HolderFor(const AudioGroup& group, int& index);
};
