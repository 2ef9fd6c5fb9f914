#pragma once
// The standard easing set. Values are explicit and in the usual order, since designers store
// them as numbers: 0 leaves a tween's default, 1 linear, then the in, out and in-out forms of
// sine, quad, cubic, quart, quint, expo, circ, elastic, back and bounce (2..31), the four flash
// forms (32..35), 36 jumps straight to the end, 37 follows a custom curve.
//
// Every curve maps 0 to 0 and 1 to 1. Back uses `overshoot` (default 1.70158); elastic uses it
// as the amplitude (at least 1) with `period` (0 = 0.3); flash blinks `overshoot` times (rounded,
// at least 1) between start and end on the way, over the quad curve of its form.
#include <functional>
#include <string_view>

#include "engine/core/fields.h"

namespace engine {

enum class Ease {
  Unset = 0,
  Linear = 1,
  InSine = 2, OutSine = 3, InOutSine = 4,
  InQuad = 5, OutQuad = 6, InOutQuad = 7,
  InCubic = 8, OutCubic = 9, InOutCubic = 10,
  InQuart = 11, OutQuart = 12, InOutQuart = 13,
  InQuint = 14, OutQuint = 15, InOutQuint = 16,
  InExpo = 17, OutExpo = 18, InOutExpo = 19,
  InCirc = 20, OutCirc = 21, InOutCirc = 22,
  InElastic = 23, OutElastic = 24, InOutElastic = 25,
  InBack = 26, OutBack = 27, InOutBack = 28,
  InBounce = 29, OutBounce = 30, InOutBounce = 31,
  Flash = 32, InFlash = 33, OutFlash = 34, InOutFlash = 35,
  Zero = 36,
  Custom = 37,
};

inline constexpr float kDefaultOvershoot = 1.70158f;

// The eased value of normalised time t (clamped to 0..1). Unset and Custom evaluate as linear
// here (their meaning is the tween's).
float EvaluateEase(Ease ease, float t, float overshoot = kDefaultOvershoot, float period = 0.0f);

// The name of a value ("OutQuad"), "" for a value outside the set.
std::string_view EaseName(Ease ease);
bool IsValidEase(int value);

}  // namespace engine

// In files an ease is its number (designers store numbers) or its name.
ENGINE_ENUM_NAMES(engine::Ease, {engine::Ease::Unset, "Unset"}, {engine::Ease::Linear, "Linear"},
                  {engine::Ease::InSine, "InSine"}, {engine::Ease::OutSine, "OutSine"},
                  {engine::Ease::InOutSine, "InOutSine"}, {engine::Ease::InQuad, "InQuad"},
                  {engine::Ease::OutQuad, "OutQuad"}, {engine::Ease::InOutQuad, "InOutQuad"},
                  {engine::Ease::InCubic, "InCubic"}, {engine::Ease::OutCubic, "OutCubic"},
                  {engine::Ease::InOutCubic, "InOutCubic"}, {engine::Ease::InQuart, "InQuart"},
                  {engine::Ease::OutQuart, "OutQuart"}, {engine::Ease::InOutQuart, "InOutQuart"},
                  {engine::Ease::InQuint, "InQuint"}, {engine::Ease::OutQuint, "OutQuint"},
                  {engine::Ease::InOutQuint, "InOutQuint"}, {engine::Ease::InExpo, "InExpo"},
                  {engine::Ease::OutExpo, "OutExpo"}, {engine::Ease::InOutExpo, "InOutExpo"},
                  {engine::Ease::InCirc, "InCirc"}, {engine::Ease::OutCirc, "OutCirc"},
                  {engine::Ease::InOutCirc, "InOutCirc"}, {engine::Ease::InElastic, "InElastic"},
                  {engine::Ease::OutElastic, "OutElastic"}, {engine::Ease::InOutElastic, "InOutElastic"},
                  {engine::Ease::InBack, "InBack"}, {engine::Ease::OutBack, "OutBack"},
                  {engine::Ease::InOutBack, "InOutBack"}, {engine::Ease::InBounce, "InBounce"},
                  {engine::Ease::OutBounce, "OutBounce"}, {engine::Ease::InOutBounce, "InOutBounce"},
                  {engine::Ease::Flash, "Flash"}, {engine::Ease::InFlash, "InFlash"},
                  {engine::Ease::OutFlash, "OutFlash"}, {engine::Ease::InOutFlash, "InOutFlash"},
                  {engine::Ease::Zero, "Zero"}, {engine::Ease::Custom, "Custom"});
