#pragma once
// Routine: a C++20 coroutine the engine advances once per frame, started on a Behaviour with
// StartRoutine. Inside one, wait with
//   co_await NextFrame{};          // resume next frame, after Update
//   co_await Seconds{t};           // scaled time (paused by timeScale 0)
//   co_await RealSeconds{t};       // unscaled time
//   co_await Until{pred};          // until pred() holds (no wait when it already does)
//   co_await While{pred};          // while pred() holds
//   co_await FixedStep{};          // after the next fixed step's physics
//   co_await EndOfFrame{};         // after LateUpdate of this frame
//   co_await OtherRoutine(...);    // run a nested routine to its end
//   co_await handle;               // wait until a started routine (RoutineHandle) ends
// A routine stops when its object is deactivated or destroyed (not when the behaviour is merely
// disabled) or through StopRoutine/StopAllRoutines. A routine also belongs to the object whose
// member function it runs (a nested one too, while it runs): once that component is destroyed
// the routine is stopped, never resumed into the freed object. Write routines as member functions
// or free functions: a lambda coroutine's captures die with the lambda, not with the routine.
#include <coroutine>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "engine/core/object.h"

namespace engine {

enum class RoutineStatus { Running, Done, Stopped };

namespace detail {

struct RoutineState;

struct RoutineWait {
  enum class Kind { None, NextFrame, Seconds, RealSeconds, Until, While, FixedStep, EndOfFrame, Handle };
  Kind kind = Kind::None;
  int64_t frame = 0;        // frame in which the wait began (or, for EndOfFrame, the target frame)
  int64_t fixedCount = 0;   // fixed steps done when the wait began
  double until = 0.0;       // target time for Seconds / RealSeconds
  std::function<bool()> predicate;
  std::shared_ptr<RoutineState> other;
};

struct RoutineState {
  std::coroutine_handle<> root;          // the outermost coroutine frame, owned here
  std::coroutine_handle<> resumePoint;   // the innermost suspended frame
  uint32_t ownerIndex = 0;               // handle of the owning Behaviour
  uint32_t ownerGeneration = 0;
  RoutineStatus status = RoutineStatus::Running;
  bool executing = false;
  // Handles of the objects whose member functions the live frames run, outermost first.
  struct Member {
    uint32_t index = 0;
    uint32_t generation = 0;
  };
  std::vector<Member> members;
  RoutineWait wait;
  std::string name;
};

// Scheduler entry points (engine/time/routine.cpp).
void SetWait(RoutineState* state, std::coroutine_handle<> at, RoutineWait wait);
// Resumes the routine once; finishes bookkeeping (done, stopped, frame destruction) afterwards.
void ResumeRoutine(const std::shared_ptr<RoutineState>& state);
// Marks stopped and frees the coroutine frame (later, if the routine is running right now).
void StopRoutineState(const std::shared_ptr<RoutineState>& state);

}  // namespace detail

class Routine {
 public:
  struct promise_type {
    detail::RoutineState* state = nullptr;
    std::coroutine_handle<> continuation;
    bool faulted = false;  // an exception escaped: the whole routine stops, callers do not resume
    // The engine object whose member function this frame runs, if any.
    std::optional<detail::RoutineState::Member> self;

    promise_type() = default;
    // A member function coroutine passes its object first: the frame belongs to that object.
    // (A free function whose first parameter is an engine object reference binds to it too.)
    template <class Self, class... Rest>
    explicit promise_type(Self& first, Rest&...) {
      // remove_cvref: g++ 12 deduces Self as a reference for the implicit object parameter.
      if constexpr (std::is_base_of_v<Object, std::remove_cvref_t<Self>>) {
        const Object& o = first;
        if (o.alive()) self = detail::RoutineState::Member{o.handleIndex(), o.handleGeneration()};
      }
    }
    // Pushes this frame's object onto the routine's list while the frame runs.
    void Bind(detail::RoutineState* s) {
      state = s;
      if (s && self) s->members.push_back(*self);
    }

    Routine get_return_object() { return Routine(std::coroutine_handle<promise_type>::from_promise(*this)); }
    std::suspend_always initial_suspend() noexcept { return {}; }
    struct FinalAwaiter {
      bool await_ready() noexcept { return false; }
      std::coroutine_handle<> await_suspend(std::coroutine_handle<promise_type> h) noexcept {
        auto& p = h.promise();
        if (p.state && p.self && !p.state->members.empty()) p.state->members.pop_back();
        return p.continuation && !p.faulted ? p.continuation : std::noop_coroutine();
      }
      void await_resume() noexcept {}
    };
    FinalAwaiter final_suspend() noexcept { return {}; }
    void return_void() {}
    void unhandled_exception();
  };
  using Handle = std::coroutine_handle<promise_type>;

