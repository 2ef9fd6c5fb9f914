/*
 * Turns a list of action components into one tween sequence and controls its playback. Preload
 * builds the sequence paused and keeps it in currentSeq, which also serves as the mark that an
 * animation exists; PlaySeq restarts it, at once or through a waiting routine. The lifecycle
 * methods mostly raise isPlayRequest, which Start or Update turns into a Play.
 */
#include "game/presentation/do_animation.h"

#include "engine/core/component_registry.h"
#include "engine/core/object_api.h"
#include "engine/core/scene_object.h"
#include "engine/tween/tweens.h"
#include "game/presentation/do_actions.h"

ENGINE_REGISTER_COMPONENT(DoAnimation, "DoAnimation");

void DoAnimation::VisitFields(engine::FieldVisitor& v) {
  Behaviour::VisitFields(v);
  v("tag", tag)("isAutoPlay", isAutoPlay)("playTiming", playTiming)("updateType", updateType);
  v("isIndependentUpdate", isIndependentUpdate)("isPlayNextFrame", isPlayNextFrame)("startDelay", startDelay);
  v("isLoop", isLoop)("loopCount", loopCount)("loopType", loopType)("sequences", sequences);
}

DoAnimation* DoAnimation::FindAnimation(const engine::SceneObject* obj, std::string_view tag) {
  if (!obj) return nullptr;
  for (DoAnimation* a : obj->GetComponentsInChildren<DoAnimation>(false))
    if (a->tag == tag) return a;
  return nullptr;
}

// Filtered afresh on each call: a disabled or destroyed action neither adds a step nor holds up
// the start.
std::vector<DoActions::DoActionBase*> DoAnimation::LiveActions() const {
  std::vector<DoActions::DoActionBase*> out;
  for (auto& r : sequences)
    if (DoActions::DoActionBase* a = r.get(); a && a->enabled()) out.push_back(a);
  return out;
}

// ---- building ----------------------------------------------------------------------------

std::shared_ptr<engine::Sequence> DoAnimation::Preload() {
  if (currentSeq) return currentSeq;
  // Every live action is initialised before the first one adds its step. Actions still getting
  // ready do not block the build; PlaySeq waits for them.
  for (auto* a : LiveActions()) a->Initalize();
  auto seq = engine::Tweens::Sequence();
  seq->Pause();
  seq->SetUpdate(updateType, isIndependentUpdate);
  // Kept after completing: a finished looping animation can still be replayed (and a
  // non-looping one is let go by its completion callback).
  seq->SetAutoKill(false);
  currentSeqTime = 0.0f;
  for (auto* a : LiveActions()) a->Action(*this, *seq);
  if (isLoop) seq->SetLoops(loopCount, loopType);
  currentSeq = seq;
  return seq;
}

// A null step, from an action with nothing to tween, is ignored. Joined steps do not count:
// appending 0.5, joining 2 and appending 0.3 gives a currentSeqTime of 0.8, though the joined step
// runs longer.
void DoAnimation::AddStep(engine::Sequence& seq, const std::shared_ptr<engine::Tween>& step, bool join, float duration) {
  if (!step) return;
  if (join) {
    seq.Join(step);
  } else {
    seq.Append(step);
    currentSeqTime += duration;
  }
}

bool DoAnimation::IsInitalized() const {
  for (auto* a : LiveActions())
    if (!a->initalized()) return false;
  return true;
}

void DoAnimation::Reset() {
  for (auto* a : LiveActions()) a->Reset();
}

// ---- playing -----------------------------------------------------------------------------

void DoAnimation::Play() { PlaySeq(Preload(), nullptr); }

std::shared_ptr<engine::Sequence> DoAnimation::PlaySeq(std::function<void()> complated) {
  return PlaySeq(Preload(), std::move(complated));
}

std::shared_ptr<engine::Sequence> DoAnimation::PlaySeq(std::shared_ptr<engine::Sequence> seq,
                                                       std::function<void()> complated) {
  isPlayRequest = false;
  if (!seq) return seq;
  if (!isLoop) {
    engine::Ref<DoAnimation> self(this);
    // Held weakly, since a shared pointer inside the sequence's own callback would keep the
    // sequence alive. currentSeq is cleared before complated runs, so a callback that plays again
    // gets a new sequence.
    std::weak_ptr<engine::Sequence> weak = seq;
    seq->OnComplete([self, weak, complated] {
      if (DoAnimation* a = self.get()) {
        if (auto s = weak.lock(); s && a->currentSeq == s) a->currentSeq = nullptr;
      }
      if (auto s = weak.lock()) s->Kill();
      if (complated) complated();
    });
  }
  // A wait left from an earlier play would restart the sequence a second time.
  if (waiting_.running()) StopRoutine(waiting_);
  if (startDelay <= 0.0f && !isPlayNextFrame && IsInitalized()) {
    seq->Restart();
  } else if (gameObject()->activeInHierarchy()) {
    waiting_ = StartRoutine(WaitAndPlay(seq));
  }
  return seq;
}

// The delay counts from the moment all actions are ready, and replaces the one-frame wait rather
// than adding to it.
engine::Routine DoAnimation::WaitAndPlay(std::shared_ptr<engine::Sequence> seq) {
  while (!IsInitalized()) co_await engine::NextFrame{};
  if (startDelay > 0.0f) co_await engine::Seconds{startDelay};
  else co_await engine::NextFrame{};
  seq->Restart();
}

void DoAnimation::Stop(bool complated) {
  if (waiting_.running()) StopRoutine(waiting_);
  if (!currentSeq) return;
  // The local copy keeps the sequence alive during Kill, as a completion callback may clear
  // currentSeq.
  auto seq = currentSeq;
  seq->Kill(complated);
  currentSeq = nullptr;
}

void DoAnimation::Pause() {
  if (currentSeq) currentSeq->Pause();
}

void DoAnimation::Resume() {
  if (currentSeq) currentSeq->Play();
}

engine::Routine DoAnimation::PlayingWait() {
  engine::Ref<DoAnimation> self(this);
  while (self && self->currentSeq) co_await engine::NextFrame{};
}

void DoAnimation::DestroyActions() {
  for (auto& r : sequences)
    if (DoActions::DoActionBase* a = r.get()) engine::Destroy(a);
  sequences.clear();
}

void DoAnimation::OnPreview() {
  Stop(true);
  isPlayRequest = true;
}

// ---- lifecycle ---------------------------------------------------------------------------

void DoAnimation::OnEnable() {
  // A sequence kept through OnDisable is requested again here, and PlaySeq restarts it from the
  // beginning.
  if ((isAutoPlay && playTiming == PlayTiming::Enable) || currentSeq) isPlayRequest = true;
  // Built now, so first-action values show in this frame.
  if (isPlayRequest) Preload();
}

void DoAnimation::Start() {
  if (isAutoPlay && playTiming == PlayTiming::Start) isPlayRequest = true;
  if (isPlayRequest) Play();
}

void DoAnimation::Update() {
  if (isPlayRequest) Play();
}

void DoAnimation::OnDisable() {
  // Enable timing drops the sequence, so the next enabling builds a new one; otherwise it is
  // paused and kept.
  if (isAutoPlay && playTiming == PlayTiming::Enable) Stop(false);
  else Pause();
}

void DoAnimation::OnDestroy() { Stop(false); }
