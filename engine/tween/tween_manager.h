#pragma once
// TweenManager: owns every live tween of a world (a Runtime service) and advances each in its
// update pass: Normal after the behaviours' Update, Late after LateUpdate, Fixed in each fixed
// step, Manual only through Tweens::ManualUpdate. Without a Runtime a process-wide manager
// stands in (Manual updates only), so tween maths can be used and tested on its own. When the
// Runtime ends, its tweens are killed (without callbacks); handles kept elsewhere read inactive.
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/time/runtime.h"
#include "engine/tween/ease.h"
#include "engine/tween/tween.h"

namespace engine {

class TweenManager {
 public:
  TweenManager();
  ~TweenManager();
  TweenManager(const TweenManager&) = delete;
  TweenManager& operator=(const TweenManager&) = delete;

  static TweenManager& current();

  // Takes a new tween into the update lists.
  void Add(const std::shared_ptr<Tween>& tween);
  // One pass over the tweens of that update type.
  void Update(UpdateType type, float deltaTime, float unscaledDeltaTime);
  // Every live tween not driven by a sequence, in creation order.
  std::vector<std::shared_ptr<Tween>> ActiveTweens() const;
  // Draws of the shake tweens' own generator (kept apart from the game's shared Random).
  uint32_t NextShakeSeed() { return ++shakeSeed_; }

  float timeScale = 1.0f;
  Ease defaultEase = Ease::OutQuad;
  bool defaultAutoKill = true;

 private:
  void Prune();
  std::vector<std::shared_ptr<Tween>> tweens_;
  int64_t nextOrder_ = 1;
  uint32_t shakeSeed_ = 0;
  std::vector<SystemId> systems_;
};

}  // namespace engine
