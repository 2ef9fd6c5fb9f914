// Directors playing timelines frame by frame: signals at their time, wrap modes and the stopped
// event, activation, control and audio clips, bindings and outputs.
#include <gtest/gtest.h>

#include "engine/anim/animator.h"
#include "engine/core/log.h"
#include "engine/core/scene_manager.h"
#include "timeline_fixture.h"

using namespace engine;
using namespace tltest;

namespace {

using V = std::vector<std::string>;

TEST_F(TimelineTest, SignalsArriveAtTheirTime) {
  Director* d = Make(TimelineAsset::Load("intro"));
  d->Play();
  EXPECT_TRUE(d->graphValid());
  rt.RunFor(3.25);
  EXPECT_EQ(signals, (V{"count@1.0000", "start@3.0000"}));
  EXPECT_EQ(receiver->received(), (V{"count", "start"}));
}

TEST_F(TimelineTest, ReactionsByNameAndTheirOwners) {
  Director* d = Make(TimelineAsset::Load("intro"));
  int counts = 0, starts = 0;
  SceneObject* listener = SceneObject::Create("Listener");
  receiver->AddReaction("count", [&] { ++counts; }, listener);
  EventToken t = receiver->AddReaction("start", [&] { ++starts; });
  EXPECT_EQ(receiver->reactionCount("count"), 1);
  Destroy(listener);
  EXPECT_TRUE(receiver->RemoveReaction(t));
  d->Play();
  rt.RunFor(3.25);
  EXPECT_EQ(counts, 0);  // its owner went first
  EXPECT_EQ(starts, 0);
  EXPECT_EQ(signals.size(), 2u);  // onSignal still hears both
}

struct WrapCase {
  const char* name;
  DirectorWrapMode mode;
  double runFor;
  double timeAfter;
  bool playingAfter;
  int stoppedEvents;
  int fires;  // "fire" signals (at 1.0 of a 4 s cycle)
  bool hazardActive;
};

class WrapModes : public TimelineTest, public ::testing::WithParamInterface<WrapCase> {};

TEST_P(WrapModes, DecideWhatHappensAtTheEnd) {
  const WrapCase& c = GetParam();
  Director* d = Make(TimelineAsset::Load("gimmick_cycle"), c.mode);
  SceneObject* hazard = SceneObject::Create("Hazard");
  d->SetGenericBinding("hazard", hazard);
  d->SetGenericBinding("events", d->gameObject());
  int stoppedCount = 0;
  d->stopped.Add([&](Director* who) {
    EXPECT_EQ(who, d);
    ++stoppedCount;
  });
  d->Play();
  rt.RunFor(c.runFor);
  EXPECT_NEAR(d->time(), c.timeAfter, 1e-9);
  EXPECT_EQ(d->state() == PlayState::Playing, c.playingAfter);
  EXPECT_EQ(stoppedCount, c.stoppedEvents);
  int fires = 0, cycles = 0;
  for (auto& s : signals) {
    fires += s.rfind("fire@", 0) == 0;
    cycles += s.rfind("cycle@", 0) == 0;
  }
  EXPECT_EQ(fires, c.fires);
  EXPECT_EQ(cycles, 1);  // emitOnce: the first pass only
  EXPECT_EQ(hazard->activeSelf(), c.hazardActive);
}

INSTANTIATE_TEST_SUITE_P(
    TimelineTest, WrapModes,
    ::testing::Values(
        // Hold: stays on the last frame, still playing; nothing fires again.
        WrapCase{"Hold", DirectorWrapMode::Hold, 9.0, 4.0, true, 0, 1, false},
        // Loop: 9 s is two full cycles and 1 s into the third ("fire" at 1.0 of each).
        WrapCase{"Loop", DirectorWrapMode::Loop, 9.0, 1.0, true, 0, 3, true},
        // None: stops at the end (once), rewinds, and the hazard reverts to how it was.
        WrapCase{"None", DirectorWrapMode::None, 9.0, 0.0, false, 1, 1, true},
        WrapCase{"MidCycle", DirectorWrapMode::None, 2.0, 2.0, true, 0, 1, true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(TimelineTest, StopRaisesStoppedOnceAndOnlyWithAGraph) {
  Director* d = Make(TimelineAsset::Load("intro"));
  int stoppedCount = 0;
  d->stopped.Add([&](Director*) { ++stoppedCount; });
  d->Stop();  // nothing playing: nothing to stop
  EXPECT_EQ(stoppedCount, 0);
  d->Play();
  rt.RunFor(0.5);
  d->Stop();
  d->Stop();
  EXPECT_EQ(stoppedCount, 1);
  EXPECT_FALSE(d->graphValid());
  EXPECT_EQ(d->time(), 0.0);
  EXPECT_EQ(d->state(), PlayState::Paused);
}

TEST_F(TimelineTest, PauseHoldsTimeAndResumeContinues) {
  Director* d = Make(TimelineAsset::Load("intro"));
  int played = 0, pausedCount = 0;
  d->played.Add([&](Director*) { ++played; });
  d->paused.Add([&](Director*) { ++pausedCount; });
  d->Play();
  rt.RunFor(0.5);
  d->Pause();
  rt.RunFor(1.0);
  EXPECT_DOUBLE_EQ(d->time(), 0.5);
  EXPECT_TRUE(signals.empty());
  d->Resume();
  rt.RunFor(0.5);
  EXPECT_EQ(signals, V{"count@1.0000"});
  EXPECT_EQ(played, 2);
  EXPECT_EQ(pausedCount, 1);
}

TEST_F(TimelineTest, SettingTheTimeSkipsTheMarkersBetween) {
  Director* d = Make(TimelineAsset::Load("intro"));
  d->Play();
  rt.Step();
  d->time(2.0);  // jumps over "count"
  rt.RunFor(1.25);
  EXPECT_EQ(signals, V{"start@3.0000"});
}

TEST_F(TimelineTest, RetroactiveMarkersFireWhenPlaybackStartsAfterThem) {
  Director* d = Make(Timeline(R"({"duration": 2, "markers": [
      {"time": 0.5, "signal": "late", "retroactive": true}, {"time": 0.6, "signal": "missed"},
      {"time": 1.5, "signal": "ahead"}]})"));
  d->time(1.0);
  d->Play();
  rt.RunFor(0.75);
  EXPECT_EQ(signals, (V{"late@1.0000", "ahead@1.5000"}));
}

TEST_F(TimelineTest, ActivationTrackAndItsPostPlaybackStates) {
  struct Case {
    PostPlaybackState post;
    bool startActive;
    bool after;
  } cases[] = {{PostPlaybackState::Active, false, true},
               {PostPlaybackState::Inactive, true, false},
               {PostPlaybackState::Revert, true, true},
               {PostPlaybackState::Revert, false, false},
               {PostPlaybackState::LeaveAsIs, true, false}};
  for (auto& c : cases) {
    static const char* names[] = {"Active", "Inactive", "Revert", "LeaveAsIs"};
    auto asset = Timeline(std::string(R"({"duration": 2, "tracks": [{"name": "thing", "type": "ActivationTrack",
        "postPlaybackState": ")") + names[static_cast<int>(c.post)] + R"(", "clips": [{"start": 0.5, "duration": 1}]}]})");
    Director* d = Make(asset);
    SceneObject* thing = SceneObject::Create("Thing");
    thing->SetActive(c.startActive);
    d->SetGenericBinding("thing", thing);
    d->Play();
    rt.RunFor(0.25);
    EXPECT_FALSE(thing->activeSelf());  // outside its clip
    rt.RunFor(0.5);
    EXPECT_TRUE(thing->activeSelf());
    rt.RunFor(0.75);  // clip over at 1.5
    EXPECT_FALSE(thing->activeSelf());
    rt.RunFor(1.0);  // the end: None stops the director
    EXPECT_EQ(thing->activeSelf(), c.after) << names[static_cast<int>(c.post)] << " from " << c.startActive;
  }
}

