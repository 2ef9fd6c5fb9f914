/*
 * Hands out audio sources to sounds from one list per group and decides which source to reuse when
 * a group is full. Play and PlayInGame get a source from Spawn, the latter through the range test
 * in SpawnInGame, then set its volume and start it. The two Spawn methods do not start the source
 * themselves, so that is left to their caller. The audio manager and the listener are read afresh
 * from shared references on each call, and either may be absent.
 */
#include "game/presentation/pool_audio_depot.h"

#include <string>

#include "engine/audio/audio_listener.h"
#include "engine/core/component_registry.h"
#include "engine/core/scene_object.h"
#include "engine/core/transform.h"
#include "game/core/pool_manger.h"
#include "game/presentation/audio_listener_selector.h"

ENGINE_REGISTER_COMPONENT(PoolAudioDepot, "PoolAudioDepot");

namespace {
// A static inside a function is built on first use, so a registration works whatever the
// initialisation order of other source files.
engine::Ref<engine::Behaviour>& RegisteredManager() {
  static engine::Ref<engine::Behaviour> manager;
  return manager;
}
}  // namespace

// ---- the manager and the listener --------------------------------------------------------

IPoolAudioManager* PoolAudioDepot::audioManager() {
  // Casts across from the stored behaviour to the interface; an empty reference passes through as
  // null.
  return dynamic_cast<IPoolAudioManager*>(RegisteredManager().get());
}

engine::Behaviour* PoolAudioDepot::audioManagerBehaviour() { return RegisteredManager().get(); }

void PoolAudioDepot::RegisterAudioManager(engine::Behaviour* manager) {
  // A behaviour without the interface is ignored and the earlier registration stays, while a valid
  // one replaces it.
  if (dynamic_cast<IPoolAudioManager*>(manager)) RegisteredManager() = manager;
}

void PoolAudioDepot::UnregisterAudioManager(engine::Behaviour* manager) {
  // Only the registered manager clears the slot, so an old one that ends after its successor has
  // registered does not remove the successor.
  if (RegisteredManager().get() == manager) RegisteredManager() = nullptr;
}

engine::AudioListener* PoolAudioDepot::currentListener() {
  // The registered selector only: asking does not create one.
  AudioListenerSelector* selector = AudioListenerSelector::_instance.get();
  return selector ? selector->current() : nullptr;
}

bool PoolAudioDepot::CanPlaySound(engine::Vector3 position, float maxDistance) {
  engine::AudioListener* l = currentListener();
  if (!l) return false;
  // Comparing squares saves a root: with a maxDistance of 20, a squared distance of 399 passes and
  // 400 does not.
  return engine::Vector3::SqrDistance(l->transform()->position(), position) < maxDistance * maxDistance;
}

// ---- playing -----------------------------------------------------------------------------

void PoolAudioDepot::VisitFields(engine::FieldVisitor& v) {
  Behaviour::VisitFields(v);
  v("poolLength", poolLength)("audioType", audioType);
}

float PoolAudioDepot::maxDistance() const {
  IPoolAudioManager* m = audioManager();
  return m ? m->PoolDefaultMaxDistance() : 20.0f;
}

engine::AudioSource* PoolAudioDepot::Play(Sound* sound, engine::Vector3 position, float volume, const AudioGroup& group,
                                          bool use3d, float maxDistance) {
  engine::AudioSource* source = Spawn(sound, position, group, use3d, maxDistance);
  if (!source) return nullptr;
  // The caller's volume replaces the sound's own.
  source->volume(volume);
  source->Play();
  return source;
}

engine::AudioSource* PoolAudioDepot::PlayInGame(Sound* sound, engine::Vector3 position, float volume,
                                                const AudioGroup& group, float maxDistance, bool clipDistantSounds) {
  engine::AudioSource* source = SpawnInGame(sound, position, group, maxDistance, clipDistantSounds);
  if (!source) return nullptr;
  source->volume(volume);
  source->Play();
  return source;
}

engine::AudioSource* PoolAudioDepot::SpawnInGame(Sound* sound, engine::Vector3 position, const AudioGroup& group,
                                                 float maxDistance, bool clipDistantSounds) {
  // Zero stands for the default range and must be replaced before the test, which no point could
  // pass with a range of 0.
  if (maxDistance == 0.0f) maxDistance = this->maxDistance();
  if (clipDistantSounds && !CanPlaySound(position, maxDistance)) return nullptr;
  return Spawn(sound, position, group, true, maxDistance);
}

