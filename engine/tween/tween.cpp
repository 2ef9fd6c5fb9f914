/*
 * Advances tweens through time and turns elapsed seconds into loops, content positions and
 * callbacks. Update checks the bound target, spends the delay, starts the tween and hands the new
 * total time to MoveTo, which walks loop by loop and shows the state through the virtual
 * ApplyContent. A Sequence implements ApplyContent by converting its own time into a local time
 * per item and calling MoveTo on its children, so nested timelines run through the same path. User
 * callbacks run in the middle of these steps and may kill the tween, which is why active_ is
 * tested again after them.
 */
#include "engine/tween/tween.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "engine/core/log.h"
#include "engine/tween/tween_manager.h"

namespace engine {
namespace {
// Counts whole loops crossed in one MoveTo. Beyond it the walk jumps to the loop before the last
// one, so OnStepComplete runs once for the whole jump.
constexpr int kMaxLoopsPerMove = 10000;  // a huge time step on a tiny endless loop stays bounded
}

// ---- settings ----------------------------------------------------------------------------

Tween::Tween() : ease_(TweenManager::current().defaultEase) {}
Tween::~Tween() = default;

Tween& Tween::SetDelay(float seconds) {
  if (!started_) delay_ = std::isfinite(seconds) ? std::max(0.0f, seconds) : 0.0f;
  return *this;
}

Tween& Tween::SetEase(Ease ease) {
  // An out-of-range value becomes Linear, and Unset is then resolved to the manager's default, so
  // evaluation never meets Unset from here. A curve set earlier is dropped.
  ease_ = IsValidEase(static_cast<int>(ease)) ? ease : Ease::Linear;
  if (ease_ == Ease::Unset) ease_ = TweenManager::current().defaultEase;
  customEase_ = nullptr;
  return *this;
}

Tween& Tween::SetEase(Ease ease, float overshoot) {
  SetEase(ease);
  overshoot_ = std::isfinite(overshoot) ? overshoot : kDefaultOvershoot;
  return *this;
}

Tween& Tween::SetEase(Ease ease, float amplitude, float period) {
  // Amplitude has no field of its own: it is stored in overshoot_, so the last overload called
  // decides what that field holds.
  SetEase(ease, amplitude);
  period_ = std::isfinite(period) ? period : 0.0f;
  return *this;
}

Tween& Tween::SetEase(const AnimationCurve& curve) {
  ease_ = Ease::Custom;
  // The lambda holds its own copy, so the caller's curve object need not outlive the tween.
  customEase_ = [curve](float t) { return curve.Evaluate(t); };
  return *this;
}

Tween& Tween::SetEase(std::function<float(float)> curve) {
  if (!curve) return SetEase(Ease::Linear);
  ease_ = Ease::Custom;
  customEase_ = std::move(curve);
  return *this;
}

Tween& Tween::SetLoops(int loops, LoopType loopType) {
  // From() sets started_ before any time has passed, so total_ is tested as well; loops can still
  // be set after From().
  if (started_ && total_ > 0.0) {
    Log::Warning("Tween.SetLoops > the tween is already running; loops are set before it starts");
    return *this;
  }
  // Leaves loops_ at either -1 (endless) or at least 1: -5 becomes -1, and 0 becomes 1. MoveTo
  // relies on this when it computes the last loop as loops_ - 1.
  loops_ = loops < 0 ? -1 : std::max(1, loops);
  loopType_ = loopType;
  return *this;
}

Tween& Tween::SetRelative(bool relative) {
  if (!started_) relative_ = relative;
  return *this;
}

Tween& Tween::SetUpdate(UpdateType updateType, bool isIndependentUpdate) {
  updateType_ = updateType;
  independent_ = isIndependentUpdate;
  return *this;
}

Tween& Tween::SetUpdate(bool isIndependentUpdate) {
  independent_ = isIndependentUpdate;
  return *this;
}

Tween& Tween::SetAutoKill(bool autoKill) {
  autoKill_ = autoKill;
  return *this;
}

Tween& Tween::SetTarget(const Object* target) {
  if (target && target->alive()) {
    // Index and generation are kept in place of a pointer, so a destroyed object is noticed even
    // if its slot is used again. Index 0 stands for no target.
    targetIndex_ = target->handleIndex();
    targetGeneration_ = target->handleGeneration();
  } else {
    targetIndex_ = targetGeneration_ = 0;
  }
  return *this;
}

Object* Tween::target() const {
  if (!detail::HandleAlive(targetIndex_, targetGeneration_)) return nullptr;
  return detail::HandleTable()[targetIndex_].object;
}

Tween& Tween::SetId(std::string id) {
  id_ = std::move(id);
  return *this;
}

Tween& Tween::SetTimeScale(float scale) {
  timeScale_ = std::isfinite(scale) ? std::max(0.0f, scale) : 1.0f;
  return *this;
}

Tween& Tween::OnStart(Callback cb) { return onStart_ = std::move(cb), *this; }
Tween& Tween::OnPlay(Callback cb) { return onPlay_ = std::move(cb), *this; }
Tween& Tween::OnPause(Callback cb) { return onPause_ = std::move(cb), *this; }
Tween& Tween::OnUpdate(Callback cb) { return onUpdate_ = std::move(cb), *this; }
Tween& Tween::OnStepComplete(Callback cb) { return onStepComplete_ = std::move(cb), *this; }
Tween& Tween::OnComplete(Callback cb) { return onComplete_ = std::move(cb), *this; }
Tween& Tween::OnKill(Callback cb) { return onKill_ = std::move(cb), *this; }
Tween& Tween::OnRewind(Callback cb) { return onRewind_ = std::move(cb), *this; }

// ---- state -------------------------------------------------------------------------------

float Tween::Duration(bool includeLoops) const {
  float d = LoopDuration();
  if (!includeLoops) return d;
  if (loops_ < 0) return std::numeric_limits<float>::infinity();
  return d * static_cast<float>(loops_);
}

float Tween::Elapsed(bool includeLoops) const {
  return static_cast<float>(includeLoops ? total_ : position_);
}

float Tween::ElapsedPercentage(bool includeLoops) const {
  float d = Duration(includeLoops);
  // An endless tween has no total to divide by, so it reports progress within its current loop.
  // With 3 loops of 2 s and 3 s elapsed the result is 3 / 6 = 0.5.
  if (!std::isfinite(d)) d = LoopDuration();
  if (d <= 0.0f) return complete_ ? 1.0f : 0.0f;
  float e = includeLoops && loops_ >= 0 ? static_cast<float>(total_) : static_cast<float>(position_);
  return std::clamp(e / d, 0.0f, 1.0f);
}

float Tween::EvaluateEaseAt(float t) const {
  // A custom curve gets its input clamped to 0..1; built-in eases receive t as it is.
  if (ease_ == Ease::Custom) return customEase_ ? customEase_(std::clamp(t, 0.0f, 1.0f)) : t;
  return EvaluateEase(ease_, t, overshoot_, period_);
}

float Tween::EasedContent(float loopPosition, int loop) const {
  return static_cast<float>(ContentOf(loop, loopPosition));
}

double Tween::ContentOf(int loop, double position) const {
  // Yoyo plays every other loop backwards.
  if (loopType_ == LoopType::Yoyo && (loop % 2) == 1) return LoopDuration() - position;
  return position;
}

// ---- control -----------------------------------------------------------------------------

bool Tween::RefuseSequenced(const char* operation) const {
  if (!sequenced_) return false;
  Log::Warning(std::string("Tween.") + operation + " > this tween is part of a sequence; control the sequence");
  return true;
}

void Tween::Fire(const Callback& cb) {
  if (!cb) return;
  // Assigning to the member while it runs would destroy the function being executed; the copy
  // keeps it alive until it returns.
  Callback copy = cb;  // the callback may replace itself
  copy();
}

// Two flags are needed because From() reads the values itself and sets started_. Startup must then
// be skipped, yet OnStart still has to run once when the tween first moves.
void Tween::EnsureStarted() {
  if (!started_) {
    started_ = true;
    Startup();
  }
  if (!startFired_) {
    startFired_ = true;
    Fire(onStart_);
  }
}

void Tween::Play() {
  if (!active_ || RefuseSequenced("Play")) return;
  // A completed tween has nowhere left to go forwards; Restart or PlayBackwards clears complete_
  // first.
  if (complete_ && !backwards_) return;
  if (!playing_) {
    playing_ = true;
    playFired_ = true;
    Fire(onPlay_);
  }
}

void Tween::Pause() {
  if (!active_ || RefuseSequenced("Pause")) return;
  if (playing_) {
    playing_ = false;
    Fire(onPause_);
  }
}

void Tween::TogglePause() {
  if (playing_) Pause();
  else Play();
}

// Shows the start state and clears the clock, but leaves started_ and startFired_ set. A restarted
// tween therefore reuses its first start values and does not run OnStart again.
void Tween::ResetToStart(bool fireCallbacks) {
  if (started_) {
    // A zero-length tween is "before its start" at content -1.
    if (LoopDuration() <= 0.0f) {
      // Content -1 makes a tweener show its start value; content 0 would show its end, because
      // zero length counts as fully elapsed.
      if (complete_) ApplyContent(0.0f, -1.0f, 0, false, fireCallbacks);
    } else if (total_ > 0.0 || loopIndex_ > 0 || complete_) {
      ApplyContent(static_cast<float>(ContentOf(loopIndex_, position_)), 0.0f, 0, false, fireCallbacks);
    }
  }
  total_ = position_ = 0.0;
  loopIndex_ = completedLoops_ = 0;
  loopStart_ = true;
  complete_ = false;
}

void Tween::Restart(bool includeDelay) {
  if (!active_ || RefuseSequenced("Restart")) return;
  // Holds a reference for the rest of the call, since a callback may drop the last outside handle.
  // Unlike shared_from_this, this gives null and does not throw when no shared_ptr owns the tween.
  auto self = weak_from_this().lock();
  ResetToStart(false);
  if (includeDelay) delayElapsed_ = 0.0f;
  else delayElapsed_ = delay_;
  backwards_ = false;
  bool was = playing_;
  playing_ = true;
  if (!was || !playFired_) {
    playFired_ = true;
    Fire(onPlay_);
  }
}

void Tween::Rewind(bool includeDelay) {
  if (!active_ || RefuseSequenced("Rewind")) return;
  auto self = weak_from_this().lock();
  // Read before ResetToStart zeroes these fields; OnRewind is skipped for a tween that had not
  // moved.
  bool moved = total_ > 0.0 || loopIndex_ > 0;
  ResetToStart(false);
  if (includeDelay) delayElapsed_ = 0.0f;
  playing_ = false;
  backwards_ = false;
  if (moved) Fire(onRewind_);
}

void Tween::Complete() {
  if (!active_ || complete_ || RefuseSequenced("Complete")) return;
  auto self = weak_from_this().lock();
  // Completing skips whatever is left of the delay, and EnsureStarted then reads the start values
  // so there is an end state to show.
  delayElapsed_ = delay_;
  EnsureStarted();
  if (!active_) return;
  backwards_ = false;
  float d = LoopDuration();
  if (loops_ < 0 && d > 0.0f) {
    // Endless loops: finish the loop under way.
    ApplyContent(static_cast<float>(ContentOf(loopIndex_, position_)), static_cast<float>(ContentOf(loopIndex_, d)),
                 loopIndex_, loopStart_ && position_ <= 0.0, true);
    if (!active_) return;
    position_ = d;
    // With 2 s loops and loopIndex_ 3, total_ becomes 3 * 2 + 2 = 8 and completedLoops_ becomes 4.
    total_ = static_cast<double>(loopIndex_) * d + d;
    completedLoops_ = loopIndex_ + 1;
    Fire(onUpdate_);
    FinishComplete();
    return;
  }
  // MoveTo clamps this to the real end, so the remaining loops are walked with their callbacks and
  // FinishComplete runs from there.
  MoveTo(std::numeric_limits<double>::max(), true);
}

void Tween::FinishComplete() {
  if (!active_) return;
  complete_ = true;
  // A child stays playing and is not killed, because its sequence may drive it again in another
  // loop or backwards.
  if (sequenced_) {
    Fire(onComplete_);
    return;
  }
  playing_ = false;
  Fire(onComplete_);
  // Both flags are tested again because OnComplete may have killed the tween or restarted it, and
  // a restart clears complete_.
  if (autoKill_ && active_ && complete_) Kill();
}

void Tween::Kill(bool complete) {
  if (!active_) return;
  if (sequenced_ && !killing_) {
    RefuseSequenced("Kill");
    return;
  }
  auto self = weak_from_this().lock();
  if (complete && !complete_) {
    Complete();
    // Complete may already have auto-killed the tween; going on would run OnKill a second time.
    if (!active_) return;
  }
  // Cleared before OnKilled and the callback, so a nested Kill from OnKill returns at once.
  active_ = false;
  playing_ = false;
  OnKilled();
  Fire(onKill_);
}

void Tween::Goto(float to, bool andPlay) {
  if (!active_ || RefuseSequenced("Goto")) return;
  auto self = weak_from_this().lock();
  delayElapsed_ = delay_;
  EnsureStarted();
  if (!active_) return;
  MoveTo(std::isfinite(to) ? std::max(0.0f, to) : 0.0, false);
  if (!active_) return;
  if (andPlay) Play();
  else playing_ = false;
}

void Tween::PlayBackwards() {
  if (!active_ || RefuseSequenced("PlayBackwards")) return;
  backwards_ = true;
  complete_ = false;
  playing_ = true;
}

void Tween::PlayForward() {
  if (!active_ || RefuseSequenced("PlayForward")) return;
  backwards_ = false;
  if (!complete_) playing_ = true;
}

// ---- time --------------------------------------------------------------------------------

void Tween::Update(float dt) {
  if (!active_ || sequenced_) return;
  auto self = weak_from_this().lock();
  // A tween bound to an object ends with it, paused or not.
  if (targetIndex_ != 0 && !target()) {
    Kill();
    return;
  }
  if (!playing_) return;
  if (!playFired_) {
    playFired_ = true;
    Fire(onPlay_);
    if (!active_ || !playing_) return;
  }
  // The negated comparison also catches NaN, so a bad step counts as no time passing.
  if (!(dt >= 0.0f) || !std::isfinite(dt)) dt = 0.0f;
  dt *= timeScale_;
  if (backwards_) {
    if (total_ <= 0.0) {
      playing_ = false;
      return;
    }
    MoveTo(total_ - dt, true);
    // Reaching 0 backwards stops the tween and runs OnRewind; the delay is not played in reverse.
    if (active_ && total_ <= 0.0) {
      playing_ = false;
      Fire(onRewind_);
    }
    return;
  }
  if (delayElapsed_ < delay_) {
    delayElapsed_ += dt;
    if (delayElapsed_ < delay_) return;
    // Time beyond the delay carries over into the motion. With a delay of 0.5, 0.4 already waited
    // and a step of 0.25, the tween moves by 0.15 in this same update.
    dt = delayElapsed_ - delay_;
    delayElapsed_ = delay_;
  }
  EnsureStarted();
  if (!active_) return;
  MoveTo(total_ + dt, true);
}

// Fields are updated after the content they describe has been shown, so a kill inside ApplyContent
// leaves the old time in place. With fire false, update and step callbacks stay silent, but
// arriving at the end still goes through FinishComplete.
void Tween::MoveTo(double total, bool fire) {
  const double d = LoopDuration();
  if (d <= 0.0) {
    // Zero length: shows its end and completes at once, whatever its loops.
    if (complete_) return;
    ApplyContent(0.0f, 0.0f, 0, loopStart_, fire);
    loopStart_ = false;
    if (!active_) return;
    total_ = position_ = 0.0;
    completedLoops_ = loops_ < 0 ? 1 : loops_;
    if (fire) Fire(onUpdate_);
    if (!active_) return;
    FinishComplete();
    return;
  }
  const bool finite = loops_ >= 0;
  const double end = finite ? d * loops_ : std::numeric_limits<double>::infinity();
  if (!(total >= 0.0)) total = 0.0;
  if (total > end) total = end;
  const int lastLoop = finite ? loops_ - 1 : std::numeric_limits<int>::max();

  // The cap keeps the exact end inside the last loop. For 3 loops of 2 s, time 2 belongs to loop 1
  // at position 0, while time 6 gives loop 2 at position 2, not a fourth loop.
  auto loopOf = [&](double t) {
    double k = std::floor(t / d);
    if (k > lastLoop) k = lastLoop;
    return static_cast<int>(std::min<double>(k, std::numeric_limits<int>::max() - 1));
  };

  if (total >= total_) {
    int k = loopIndex_;
    double pos = position_;
    int newK = loopOf(total);
    double newPos = total - static_cast<double>(newK) * d;
    if (newK - k > kMaxLoopsPerMove) {
      // Skip whole loops without showing each one.
      k = newK - 1;
      pos = 0.0;
    }
    while (k < newK) {
      ApplyContent(static_cast<float>(ContentOf(k, pos)), static_cast<float>(ContentOf(k, d)), k,
                   loopStart_ && pos <= 0.0, fire);
      loopStart_ = false;
      if (!active_) return;
      completedLoops_ = k + 1;
      if (fire) Fire(onStepComplete_);
      if (!active_) return;
      ++k;
      pos = 0.0;
      loopIndex_ = k;
      position_ = 0.0;
      // Rebuilt from the loop number rather than by adding steps, so rounding errors do not pile
      // up over many loops.
      total_ = static_cast<double>(k) * d;
      // A restarting loop first goes back to the beginning (quietly).
      if (ResetsOnLoop()) ApplyContent(static_cast<float>(d), 0.0f, k, false, false);
      // Tells the next ApplyContent that a loop begins, so a sequence runs callbacks placed
      // exactly at 0 again.
      loopStart_ = true;
    }
    ApplyContent(static_cast<float>(ContentOf(k, pos)), static_cast<float>(ContentOf(k, newPos)), k,
                 loopStart_ && pos <= 0.0, fire);
    loopStart_ = false;
    if (!active_) return;
    loopIndex_ = k;
    position_ = newPos;
    total_ = total;
    completedLoops_ = k;
    if (fire) Fire(onUpdate_);
    if (!active_) return;
    if (finite && total >= end) {
      completedLoops_ = loops_;
      if (fire) Fire(onStepComplete_);
      if (!active_) return;
      FinishComplete();
    }
    return;
  }

  // Backwards.
  complete_ = false;
  int newK = loopOf(total);
  double newPos = total - static_cast<double>(newK) * d;
  if (newK == loopIndex_) {
    ApplyContent(static_cast<float>(ContentOf(loopIndex_, position_)), static_cast<float>(ContentOf(newK, newPos)),
                 newK, false, fire);
    if (!active_) return;
    position_ = newPos;
    total_ = total;
    completedLoops_ = newK;
  } else {
    // Across loops: back to the start, then quietly forward to the time.
    ResetToStart(false);
    // total_ is 0 after the reset, so the nested call takes the forward branch. Going from 4.5 to
    // 3.5 with 2 s loops resets to 0 and then advances silently to loop 1, position 1.5.
    if (!active_) return;
    if (total > 0.0) MoveTo(total, false);
  }
  if (fire && active_) Fire(onUpdate_);
}

// ---- tweener -----------------------------------------------------------------------------

Tweener::Tweener(float duration) : duration_(std::isfinite(duration) ? std::max(0.0f, duration) : 0.0f) {}

// ---- sequence ----------------------------------------------------------------------------

Sequence::Sequence() { ease_ = Ease::Linear; }

// Time the item occupies, including the child's delay: delay 0.5 with 3 loops of 1 s gives 3.5. An
// endless child counts as one loop.
float Sequence::Item::Span() const {
  if (!tween) return 0.0f;
  int loops = tween->loops_ < 0 ? 1 : tween->loops_;
  return tween->delay_ + tween->LoopDuration() * static_cast<float>(loops);
}

// A null pointer argument means no tween is involved (intervals, callbacks), so only the
// sequence's own state is checked. A pointer to an empty shared_ptr is a missing tween and is
// refused.
bool Sequence::CanAdd(const std::shared_ptr<Tween>* tween, const char* operation) const {
  std::string op = std::string("Sequence.") + operation + " > ";
  if (!active_) return false;
  if (started_) {
    Log::Warning(op + "the sequence has started; it can no longer change");
    return false;
  }
  if (!tween) return true;
  const auto& t = *tween;
  if (!t) {
    Log::Warning(op + "no tween given");
    return false;
  }
  if (t.get() == this || !t->active_ || t->sequenced_ || t->total_ > 0.0) {
    Log::Warning(op + "the tween is killed, already running, or already in a sequence");
    return false;
  }
  return true;
}

void Sequence::Adopt(const std::shared_ptr<Tween>& tween) {
  tween->sequenced_ = true;
  tween->playing_ = true;
  // The child must survive its own completion so the sequence can rewind or repeat it. Its own
  // Update does nothing from now on, so its timeScale_ has no effect inside the sequence.
  tween->autoKill_ = false;
  tween->seqLocal_ = -1.0f;
}

// Appending 2 s, appending 1 s and joining 3 s gives starts 0, 2 and 2 and a duration of 5. The
// duration grows here, once, so a child's delay and loops should be set before it is added.
Sequence& Sequence::Append(const std::shared_ptr<Tween>& tween) {
  if (!CanAdd(&tween, "Append")) return *this;
  Adopt(tween);
  Item item{duration_, tween, nullptr};
  lastStart_ = item.start;
  Grow(item.start + item.Span());
  items_.push_back(std::move(item));
  return *this;
}

Sequence& Sequence::Join(const std::shared_ptr<Tween>& tween) {
  if (!CanAdd(&tween, "Join")) return *this;
  Adopt(tween);
  // lastStart_ is left alone, so several joins in a row share one start.
  Item item{lastStart_, tween, nullptr};
  Grow(item.start + item.Span());
  items_.push_back(std::move(item));
  return *this;
}

Sequence& Sequence::Insert(float atPosition, const std::shared_ptr<Tween>& tween) {
  if (!CanAdd(&tween, "Insert")) return *this;
  Adopt(tween);
  Item item{std::isfinite(atPosition) ? std::max(0.0f, atPosition) : 0.0f, tween, nullptr};
  lastStart_ = item.start;
  Grow(item.start + item.Span());
  items_.push_back(std::move(item));
  return *this;
}

Sequence& Sequence::Prepend(const std::shared_ptr<Tween>& tween) {
  if (!CanAdd(&tween, "Prepend")) return *this;
  Adopt(tween);
  Item item{0.0f, tween, nullptr};
  float span = item.Span();
  // Items at 0 and 2 move to 1 and 3 when a tween of span 1 is put in front. A following Join
  // lines up with the new first item.
  for (auto& i : items_) i.start += span;
  duration_ += span;
  lastStart_ = 0.0f;
  items_.insert(items_.begin(), std::move(item));
  return *this;
}

Sequence& Sequence::AppendInterval(float interval) {
  if (!CanAdd(nullptr, "AppendInterval")) return *this;
  // No item is stored: the gap exists because the next Append starts at duration_.
  if (std::isfinite(interval) && interval > 0.0f) duration_ += interval;
  return *this;
}

Sequence& Sequence::PrependInterval(float interval) {
  if (!CanAdd(nullptr, "PrependInterval")) return *this;
  if (!std::isfinite(interval) || interval <= 0.0f) return *this;
  for (auto& i : items_) i.start += interval;
  duration_ += interval;
  // Moves along with the item it refers to, so a later Join still lines up.
  lastStart_ += interval;
  return *this;
}

Sequence& Sequence::AppendCallback(Callback cb) { return InsertCallback(duration_, std::move(cb)); }

Sequence& Sequence::InsertCallback(float atPosition, Callback cb) {
  if (!CanAdd(nullptr, "InsertCallback") || !cb) return *this;
  float at = std::isfinite(atPosition) ? std::max(0.0f, atPosition) : 0.0f;
  // Extends the timeline when the callback lies past the end; otherwise playback would never reach
  // it.
  Grow(at);
  items_.push_back(Item{at, nullptr, std::move(cb)});
  return *this;
}

Sequence& Sequence::PrependCallback(Callback cb) {
  if (!CanAdd(nullptr, "PrependCallback") || !cb) return *this;
  // Nothing is shifted; being first in the list makes it run before other items at time 0 when
  // playing forwards.
  items_.insert(items_.begin(), Item{0.0f, nullptr, std::move(cb)});
  return *this;
}

Sequence& Sequence::JoinCallback(Callback cb) { return InsertCallback(lastStart_, std::move(cb)); }

// local counts from the child's slot and includes its delay: with delay 0.5, local 2 becomes
// MoveTo(1.5). Within the delay, a child that had already moved is taken back to 0.
void Sequence::DriveChild(Tween& child, float local, bool fire) {
  child.seqLocal_ = local;
  if (local < child.delay_) {
    child.delayElapsed_ = local;
    if (child.started_ && (child.total_ > 0.0 || child.loopIndex_ > 0 || child.complete_)) child.MoveTo(0.0, fire);
    return;
  }
  child.delayElapsed_ = child.delay_;
  child.EnsureStarted();
  if (!child.active_) return;
  child.MoveTo(static_cast<double>(local - child.delay_), fire);
}

void Sequence::ApplyContent(float from, float to, int, bool startingLoop, bool fire) {
  const float d = duration_;
  if (d > 0.0f) {
    // The sequence's ease bends its whole timeline, so children and callbacks see eased time. Both
    // ends are converted the same way, so consecutive steps still meet.
    from = EvaluateEaseAt(from / d) * d;
    to = EvaluateEaseAt(to / d) * d;
  } else {
    // Zero length: everything sits at 0; a reset comes as -1.
    from = 0.0f;
    to = to < 0.0f ? -1.0f : 0.0f;
  }
  auto self = weak_from_this().lock();
  if (to >= from) {
    for (std::size_t i = 0; i < items_.size() && active_; ++i) {
      Item& item = items_[i];
      if (!item.tween) {
        // The range excludes from and includes to, so touching steps do not run a callback twice:
        // one at 1.0 runs on 0.8 to 1.0 but not on 1.0 to 1.2. A starting loop also includes from,
        // or callbacks at 0 would be missed.
        bool reached = from < item.start || (startingLoop && item.start <= from);
        if (fire && reached && item.start <= to) Fire(item.callback);
        continue;
      }
      if (to < item.start) continue;  // not reached yet: its start values are read when it is
      // Capping at the span makes a large step land the child on its end state.
      float local = std::min(to - item.start, item.Span());
      // A finished child is not driven again, so it does not overwrite a later tween working on
      // the same value.
      if (item.tween->seqLocal_ == local) continue;
      DriveChild(*item.tween, local, fire);
    }
  } else {
    // Runs in reverse so that, when several tweens share a value, the item added earliest writes
    // last and its start value remains.
    for (std::size_t i = items_.size(); i-- > 0 && active_;) {
      Item& item = items_[i];
      if (!item.tween) {
        // Mirror of the forward range: it includes to and excludes from, so 1.2 to 1.0 runs a
        // callback at 1.0 and 1.0 to 0.8 does not.
        if (fire && to <= item.start && item.start < from) Fire(item.callback);
        continue;
      }
      if (item.tween->seqLocal_ < 0.0f) continue;  // never reached
      if (to <= item.start) {
        // Back at or before its start: as if never reached, showing its start values.
        Tween& child = *item.tween;
        child.ResetToStart(false);
        child.delayElapsed_ = 0.0f;
        // Back to the unreached mark, so further backward steps skip this child and the next
        // forward pass drives it again.
        child.seqLocal_ = -1.0f;
        continue;
      }
      float local = std::clamp(to - item.start, 0.0f, item.Span());
      if (item.tween->seqLocal_ == local) continue;
      DriveChild(*item.tween, local, fire);
    }
  }
}

// Children are ended directly, without Kill, so their own OnKill callbacks do not run. The nested
// OnKilled call carries this down into sequences inside sequences.
void Sequence::OnKilled() {
  for (auto& item : items_) {
    if (!item.tween || !item.tween->active_) continue;
    item.tween->active_ = false;
    item.tween->playing_ = false;
    item.tween->OnKilled();
  }
}

}  // namespace engine
