#pragma once
// The tween module in one include.
#include "engine/tween/animation_curve.h"
#include "engine/tween/ease.h"
#include "engine/tween/tween.h"
#include "engine/tween/tween_manager.h"
#include "engine/tween/tweens.h"
