#pragma once
// Tweens: values driven over time. A Tween is either a Tweener (one value through a getter and
// a setter: positions, rotations, scales, colours, any number) or a Sequence (a timeline of
// tweens, intervals and callbacks). Tweens are owned by the Runtime's TweenManager and handed
// out as std::shared_ptr, so a handle never dangles: once killed, a tween stays readable and
// IsActive() is false, and every control call on it does nothing.
//
// Life of a tween: created playing (Pause() to hold it), it waits its delay, starts (its start
// values are read from the getter at that moment, lazily, so tweens chained in a sequence on
// the same value follow each other), runs its loops and completes; with auto-kill (default) it
// is killed after completing. A tween bound to a target (SetTarget; the shortcuts bind their
// transform or component) is killed as soon as the target is destroyed.
//
// Time: each tween advances in its update pass (Normal: after the behaviours' Update; Late:
// after LateUpdate; Fixed: each fixed step; Manual: Tweens::ManualUpdate) by the scaled frame
// time, or the unscaled one when independent of the time scale, times its own timeScale and
// Tweens::timeScale().
//
// A tween inside a sequence is driven by the sequence only: its own Play/Pause/Kill calls are
// refused with a warning; its delay and (finite) loops are part of its span in the sequence.
#include <cmath>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

#include "engine/core/fields.h"
#include "engine/core/object.h"
#include "engine/tween/animation_curve.h"
#include "engine/tween/ease.h"

namespace engine {

enum class LoopType { Restart = 0, Yoyo = 1, Incremental = 2 };
enum class UpdateType { Normal = 0, Late = 1, Fixed = 2, Manual = 3 };
// How a rotation tween reads its end angles: the shortest way per axis (Fast), the full way
// written (FastBeyond360), or added to the current angles about the world or local axes.
enum class RotateMode { Fast = 0, FastBeyond360 = 1, WorldAxisAdd = 2, LocalAxisAdd = 3 };

class Sequence;
class TweenManager;

class Tween : public std::enable_shared_from_this<Tween> {
 public:
  using Callback = std::function<void()>;
  virtual ~Tween();
  Tween(const Tween&) = delete;
  Tween& operator=(const Tween&) = delete;

  // ---- settings ----
  Tween& SetDelay(float seconds);
  Tween& SetEase(Ease ease);
  Tween& SetEase(Ease ease, float overshoot);
  Tween& SetEase(Ease ease, float amplitude, float period);
  Tween& SetEase(const AnimationCurve& curve);
  Tween& SetEase(std::function<float(float)> curve);
  // loops -1 loops for ever; 0 and 1 play once. A sequence treats Incremental as Restart.
  Tween& SetLoops(int loops, LoopType loopType = LoopType::Restart);
  // The end value is added to the start value (read when the tween starts).
  Tween& SetRelative(bool relative = true);
  Tween& SetUpdate(UpdateType updateType, bool isIndependentUpdate = false);
  Tween& SetUpdate(bool isIndependentUpdate);
  Tween& SetAutoKill(bool autoKill = true);
  // Binds the tween to an engine object: killed when it is destroyed; found by Tweens::Kill(target).
  Tween& SetTarget(const Object* target);
  Tween& SetId(std::string id);
  Tween& SetTimeScale(float scale);

  Tween& OnStart(Callback cb);
  Tween& OnPlay(Callback cb);
  Tween& OnPause(Callback cb);
  Tween& OnUpdate(Callback cb);
  Tween& OnStepComplete(Callback cb);
  Tween& OnComplete(Callback cb);
  Tween& OnKill(Callback cb);
  Tween& OnRewind(Callback cb);

  // ---- control ----
  void Play();
  void Pause();
  void TogglePause();
  // Back to the start (the delay too unless told otherwise), then playing.
  void Restart(bool includeDelay = true);
  // Back to the start, paused.
  void Rewind(bool includeDelay = true);
  // To the end state, running OnComplete (a tween looping for ever ends its current loop).
  void Complete();
  // Ends the tween; with complete, Complete() runs first. OnKill runs once.
  void Kill(bool complete = false);
  // To a time (seconds, loops included, delay excluded); plays on when andPlay.
  void Goto(float to, bool andPlay = false);
  void PlayBackwards();
  void PlayForward();