TEST_F(TimelineTest, ControlClipsCallStartSetTimeAndStopOnTheirSource) {
  Director* d = Make(Timeline(R"({"duration": 2, "tracks": [{"name": "ctl", "type": "ControlTrack",
      "clips": [{"start": 0.5, "duration": 1, "source": "joint", "clipIn": 0.25}]}]})"));
  SceneObject* joint = SceneObject::Create("Joint");
  SceneObject* child = SceneObject::Create("Child", joint->transform());
  joint->SetActive(false);
  auto* rec = joint->AddComponent<TimeControlRecorder>();
  auto* childRec = child->AddComponent<TimeControlRecorder>();
  rec->director = d;
  childRec->director = d;
  d->SetReferenceValue("joint", joint);
  d->Play();
  rt.RunFor(0.25);
  EXPECT_TRUE(rec->calls.empty());
  rt.RunFor(0.5);  // 0.75: inside
  EXPECT_EQ(rec->calls, V{"start@0.5000"});
  EXPECT_EQ(childRec->calls, V{"start@0.5000"});
  EXPECT_TRUE(joint->activeSelf());  // active during the clip
  EXPECT_NEAR(rec->lastTime, 0.25 + 0.25, 1e-9);  // local time, clipIn included
  int during = rec->setTimes;
  EXPECT_EQ(during, 17);  // 0.5 .. 0.75 in 1/64 s frames, both ends
  rt.RunFor(1.0);
  EXPECT_EQ(rec->calls, (V{"start@0.5000", "stop@1.5000"}));
  EXPECT_FALSE(joint->activeSelf());  // back as it was
  EXPECT_EQ(rec->setTimes, 64);       // every frame from 0.5 up to (not at) 1.5
}