  Routine() = default;
  Routine(Routine&& o) noexcept : h_(std::exchange(o.h_, {})) {}
  Routine& operator=(Routine&& o) noexcept {
    if (this != &o) {
      if (h_) h_.destroy();
      h_ = std::exchange(o.h_, {});
    }
    return *this;
  }
  ~Routine() {
    if (h_) h_.destroy();
  }
  explicit operator bool() const { return static_cast<bool>(h_); }

  // Nested routine: runs it at once inside the caller and resumes the caller when it ends.
  struct NestedAwaiter {
    Handle child;
    bool await_ready() const noexcept { return !child || child.done(); }
    std::coroutine_handle<> await_suspend(Handle parent) noexcept {
      child.promise().Bind(parent.promise().state);
      child.promise().continuation = parent;
      return child;
    }
    void await_resume() const noexcept {}
  };
  // The child frame stays owned by this Routine (a temporary in the caller's frame).
  NestedAwaiter operator co_await() & noexcept { return {h_}; }
  NestedAwaiter operator co_await() && noexcept { return {h_}; }

  // Releases the frame to the scheduler (StartRoutine).
  Handle Release() { return std::exchange(h_, {}); }

 private:
  explicit Routine(Handle h) : h_(h) {}
  Handle h_;
};

namespace detail {
// Shared await_suspend of the waits; records the wait and where to resume.
void SuspendOn(Routine::Handle h, RoutineWait::Kind kind, double duration = 0.0,
               std::function<bool()> predicate = {});
void SuspendOnRoutine(Routine::Handle h, std::shared_ptr<RoutineState> other);
}  // namespace detail

// A started routine. Copyable; reading it after the routine ended is fine.
class RoutineHandle {
 public:
  RoutineHandle() = default;
  explicit RoutineHandle(std::shared_ptr<detail::RoutineState> s) : state_(std::move(s)) {}
  RoutineStatus status() const { return state_ ? state_->status : RoutineStatus::Stopped; }
  bool running() const { return status() == RoutineStatus::Running; }
  bool done() const { return status() == RoutineStatus::Done; }
  bool stopped() const { return status() == RoutineStatus::Stopped; }
  explicit operator bool() const { return static_cast<bool>(state_); }
  bool operator==(const RoutineHandle& o) const { return state_ == o.state_; }
  const std::shared_ptr<detail::RoutineState>& state() const { return state_; }

  struct Awaiter {
    std::shared_ptr<detail::RoutineState> other;
    bool await_ready() const noexcept { return !other || other->status != RoutineStatus::Running; }
    void await_suspend(Routine::Handle h) const { detail::SuspendOnRoutine(h, other); }
    void await_resume() const noexcept {}
  };
  Awaiter operator co_await() const noexcept { return {state_}; }

 private:
  std::shared_ptr<detail::RoutineState> state_;
};


struct NextFrame {
  bool await_ready() const noexcept { return false; }
  void await_suspend(Routine::Handle h) const { detail::SuspendOn(h, detail::RoutineWait::Kind::NextFrame); }
  void await_resume() const noexcept {}
};

struct Seconds {
  double seconds = 0.0;
  bool await_ready() const noexcept { return false; }
  void await_suspend(Routine::Handle h) const { detail::SuspendOn(h, detail::RoutineWait::Kind::Seconds, seconds); }
  void await_resume() const noexcept {}
};

struct RealSeconds {
  double seconds = 0.0;
  bool await_ready() const noexcept { return false; }
  void await_suspend(Routine::Handle h) const {
    detail::SuspendOn(h, detail::RoutineWait::Kind::RealSeconds, seconds);
  }
  void await_resume() const noexcept {}
};

// g++ 12 destroys a lambda temporary twice when it is created inside a co_await expression and its
// captures have non-trivial destructors. Build such predicates (or the awaiter) as named locals:
//   engine::Until done{[text = std::move(text)] { ... }}; co_await done;
struct Until {
  std::function<bool()> predicate;
  bool await_ready() const { return !predicate || predicate(); }
  void await_suspend(Routine::Handle h) const {
    detail::SuspendOn(h, detail::RoutineWait::Kind::Until, 0.0, predicate);
  }
  void await_resume() const noexcept {}
};

struct While {
  std::function<bool()> predicate;
  bool await_ready() const { return !predicate || !predicate(); }
  void await_suspend(Routine::Handle h) const {
    detail::SuspendOn(h, detail::RoutineWait::Kind::While, 0.0, predicate);
  }
  void await_resume() const noexcept {}
};

struct FixedStep {
  bool await_ready() const noexcept { return false; }
  void await_suspend(Routine::Handle h) const { detail::SuspendOn(h, detail::RoutineWait::Kind::FixedStep); }
  void await_resume() const noexcept {}
};

struct EndOfFrame {
  bool await_ready() const noexcept { return false; }
  void await_suspend(Routine::Handle h) const { detail::SuspendOn(h, detail::RoutineWait::Kind::EndOfFrame); }
  void await_resume() const noexcept {}
};

}  // namespace engine
