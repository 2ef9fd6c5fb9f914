#pragma once
// Timed states of an actor (a dash, a boosted dash, a big body, a power-up). Each is an
// ActorEffect component on the actor's object for as long as it lasts; ActorEffectManager, which
// the hub adds to every actor, keeps them, allows one of each kind and ends them in order: a
// new effect of a kind ends the running one at once and comes into force at its first start.
#include <vector>

#include "engine/core/behaviour.h"
#include "engine/core/object_api.h"
#include "engine/core/ref.h"
#include "engine/core/scene_object.h"

class ActorController;
class ActorEffectManager;

class ActorEffect : public engine::Behaviour {
 public:
  engine::Ref<ActorEffectManager> owner;
  engine::Ref<ActorController> controller;

  // Called with true when the effect comes into force and with false when it ends.
  virtual void OnValid(bool valid) { (void)valid; }
  bool isValid() const { return _isValid; }
  void isValid(bool value);
  // Ends the effect through its manager.
  void Destroy();

  void Awake() override;
  void Start() override;

 private:
  bool _isValid = false;
};

class ActorEffectManager : public engine::Behaviour {
 public:
  std::vector<engine::Ref<ActorEffect>> effects;

  template <class T>
  T* AddEffect() {
    if (T* running = GetEffect<T>()) running->Destroy();
    T* added = gameObject()->AddComponent<T>();
    added->owner = this;
    effects.emplace_back(added);
    return added;
  }
  template <class T>
  T* GetEffect() const {
    for (const auto& e : effects)
      if (T* t = dynamic_cast<T*>(e.get())) return t;
    return nullptr;
  }
  void RemoveEffect(ActorEffect* effect);
};