// Finds the group's holder or appends an empty one; index only serves to name new source objects.
// Appending can move the vector's elements, so do not keep a returned reference across another
// call.
PoolAudioDepot::PoolHolder& PoolAudioDepot::HolderFor(const AudioGroup& group, int& index) {
  for (std::size_t i = 0; i < poolHolders.size(); ++i) {
    if (poolHolders[i].group == group) {
      index = static_cast<int>(i);
      return poolHolders[i];
    }
  }
  poolHolders.push_back(PoolHolder{group, {}});
  index = static_cast<int>(poolHolders.size() - 1);
  return poolHolders.back();
}

engine::AudioSource* PoolAudioDepot::Spawn(Sound* sound, engine::Vector3 position, const AudioGroup& group, bool use3d,
                                           float maxDistance) {
  if (!sound || !sound->clip) return nullptr;
  int index = 0;
  PoolHolder& holder = HolderFor(group, index);
  auto& list = holder.instanceObjects;
  // Sources destroyed by someone else (a scene change) leave the pool.
  std::erase_if(list, [](const engine::Ref<engine::AudioSource>& s) { return !s; });

  engine::AudioSource* source = nullptr;
  // Takes the first idle source and leaves the order as it is. The entries need no null test here
  // because the empty ones have just been erased.
  for (auto& s : list)
    if (!s->isPlaying()) {
      source = s.get();
      break;
    }

  if (!source) {
    // With a poolLength of 15, a sixteenth sound at the same time goes to the takeover branch
    // below.
    if (static_cast<int>(list.size()) < poolLength) {
      engine::SceneObject* obj = engine::SceneObject::Create("Audio " + std::to_string(index), transform());
      source = obj->AddComponent<engine::AudioSource>();
      source->playOnAwake(false);
      list.emplace_back(source);
    } else if (!list.empty()) {
      engine::AudioListener* listener = currentListener();
      engine::AudioSource* first = list.front().get();
      const auto& firstClip = first->clip();
      // For a 4 second clip, early means less than 2 seconds played. A front source without a clip
      // does not count as early and is taken directly.
      bool firstEarly = firstClip && first->time() < firstClip->length() * 0.5f;
      std::size_t taken = 0;
      if (listener && firstEarly) {
        engine::Vector3 ear = listener->transform()->position();
        // Starting below any squared distance makes the first source a candidate; on a tie the
        // earlier one stays.
        float farthest = -1.0f;
        for (std::size_t i = 0; i < list.size(); ++i) {
          float d = engine::Vector3::SqrDistance(list[i]->transform()->position(), ear);
          if (d > farthest) farthest = d, taken = i;
        }
        // If the farthest source is at 100 squared, a new sound at 144 is dropped, while one at
        // exactly 100 still takes over.
        if (engine::Vector3::SqrDistance(position, ear) > farthest) return nullptr;  // too far to matter
      }
      // The reference is copied first because the erase removes the element; moving it to the back
      // makes it the last in line for the next takeover.
      engine::Ref<engine::AudioSource> took = list[taken];
      list.erase(list.begin() + static_cast<std::ptrdiff_t>(taken));
      list.push_back(took);
      source = took.get();
    }
  }
  if (!source) return nullptr;

  if (IPoolAudioManager* m = audioManager()) m->MakePoolSource(*sound, audioType, source, use3d, maxDistance);
  source->transform()->position(position);
  return source;
}

void PoolAudioDepot::ClearCash(const AudioGroup& group) {
  // Drops the holder and its references but not the source objects, which remain children of the
  // pool. The next Spawn for this group begins a new list.
  std::erase_if(poolHolders, [&group](const PoolHolder& h) { return h.group == group; });
}

PoolAudioDepot* PoolAudioDepot::GetAudioPool() {
  static engine::Ref<PoolAudioDepot> pool;
  PoolManger* manager = PoolManger::instance();
  // The kept pool is valid only below the present pool manager; if it is gone or belongs to
  // another one, a new pool is made.
  if (pool && pool->transform()->parent() == manager->transform()) return pool.get();
  engine::SceneObject* child = engine::SceneObject::Create("AudioPool", manager->transform());
  pool = child->AddComponent<PoolAudioDepot>();
  return pool.get();
}