TEST_F(TimelineTest, StoppingMidClipEndsControlClips) {
  Director* d = Make(Timeline(R"({"tracks": [{"name": "ctl", "type": "ControlTrack",
      "clips": [{"start": 0, "duration": 2, "active": false}]}]})"));
  auto* rec = SceneObject::Create("Target")->AddComponent<TimeControlRecorder>();
  rec->director = d;
  d->SetGenericBinding("ctl", rec->gameObject());
  d->Play();
  rt.RunFor(0.5);
  d->Stop();
  EXPECT_EQ(rec->calls, (V{"start@0.0156", "stop@0.5000"}));
}

TEST_F(TimelineTest, ShortClipsPassedWithinOneFrameStillStartAndStop) {
  Director* d = Make(Timeline(R"({"duration": 1, "tracks": [{"name": "ctl", "type": "ControlTrack",
      "clips": [{"start": 0.201, "duration": 0.001, "active": false}]}]})"));  // between two frames
  auto* rec = SceneObject::Create("Target")->AddComponent<TimeControlRecorder>();
  d->SetGenericBinding("ctl", rec->gameObject());
  d->Play();
  rt.RunFor(0.5);
  EXPECT_EQ(rec->calls.size(), 2u);
}

TEST_F(TimelineTest, AudioClipsStartAndStopOnTheBoundOutput) {
  Director* d = Make(TimelineAsset::Load("punch"));
  auto* audio = SceneObject::Create("Voice")->AddComponent<AudioRecorder>();
  d->SetGenericBinding("Audio Track", audio);
  d->Play();
  rt.RunFor(0.25);
  d->Pause();  // sounds stop while paused ...
  d->Resume();
  rt.RunFor(0.5);  // ... and start again where the timeline is
    // It starts on the first frame past 0.1 (7/64 s), so a little way into the sound.
  EXPECT_EQ(audio->calls, (V{"play punch_se@0.0094", "stop punch_se", "play punch_se@0.1656", "stop punch_se"}));
}

TEST_F(TimelineTest, AnimationClipsPlayStatesAndSetParameters) {
  Director* d = Make(TimelineAsset::Load("emote_yatta"));
  Animator* anim = SceneObject::Create("Actor")->AddComponent<Animator>();
  ASSERT_TRUE(anim->LoadController("actor"));
  anim->SetFloat("velocity", 0.05f);  // below the run threshold
  d->SetGenericBinding("animationTrack", anim);
  d->SetGenericBinding("animationTrack (1)", anim->gameObject());  // an object finds its animator
  d->Play();
  // Standing actors silence the second animation output (the game does this on play).
  ASSERT_EQ(d->GetOutput(1).kind, TrackKind::Animation);
  d->SetOutputTarget(1, nullptr);
  EXPECT_EQ(d->GetOutputTarget(1), nullptr);
  EXPECT_EQ(d->GetGenericBinding("animationTrack (1)"), anim->gameObject());  // the binding stays
  rt.RunFor(0.5);
  EXPECT_TRUE(anim->GetCurrentAnimatorStateInfo(0).IsName("emote_yatta"));
  EXPECT_FLOAT_EQ(anim->GetFloat("velocity"), 0.05f);  // the silenced track set nothing
  rt.RunFor(2.0);
  EXPECT_TRUE(anim->GetCurrentAnimatorStateInfo(0).IsName("idle"));  // the emote's exit time
}

