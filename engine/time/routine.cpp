/*
 * Records what each suspended routine waits for and resumes it when that is due. Awaiters reach
 * SetWait through SuspendOn or SuspendOnRoutine; ResumeRoutines later walks the world's list for
 * one pass, stops routines whose objects are gone and resumes those that Ready accepts. Once a
 * routine leaves Running it is not resumed again, and PruneRoutines drops it from the list.
 * Coroutine frames are destroyed only while they are not executing.
 */
#include "engine/time/routine.h"

#include <exception>

#include "engine/core/log.h"
#include "engine/core/world.h"

namespace engine {

// The bare throw rethrows the exception being handled, to read its text. faulted makes
// FinalAwaiter skip the waiting parent, so control returns to ResumeRoutine, which sees Stopped
// and frees the frames.
void Routine::promise_type::unhandled_exception() {
  std::string what = "unknown exception";
  try {
    throw;
  } catch (const std::exception& e) {
    what = e.what();
  } catch (...) {
  }
  Log::Error("Routine > stopped by an exception: " + what);
  faulted = true;
  if (state) state->status = RoutineStatus::Stopped;
}

namespace detail {

// at is the frame that awaited, possibly a nested one, so resuming goes straight there and not
// through root.
void SetWait(RoutineState* state, std::coroutine_handle<> at, RoutineWait wait) {
  if (!state) {
    Log::Error("Routine > a routine waited without being started by Behaviour::StartRoutine");
    return;
  }
  state->resumePoint = at;
  state->wait = std::move(wait);
}

void SuspendOn(Routine::Handle h, RoutineWait::Kind kind, double duration, std::function<bool()> predicate) {
  const Clock& c = RequireWorld().clock;
  RoutineWait w;
  w.kind = kind;
  // Ready asks for a later frame than this one in the Frame pass, so even Seconds{0} waits one
  // frame.
  w.frame = c.frameCount;
  w.fixedCount = c.fixedCount;
  w.predicate = std::move(predicate);
  if (kind == RoutineWait::Kind::Seconds) w.until = c.currentTime() + duration;
  if (kind == RoutineWait::Kind::RealSeconds) w.until = c.unscaledTime + duration;
  // Ready accepts the target frame itself. A wait begun during Update of frame 10 targets 10; one
  // begun in its end-of-frame phase targets 11.
  if (kind == RoutineWait::Kind::EndOfFrame)
    w.frame = c.phase == FramePhase::EndOfFrame || c.phase == FramePhase::Cleanup ? c.frameCount + 1 : c.frameCount;
  SetWait(h.promise().state, h, std::move(w));
}

void SuspendOnRoutine(Routine::Handle h, std::shared_ptr<RoutineState> other) {
  const Clock& c = RequireWorld().clock;
  RoutineWait w;
  w.kind = RoutineWait::Kind::Handle;
  w.frame = c.frameCount;
  // Shared ownership keeps the other routine's status readable after it has been pruned from the
  // list.
  w.other = std::move(other);
  SetWait(h.promise().state, h, std::move(w));
}

static void FreeFrame(RoutineState& s) {
  if (s.root) {
    // The handles are cleared before destroy, because destructors of the frame's locals may run
    // code that comes back to this state. Nested frames go too, as their Routine objects live in
    // the parent's frame.
    auto r = s.root;
    s.root = {};
    s.resumePoint = {};
    r.destroy();
  }
}

void ResumeRoutine(const std::shared_ptr<RoutineState>& state) {
  RoutineState& s = *state;
  if (s.status != RoutineStatus::Running || s.executing || !s.resumePoint) return;
  auto at = s.resumePoint;
  // Must precede resume: the coroutine stores its next wait while it runs, and clearing afterwards
  // would erase it.
  s.wait = {};
  s.executing = true;
  at.resume();
  s.executing = false;
  // Covers a stop requested during the run and an escaped exception; both leave the frame to be
  // freed here.
  if (s.status == RoutineStatus::Stopped) {
    FreeFrame(s);
    return;
  }
  if (s.root && s.root.done()) {
    s.status = RoutineStatus::Done;
    FreeFrame(s);
  }
}

void StopRoutineState(const std::shared_ptr<RoutineState>& state) {
  if (!state) return;
  RoutineState& s = *state;
  if (s.status != RoutineStatus::Running) return;
  // Set before anything is released, so a nested call to this function returns at the status
  // check.
  s.status = RoutineStatus::Stopped;
  s.wait = {};
  // A routine that stops itself is freed once it returns to the scheduler.
  if (!s.executing) FreeFrame(s);
}

static bool Ready(RoutineState& s, RoutinePass pass, const Clock& c) {
  using K = RoutineWait::Kind;
  const RoutineWait& w = s.wait;
  switch (pass) {
    case RoutinePass::Fixed:
      return w.kind == K::FixedStep && c.fixedCount > w.fixedCount;
    case RoutinePass::EndOfFrame:
      return w.kind == K::EndOfFrame && c.frameCount >= w.frame;
    case RoutinePass::Frame:
      break;
  }
  if (c.frameCount <= w.frame) return false;
  constexpr double kEps = 1e-6;  // simulated time sums 1/60 steps; do not lose a frame to rounding
  switch (w.kind) {
    case K::NextFrame: return true;
    case K::Seconds: return c.time + kEps >= w.until;
    case K::RealSeconds: return c.unscaledTime + kEps >= w.until;
    case K::Until: return w.predicate && w.predicate();
    case K::While: return !w.predicate || !w.predicate();
    // A stopped routine releases its waiter just as a finished one does.
    case K::Handle: return !w.other || w.other->status != RoutineStatus::Running;
    case K::None: return false;  // awaiting something that is not an engine wait: never resumed
    default: return false;
  }
}

// The behaviour it was started on and every object whose member a live frame runs; checked
// before a wait's predicate is read, since that may touch the same objects.
static bool OwnersAlive(const RoutineState& s) {
  if (!HandleAlive(s.ownerIndex, s.ownerGeneration)) return false;
  for (const auto& m : s.members)
    if (!HandleAlive(m.index, m.generation)) return false;
  return true;
}

void ResumeRoutines(RoutinePass pass) {
  World& w = RequireWorld();
  const Clock& c = w.clock;
  // n is fixed up front, so routines appended during the walk wait for a later pass. The index and
  // the copied shared_ptr stay usable if the vector reallocates.
  for (std::size_t i = 0, n = w.routines.size(); i < n; ++i) {
    std::shared_ptr<RoutineState> s = w.routines[i];
    if (s->status != RoutineStatus::Running || s->executing) continue;
    if (!OwnersAlive(*s)) {
      StopRoutineState(s);
      continue;
    }
    if (Ready(*s, pass, c)) ResumeRoutine(s);
  }
}

// Erasing shifts the entries, so this must not run while ResumeRoutines is walking the list.
void PruneRoutines() {
  World& w = RequireWorld();
  std::erase_if(w.routines, [](const auto& s) { return s->status != RoutineStatus::Running; });
}

}  // namespace detail
}  // namespace engine
