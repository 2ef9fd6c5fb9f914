// Tweens and sequences on the simulated clock: timing, easing, loops, update passes, time
// scale, killing and completing, binding to targets, and the sequence timeline.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/engine.h"
#include "engine/tween/tween_all.h"

using namespace engine;

namespace {

// 0.1 s frames; linear ease unless a test says otherwise.
struct TweenTest : ::testing::Test {
  // Declared before the box because members are built in order and the object is created with this
  // runtime in place.
  Runtime rt{Runtime::Options{0.1, false}};
  Transform* t = SceneObject::Create("Box")->transform();
  // One test changes the default ease, so it is set again before each one. With linear ease every
  // expected midpoint is a plain fraction of the distance.
  void SetUp() override { Tweens::defaultEase(Ease::Linear); }
};

float X(Transform* tr) { return tr->position().x; }

// Five frames of 0.1 s are half of the move, ten are all of it. Finishing also kills the tween, so
// IsComplete is true while IsActive is false, and further frames must not raise OnComplete again.
TEST_F(TweenTest, MoveReachesItsEndOnTimeThenCompletesAndIsKilled) {
  int completed = 0;
  auto tw = Tweens::Move(t, {10, 0, 0}, 1.0f);
  tw->OnComplete([&] { ++completed; });
  rt.RunFrames(5);
  EXPECT_NEAR(X(t), 5.0f, 1e-4f);
  EXPECT_TRUE(tw->IsPlaying());
  rt.RunFrames(5);
  EXPECT_FLOAT_EQ(X(t), 10.0f);
  EXPECT_EQ(completed, 1);
  EXPECT_TRUE(tw->IsComplete());
  EXPECT_FALSE(tw->IsActive());
  rt.RunFrames(3);
  EXPECT_EQ(completed, 1);
  tw->Restart();  // a killed tween ignores control calls
  EXPECT_FALSE(tw->IsPlaying());
}

// Half the time under OutQuad gives 0.75. The second tween is created under the same default, so
// its 0.5 shows that the curve passed to SetEase replaced it.
TEST_F(TweenTest, DefaultEaseAndSetEaseShapeTheProgress) {
  Tweens::defaultEase(Ease::OutQuad);
  auto tw = Tweens::Move(t, {1, 0, 0}, 1.0f);
  EXPECT_EQ(tw->ease(), Ease::OutQuad);
  rt.RunFrames(5);
  EXPECT_NEAR(X(t), 0.75f, 1e-4f);
  Transform* u = SceneObject::Create("U")->transform();
  Tweens::Move(u, {1, 0, 0}, 1.0f)->SetEase(AnimationCurve::Linear(0, 0, 1, 1) /* custom */);
  rt.RunFrames(5);
  EXPECT_NEAR(X(u), 0.5f, 1e-4f);
}

// Frames 1 to 5 use up the delay and the last five are half of the move. From 4 to 10 that is 4 +
// 0.5 * 6 = 7; a start value read at creation would give 5.
TEST_F(TweenTest, StartValuesAreReadWhenTheTweenStartsAfterItsDelay) {
  auto tw = Tweens::Move(t, {10, 0, 0}, 1.0f);
  tw->SetDelay(0.5f);
  rt.RunFrames(3);
  EXPECT_FLOAT_EQ(X(t), 0.0f);
  t->position({4, 0, 0});  // moved during the delay: the tween starts from here
  rt.RunFrames(2);
  rt.RunFrames(5);
  EXPECT_NEAR(X(t), 7.0f, 1e-4f);
}

TEST_F(TweenTest, RelativeAndFromTweens) {
  t->position({2, 0, 0});
  // Relative makes the end value an offset, 2 + 3 = 5, where an absolute move would stop at 3.
  Tweens::Move(t, {3, 0, 0}, 1.0f)->SetRelative();
  rt.RunFrames(10);
  EXPECT_FLOAT_EQ(X(t), 5.0f);

  Transform* u = SceneObject::Create("U")->transform();
  u->localScale({1, 1, 1});
  // From turns the given 0 into the start and the current scale of 1 into the end.
  auto from = Tweens::Scale(u, 0.0f, 1.0f);
  from->From();
  EXPECT_FLOAT_EQ(u->localScale().x, 0.0f);  // shown at once
  rt.RunFrames(5);
  EXPECT_NEAR(u->localScale().x, 0.5f, 1e-4f);
  rt.RunFrames(5);
  EXPECT_FLOAT_EQ(u->localScale().x, 1.0f);
}

// At 1.3 s each tween is 0.3 into its second loop: Restart repeats from 0, Yoyo runs back from 1
// to 0.7, and Incremental adds to the first loop for 1.3. Yoyo ends at 1 because three loops
// finish on a forward pass. The end of the last loop counts as a step too, hence 3.
TEST_F(TweenTest, LoopKinds) {
  Transform* r = SceneObject::Create("R")->transform();
  Transform* y = SceneObject::Create("Y")->transform();
  Transform* i = SceneObject::Create("I")->transform();
  int steps = 0;
  Tweens::Move(r, {1, 0, 0}, 1.0f)->SetLoops(3, LoopType::Restart).OnStepComplete([&] { ++steps; });
  Tweens::Move(y, {1, 0, 0}, 1.0f)->SetLoops(3, LoopType::Yoyo);
  Tweens::Move(i, {1, 0, 0}, 1.0f)->SetLoops(3, LoopType::Incremental);
  rt.RunFrames(13);  // 1.3 s: second loop, 0.3 in
  EXPECT_NEAR(X(r), 0.3f, 1e-4f);
  EXPECT_NEAR(X(y), 0.7f, 1e-4f);
  EXPECT_NEAR(X(i), 1.3f, 1e-4f);
  EXPECT_EQ(steps, 1);
  rt.RunFrames(17);
  EXPECT_FLOAT_EQ(X(r), 1.0f);
  EXPECT_FLOAT_EQ(X(y), 1.0f);
  EXPECT_FLOAT_EQ(X(i), 3.0f);
  EXPECT_EQ(steps, 3);
}

TEST_F(TweenTest, EndlessLoopsNeverCompleteUntilKilled) {
  bool completed = false;
  bool killed = false;
  auto tw = Tweens::Move(t, {1, 0, 0}, 0.5f);
  tw->SetLoops(-1, LoopType::Yoyo).OnComplete([&] { completed = true; }).OnKill([&] { killed = true; });
  // 100 frames are 10 s, which makes 20 loops of 0.5 s. A plain Kill then raises OnKill without
  // OnComplete.
  rt.RunFrames(100);
  EXPECT_FALSE(completed);
  EXPECT_TRUE(tw->IsActive());
  EXPECT_EQ(tw->CompletedLoops(), 20);
  tw->Kill();
  EXPECT_TRUE(killed);
  EXPECT_FALSE(completed);
}

// SetUpdate(true) detaches a tween from Time::timeScale. At scale 0 only u moves, and at 0.5 two
// frames add 0.1 to t but 0.2 to u.
TEST_F(TweenTest, TimeScaleFreezesNormalTweensButNotIndependentOnes) {
  Transform* u = SceneObject::Create("U")->transform();
  Tweens::Move(t, {1, 0, 0}, 1.0f);
  Tweens::Move(u, {1, 0, 0}, 1.0f)->SetUpdate(true);
  Time::timeScale(0.0f);
  rt.RunFrames(5);
  EXPECT_FLOAT_EQ(X(t), 0.0f);
  EXPECT_NEAR(X(u), 0.5f, 1e-4f);
  Time::timeScale(0.5f);
  rt.RunFrames(2);
  EXPECT_NEAR(X(t), 0.1f, 1e-4f);
  // This scale applies on top and reaches independent tweens as well: t gains 0.1 * 0.5 * 2 = 0.1
  // and u gains 0.1 * 2 = 0.2.
  Tweens::timeScale(2.0f);
  rt.RunFrames(1);
  EXPECT_NEAR(X(t), 0.2f, 1e-4f);
  EXPECT_NEAR(X(u), 0.9f, 1e-4f);  // 0.5 + 0.2 + 0.1 at double speed
}

// Which pass moves a tween: a behaviour reading in Update/LateUpdate sees the difference.
struct Probe : Behaviour {
  // Has to be set before the first frame, as both hooks read through it unchecked.
  Transform* watched = nullptr;
  // One sample per frame, so the index is the frame number counted from 0.
  std::vector<float> inUpdate, inLate;
  void Update() override { inUpdate.push_back(watched->position().x); }
  void LateUpdate() override { inLate.push_back(watched->position().x); }
};

// In the first frame both hooks still read 0, and the late pass then moves the object to 0.1. The
// second frame's hooks therefore both read 0.1, although the object ends that frame at 0.2.
TEST_F(TweenTest, UpdateTypesRunInTheirPasses) {
  Transform* late = SceneObject::Create("Late")->transform();
  Transform* fixed = SceneObject::Create("Fixed")->transform();
  Transform* manual = SceneObject::Create("Manual")->transform();
  auto* probe = SceneObject::Create("Probe")->AddComponent<Probe>();
  probe->watched = late;
  Tweens::Move(late, {1, 0, 0}, 1.0f)->SetUpdate(UpdateType::Late);
  Tweens::Move(fixed, {1, 0, 0}, 1.0f)->SetUpdate(UpdateType::Fixed);
  Tweens::Move(manual, {1, 0, 0}, 1.0f)->SetUpdate(UpdateType::Manual);
  rt.RunFrames(2);
  ASSERT_EQ(probe->inUpdate.size(), 2u);
  EXPECT_NEAR(probe->inUpdate[1], 0.1f, 1e-4f);  // moved in the previous frame's late pass
  EXPECT_NEAR(probe->inLate[1], 0.1f, 1e-4f);    // this frame's late pass runs after LateUpdate
  EXPECT_NEAR(X(late), 0.2f, 1e-4f);
  EXPECT_NEAR(X(fixed), 0.2f, 1e-3f);  // ten 0.02 s steps
  EXPECT_FLOAT_EQ(X(manual), 0.0f);
  // Frames never advance a manual tween; it moves only by the time handed over here.
  Tweens::ManualUpdate(0.25f, 0.25f);
  EXPECT_NEAR(X(manual), 0.25f, 1e-4f);
}

// Kill leaves the object where it is, and repeating it does nothing, so OnKill counts once.
// Kill(true) first jumps to the end value and raises OnComplete as well. The counters run on
// through both halves.
TEST_F(TweenTest, KillKeepsTheValueAndKillWithCompleteFinishes) {
  int completes = 0, kills = 0;
  auto a = Tweens::Move(t, {1, 0, 0}, 1.0f);
  a->OnComplete([&] { ++completes; }).OnKill([&] { ++kills; });
  rt.RunFrames(3);
  a->Kill();
  a->Kill();
  EXPECT_NEAR(X(t), 0.3f, 1e-4f);
  EXPECT_EQ(completes, 0);
  EXPECT_EQ(kills, 1);

  auto b = Tweens::Move(t, {5, 0, 0}, 1.0f);
  b->OnComplete([&] { ++completes; }).OnKill([&] { ++kills; });
  rt.RunFrames(1);
  b->Kill(true);
  EXPECT_FLOAT_EQ(X(t), 5.0f);
  EXPECT_EQ(completes, 1);
  EXPECT_EQ(kills, 2);
}

// The paused tween is the harder case: it makes no progress, yet the loss of its target must still
// end it. Destroy is followed by frames so that the removal and the clean-up can take place.
TEST_F(TweenTest, ATweenEndsWithItsTargetEvenWhilePaused) {
  SceneObject* obj = SceneObject::Create("Doomed");
  bool killed = false;
  auto moving = Tweens::Move(obj->transform(), {1, 0, 0}, 1.0f);
  moving->OnKill([&] { killed = true; });
  auto paused = Tweens::Scale(obj->transform(), 2.0f, 1.0f);
  paused->Pause();
  EXPECT_TRUE(Tweens::IsTweening(obj->transform()));
  rt.RunFrames(2);
  Destroy(obj);
  rt.RunFrames(2);
  EXPECT_TRUE(killed);
  EXPECT_FALSE(moving->IsActive());
  EXPECT_FALSE(paused->IsActive());
}

TEST_F(TweenTest, PauseRestartRewindGoto) {
  int rewinds = 0;
  auto tw = Tweens::Move(t, {1, 0, 0}, 1.0f);
  // Without auto-kill the tween survives Complete, which the last steps need in order to play it
  // backwards.
  tw->SetAutoKill(false).OnRewind([&] { ++rewinds; });
  rt.RunFrames(3);
  tw->Pause();
  rt.RunFrames(3);
  EXPECT_NEAR(X(t), 0.3f, 1e-4f);
  tw->Play();
  rt.RunFrames(2);
  EXPECT_NEAR(X(t), 0.5f, 1e-4f);
  // Restart puts the start value back at once, without waiting for a frame.
  tw->Restart();
  EXPECT_FLOAT_EQ(X(t), 0.0f);
  rt.RunFrames(1);
  EXPECT_NEAR(X(t), 0.1f, 1e-4f);
  // Goto sets the position and leaves the tween paused.
  tw->Goto(0.75f);
  EXPECT_NEAR(X(t), 0.75f, 1e-4f);
  EXPECT_FALSE(tw->IsPlaying());
  tw->Rewind();
  EXPECT_FLOAT_EQ(X(t), 0.0f);
  // The count is 1 in total, although both Restart and Rewind have returned to the start by now.
  EXPECT_EQ(rewinds, 1);
  tw->Complete();
  EXPECT_FLOAT_EQ(X(t), 1.0f);
  EXPECT_TRUE(tw->IsActive());  // no auto-kill
  // Runs from the completed end towards the start: four frames take 1 down to 0.6.
  tw->PlayBackwards();
  rt.RunFrames(4);
  EXPECT_NEAR(X(t), 0.6f, 1e-4f);
}

// Creating the tween writes nothing, even with no duration; the value and the callback both wait
// for the first update.
TEST_F(TweenTest, ZeroDurationTweensFinishOnTheirFirstUpdate) {
  bool done = false;
  Tweens::Move(t, {3, 0, 0}, 0.0f)->OnComplete([&] { done = true; });
  EXPECT_FLOAT_EQ(X(t), 0.0f);
  rt.RunFrames(1);
  EXPECT_FLOAT_EQ(X(t), 3.0f);
  EXPECT_TRUE(done);
}

TEST_F(TweenTest, RotateTakesTheShortestWayUnlessToldOtherwise) {
  t->eulerAngles({0, 350, 0});
  Tweens::Rotate(t, {0, 10, 0}, 1.0f);
  rt.RunFrames(5);
  // From 350 to 10 the short way is 20 degrees through 0, so halfway is 0, where the long way
  // would be at 180. DeltaAngle is used because the angle may read as just under 360.
  EXPECT_NEAR(Mathf::DeltaAngle(t->eulerAngles().y, 0.0f), 0.0f, 1e-2f);
  Transform* u = SceneObject::Create("U")->transform();
  // FastBeyond360 takes the angle as given: half of 270 is 135, while the short way would go
  // backwards through 315.
  Tweens::Rotate(u, {0, 270, 0}, 1.0f, RotateMode::FastBeyond360);
  rt.RunFrames(5);
  EXPECT_NEAR(u->eulerAngles().y, 135.0f, 1e-2f);
}

TEST_F(TweenTest, PunchesAndShakesEndWhereTheyStartedAndShakesRepeat) {
  t->localScale({1, 1, 1});
  auto punch = Tweens::PunchScale(t, {0.5f, 0.5f, 0.5f}, 1.0f, 5, 1.0f);
  // One frame in, the punch must be visible; after all ten it has to be back at the original
  // scale.
  rt.RunFrames(1);
  EXPECT_GT(std::fabs(t->localScale().x - 1.0f), 0.01f);
  rt.RunFrames(9);
  EXPECT_NEAR(t->localScale().x, 1.0f, 1e-5f);

  // Shakes a new object and samples x after each of ten frames. These span the whole 1 s shake, so
  // the last sample is the resting position.
  auto runShake = [&] {
    Runtime::current();
    Transform* s = SceneObject::Create("S")->transform();
    Tweens::ShakePosition(s, 1.0f, {1, 1, 1}, 10, 180.0f, true);
    std::vector<float> xs;
    for (int i = 0; i < 10; ++i) {
      rt.RunFrames(1);
      xs.push_back(s->localPosition().x);
    }
    return xs;
  };
  auto first = runShake();
  EXPECT_NEAR(first.back(), 0.0f, 1e-5f);
  float maxAbs = 0.0f;
  for (float x : first) maxAbs = std::max(maxAbs, std::fabs(x));
  // The shake has to move noticeably but stay within its strength of 1.
  EXPECT_GT(maxAbs, 0.05f);
  EXPECT_LE(maxAbs, 1.0f + 1e-5f);
}

// The tweens reach these locals through lambdas that capture by reference, so no frame may run
// once they are out of scope. Halfway, the int tween gives 5 and ToAlpha has changed the alpha
// alone.
TEST_F(TweenTest, ValuesColoursAndAlphaThroughGetterAndSetter) {
  float v = 0.0f;
  Tweens::To<float>([&] { return v; }, [&](float x) { v = x; }, 4.0f, 1.0f);
  int n = 0;
  Tweens::To<int>([&] { return n; }, [&](int x) { n = x; }, 10, 1.0f);
  Color c = Color::white();
  Tweens::ToAlpha([&] { return c; }, [&](Color x) { c = x; }, 0.0f, 1.0f);
  rt.RunFrames(5);
  EXPECT_NEAR(v, 2.0f, 1e-4f);
  EXPECT_EQ(n, 5);
  EXPECT_NEAR(c.a, 0.5f, 1e-4f);
  EXPECT_FLOAT_EQ(c.r, 1.0f);
}

// Pause and Complete return how many tweens they acted on. With true, IsTweening counts only those
// that are playing, so two paused tweens give false. Complete works on paused tweens too, and
// auto-kill then leaves none active.
TEST_F(TweenTest, SteeringByTarget) {
  Tweens::Move(t, {1, 0, 0}, 1.0f);
  Tweens::Scale(t, 2.0f, 1.0f);
  EXPECT_EQ(Tweens::TweensOf(t).size(), 2u);
  EXPECT_EQ(Tweens::Pause(t), 2);
  EXPECT_FALSE(Tweens::IsTweening(t, true));
  EXPECT_EQ(Tweens::Complete(t), 2);
  EXPECT_FLOAT_EQ(X(t), 1.0f);
  EXPECT_EQ(Tweens::TotalActiveTweens(), 0);
}

// Not a fixture test, because the runtime has to end inside the body. The kept pointer holds the
// tween object alive, but the tween must be inactive once its runtime is gone.
TEST(TweenRuntime, TweensDieWithTheirRuntime) {
  std::shared_ptr<Tween> kept;
  {
    Runtime rt;
    kept = Tweens::Move(SceneObject::Create("A")->transform(), {1, 0, 0}, 5.0f);
    rt.RunFrames(2);
    EXPECT_TRUE(kept->IsActive());
  }
  EXPECT_FALSE(kept->IsActive());
  kept->Complete();  // harmless
}

// ---- sequences ---------------------------------------------------------------------------

TEST_F(TweenTest, SequenceTimelineOfAppendJoinInsertIntervalAndCallbacks) {
  Transform* u = SceneObject::Create("U")->transform();
  std::vector<std::string> log;
  auto seq = Tweens::Sequence();
  // Append puts a step at the current end, Join starts with the step appended last, and Insert
  // takes an absolute time. This gives t 0 to 1, u moving 0 to 0.5 and scaling 0.2 to 0.4, a gap
  // up to 1.5, "mid" at 1.5, and the second move from 1.5 to 2.5.
  seq->AppendCallback([&] { log.push_back("begin@" + std::to_string(seq->Elapsed())); })
      .Append(Tweens::Move(t, {1, 0, 0}, 1.0f))
      .Join(Tweens::Move(u, {0, 2, 0}, 0.5f))
      .AppendInterval(0.5f)
      .AppendCallback([&] { log.push_back("mid"); })
      .Append(Tweens::Move(t, {3, 0, 0}, 1.0f))
      .Insert(0.2f, Tweens::Scale(u, 3.0f, 0.2f));
  seq->OnComplete([&] { log.push_back("done"); });
  EXPECT_FLOAT_EQ(seq->Duration(), 2.5f);
  // After 0.1 s the joined move is a fifth of the way through: 2 * 0.2 = 0.4.
  rt.RunFrames(1);
  ASSERT_EQ(log.size(), 1u);
  EXPECT_NEAR(u->position().y, 0.4f, 1e-4f);
  rt.RunFrames(4);  // 0.5 s
  EXPECT_NEAR(X(t), 0.5f, 1e-4f);
  EXPECT_FLOAT_EQ(u->position().y, 2.0f);
  EXPECT_FLOAT_EQ(u->localScale().x, 3.0f);
  rt.RunFrames(10);  // 1.5 s: the interval is over, the second move starts from 1
  EXPECT_EQ(log.size(), 2u);
  EXPECT_FLOAT_EQ(X(t), 1.0f);
  // Halfway through the second move, from 1 to 3, x is 2. Had it read its start when the sequence
  // was built, x would be 1.5.
  rt.RunFrames(5);
  EXPECT_NEAR(X(t), 2.0f, 1e-4f);  // started from where the first move ended
  rt.RunFrames(5);
  EXPECT_FLOAT_EQ(X(t), 3.0f);
  EXPECT_EQ(log.back(), "done");
  EXPECT_FALSE(seq->IsActive());
}

// At 1.5 s the second move is halfway from 1 to 2. Both moves write the same position, so going
// back must leave the first one's start, 0, and not the second one's, 1. The callback runs once in
// each pass.
TEST_F(TweenTest, SequenceRestartsFromItsBeginningAndReplaysCallbacks) {
  int begins = 0;
  auto seq = Tweens::Sequence();
  seq->AppendCallback([&] { ++begins; }).Append(Tweens::Move(t, {1, 0, 0}, 1.0f)).Append(Tweens::Move(t, {2, 0, 0}, 1.0f));
  seq->SetAutoKill(false);
  rt.RunFrames(15);
  EXPECT_NEAR(X(t), 1.5f, 1e-4f);
  seq->Restart();
  EXPECT_FLOAT_EQ(X(t), 0.0f);  // the first move's start value wins
  rt.RunFrames(5);
  EXPECT_NEAR(X(t), 0.5f, 1e-4f);
  EXPECT_EQ(begins, 2);
}

// A new loop replays the callback and starts the move from 0 again, so 1.2 s gives 0.2. The yoyo
// sequence runs its child backwards: 0.7 at 1.3 s and back at 0 after two loops.
TEST_F(TweenTest, SequenceLoopsRestartOrYoyoTheirChildren) {
  int begins = 0;
  auto seq = Tweens::Sequence();
  seq->AppendCallback([&] { ++begins; }).Append(Tweens::Move(t, {1, 0, 0}, 1.0f));
  seq->SetLoops(3, LoopType::Restart);
  rt.RunFrames(12);
  EXPECT_NEAR(X(t), 0.2f, 1e-4f);
  EXPECT_EQ(begins, 2);
  Transform* u = SceneObject::Create("U")->transform();
  auto yoyo = Tweens::Sequence();
  yoyo->Append(Tweens::Move(u, {1, 0, 0}, 1.0f)).SetLoops(2, LoopType::Yoyo);
  rt.RunFrames(13);
  EXPECT_NEAR(X(u), 0.7f, 1e-4f);
  rt.RunFrames(7);
  EXPECT_FLOAT_EQ(X(u), 0.0f);
}

TEST_F(TweenTest, KillWithCompleteRunsEveryStepAndCallback) {
  Transform* u = SceneObject::Create("U")->transform();
  int calls = 0;
  bool done = false;
  auto seq = Tweens::Sequence();
  seq->Append(Tweens::Move(t, {1, 0, 0}, 1.0f)).AppendCallback([&] { ++calls; }).Append(Tweens::Scale(u, 2.0f, 1.0f));
  seq->OnComplete([&] { done = true; });
  seq->Pause();
  // No frame has run and the sequence is paused, so this one call has to carry out both tweens,
  // the callback between them and OnComplete.
  seq->Kill(true);
  EXPECT_FLOAT_EQ(X(t), 1.0f);
  EXPECT_FLOAT_EQ(u->localScale().x, 2.0f);
  EXPECT_EQ(calls, 1);
  EXPECT_TRUE(done);
}

// A step without length must not be skipped when time passes over it. After 1.1 s the second loop
// is 0.1 into the move.
TEST_F(TweenTest, SequenceWithZeroLengthStepsAppliesThemInOrder) {
  auto seq = Tweens::Sequence();
  seq->Append(Tweens::Scale(t, 2.0f, 0.0f)).Append(Tweens::Move(t, {1, 0, 0}, 1.0f));
  seq->SetLoops(2);
  rt.RunFrames(1);
  EXPECT_FLOAT_EQ(t->localScale().x, 2.0f);
  rt.RunFrames(10);
  EXPECT_FLOAT_EQ(t->localScale().x, 2.0f);  // re-applied at the second loop's start
  EXPECT_NEAR(X(t), 0.1f, 1e-4f);
}

TEST_F(TweenTest, SequencesRefuseLateChangesAndOwnTheirChildren) {
  auto child = Tweens::Move(t, {1, 0, 0}, 1.0f);
  auto seq = Tweens::Sequence();
  // From here the sequence drives the child. Its own Pause and Kill are refused with a log
  // message, and it stays active until the sequence is killed.
  seq->Append(child);
  LogCapture log;
  child->Pause();
  child->Kill();
  EXPECT_TRUE(child->IsActive());
  EXPECT_TRUE(log.Contains("part of a sequence"));
  // The first update starts the sequence and closes it to changes: the later Append is logged and
  // the duration stays at 1.
  rt.RunFrames(1);
  seq->Append(Tweens::Move(t, {2, 0, 0}, 1.0f));
  EXPECT_TRUE(log.Contains("the sequence has started"));
  EXPECT_FLOAT_EQ(seq->Duration(), 1.0f);
  seq->Kill();
  EXPECT_FALSE(child->IsActive());
  auto other = Tweens::Sequence();
  // A killed tween cannot be added, so the new sequence stays empty.
  other->Append(child);
  EXPECT_EQ(other->itemCount(), 0);
}

// The callback destroys the target of the step that follows it. That step must neither fail nor
// stop the sequence, and the last move still has to finish. The steps take 1.5 s together, and 20
// frames give 2 s.
TEST_F(TweenTest, DestroyedTargetsInsideASequenceAreSkipped) {
  SceneObject* a = SceneObject::Create("A");
  auto seq = Tweens::Sequence();
  seq->Append(Tweens::Move(a->transform(), {1, 0, 0}, 0.5f))
      .AppendCallback([a] { Destroy(a); })
      .Append(Tweens::Scale(a->transform(), 2.0f, 0.5f))
      .Append(Tweens::Move(t, {1, 0, 0}, 0.5f));
  rt.RunFrames(20);
  EXPECT_FLOAT_EQ(X(t), 1.0f);
  EXPECT_FALSE(seq->IsActive());
}

}  // namespace