  // ---- state ----
  bool IsActive() const { return active_; }
  bool IsPlaying() const { return active_ && playing_; }
  bool IsComplete() const { return complete_; }
  bool IsBackwards() const { return backwards_; }
  bool IsInitialized() const { return started_; }
  bool isSequenced() const { return sequenced_; }
  // Seconds of one loop, or of all loops (infinite for endless loops).
  float Duration(bool includeLoops = true) const;
  float Elapsed(bool includeLoops = true) const;
  float ElapsedPercentage(bool includeLoops = true) const;
  float Delay() const { return delay_; }
  float ElapsedDelay() const { return delayElapsed_; }
  int CompletedLoops() const { return completedLoops_; }
  int Loops() const { return loops_; }
  LoopType loopType() const { return loopType_; }
  UpdateType updateType() const { return updateType_; }
  bool isIndependentUpdate() const { return independent_; }
  bool isRelative() const { return relative_; }
  bool isFrom() const { return from_; }
  Ease ease() const { return ease_; }
  bool autoKill() const { return autoKill_; }
  float timeScale() const { return timeScale_; }
  const std::string& id() const { return id_; }
  // The bound target while it lives.
  Object* target() const;
  bool hasTarget() const { return targetIndex_ != 0; }

  // Advances by dt seconds of this tween's clock (the manager calls it; Manual tweens too).
  void Update(float dt);

 protected:
  Tween();
  virtual float LoopDuration() const = 0;
  // Reads start values (tweeners) the first time the tween runs.
  virtual void Startup() {}
  // Shows the state at `to` content seconds (0..LoopDuration) of loop `loop`, coming from `from`.
  // startingLoop: this is the first application since the loop began at 0.
  virtual void ApplyContent(float from, float to, int loop, bool startingLoop, bool fireCallbacks) = 0;
  virtual void OnKilled() {}
  // Whether a new loop starts again from the beginning (sequences treat Incremental so).
  virtual bool ResetsOnLoop() const { return loopType_ == LoopType::Restart; }
  float EasedContent(float loopPosition, int loop) const;
  float EvaluateEaseAt(float t) const;

  void Fire(const Callback& cb);
  void EnsureStarted();

  // Moves to a total elapsed time (0..Duration), applying content, loops and callbacks.
  void MoveTo(double total, bool fireCallbacks);
  double ContentOf(int loop, double position) const;
  void ResetToStart(bool fireCallbacks);
  void FinishComplete();
  bool RefuseSequenced(const char* operation) const;

  friend class Sequence;
  friend class TweenManager;

  bool active_ = true;
  bool playing_ = true;
  bool complete_ = false;
  bool backwards_ = false;
  bool started_ = false;
  bool startFired_ = false;
  bool playFired_ = false;
  bool sequenced_ = false;
  bool killing_ = false;
  bool relative_ = false;
  bool from_ = false;
  bool autoKill_ = true;
  bool independent_ = false;
  bool loopStart_ = true;
  UpdateType updateType_ = UpdateType::Normal;
  Ease ease_ = Ease::OutQuad;
  float overshoot_ = kDefaultOvershoot;
  float period_ = 0.0f;
  std::function<float(float)> customEase_;
  int loops_ = 1;
  LoopType loopType_ = LoopType::Restart;
  float delay_ = 0.0f;
  float delayElapsed_ = 0.0f;
  float timeScale_ = 1.0f;
  double total_ = 0.0;     // elapsed, loops included, delay excluded
  double position_ = 0.0;  // within the current loop
  int loopIndex_ = 0;
  int completedLoops_ = 0;
  float seqLocal_ = -1.0f;  // inside a sequence: the local time it was last driven to
  std::string id_;
  uint32_t targetIndex_ = 0;
  uint32_t targetGeneration_ = 0;
  int64_t order_ = 0;

  Callback onStart_, onPlay_, onPause_, onUpdate_, onStepComplete_, onComplete_, onKill_, onRewind_;
};

// One value driven from its start to its end value.
class Tweener : public Tween {
 public:
  float duration() const { return duration_; }
  // Runs from the given end value to the current value (read now, and shown at once).
  virtual Tweener& From(bool isRelative = false) = 0;

 protected:
  explicit Tweener(float duration);
  float LoopDuration() const override { return duration_; }
  float duration_ = 0.0f;
};

// A Tweener of one value type T (float, double, int, Vector2/3/4, Color). Custom kinds
// (rotations, punches, shakes) replace how the change is taken and how a value is made.
template <class T>
class TweenerCore : public Tweener {
 public:
  using Getter = std::function<T()>;
  using Setter = std::function<void(T)>;
  // change = end - start by default; a rotation picks the shortest way here.
  using ChangeFn = std::function<T(const T& start, const T& end)>;
  // value = start + change * eased by default; punches and shakes shape their own.
  using ValueFn = std::function<T(const T& start, const T& change, float eased, float linear)>;

  TweenerCore(Getter getter, Setter setter, T endValue, float duration)
      : Tweener(duration), endValue(endValue), getter_(std::move(getter)), setter_(std::move(setter)) {}

  T startValue{};
  T endValue{};
  T changeValue{};
  ChangeFn changeFn;
  ValueFn valueFn;

