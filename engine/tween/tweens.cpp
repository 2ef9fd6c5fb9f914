/*
 * Builds tweens and steers them by target. The transform shortcuts wrap a property in a getter and
 * setter lambda and pass through Bound to To, which registers the tween with the current
 * TweenManager; punches and shakes also replace the tween's change and value functions to add an
 * offset to the start value. The steering calls work on the snapshot returned by ActiveTweens, so
 * tweens driven by a sequence are not reached directly. Global settings are read from and written
 * to the same manager.
 */
#include "engine/tween/tweens.h"

#include <algorithm>
#include <cmath>

#include "engine/core/ref.h"
#include "engine/math/mathf.h"
#include "engine/math/quaternion.h"
#include "engine/math/random.h"

namespace engine {
namespace {

// Registers the tween through To first and sets its target afterwards; that target is what Kill,
// Pause and the other steering calls compare against.
template <class T>
std::shared_ptr<TweenerCore<T>> Bound(Transform* target, std::function<T()> getter, std::function<void(T)> setter,
                                      T endValue, float duration) {
  auto t = Tweens::To<T>(std::move(getter), std::move(setter), endValue, duration);
  t->SetTarget(target);
  return t;
}

// Takes the short way round on each axis separately: from 350 to 10 degrees the change is +20, not
// -340.
Vector3 ShortestEulerChange(const Vector3& start, const Vector3& end) {
  return {Mathf::DeltaAngle(start.x, end.x), Mathf::DeltaAngle(start.y, end.y), Mathf::DeltaAngle(start.z, end.z)};
}

// Offset of a punch at linear time x: swings with a linearly decaying amplitude.
float PunchShape(float x, int vibrato, float elasticity) {
  // The sine makes `vibrato` half swings over x from 0 to 1, alternating outwards and back. With
  // vibrato 2 and elasticity 0.5, x = 0.25 gives 1 * 0.75 = 0.75, and x = 0.75 gives -1 * 0.5 *
  // 0.25 = -0.125. A vibrato below 1 counts as 1.
  float s = std::sin(Mathf::PI * static_cast<float>(std::max(1, vibrato)) * x);
  // Only the backward half swings are scaled, so elasticity 0 flattens them to the start value.
  if (s < 0.0f) s *= std::clamp(elasticity, 0.0f, 1.0f);
  return s * (1.0f - x);
}

// The end value is a dummy zero: the replaced valueFn ignores end and change and computes start
// plus offset. As PunchShape is 0 at both ends, up to rounding, the property finishes where it
// started.
std::shared_ptr<TweenerCore<Vector3>> Punch(Transform* target, std::function<Vector3()> getter,
                                            std::function<void(Vector3)> setter, Vector3 punch, float duration,
                                            int vibrato, float elasticity) {
  auto t = Bound<Vector3>(target, std::move(getter), std::move(setter), Vector3::zero(), duration);
  t->changeFn = [](const Vector3&, const Vector3&) { return Vector3::zero(); };
  t->valueFn = [punch, vibrato, elasticity](const Vector3& start, const Vector3&, float eased, float) {
    return start + punch * PunchShape(eased, vibrato, elasticity);
  };
  // PunchShape expects linear time; another ease would bunch up the swings and shift the decay.
  t->SetEase(Ease::Linear);
  return t;
}

std::vector<Vector3> ShakePoints(float duration, Vector3 strength, int vibrato, float randomness, bool fadeOut) {
  // One offset per vibrato beat: vibrato 10 over 0.5 seconds gives 5. Negative inputs count as 0,
  // the result is at least 1, and the cap of 1000 bounds the memory of long shakes.
  int n = std::max(1, static_cast<int>(std::lround(std::max(0, vibrato) * std::max(0.0f, duration))));
  n = std::min(n, 1000);
  // Each shake takes the next counter value as its seed, so successive shakes differ while the
  // same sequence of shakes on a fresh manager repeats exactly.
  Random::State rs = Random::StateFromSeed(static_cast<int>(TweenManager::current().NextShakeSeed()));
  auto draw = [&rs] { return Random::FloatFromDraw(Random::Step(rs)); };
  float blend = std::clamp(randomness, 0.0f, 180.0f) / 180.0f;
  std::vector<Vector3> points;
  // The zero offsets at the front and the back make the path leave from and return to the start
  // value, so the list holds n + 2 points.
  points.push_back(Vector3::zero());
  Vector3 dir{1.0f, 0.0f, 0.0f};
  for (int i = 0; i < n; ++i) {
    // Braced initialisation evaluates left to right, which fixes the draws to x, y, z order. Plain
    // call arguments would have no such order and could break repeatability.
    Vector3 random{draw() * 2.0f - 1.0f, draw() * 2.0f - 1.0f, draw() * 2.0f - 1.0f};
    // A vector this short has no dependable direction to normalise, so a fixed one replaces it.
    if (random.sqrMagnitude() < 1e-6f) random = {0.0f, 1.0f, 0.0f};
    random = random.normalized();
    // Mixes the reverse of the last direction with the random one. Randomness 0 flips between -x
    // and +x, 90 weighs both equally, and 180 uses the random direction alone.
    Vector3 next = (-dir) * (1.0f - blend) + random * blend;
    // The two parts can cancel, for example at equal weights when the random direction matches the
    // last one; the random direction is then used unmixed.
    dir = next.sqrMagnitude() > 1e-6f ? next.normalized() : random;
    // With n = 5 the fade runs 1, 0.8, 0.6, 0.4, 0.2, and the closing zero point completes it.
    float amp = fadeOut ? 1.0f - static_cast<float>(i) / static_cast<float>(n) : 1.0f;
    points.push_back(Vector3::Scale(dir, strength) * amp);
  }
  points.push_back(Vector3::zero());
  return points;
}

std::shared_ptr<TweenerCore<Vector3>> Shake(Transform* target, std::function<Vector3()> getter,
                                            std::function<void(Vector3)> setter, float duration, Vector3 strength,
                                            int vibrato, float randomness, bool fadeOut) {
  // The path is drawn once, when the tween is made, and held by shared_ptr so that copies of the
  // value function share one list. Replays therefore follow the same path.
  auto points = std::make_shared<std::vector<Vector3>>(ShakePoints(duration, strength, vibrato, randomness, fadeOut));
  auto t = Bound<Vector3>(target, std::move(getter), std::move(setter), Vector3::zero(), duration);
  t->changeFn = [](const Vector3&, const Vector3&) { return Vector3::zero(); };
  t->valueFn = [points](const Vector3& start, const Vector3&, float eased, float) {
    const auto& p = *points;
    // Maps progress onto the segments between points. With 7 points, 0.25 gives x = 1.5, halfway
    // between points 1 and 2.
    float x = std::clamp(eased, 0.0f, 1.0f) * static_cast<float>(p.size() - 1);
    // At progress 1 the index would be the last point, which has no successor; the limit keeps i
    // on the last segment with f = 1. The list has at least 3 points, so size - 2 cannot wrap.
    auto i = std::min(p.size() - 2, static_cast<std::size_t>(x));
    float f = x - static_cast<float>(i);
    return start + Vector3::LerpUnclamped(p[i], p[i + 1], f);
  };
  t->SetEase(Ease::Linear);
  return t;
}

std::shared_ptr<TweenerCore<Vector3>> RotateImpl(Transform* target, Vector3 end, float duration, RotateMode mode,
                                                 bool local) {
  // The lambdas hold a Ref instead of the raw pointer and check it on each call, because the tween
  // can outlive the transform.
  Ref<Transform> ref(target);
  // These modes tween an angle offset from zero and apply it to a stored rotation, so the turn is
  // not read back as Euler angles, which could jump or wrap.
  if (mode == RotateMode::WorldAxisAdd || mode == RotateMode::LocalAxisAdd) {
    // Adds `end` degrees to the rotation the tween starts from, about world or local axes.
    auto startRot = std::make_shared<Quaternion>(Quaternion::identity());
    auto t = Bound<Vector3>(
        target,
        [ref, startRot, local]() {
          // The getter has a side effect: it stores the current rotation as the base for the
          // setter and reports zero. Calling it again mid-tween would move that base.
          if (Transform* tr = ref.get()) *startRot = local ? tr->localRotation() : tr->rotation();
          return Vector3::zero();
        },
        [ref, startRot, local, mode](Vector3 v) {
          Transform* tr = ref.get();
          if (!tr) return;
          Quaternion add = Quaternion::Euler(v);
          // Multiplication order picks the axes: the added turn on the right acts about the
          // object's own axes, on the left about the axes of the space the rotation is expressed
          // in.
          Quaternion q = mode == RotateMode::LocalAxisAdd ? *startRot * add : add * *startRot;
          if (local) tr->localRotation(q);
          else tr->rotation(q);
        },
        end, duration);
    // Marks `end` as an amount to add to the zero start, not as a target orientation.
    t->SetRelative(true);
    return t;
  }
  auto t = Bound<Vector3>(
      target,
      [ref, local]() {
        Transform* tr = ref.get();
        return tr ? (local ? tr->localEulerAngles() : tr->eulerAngles()) : Vector3::zero();
      },
      [ref, local](Vector3 v) {
        Transform* tr = ref.get();
        if (!tr) return;
        if (local) tr->localRotation(Quaternion::Euler(v));
        else tr->rotation(Quaternion::Euler(v));
      },
      end, duration);
  if (mode == RotateMode::Fast) t->changeFn = ShortestEulerChange;
  return t;
}

}  // namespace

// The getter returns the captured `from` each time, so values already reported do not alter the
// start.
std::shared_ptr<TweenerCore<float>> Tweens::Virtual(float from, float to, float duration,
                                                    std::function<void(float)> onValue) {
  auto t = To<float>([from] { return from; }, std::move(onValue), to, duration);
  return t;
}

// A sequence is registered like any other tween, so the manager advances it and the steering calls
// can find it.
std::shared_ptr<engine::Sequence> Tweens::Sequence() {
  auto s = std::make_shared<engine::Sequence>();
  TweenManager::current().Add(s);
  return s;
}

// If the transform is gone, the getter falls back to zero and the setter does nothing. The other
// shortcuts below follow the same pattern.
std::shared_ptr<TweenerCore<Vector3>> Tweens::Move(Transform* target, Vector3 endValue, float duration) {
  Ref<Transform> ref(target);
  return Bound<Vector3>(
      target, [ref] { return ref ? ref->position() : Vector3::zero(); },
      [ref](Vector3 v) {
        if (Transform* t = ref.get()) t->position(v);
      },
      endValue, duration);
}

std::shared_ptr<TweenerCore<Vector3>> Tweens::LocalMove(Transform* target, Vector3 endValue, float duration) {
  Ref<Transform> ref(target);
  return Bound<Vector3>(
      target, [ref] { return ref ? ref->localPosition() : Vector3::zero(); },
      [ref](Vector3 v) {
        if (Transform* t = ref.get()) t->localPosition(v);
      },
      endValue, duration);
}

std::shared_ptr<TweenerCore<Vector3>> Tweens::Rotate(Transform* target, Vector3 end, float duration, RotateMode mode) {
  return RotateImpl(target, end, duration, mode, false);
}

std::shared_ptr<TweenerCore<Vector3>> Tweens::LocalRotate(Transform* target, Vector3 end, float duration,
                                                          RotateMode mode) {
  return RotateImpl(target, end, duration, mode, true);
}

// The fallback for a missing transform is one, the neutral scale, where the position shortcuts use
// zero.
std::shared_ptr<TweenerCore<Vector3>> Tweens::Scale(Transform* target, Vector3 endValue, float duration) {
  Ref<Transform> ref(target);
  return Bound<Vector3>(
      target, [ref] { return ref ? ref->localScale() : Vector3::one(); },
      [ref](Vector3 v) {
        if (Transform* t = ref.get()) t->localScale(v);
      },
      endValue, duration);
}

std::shared_ptr<TweenerCore<Vector3>> Tweens::Scale(Transform* target, float endValue, float duration) {
  return Scale(target, Vector3{endValue, endValue, endValue}, duration);
}

std::shared_ptr<TweenerCore<Vector3>> Tweens::PunchPosition(Transform* target, Vector3 punch, float duration,
                                                            int vibrato, float elasticity) {
  Ref<Transform> ref(target);
  return Punch(
      target, [ref] { return ref ? ref->localPosition() : Vector3::zero(); },
      [ref](Vector3 v) {
        if (Transform* t = ref.get()) t->localPosition(v);
      },
      punch, duration, vibrato, elasticity);
}

std::shared_ptr<TweenerCore<Vector3>> Tweens::PunchScale(Transform* target, Vector3 punch, float duration, int vibrato,
                                                         float elasticity) {
  Ref<Transform> ref(target);
  return Punch(
      target, [ref] { return ref ? ref->localScale() : Vector3::one(); },
      [ref](Vector3 v) {
        if (Transform* t = ref.get()) t->localScale(v);
      },
      punch, duration, vibrato, elasticity);
}

// The punch is added to the local Euler angles in degrees, and each write rebuilds the rotation
// from the sum.
std::shared_ptr<TweenerCore<Vector3>> Tweens::PunchRotation(Transform* target, Vector3 punch, float duration,
                                                            int vibrato, float elasticity) {
  Ref<Transform> ref(target);
  return Punch(
      target, [ref] { return ref ? ref->localEulerAngles() : Vector3::zero(); },
      [ref](Vector3 v) {
        if (Transform* t = ref.get()) t->localRotation(Quaternion::Euler(v));
      },
      punch, duration, vibrato, elasticity);
}

std::shared_ptr<TweenerCore<Vector3>> Tweens::ShakePosition(Transform* target, float duration, Vector3 strength,
                                                            int vibrato, float randomness, bool fadeOut) {
  Ref<Transform> ref(target);
  return Shake(
      target, [ref] { return ref ? ref->localPosition() : Vector3::zero(); },
      [ref](Vector3 v) {
        if (Transform* t = ref.get()) t->localPosition(v);
      },
      duration, strength, vibrato, randomness, fadeOut);
}

std::shared_ptr<TweenerCore<Vector3>> Tweens::ShakeScale(Transform* target, float duration, Vector3 strength,
                                                         int vibrato, float randomness, bool fadeOut) {
  Ref<Transform> ref(target);
  return Shake(
      target, [ref] { return ref ? ref->localScale() : Vector3::one(); },
      [ref](Vector3 v) {
        if (Transform* t = ref.get()) t->localScale(v);
      },
      duration, strength, vibrato, randomness, fadeOut);
}

std::shared_ptr<TweenerCore<Vector3>> Tweens::ShakeScale(Transform* target, float duration, float strength, int vibrato,
                                                         float randomness, bool fadeOut) {
  return ShakeScale(target, duration, Vector3{strength, strength, strength}, vibrato, randomness, fadeOut);
}

std::shared_ptr<TweenerCore<Vector3>> Tweens::ShakeRotation(Transform* target, float duration, Vector3 strength,
                                                            int vibrato, float randomness, bool fadeOut) {
  Ref<Transform> ref(target);
  return Shake(
      target, [ref] { return ref ? ref->localEulerAngles() : Vector3::zero(); },
      [ref](Vector3 v) {
        if (Transform* t = ref.get()) t->localRotation(Quaternion::Euler(v));
      },
      duration, strength, vibrato, randomness, fadeOut);
}

// No target is bound here, so Kill(target) and the like find this tween only after SetTarget.
std::shared_ptr<TweenerCore<Color>> Tweens::ToColor(std::function<Color()> getter, std::function<void(Color)> setter,
                                                    Color endValue, float duration) {
  return To<Color>(std::move(getter), std::move(setter), endValue, duration);
}

// The getter is copied into both lambdas because the setter needs it too. Each write rereads the
// colour and replaces only the alpha, so red, green and blue changes made during the tween
// survive. An empty getter reads as 0 and suppresses writes.
std::shared_ptr<TweenerCore<float>> Tweens::ToAlpha(std::function<Color()> getter, std::function<void(Color)> setter,
                                                    float endAlpha, float duration) {
  return To<float>(
      [getter] { return getter ? getter().a : 0.0f; },
      [getter, setter](float a) {
        if (!getter || !setter) return;
        Color c = getter();
        c.a = a;
        setter(c);
      },
      endAlpha, duration);
}

float Tweens::timeScale() { return TweenManager::current().timeScale; }
void Tweens::timeScale(float scale) {
  // Negative scales become 0, which freezes the tweens, and NaN or infinity falls back to 1.
  TweenManager::current().timeScale = std::isfinite(scale) ? std::max(0.0f, scale) : 1.0f;
}
Ease Tweens::defaultEase() { return TweenManager::current().defaultEase; }
void Tweens::defaultEase(Ease ease) {
  // An invalid ease, Unset or Custom is ignored, leaving the previous default in place.
  if (IsValidEase(static_cast<int>(ease)) && ease != Ease::Unset && ease != Ease::Custom)
    TweenManager::current().defaultEase = ease;
}
// Affects tweens added from now on, since the manager copies the flag in Add.
void Tweens::defaultAutoKill(bool autoKill) { TweenManager::current().defaultAutoKill = autoKill; }

namespace {
// Applies f to each active tween of the target and returns how many it was applied to, whether or
// not their state changed. Null returns 0, so it does not match tweens without a target. Activity
// is checked again inside the loop because f may run callbacks that kill later entries of the
// snapshot.
template <class F>
int ForTarget(const Object* target, F&& f) {
  if (!target) return 0;
  int n = 0;
  for (auto& t : TweenManager::current().ActiveTweens()) {
    if (t->IsActive() && t->target() == target) {
      f(*t);
      ++n;
    }
  }
  return n;
}
}  // namespace

int Tweens::Kill(const Object* target, bool complete) {
  return ForTarget(target, [complete](Tween& t) { t.Kill(complete); });
}

// Unlike Kill, this also reaches tweens that have no target.
int Tweens::KillAll(bool complete) {
  int n = 0;
  for (auto& t : TweenManager::current().ActiveTweens()) {
    if (!t->IsActive()) continue;
    t->Kill(complete);
    ++n;
  }
  return n;
}

int Tweens::Complete(const Object* target) {
  return ForTarget(target, [](Tween& t) { t.Complete(); });
}
int Tweens::Pause(const Object* target) {
  return ForTarget(target, [](Tween& t) { t.Pause(); });
}
int Tweens::Play(const Object* target) {
  return ForTarget(target, [](Tween& t) { t.Play(); });
}
int Tweens::Restart(const Object* target) {
  return ForTarget(target, [](Tween& t) { t.Restart(); });
}

// A paused tween counts by default; alsoCheckIfIsPlaying narrows the test to those playing.
bool Tweens::IsTweening(const Object* target, bool alsoCheckIfIsPlaying) {
  if (!target) return false;
  for (auto& t : TweenManager::current().ActiveTweens())
    if (t->target() == target && (!alsoCheckIfIsPlaying || t->IsPlaying())) return true;
  return false;
}

std::vector<std::shared_ptr<Tween>> Tweens::TweensOf(const Object* target) {
  std::vector<std::shared_ptr<Tween>> out;
  if (!target) return out;
  for (auto& t : TweenManager::current().ActiveTweens())
    if (t->target() == target) out.push_back(t);
  return out;
}

// A sequence counts as one, since the tweens it drives are left out of ActiveTweens.
int Tweens::TotalActiveTweens() { return static_cast<int>(TweenManager::current().ActiveTweens().size()); }

int Tweens::TotalPlayingTweens() {
  int n = 0;
  for (auto& t : TweenManager::current().ActiveTweens())
    if (t->IsPlaying()) ++n;
  return n;
}

void Tweens::ManualUpdate(float deltaTime, float unscaledDeltaTime) {
  // The manager's timeScale still multiplies whichever delta a tween uses.
  TweenManager::current().Update(UpdateType::Manual, deltaTime, unscaledDeltaTime);
}

}  // namespace engine
