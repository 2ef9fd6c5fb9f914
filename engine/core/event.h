#pragma once
// Event<Args...>: the game's delegate field. Handlers are added either as (object, member
// function) pairs, removed by that same identity, or as callables returning an EventToken.
// Invoking runs the handlers present when the call began, skipping any removed meanwhile;
// handlers added during an invoke run from the next one. An engine Object handler that has been
// destroyed is skipped and dropped, so a forgotten Remove never calls into freed memory.
// A callable that uses an engine object is added bound to it, Add(owner, fn): it is skipped and
// dropped with that object like a member handler (and RemoveAll(owner) removes it). A callable
// added alone must own or check everything it touches (capture Refs, not raw pointers).
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <type_traits>
#include <vector>

#include "engine/core/ref.h"

namespace engine {

struct EventToken {
  uint64_t id = 0;
  explicit operator bool() const { return id != 0; }
  bool operator==(const EventToken&) const = default;
};

template <class... Args>
class Event {
 public:
  using Handler = std::function<void(Args...)>;

  Event() = default;
  Event(const Event&) = delete;
  Event& operator=(const Event&) = delete;
  ~Event() { Clear(); }

  // Adds a callable; keep the token to remove it.
  template <class F>
    requires std::is_invocable_v<F&, Args...>
  EventToken Add(F&& fn) {
    auto e = std::make_shared<Entry>();
    e->fn = Handler(std::forward<F>(fn));
    return Push(std::move(e));
  }

  // Adds a callable that belongs to `owner`: it never runs once owner is destroyed.
  template <class O, class F>
    requires(std::is_base_of_v<Object, O> && std::is_invocable_v<F&, Args...> &&
             !std::is_member_function_pointer_v<std::decay_t<F>>)
  EventToken Add(O* owner, F&& fn) {
    auto e = std::make_shared<Entry>();
    e->fn = Handler(std::forward<F>(fn));
    e->target = owner;
    Watch(*e, owner);
    return Push(std::move(e));
  }

  // Adds obj->method. Adding the same pair twice adds it twice (removed one at a time).
  template <class O, class T, class R, class... P>
    requires std::is_convertible_v<O*, T*>
  EventToken Add(O* obj, R (T::*method)(P...)) {
    return AddMember(static_cast<T*>(obj), method);
  }
  template <class O, class T, class R, class... P>
    requires std::is_convertible_v<O*, T*>
  EventToken Add(O* obj, R (T::*method)(P...) const) {
    return AddMember(static_cast<T*>(obj), method);
  }

  // Removes the last-added handler with this (object, member function) identity.
  template <class O, class T, class R, class... P>
    requires std::is_convertible_v<O*, T*>
  bool Remove(O* obj, R (T::*method)(P...)) {
    return RemoveMember(static_cast<T*>(obj), method);
  }
  template <class O, class T, class R, class... P>
    requires std::is_convertible_v<O*, T*>
  bool Remove(O* obj, R (T::*method)(P...) const) {
    return RemoveMember(static_cast<T*>(obj), method);
  }
  bool Remove(EventToken token) {
    for (auto it = entries_.begin(); it != entries_.end(); ++it) {
      if ((*it)->token == token.id) {
        (*it)->removed = true;
        entries_.erase(it);
        return true;
      }
    }
    return false;
  }
  // Removes every handler bound to obj (any member function).
  template <class O>
  void RemoveAll(const O* obj) {
    const void* target = obj;
    for (auto it = entries_.begin(); it != entries_.end();) {
      if ((*it)->target == target) {
        (*it)->removed = true;
        it = entries_.erase(it);
      } else {
        ++it;
      }
    }
  }

  template <class O, class T, class R, class... P>
    requires std::is_convertible_v<O*, T*>
  bool Contains(O* obj, R (T::*method)(P...)) const {
    return FindMember(static_cast<T*>(obj), Key(method)) != nullptr;
  }

  void Clear() {
    for (auto& e : entries_) e->removed = true;
    entries_.clear();
  }
  // Handlers that would run now (destroyed objects' handlers not counted).
  std::size_t count() const {
    std::size_t n = 0;
    for (auto& e : entries_)
      if (!e->watchesObject || detail::HandleAlive(e->objIndex, e->objGeneration)) ++n;
    return n;
  }
  bool empty() const { return count() == 0; }

