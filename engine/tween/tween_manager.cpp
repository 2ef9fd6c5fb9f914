/*
 * Drives tweens from the Runtime's phases: the constructor registers one system per automatic
 * update type, and each calls Update, which advances the matching tweens and then prunes the list.
 * A tween stays in tweens_ until a pass finds it inactive or taken over by a sequence. Manual gets
 * no system, so those tweens wait for a direct Update call.
 */
#include "engine/tween/tween_manager.h"

#include <algorithm>

#include "engine/time/time.h"

namespace engine {

TweenManager::TweenManager() {
  if (Runtime* rt = Runtime::current()) {
    // After the behaviours' Update / LateUpdate, so values set there are tweened on this frame.
    systems_.push_back(rt->AddSystem(Phase::Update, [this] {
      Update(UpdateType::Normal, Time::deltaTime(), Time::unscaledDeltaTime());
    }, 100, "tween.normal"));
    systems_.push_back(rt->AddSystem(Phase::LateUpdate, [this] {
      Update(UpdateType::Late, Time::deltaTime(), Time::unscaledDeltaTime());
    }, 100, "tween.late"));
    systems_.push_back(rt->AddSystem(Phase::FixedUpdate, [this] {
      // Both deltas are the fixed step, so independent tweens advance by the same amount here as
      // the others.
      Update(UpdateType::Fixed, Time::fixedDeltaTime(), Time::fixedDeltaTime());
    }, 100, "tween.fixed"));
  }
}

TweenManager::~TweenManager() {
  if (Runtime* rt = Runtime::current())
    for (SystemId id : systems_) rt->RemoveSystem(id);
  for (auto& t : tweens_) {
    t->active_ = false;
    t->playing_ = false;
    t->OnKilled();
  }
}

TweenManager& TweenManager::current() {
  if (Runtime* rt = Runtime::current()) return rt->Service<TweenManager>();
  // Created on first use and not deleted, so its destructor does not run at process exit.
  static TweenManager* standalone = new TweenManager();
  return *standalone;
}

void TweenManager::Add(const std::shared_ptr<Tween>& tween) {
  if (!tween) return;
  tween->order_ = nextOrder_++;
  // Overwrites the tween's own flag, so a per-tween choice has to be made after Add.
  tween->autoKill_ = defaultAutoKill;
  tweens_.push_back(tween);
}

void TweenManager::Update(UpdateType type, float deltaTime, float unscaledDeltaTime) {
  if (tweens_.empty()) return;
  // Callbacks may create or kill tweens: run over a snapshot.
  std::vector<std::shared_ptr<Tween>> run;
  run.reserve(tweens_.size());
  for (auto& t : tweens_)
    if (t->active_ && !t->sequenced_ && t->updateType_ == type) run.push_back(t);
  for (auto& t : run) {
    // Checked again because a callback earlier in this pass may have killed this tween or put it
    // in a sequence.
    if (!t->active_ || t->sequenced_) continue;
    float dt = (t->independent_ ? unscaledDeltaTime : deltaTime) * timeScale;
    t->Update(dt);
  }
  Prune();
}

void TweenManager::Prune() {
  tweens_.erase(std::remove_if(tweens_.begin(), tweens_.end(),
                               [](const std::shared_ptr<Tween>& t) { return !t->active_ || t->sequenced_; }),
                tweens_.end());
}

std::vector<std::shared_ptr<Tween>> TweenManager::ActiveTweens() const {
  std::vector<std::shared_ptr<Tween>> out;
  for (auto& t : tweens_)
    if (t->active_ && !t->sequenced_) out.push_back(t);
  return out;
}

}  // namespace engine