  TweenerCore& From(bool isRelative = false) override {
    if (started_ || !active_) return *this;
    from_ = true;
    T current = getter_ ? getter_() : T{};
    T given = endValue;
    endValue = current;
    startValue = isRelative ? current + given : given;
    changeValue = changeFn ? changeFn(startValue, endValue) : endValue - startValue;
    started_ = true;
    Set(startValue);
    return *this;
  }
  // A new end value; with snapStartValue the start is read again now.
  void ChangeEndValue(T newEnd, bool snapStartValue = false) {
    endValue = newEnd;
    if (snapStartValue && getter_) startValue = getter_();
    if (started_) changeValue = changeFn ? changeFn(startValue, endValue) : endValue - startValue;
  }
  void ChangeStartValue(T newStart) {
    startValue = newStart;
    if (started_) changeValue = changeFn ? changeFn(startValue, endValue) : endValue - startValue;
  }

 protected:
  void Startup() override {
    startValue = getter_ ? getter_() : T{};
    if (relative_) endValue = startValue + endValue;
    changeValue = changeFn ? changeFn(startValue, endValue) : endValue - startValue;
  }
  void ApplyContent(float, float to, int loop, bool, bool) override {
    float d = LoopDuration();
    // A zero-length tween shows its end, or its start when reset (content -1).
    float linear = d > 0.0f ? to / d : (to < 0.0f ? 0.0f : 1.0f);
    float eased = EvaluateEaseAt(linear);
    T base = startValue;
    // Incremental loops move on from where the previous loop ended.
    if (loopType_ == LoopType::Incremental && loop > 0) base = base + changeValue * static_cast<float>(loop);
    Set(valueFn ? valueFn(base, changeValue, eased, linear) : Lerp(base, changeValue, eased));
  }
  static T Lerp(const T& base, const T& change, float eased) {
    if constexpr (std::is_integral_v<T>) {
      return static_cast<T>(base + static_cast<T>(std::lround(static_cast<double>(change) * eased)));
    } else {
      return base + change * eased;
    }
  }
  void Set(const T& v) {
    if (setter_) setter_(v);
  }

 private:
  Getter getter_;
  Setter setter_;
};

class Sequence : public Tween {
 public:
  Sequence();

  // Adds after everything so far.
  Sequence& Append(const std::shared_ptr<Tween>& tween);
  // Adds at the start of the last added tween (runs together with it).
  Sequence& Join(const std::shared_ptr<Tween>& tween);
  // Adds at a time (seconds from the sequence start).
  Sequence& Insert(float atPosition, const std::shared_ptr<Tween>& tween);
  // Adds before everything, pushing what is there later.
  Sequence& Prepend(const std::shared_ptr<Tween>& tween);
  Sequence& AppendInterval(float interval);
  Sequence& PrependInterval(float interval);
  Sequence& AppendCallback(Callback cb);
  Sequence& InsertCallback(float atPosition, Callback cb);
  Sequence& PrependCallback(Callback cb);
  Sequence& JoinCallback(Callback cb);

  int itemCount() const { return static_cast<int>(items_.size()); }

 protected:
  float LoopDuration() const override { return duration_; }
  void ApplyContent(float from, float to, int loop, bool startingLoop, bool fireCallbacks) override;
  void OnKilled() override;
  bool ResetsOnLoop() const override { return loopType_ != LoopType::Yoyo; }

 private:
  struct Item {
    float start = 0.0f;
    std::shared_ptr<Tween> tween;  // none for a callback
    Callback callback;
    float Span() const;
  };
  bool CanAdd(const std::shared_ptr<Tween>* tween, const char* operation) const;
  void Adopt(const std::shared_ptr<Tween>& tween);
  void Grow(float end) {
    if (end > duration_) duration_ = end;
  }
  static void DriveChild(Tween& child, float local, bool fireCallbacks);

  std::vector<Item> items_;
  float duration_ = 0.0f;
  float lastStart_ = 0.0f;
};

}  // namespace engine

ENGINE_ENUM_NAMES(engine::LoopType, {engine::LoopType::Restart, "Restart"}, {engine::LoopType::Yoyo, "Yoyo"},
                  {engine::LoopType::Incremental, "Incremental"});
ENGINE_ENUM_NAMES(engine::UpdateType, {engine::UpdateType::Normal, "Normal"}, {engine::UpdateType::Late, "Late"},
                  {engine::UpdateType::Fixed, "Fixed"}, {engine::UpdateType::Manual, "Manual"});
ENGINE_ENUM_NAMES(engine::RotateMode, {engine::RotateMode::Fast, "Fast"},
                  {engine::RotateMode::FastBeyond360, "FastBeyond360"},
                  {engine::RotateMode::WorldAxisAdd, "WorldAxisAdd"}, {engine::RotateMode::LocalAxisAdd, "LocalAxisAdd"});