  // Calls the handlers in the order added. Safe if a handler adds, removes, clears, or destroys
  // the object that owns this event.
  void Invoke(Args... args) {
    if (entries_.empty()) return;
    auto snapshot = entries_;
    Run(snapshot, args...);
  }
  void operator()(Args... args) { Invoke(args...); }

  // Drops handlers whose engine object has been destroyed.
  void PruneDead() {
    for (auto it = entries_.begin(); it != entries_.end();) {
      if ((*it)->watchesObject && !detail::HandleAlive((*it)->objIndex, (*it)->objGeneration)) {
        (*it)->removed = true;
        it = entries_.erase(it);
      } else {
        ++it;
      }
    }
  }

 protected:
  // Invoke, with `first` run once the handlers present now are taken: `first` may destroy the
  // event's owner, and nothing touches this afterwards.
  template <class F>
  void InvokeAfter(F&& first, Args... args) {
    auto snapshot = entries_;
    first();
    Run(snapshot, args...);
  }

 private:
  static constexpr std::size_t kKeySize = 2 * sizeof(void*) + 2 * sizeof(void*);
  struct MemberKey {
    unsigned char bytes[kKeySize] = {};
    bool operator==(const MemberKey& o) const { return std::memcmp(bytes, o.bytes, kKeySize) == 0; }
  };
  struct Entry {
    Handler fn;
    uint64_t token = 0;
    const void* target = nullptr;
    MemberKey key;
    bool hasKey = false;
    bool removed = false;
    bool watchesObject = false;
    uint32_t objIndex = 0;
    uint32_t objGeneration = 0;
  };

  template <class M>
  static MemberKey Key(M method) {
    static_assert(sizeof(M) <= kKeySize, "member function pointer too large for Event identity");
    MemberKey k;
    std::memcpy(k.bytes, &method, sizeof(M));
    return k;
  }

  // Dead handlers are dropped on the next Add: `this` may be gone if a handler destroyed the
  // event's owner, so running a snapshot never touches the event.
  static void Run(const std::vector<std::shared_ptr<Entry>>& snapshot, Args... args) {
    for (auto& e : snapshot) {
      if (e->removed) continue;
      if (e->watchesObject && !detail::HandleAlive(e->objIndex, e->objGeneration)) continue;
      e->fn(args...);
    }
  }

  EventToken Push(std::shared_ptr<Entry> e) {
    PruneDead();
    e->token = ++NextToken();
    EventToken t{e->token};
    entries_.push_back(std::move(e));
    return t;
  }

  static void Watch(Entry& e, const Object* obj) {
    if (!obj) return;
    e.watchesObject = true;
    e.objIndex = obj->handleIndex();
    e.objGeneration = obj->handleGeneration();
  }

  template <class T, class M>
  EventToken AddMember(T* obj, M method) {
    auto e = std::make_shared<Entry>();
    e->target = obj;
    e->key = Key(method);
    e->hasKey = true;
    if constexpr (std::is_base_of_v<Object, T>) Watch(*e, obj);
    e->fn = [obj, method](Args... a) { (obj->*method)(a...); };
    return Push(std::move(e));
  }

  Entry* FindMember(const void* obj, const MemberKey& key) const {
    for (auto it = entries_.rbegin(); it != entries_.rend(); ++it)
      if ((*it)->hasKey && (*it)->target == obj && (*it)->key == key) return it->get();
    return nullptr;
  }

  template <class T, class M>
  bool RemoveMember(T* obj, M method) {
    MemberKey key = Key(method);
    for (auto it = entries_.rbegin(); it != entries_.rend(); ++it) {
      if ((*it)->hasKey && (*it)->target == obj && (*it)->key == key) {
        (*it)->removed = true;
        entries_.erase(std::next(it).base());
        return true;
      }
    }
    return false;
  }

  static uint64_t& NextToken() {
    static uint64_t next = 0;
    return next;
  }

  std::vector<std::shared_ptr<Entry>> entries_;
};

}  // namespace engine
