#pragma once
// DoAnimation: a designer-made animation. Its `sequences` list names action components (moves,
// rotations, scales, punches, shakes, tints and fades, texture scrolls, adapter values, waits,
// sounds, events, destruction); the enabled ones become, in list order, one tween sequence that
// plays by itself (when the component starts, or each time it is enabled) or when code asks.
// Code finds an animation by tag under an object (FindAnimation) and plays, pauses, resumes or
// stops it. A sequence is built once and replayed from its beginning until it completes or is
// stopped; only then is the next play built afresh.
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/behaviour.h"
#include "engine/core/ref.h"
#include "engine/time/routine.h"
#include "engine/tween/tween.h"

namespace DoActions {
class DoActionBase;
}

class DoAnimation : public engine::Behaviour {
 public:
  enum class PlayTiming { Start = 0, Enable = 1 };

  std::string tag;
  bool isAutoPlay = true;
  PlayTiming playTiming = PlayTiming::Start;
  engine::UpdateType updateType = engine::UpdateType::Normal;
  bool isIndependentUpdate = false;
  bool isPlayNextFrame = false;
  float startDelay = 0.0f;
  bool isLoop = false;
  int loopCount = -1;
  engine::LoopType loopType = engine::LoopType::Restart;
  std::vector<engine::Ref<DoActions::DoActionBase>> sequences;
  float currentSeqTime = 0.0f;
  std::shared_ptr<engine::Sequence> currentSeq;
  bool isPlayRequest = false;

  bool IsPlaying() const { return currentSeq != nullptr; }

  // The first DoAnimation with that tag on obj or its active descendants (depth-first).
  static DoAnimation* FindAnimation(const engine::SceneObject* obj, std::string_view tag);

  void Play();
  std::shared_ptr<engine::Sequence> PlaySeq(std::function<void()> complated);
  std::shared_ptr<engine::Sequence> PlaySeq(std::shared_ptr<engine::Sequence> seq, std::function<void()> complated);
  // The current sequence, built first when there is none.
  std::shared_ptr<engine::Sequence> Preload();
  // Kills the sequence; with complated every step is first brought to its end (callbacks run).
  void Stop(bool complated);
  void Pause();
  void Resume();
  bool IsInitalized() const;
  void Reset();
  // Waits frame by frame while a sequence exists.
  engine::Routine PlayingWait();
  void DestroyActions();
  void OnPreview();

  // Adds an action's step: joined to the previous step, or appended after it (then its duration
  // counts towards currentSeqTime).
  void AddStep(engine::Sequence& seq, const std::shared_ptr<engine::Tween>& step, bool join, float duration);

  void OnEnable() override;
  void Start() override;
  void Update() override;
  void OnDisable() override;
  void OnDestroy() override;
  void VisitFields(engine::FieldVisitor& v) override;

 private:
  std::vector<DoActions::DoActionBase*> LiveActions() const;
  engine::Routine WaitAndPlay(std::shared_ptr<engine::Sequence> seq);
  engine::RoutineHandle waiting_;
};

ENGINE_ENUM_NAMES(DoAnimation::PlayTiming, {DoAnimation::PlayTiming::Start, "Start"},
                  {DoAnimation::PlayTiming::Enable, "Enable"});