TEST_F(TimelineTest, DesignerBindingsFromASceneFileAndPlayOnAwake) {
  auto s = SceneManager::LoadSceneFromText("tl", R"({"objects": [
    {"name": "Hazard", "id": "hazard"},
    {"name": "Cycle", "components": [
      {"type": "SignalReceiver"},
      {"type": "Director", "playableAsset": "gimmick_cycle", "extrapolationMode": "Loop",
       "bindings": [{"key": "hazard", "target": "hazard"}, {"key": "events", "target": "cycle"}]}],
     "id": "cycle"}
  ]})",
                                           LoadSceneMode::Additive);
  ASSERT_TRUE(s.ok()) << s.error();
  Director* d = FindObject("Cycle")->GetComponent<Director>();
  auto* r = FindObject("Cycle")->GetComponent<SignalReceiver>();
  EXPECT_EQ(d->state(), PlayState::Playing);
  EXPECT_EQ(d->GetGenericBinding("hazard"), FindObject("Hazard"));
  rt.RunFor(1.5);
  EXPECT_EQ(r->received(), (V{"cycle", "warn", "fire"}));
}

// A timeline named in a scene file is looked up by the name as written, whatever its length (a
// name too long for the string's own buffer was read from freed memory).
TEST_F(TimelineTest, ASceneFilesTimelineIsLookedUpByItsWholeName) {
  LogCapture log;
  const std::string name = "a_timeline_name_well_beyond_the_short_string_buffer";
  auto s = SceneManager::LoadSceneFromText("tl", R"({"objects": [
    {"name": "Long", "components": [{"type": "Director", "playableAsset": ")" + name + R"("}]}]})",
                                           LoadSceneMode::Additive);
  ASSERT_TRUE(s.ok()) << s.error();
  EXPECT_TRUE(log.Contains("Director.LoadAsset > Long: timeline '" + name + "' did not load")) << log.Dump();
  EXPECT_TRUE(log.Contains("timelines/" + name + ".json")) << log.Dump();
}

TEST_F(TimelineTest, EvaluateAndManualTimeSendNoSignals) {
  Director* d = Make(TimelineAsset::Load("gimmick_cycle"));
  SceneObject* hazard = SceneObject::Create("Hazard");
  d->SetGenericBinding("hazard", hazard);
  d->SetGenericBinding("events", d->gameObject());
  d->timeUpdateMode(DirectorUpdateMode::Manual);
  d->time(1.5);
  d->Evaluate();
  EXPECT_TRUE(d->graphValid());
  EXPECT_TRUE(hazard->activeSelf());
  d->time(3.5);
  d->Evaluate();
  EXPECT_FALSE(hazard->activeSelf());
  d->Play();
  rt.RunFor(1.0);
  EXPECT_DOUBLE_EQ(d->time(), 3.5);  // manual: the frames do not move it
  d->Tick(0.25f);
  EXPECT_DOUBLE_EQ(d->time(), 3.75);
  EXPECT_TRUE(signals.empty());
}

TEST_F(TimelineTest, ADirectorDestroyedByItsOwnSignalStopsCleanly) {
  Director* d = Make(TimelineAsset::Load("intro"));
  Ref<Director> ref(d);
  receiver->AddReaction("count", [&] { DestroyImmediate(d->gameObject()); });
  d->Play();
  rt.RunFor(2.0);
  EXPECT_FALSE(ref);
}

TEST_F(TimelineTest, PlayWithoutAnAssetIsLoggedAndIgnored) {
  LogCapture log;
  Director* d = Make(nullptr);
  d->Play();
  EXPECT_FALSE(d->graphValid());
  EXPECT_TRUE(log.Contains("Director.Play"));
  EXPECT_FALSE(d->LoadAsset("no_such_timeline"));
}

}  // namespace
