#pragma once
// Tweens: making and steering tweens. Everything made here is owned by the running Runtime's
// TweenManager and plays at once (Pause() it to hold it).
//
//   auto t = Tweens::Move(transform, {0, 2, 0}, 0.5f);
//   t->SetEase(Ease::OutBack).SetLoops(2, LoopType::Yoyo).OnComplete([] { ... });
//   auto seq = Tweens::Sequence();
//   seq->Append(Tweens::Scale(transform, 1.2f, 0.1f)).AppendInterval(0.2f).AppendCallback(done);
//
// Shortcuts on a transform bind the tween to it (killed when it is destroyed).
#include <functional>
#include <memory>
#include <vector>

#include "engine/core/transform.h"
#include "engine/math/color.h"
#include "engine/math/vector2.h"
#include "engine/math/vector3.h"
#include "engine/math/vector4.h"
#include "engine/tween/tween.h"
#include "engine/tween/tween_manager.h"

namespace engine {

class Tweens {
 public:
  // Any value through a getter and a setter.
  template <class T>
  static std::shared_ptr<TweenerCore<T>> To(std::function<T()> getter, std::function<void(T)> setter, T endValue,
                                            float duration) {
    auto t = std::make_shared<TweenerCore<T>>(std::move(getter), std::move(setter), endValue, duration);
    TweenManager::current().Add(t);
    return t;
  }
  // A plain float from a start to an end value, reported through the setter.
  static std::shared_ptr<TweenerCore<float>> Virtual(float from, float to, float duration,
                                                     std::function<void(float)> onValue);
  static std::shared_ptr<engine::Sequence> Sequence();

  // ---- transform shortcuts ----
  static std::shared_ptr<TweenerCore<Vector3>> Move(Transform* target, Vector3 endValue, float duration);
  static std::shared_ptr<TweenerCore<Vector3>> LocalMove(Transform* target, Vector3 endValue, float duration);
  static std::shared_ptr<TweenerCore<Vector3>> Rotate(Transform* target, Vector3 endEulerAngles, float duration,
                                                      RotateMode mode = RotateMode::Fast);
  static std::shared_ptr<TweenerCore<Vector3>> LocalRotate(Transform* target, Vector3 endEulerAngles, float duration,
                                                           RotateMode mode = RotateMode::Fast);
  static std::shared_ptr<TweenerCore<Vector3>> Scale(Transform* target, Vector3 endValue, float duration);
  static std::shared_ptr<TweenerCore<Vector3>> Scale(Transform* target, float endValue, float duration);
  // Punches swing around the start value `vibrato` times with a decaying amplitude and end on
  // it; elasticity (0..1) scales the swings back past the start.
  static std::shared_ptr<TweenerCore<Vector3>> PunchPosition(Transform* target, Vector3 punch, float duration,
                                                             int vibrato = 10, float elasticity = 1.0f);
  static std::shared_ptr<TweenerCore<Vector3>> PunchScale(Transform* target, Vector3 punch, float duration,
                                                          int vibrato = 10, float elasticity = 1.0f);
  static std::shared_ptr<TweenerCore<Vector3>> PunchRotation(Transform* target, Vector3 punch, float duration,
                                                             int vibrato = 10, float elasticity = 1.0f);
  // Shakes jump between random offsets (`vibrato` per second, directions at most `randomness`
  // degrees from a straight back-and-forth, 180 = fully random) and end on the start value;
  // fadeOut shrinks them towards the end. Deterministic: the directions come from the
  // manager's own generator, never the game's shared Random.
  static std::shared_ptr<TweenerCore<Vector3>> ShakePosition(Transform* target, float duration, Vector3 strength,
                                                             int vibrato = 10, float randomness = 90.0f,
                                                             bool fadeOut = true);
  static std::shared_ptr<TweenerCore<Vector3>> ShakeScale(Transform* target, float duration, Vector3 strength,
                                                          int vibrato = 10, float randomness = 90.0f,
                                                          bool fadeOut = true);
  static std::shared_ptr<TweenerCore<Vector3>> ShakeScale(Transform* target, float duration, float strength = 1.0f,
                                                          int vibrato = 10, float randomness = 90.0f,
                                                          bool fadeOut = true);
  static std::shared_ptr<TweenerCore<Vector3>> ShakeRotation(Transform* target, float duration, Vector3 strength,
                                                             int vibrato = 10, float randomness = 90.0f,
                                                             bool fadeOut = true);

  // ---- colours ----
  static std::shared_ptr<TweenerCore<Color>> ToColor(std::function<Color()> getter, std::function<void(Color)> setter,
                                                     Color endValue, float duration);
  // The alpha alone.
  static std::shared_ptr<TweenerCore<float>> ToAlpha(std::function<Color()> getter, std::function<void(Color)> setter,
                                                     float endAlpha, float duration);

  // ---- global ----
  static float timeScale();
  static void timeScale(float scale);
  static Ease defaultEase();
  static void defaultEase(Ease ease);
  static void defaultAutoKill(bool autoKill);

  // Steering by target (tweens bound with SetTarget or made by a shortcut); counts what it did.
  static int Kill(const Object* target, bool complete = false);
  static int KillAll(bool complete = false);
  static int Complete(const Object* target);
  static int Pause(const Object* target);
  static int Play(const Object* target);
  static int Restart(const Object* target);
  static bool IsTweening(const Object* target, bool alsoCheckIfIsPlaying = false);
  static std::vector<std::shared_ptr<Tween>> TweensOf(const Object* target);
  static int TotalActiveTweens();
  static int TotalPlayingTweens();

  // Advances the Manual tweens.
  static void ManualUpdate(float deltaTime, float unscaledDeltaTime);
};

}  // namespace engine
