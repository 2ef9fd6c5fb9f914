#pragma once
// Ref<T>: the handle every game class keeps to a scene object or component. It reads as none
// (== nullptr, == engine::none, false in a test) once its target is destroyed; it never dangles.
// T may be SceneObject, any Component type or an interface a component implements.
// Raw pointers obtained from a Ref are good for the current call only.
#include <cassert>
#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "engine/core/object.h"

namespace engine {

inline constexpr std::nullptr_t none = nullptr;

namespace detail {
template <class T>
const Object* AsObject(const T* p) {
  if (!p) return nullptr;
  if constexpr (std::is_base_of_v<Object, T>) {
    return static_cast<const Object*>(p);
  } else {
    static_assert(std::is_polymorphic_v<T>, "Ref<T> of an interface needs a polymorphic T");
    return dynamic_cast<const Object*>(p);
  }
}
}  // namespace detail

template <class T>
class Ref {
 public:
  Ref() = default;
  Ref(std::nullptr_t) {}  // NOLINT(google-explicit-constructor)
  Ref(T* p) { Set(p); }    // NOLINT(google-explicit-constructor)
  // Upcast (Ref<Derived> -> Ref<Base>) is implicit; use As<U>() to downcast or cross-cast.
  template <class U>
    requires(std::is_convertible_v<U*, T*> && !std::is_same_v<U, T>)
  Ref(const Ref<U>& other) {  // NOLINT(google-explicit-constructor)
    Set(other.get());
  }

  // The target, or nullptr once it has been destroyed.
  T* get() const { return ptr_ && detail::HandleAlive(index_, generation_) ? ptr_ : nullptr; }
  T* operator->() const {
    T* p = get();
    assert(p && "Ref is none: its target was destroyed or never set; test it before use");
    return p;
  }
  T& operator*() const { return *operator->(); }
  explicit operator bool() const { return get() != nullptr; }

  // dynamic_cast of the target; none when the target is not a U (or is gone).
  template <class U>
  Ref<U> As() const {
    return Ref<U>(dynamic_cast<U*>(get()));
  }

  void reset() { *this = Ref(); }

  bool operator==(std::nullptr_t) const { return get() == nullptr; }
  template <class U>
  bool operator==(const Ref<U>& other) const {
    return detail::AsObject(get()) == detail::AsObject(other.get());
  }
  template <class U>
  bool operator==(const U* other) const {
    return detail::AsObject(get()) == detail::AsObject(other);
  }

 private:
  template <class U>
  friend class Ref;

  void Set(T* p) {
    const Object* o = detail::AsObject(p);
    if (!o || !o->alive()) return;
    ptr_ = p;
    index_ = o->handleIndex();
    generation_ = o->handleGeneration();
  }

  T* ptr_ = nullptr;
  uint32_t index_ = 0;
  uint32_t generation_ = 0;
};

template <class U, class T>
Ref<U> RefCast(const Ref<T>& r) {
  return r.template As<U>();
}

}  // namespace engine
