#pragma once
// The bases of the game's managers: one registered instance per manager type T (T derives from
// the base over itself), reached from anywhere through T::instance().
//   SingletonBehaviour<T>:          placed by designers; instance() finds the first active one
//                                   in the loaded scenes (it can be none).
//   SingletonGenerateBehaviour<T>:  instance() makes its own scene object "T(Singleton)" when
//                                   none is registered.
// A second component of the same type created while one is registered silences itself: its
// scene object is deactivated when dontDestroy is set, else the component is disabled.
// Derived managers override Awake/OnDestroy, call the base's first, and stop when
// isThisInstanced() is false.
#include <string>

#include "engine/core/behaviour.h"
#include "engine/core/component_registry.h"
#include "engine/core/fields.h"
#include "engine/core/object_api.h"
#include "engine/core/ref.h"
#include "engine/core/scene_manager.h"
#include "engine/core/transform.h"

template <class T>
class SingletonBehaviour : public engine::Behaviour {
 public:
  // Keep the registered instance's object across scene loads; also chooses how a duplicate is
  // silenced.
  bool dontDestroy = false;

  static inline engine::Ref<T> _instance;

  static T* instance() {
    if (!_instance) {
      if (T* found = engine::FindObjectOfType<T>()) _instance = found;
    }
    return _instance.get();
  }
  static bool hasInstance() { return static_cast<bool>(_instance); }
  // Destroys the registered component (not its object) and clears the registration.
  static void Destroy() {
    if (T* t = _instance.get()) engine::Destroy(t);
    _instance = nullptr;
  }

  bool CheckInstance() {
    T* self = static_cast<T*>(this);
    if (!_instance) {
      _instance = self;
      if (dontDestroy) KeepAcrossLoads();
      return true;
    }
    if (instance() == self) return true;
    if (dontDestroy) {
      gameObject()->SetActive(false);
    } else {
      enabled(false);
    }
    return false;
  }
  bool isThisInstanced() const { return _instance.get() == static_cast<const T*>(this); }

  void Awake() override { CheckInstance(); }
  void OnDestroy() override {
    if (isThisInstanced()) _instance = nullptr;
  }
  void VisitFields(engine::FieldVisitor& v) override {
    Behaviour::VisitFields(v);
    v("dontDestroy", dontDestroy);
  }

 protected:
  SingletonBehaviour() = default;

 private:
  // Only a root can be kept across loads; a nested manager keeps its whole tree.
  void KeepAcrossLoads() {
    engine::Transform* t = transform();
    while (t->parent()) t = t->parent();
    engine::DontDestroyOnLoad(t->gameObject());
  }
};

template <class T>
class SingletonGenerateBehaviour : public SingletonBehaviour<T> {
 public:
  using Base = SingletonBehaviour<T>;

  // Never searches: makes "T(Singleton)" with a T when nothing is registered.
  static T* instance() {
    if (!Base::_instance) {
      engine::SceneObject* obj = engine::SceneObject::Create(SimpleName() + "(Singleton)");
      T* added = obj->AddComponent<T>();
      Base::_instance = added;
    }
    return Base::_instance.get();
  }

  // T's class name without namespaces.
  static std::string SimpleName() {
    std::string name = engine::ComponentRegistry::Demangle(typeid(T).name());
    if (auto lt = name.find('<'); lt != std::string::npos) name.resize(lt);
    if (auto colon = name.rfind("::"); colon != std::string::npos) name = name.substr(colon + 2);
    return name;
  }

 protected:
  SingletonGenerateBehaviour() = default;
};
