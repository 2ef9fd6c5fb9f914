// Tweened action sequences: building from the action list, the first-action rule, playing,
// replaying, waiting, looping, stopping, and the action kinds.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/engine.h"
#include "engine/render/renderer.h"
#include "engine/tween/tweens.h"
#include "engine/ui/ui.h"
#include "game/presentation/audio_manager.h"
#include "game/presentation/do_actions.h"
#include "game/presentation/do_adapter_transition.h"
#include "game/presentation/do_animation.h"
#include "game/presentation/ui_color_changer.h"

using namespace engine;
using namespace DoActions;

namespace {

// 0.1 s frames; animations built on an inactive object so nothing runs before it is set up.
struct DoAnimTest : ::testing::Test {
  Runtime rt{Runtime::Options{0.1, false}};
  SceneObject* obj = nullptr;
  DoAnimation* anim = nullptr;

  // Components added to an inactive object are not enabled yet, so each test can fill in the
  // settings first and then activate the object.
  void SetUp() override {
    obj = SceneObject::Create("Panel");
    obj->SetActive(false);
    anim = obj->AddComponent<DoAnimation>();
  }
  // Adds the action to the animation's own object and to the end of its list, so the order of the
  // calls in a test is the order of the sequence.
  template <class A>
  A* Add() {
    A* a = obj->AddComponent<A>();
    anim->sequences.emplace_back(a);
    return a;
  }
  // Sets the same end value on all three axes, so S() can read x alone. Linear easing keeps the
  // values in between easy to compute.
  DoActionScale* Scale(float to, float duration) {
    auto* a = Add<DoActionScale>();
    a->endValue = {to, to, to};
    a->duration = duration;
    a->easeType = static_cast<int>(Ease::Linear);
    return a;
  }
  // Moves the object itself, since no target is set. After t seconds of a move from 0, X() is x *
  // t / duration.
  DoActionMove* Move(float x, float duration) {
    auto* a = Add<DoActionMove>();
    a->endValue = {x, 0, 0};
    a->duration = duration;
    a->easeType = static_cast<int>(Ease::Linear);
    return a;
  }
  float X() const { return obj->transform()->position().x; }
  float S() const { return obj->transform()->localScale().x; }
};

TEST_F(DoAnimTest, AZeroLengthFirstActionAppliesWhileBuildingAndAutoPlayStarts) {
  Scale(2.0f, 0.0f);
  Move(1.0f, 1.0f);
  obj->SetActive(true);  // Start timing: plays at start
  // Activation alone does not run Start, so the scale is still 1 until the next frame.
  EXPECT_FLOAT_EQ(S(), 1.0f);
  rt.Step();  // Start builds (the scale applies) and plays; the move advances in this frame
  EXPECT_FLOAT_EQ(S(), 2.0f);
  EXPECT_NEAR(X(), 0.1f, 1e-4f);
  EXPECT_FLOAT_EQ(anim->currentSeq->Duration(), 1.0f);  // the scale added no step
  EXPECT_TRUE(anim->IsPlaying());
  rt.RunFrames(9);
  EXPECT_FLOAT_EQ(X(), 1.0f);
  EXPECT_FALSE(anim->IsPlaying());
}

// The second call comes before any frame and replaces the first callback instead of adding to it.
// Six frames are 0.6 s, enough for the 0.5 s move to finish.
TEST_F(DoAnimTest, PlaySeqTwiceCallsOnlyTheSecondCallback) {
  anim->isAutoPlay = false;
  Move(1.0f, 0.5f);
  obj->SetActive(true);
  std::vector<int> called;
  anim->PlaySeq([&] { called.push_back(1); });
  anim->PlaySeq([&] { called.push_back(2); });
  rt.RunFrames(6);
  EXPECT_EQ(called, (std::vector<int>{2}));
}

// Building and playing are separate: actions carried out while building run once per build, and a
// replay just rewinds the same sequence.
TEST_F(DoAnimTest, PlayWhilePlayingRestartsWithoutRebuilding) {
  anim->isAutoPlay = false;
  int events = 0;
  Scale(3.0f, 0.0f);
  Add<DoActionEventCall>()->callEvents.Add([&] { ++events; });
  Move(1.0f, 1.0f);
  obj->SetActive(true);
  anim->Play();
  auto first = anim->currentSeq;
  // No frame has run, and the call is second in the list, yet it has already happened: the
  // zero-length scale before it adds no step to wait for.
  EXPECT_EQ(events, 1);  // a first event call runs while building
  rt.RunFrames(5);
  // Set back by hand, so that applying the scale a second time would show up as 3.
  obj->transform()->localScale({1, 1, 1});
  anim->Play();
  EXPECT_EQ(anim->currentSeq, first);
  EXPECT_EQ(events, 1);
  EXPECT_FLOAT_EQ(S(), 1.0f);  // not applied again
  rt.Step();
  // One frame into the replay x is 0.1; had the running sequence simply gone on, it would be 0.6.
  EXPECT_NEAR(X(), 0.1f, 1e-4f);
}

TEST_F(DoAnimTest, StartDelayWaitsGameTimeAfterInitialisation) {
  anim->startDelay = 0.5f;
  Move(1.0f, 1.0f);
  obj->SetActive(true);
  // Five frames just use up the 0.5 s delay and the object has not moved; two more are enough to
  // see it start.
  rt.RunFrames(5);
  EXPECT_FLOAT_EQ(X(), 0.0f);
  rt.RunFrames(2);
  EXPECT_GT(X(), 0.0f);
  // Stopped game time freezes the move where it is, although frames keep running.
  Time::timeScale(0.0f);
  float held = X();
  rt.RunFrames(3);
  EXPECT_FLOAT_EQ(X(), held);
}

TEST_F(DoAnimTest, ADisabledActionTakesNoPartAndHoldsNothingBack) {
  anim->isAutoPlay = false;
  auto* adapterAction = Add<DoActionToAdapter>();  // on a target with an adapter that never answers
  // Never calls the callback it is given, so an enabled action on it would keep the animation
  // waiting for good.
  struct Silent : Behaviour, IDoActionAdapter {
    void OnInitalize(std::function<void()>) override {}
    float GetValue() override { return 0; }
    void SetValue(float) override {}
  };
  SceneObject* other = SceneObject::Create("Other");
  other->AddComponent<Silent>();
  adapterAction->target = other->transform();
  adapterAction->duration = 1.0f;
  adapterAction->enabled(false);
  Move(1.0f, 1.0f);
  obj->SetActive(true);
  anim->Play();
  EXPECT_TRUE(anim->IsInitalized());
  EXPECT_FLOAT_EQ(anim->currentSeq->Duration(), 1.0f);
  // Readiness is worked out at each call, not stored at build time: enabling the action again
  // makes the animation unready at once.
  adapterAction->enabled(true);
  EXPECT_FALSE(anim->IsInitalized());
}

TEST_F(DoAnimTest, EndlessLoopsNeverCompleteUntilStopped) {
  anim->isLoop = true;
  anim->loopCount = -1;
  anim->isAutoPlay = false;
  Move(1.0f, 0.3f);
  obj->SetActive(true);
  bool done = false;
  anim->PlaySeq([&] { done = true; });
  // Thirty frames are 3 s, ten passes of the 0.3 s move.
  rt.RunFrames(30);
  EXPECT_TRUE(anim->IsPlaying());
  EXPECT_FALSE(done);
  // Asks for completion, but an endless sequence has no end to jump to, so the callback still does
  // not run.
  anim->Stop(true);
  EXPECT_FALSE(anim->IsPlaying());
  EXPECT_FALSE(done);
}

TEST_F(DoAnimTest, AFinishedFiniteLoopCanBePlayedAgain) {
  anim->isLoop = true;
  anim->loopCount = 2;
  anim->isAutoPlay = false;
  Move(1.0f, 0.2f);
  obj->SetActive(true);
  anim->Play();
  // Two loops of 0.2 s end after 0.4 s, so 0.6 s is enough. IsPlaying therefore does not tell
  // whether a looping animation still moves.
  rt.RunFrames(6);
  EXPECT_FLOAT_EQ(X(), 1.0f);
  EXPECT_TRUE(anim->IsPlaying());  // a looping animation keeps its sequence
  anim->Play();
  rt.Step();
  // The replay starts from 0 again: 0.1 of 0.2 s is halfway.
  EXPECT_NEAR(X(), 0.5f, 1e-4f);
}

TEST_F(DoAnimTest, ARandomIntervalIsPickedOncePerBuild) {
  anim->isAutoPlay = false;
  auto* wait = Add<DoActionInterval>();
  wait->intervalType = DoActionInterval::ValueType::Random;
  wait->randomInterval = RangeFloat(0.2f, 2.0f);
  obj->SetActive(true);
  // Preload builds the sequence without starting it, which is when the random wait is drawn.
  // Replays reuse the build, so the length stays the same.
  anim->Preload();
  float built = anim->currentSeq->Duration();
  EXPECT_GE(built, 0.2f);
  EXPECT_LE(built, 2.0f);
  EXPECT_FLOAT_EQ(anim->currentSeqTime, built);
  anim->Play();
  anim->Play();
  EXPECT_FLOAT_EQ(anim->currentSeq->Duration(), built);
}

TEST_F(DoAnimTest, AdaptersHoldThePlayUntilTheyAreReady) {
  anim->isAutoPlay = false;
  // Has no target with an adapter, so it is ready at once and cannot hold back the others.
  auto* noAdapter = Add<DoActionToAdapter>();
  noAdapter->duration = 1.0f;
  SceneObject* screen = SceneObject::Create("Fader");
  screen->AddComponent<RectTransform>();
  auto* raw = screen->AddComponent<RawImage>();
  auto* effect = screen->AddComponent<UITransitionEffect>();
  auto* transition = screen->AddComponent<DoAdapters::DoAdapterTransition>();
  transition->effect = effect;
  auto* toAdapter = Add<DoActionToAdapter>();
  toAdapter->target = screen->transform();
  toAdapter->endValue = 0.0f;
  toAdapter->duration = 0.5f;
  toAdapter->easeType = static_cast<int>(Ease::Linear);
  obj->SetActive(true);
  // The sequence is built now, but playing waits until the transition has its screen capture.
  anim->Play();
  EXPECT_TRUE(noAdapter->initalized());
  EXPECT_FALSE(toAdapter->initalized());
  EXPECT_FLOAT_EQ(anim->currentSeq->Duration(), 0.5f);  // the adapter-less action added nothing
  rt.Step();  // the capture arrives at the end of the frame
  EXPECT_TRUE(toAdapter->initalized());
  ASSERT_TRUE(raw->texture());
  EXPECT_EQ(raw->texture()->name(), "ScreenCapture");
  rt.Step();  // the waiting routine plays one frame later
  // Six frames are 0.6 s, past the 0.5 s the factor needs to reach 0.
  rt.RunFrames(6);
  EXPECT_FLOAT_EQ(effect->effectFactor(), 0.0f);
}

// The material has no _BaseMap, so the action reports it once and keeps propertyId at 0. Stopping
// and playing again must not repeat the warning.
TEST_F(DoAnimTest, AMissingTexturePropertyWarnsOnceAndDoesNothing) {
  auto* renderer = obj->AddComponent<MeshRenderer>();
  auto mat = std::make_shared<Material>("Plain");
  renderer->sharedMaterial(mat);
  auto* scroll = Add<DoActionMoveTexture>();
  scroll->duration = 1.0f;
  scroll->endUV = {1, 0};
  LogCapture log;
  obj->SetActive(true);
  rt.RunFrames(3);
  anim->Stop(false);
  anim->Play();
  rt.RunFrames(3);
  EXPECT_EQ(log.Count("No texture properties > Panel: _BaseMap"), 1u);
  EXPECT_EQ(scroll->propertyId, 0);
}

// The search covers the given object and its active descendants and matches by tag; no match gives
// null.
TEST_F(DoAnimTest, FindAnimationSkipsInactiveDescendants) {
  anim->tag = "fadeIn";
  obj->SetActive(true);
  SceneObject* child = SceneObject::Create("Child", obj->transform());
  child->AddComponent<DoAnimation>()->tag = "loaded";
  EXPECT_EQ(DoAnimation::FindAnimation(obj, "fadeIn"), anim);
  EXPECT_NE(DoAnimation::FindAnimation(obj, "loaded"), nullptr);
  child->SetActive(false);
  EXPECT_EQ(DoAnimation::FindAnimation(obj, "loaded"), nullptr);
  EXPECT_EQ(DoAnimation::FindAnimation(obj, "none"), nullptr);
}

TEST_F(DoAnimTest, EnableTimingPlaysAfreshAtEachEnableAndStartTimingPauses) {
  anim->playTiming = DoAnimation::PlayTiming::Enable;
  Move(1.0f, 1.0f);
  obj->SetActive(true);
  rt.RunFrames(4);
  EXPECT_NEAR(X(), 0.4f, 1e-4f);
  obj->SetActive(false);
  EXPECT_FALSE(anim->IsPlaying());
  obj->SetActive(true);
  rt.Step();
  // Works out as 0.4 + 0.6 * 0.1 = 0.46. Resuming the old sequence would have given 0.5.
  EXPECT_NEAR(X(), 0.46f, 1e-4f);  // a fresh sequence: from where it stood (0.4) towards 1
}

TEST_F(DoAnimTest, StopWithCompletionRunsCallbacksAndDestroyHides) {
  anim->isAutoPlay = false;
  Move(2.0f, 1.0f);
  SceneObject* victim = SceneObject::Create("Victim");
  auto* hide = Add<DoActionDestroy>();
  hide->target = victim;
  hide->destroyMethod = DoActionDestroy::DestroyMethod::Disable;
  obj->SetActive(true);
  bool done = false;
  anim->PlaySeq([&] { done = true; });
  rt.Step();
  // Just one of the ten frames has run. Completing jumps to the end of the sequence, so the move,
  // the hiding step and the callback all take effect at once.
  anim->Stop(true);
  EXPECT_TRUE(done);
  EXPECT_FLOAT_EQ(X(), 2.0f);
  EXPECT_FALSE(victim->activeSelf());
  EXPECT_FALSE(anim->IsPlaying());
}

TEST_F(DoAnimTest, ColourAndFadeActionsDriveTheColourChanger) {
  anim->isAutoPlay = false;
  auto* fade = Add<DoActionToFade>();
  fade->endValue = 0.0f;
  fade->duration = 1.0f;
  fade->easeType = static_cast<int>(Ease::Linear);
  obj->SetActive(true);
  anim->Play();
  auto* changer = obj->GetComponent<UIColorChanger>();
  ASSERT_NE(changer, nullptr);  // added when missing
  rt.RunFrames(5);
  // Alpha falls from 1 to 0 over 1 s, so five frames leave 0.5.
  EXPECT_NEAR(changer->updateColor.a, 0.5f, 1e-4f);
}

TEST_F(DoAnimTest, AudioActionsPlayThroughTheManager) {
  auto tpl = Resources::LoadTemplate("AudioManager");
  ASSERT_TRUE(tpl);
  AudioManager* manager = Instantiate(*tpl)->GetComponent<AudioManager>();
  anim->isAutoPlay = false;
  auto* beep = Add<DoActionAudio>();
  beep->audioType = AudioType::UI;
  // With the UI type the name is taken from uiSound, and the manager plays it.
  beep->uiSound = "open";
  obj->SetActive(true);
  anim->Play();
  rt.Step();
  EXPECT_TRUE(manager->IsUIPlaying("open"));
}

TEST_F(DoAnimTest, DesignerFilesDeclareAnimationsAndActions) {
  auto root = Resources::contentRoot();
  Resources::SetContentRoot(root.parent_path() / "tests/fixtures/game_presentation_av/content");
  auto tpl = Resources::LoadTemplate("AvIcon");
  // Put back before the assertion, so that a failed load cannot leave later tests reading from the
  // fixture folder.
  Resources::SetContentRoot({});
  ASSERT_TRUE(tpl);
  SceneObject* icon = Instantiate(*tpl);
  auto* a = DoAnimation::FindAnimation(icon, "pop");
  ASSERT_NE(a, nullptr);
  ASSERT_EQ(a->sequences.size(), 2u);
  // Preload returns the built sequence, so the declared lengths can be checked without running a
  // frame.
  EXPECT_FLOAT_EQ(a->Preload()->Duration(), 0.75f);
  EXPECT_EQ(a->sequences[0].As<DoActionScale>()->easeType, static_cast<int>(Ease::OutBack));
}

}  // namespace
