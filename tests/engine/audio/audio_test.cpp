// Audio: clip timing from the content table, sources whose playback follows the clock, the
// mixer's snapshots and exposed levels, and what a listener would hear.
#include <gtest/gtest.h>

#include <filesystem>

#include "engine/audio/audio.h"
#include "engine/core/engine.h"
#include "tests/support/project_root.h"

using namespace engine;

namespace {

// Steps a Runtime frame by frame and checks what audio sources, listeners and mixers report at
// each point. Source tests share a half-second clip and 0.1 s frames, so positions can be worked
// out as frames times 0.1 times pitch. Some clip and mixer tests read the project's own content,
// while others point the static content root at a fixture folder and must set it back afterwards.
// Failures are checked through null or false results together with captured log lines.
std::filesystem::path FixtureRoot() {
  return pptest::ProjectRoot() / "tests/fixtures/engine_audio/content";
}

// Frames of 0.1 s keep the arithmetic readable.
struct AudioTest : ::testing::Test {
  Runtime rt{Runtime::Options{0.1, false}};
  // 0.5 s at 1000 samples a second, so the clip ends after five frames at normal pitch and sample
  // positions are simply milliseconds.
  std::shared_ptr<AudioClip> clip = AudioClip::CreateWithLength("half", 0.5f, 1, 1000);

  // The flag and the clip are set after AddComponent has enabled the source, so playOnAwake starts
  // nothing until the next enable.
  AudioSource* MakeSource(bool playOnAwake = false) {
    auto* s = SceneObject::Create("Speaker")->AddComponent<AudioSource>();
    s->playOnAwake(playOnAwake);
    s->clip(clip);
    return s;
  }
};

// ---- clips -------------------------------------------------------------------------------

TEST(AudioClipTable, ProjectClipsHaveTheirLengths) {
  Runtime rt;
  auto ok = AudioClip::Find("ok");
  ASSERT_TRUE(ok);
  EXPECT_NEAR(ok->length(), 0.35f, 1e-4f);
  EXPECT_EQ(ok->frequency(), 44100);
  auto bgm = AudioClip::Find("bgm_title");
  ASSERT_TRUE(bgm);
  EXPECT_EQ(bgm->channels(), 2);
  EXPECT_FALSE(AudioClip::Find("no such clip"));
}

TEST(AudioClipTable, BadEntriesAreLeftOutWithALogLine) {
  Runtime rt;
  Resources::SetContentRoot(FixtureRoot());
  LogCapture log;
  auto names = AudioClip::Names();
  // The root is put back as soon as the names are read, before any check, so that it does not leak
  // into other tests.
  Resources::SetContentRoot({});
  EXPECT_EQ(names, (std::vector<std::string>{"beep", "long"}));
  // Each refused entry has to be named in the log, quotes included.
  for (const char* bad : {"'zero'", "'negative'", "'word'", "'extra'"}) EXPECT_TRUE(log.Contains(bad)) << bad;
}

TEST(AudioClipTable, CodeMadeClipsAreFoundByNameAndBadSizesRefused) {
  Runtime rt;
  auto c = AudioClip::Create("made", 22050, 2, 44100);
  ASSERT_TRUE(c);
  // 22050 samples at 44100 a second give 0.5 s. The sample count is per channel, as the two
  // channels do not halve the length.
  EXPECT_FLOAT_EQ(c->length(), 0.5f);
  EXPECT_EQ(AudioClip::Find("made"), c);
  LogCapture log;
  // A clip without samples gives null and a log line.
  EXPECT_FALSE(AudioClip::Create("empty", 0, 1, 44100));
  EXPECT_TRUE(log.Contains("AudioClip.Create > refused 'empty'"));
}

// ---- playback ----------------------------------------------------------------------------

TEST_F(AudioTest, PlaybackAdvancesWithTheClockAndStopsAtTheClipEnd) {
  auto* s = MakeSource();
  s->Play();
  EXPECT_TRUE(s->isPlaying());
  EXPECT_FLOAT_EQ(s->time(), 0.0f);
  rt.RunFrames(3);
  EXPECT_NEAR(s->time(), 0.3f, 1e-5f);
  EXPECT_EQ(s->timeSamples(), 300);
  rt.RunFrames(1);
  EXPECT_TRUE(s->isPlaying());
  rt.RunFrames(1);  // 0.5 s: the end of the clip
  EXPECT_FALSE(s->isPlaying());
  // Reaching the end rewinds to 0; the position does not stay at 0.5.
  EXPECT_FLOAT_EQ(s->time(), 0.0f);
}

TEST_F(AudioTest, LoopingWrapsAndCountsEachStart) {
  auto* s = MakeSource();
  s->loop(true);
  s->Play();
  rt.RunFrames(7);
  EXPECT_TRUE(s->isPlaying());
  // Seven frames make 0.7 s, and taking off one clip length of 0.5 leaves 0.2. The play count is
  // 2: the call to Play and the one wrap.
  EXPECT_NEAR(s->time(), 0.2f, 1e-4f);
  EXPECT_EQ(s->playCount(), 2);
}

TEST_F(AudioTest, TimeScaleZeroDoesNotStopAudioButListenerPauseDoes) {
  auto* s = MakeSource();
  auto* ui = MakeSource();
  ui->ignoreListenerPause(true);
  s->Play();
  ui->Play();
  Time::timeScale(0.0f);
  rt.RunFrames(2);
  EXPECT_NEAR(s->time(), 0.2f, 1e-5f);
  // Pausing the listener holds every source that has not opted out: s stays at 0.2 while ui goes
  // on to 0.4.
  AudioListener::pause(true);
  rt.RunFrames(2);
  EXPECT_NEAR(s->time(), 0.2f, 1e-5f);
  EXPECT_NEAR(ui->time(), 0.4f, 1e-5f);
  AudioListener::pause(false);
  rt.RunFrames(1);
  EXPECT_NEAR(s->time(), 0.3f, 1e-5f);
}

TEST_F(AudioTest, PauseKeepsThePlaceAndUnPauseGoesOn) {
  auto* s = MakeSource();
  s->Play();
  rt.RunFrames(2);
  s->Pause();
  EXPECT_FALSE(s->isPlaying());
  // A paused source counts as not playing, so isPaused is what tells it apart from a stopped one.
  EXPECT_TRUE(s->isPaused());
  rt.RunFrames(5);
  EXPECT_NEAR(s->time(), 0.2f, 1e-5f);
  s->UnPause();
  EXPECT_TRUE(s->isPlaying());
  rt.RunFrames(2);
  EXPECT_NEAR(s->time(), 0.4f, 1e-5f);
}

TEST_F(AudioTest, PlayRestartsAPlayingSourceButStartsAtATimeSetWhileStopped) {
  auto* s = MakeSource();
  s->Play();
  rt.RunFrames(3);
  // Play on a running source goes back to the start, here from 0.3 to 0.
  s->Play();
  EXPECT_FLOAT_EQ(s->time(), 0.0f);
  s->Stop();
  // A position set after Stop is kept by the next Play, which therefore begins at 0.4.
  s->time(0.4f);
  s->Play();
  rt.RunFrames(1);
  EXPECT_FALSE(s->isPlaying());  // 0.4 + 0.1 reaches the end
}

TEST_F(AudioTest, PlayDelayedCountsAsPlayingAndStartsLate) {
  auto* s = MakeSource();
  s->PlayDelayed(0.25f);
  EXPECT_TRUE(s->isPlaying());
  rt.RunFrames(2);
  EXPECT_FLOAT_EQ(s->time(), 0.0f);
  // While the delay runs the source counts as playing, but the start is not counted until sound
  // begins.
  EXPECT_EQ(s->playCount(), 0);
  rt.RunFrames(1);  // 0.05 s of the frame is left after the delay
  EXPECT_NEAR(s->time(), 0.05f, 1e-5f);
  EXPECT_EQ(s->playCount(), 1);
  // Five more frames bring the position from 0.05 to 0.55, past the end at 0.5.
  rt.RunFrames(5);
  EXPECT_FALSE(s->isPlaying());
}

TEST_F(AudioTest, OneShotsOverlapAndKeepTheSourcePlaying) {
  auto* s = MakeSource();
  auto longer = AudioClip::CreateWithLength("long", 1.0f);
  // There is no Play in this test, so one-shots alone keep the source playing. This one runs from
  // 0 to 0.5 s and the longer one from 0.2 to 1.2 s, which leaves one after five frames and none
  // after twelve.
  s->PlayOneShot(clip, 0.5f);
  rt.RunFrames(2);
  s->PlayOneShot(longer);
  EXPECT_EQ(s->oneShotCount(), 2);
  rt.RunFrames(3);
  EXPECT_EQ(s->oneShotCount(), 1);
  EXPECT_TRUE(s->isPlaying());
  rt.RunFrames(7);
  EXPECT_FALSE(s->isPlaying());
  s->PlayOneShot(longer);
  // Stop ends running one-shots too, not only the main clip.
  s->Stop();
  EXPECT_EQ(s->oneShotCount(), 0);
}

TEST_F(AudioTest, PitchIsPlaybackSpeedAndNegativePitchPlaysBackwards) {
  auto* fast = MakeSource();
  fast->pitch(2.0f);
  fast->Play();
  rt.RunFrames(2);
  // Two frames at double speed cover 0.2 times 2, or 0.4 s of the clip.
  EXPECT_NEAR(fast->time(), 0.4f, 1e-5f);
  auto* back = MakeSource();
  back->pitch(-1.0f);
  back->Play();
  // With a negative pitch, Play from rest begins at the clip's end. It then runs down to 0.3 after
  // two frames and stops at 0 after five.
  EXPECT_FLOAT_EQ(back->time(), 0.5f);
  rt.RunFrames(2);
  EXPECT_NEAR(back->time(), 0.3f, 1e-5f);
  rt.RunFrames(3);
  EXPECT_FALSE(back->isPlaying());
  auto* frozen = MakeSource();
  // At pitch 0 the position never moves, so the end is never reached and the source still plays
  // after a full second.
  frozen->pitch(0.0f);
  frozen->Play();
  rt.RunFrames(10);
  EXPECT_TRUE(frozen->isPlaying());
  EXPECT_FLOAT_EQ(frozen->time(), 0.0f);
}

TEST_F(AudioTest, DisablingStopsAndPlayOnAwakePlaysAtEachEnable) {
  auto* s = MakeSource(true);
  s->gameObject()->SetActive(false);
  s->gameObject()->SetActive(true);  // clip set after AddComponent: this enable plays
  EXPECT_TRUE(s->isPlaying());
  rt.RunFrames(2);
  // Disabling only the component also stops and rewinds, just as a Stop would.
  s->enabled(false);
  EXPECT_FALSE(s->isPlaying());
  EXPECT_FLOAT_EQ(s->time(), 0.0f);
  LogCapture log;
  s->Play();
  EXPECT_FALSE(s->isPlaying());
  EXPECT_TRUE(log.Contains("can not play a disabled audio source"));
  // Enabling plays again without a call to Play, because playOnAwake is set.
  s->enabled(true);
  EXPECT_TRUE(s->isPlaying());
}

TEST_F(AudioTest, NoClipPlaysNothingAndClipChangeStops) {
  auto* s = SceneObject::Create("Empty")->AddComponent<AudioSource>();
  s->Play();
  EXPECT_FALSE(s->isPlaying());
  s->clip(clip);
  s->Play();
  rt.RunFrames(1);
  // A new clip stops playback and rewinds, so the caller has to call Play again.
  s->clip(AudioClip::CreateWithLength("other", 2.0f));
  EXPECT_FALSE(s->isPlaying());
  EXPECT_FLOAT_EQ(s->time(), 0.0f);
}

TEST_F(AudioTest, PlayClipAtPointCleansUpAfterItself) {
  AudioSource* s = AudioSource::PlayClipAtPoint(clip, {1, 2, 3}, 0.5f);
  ASSERT_NE(s, nullptr);
  // A Ref is needed because the object is destroyed during the test: it is still there at 0.4 s
  // and gone in the frame that reaches the clip's end.
  Ref<SceneObject> obj = s->gameObject();
  EXPECT_EQ(obj->name(), "One shot audio");
  EXPECT_FLOAT_EQ(s->spatialBlend(), 1.0f);
  rt.RunFrames(4);
  EXPECT_TRUE(obj);
  rt.RunFrames(1);
  EXPECT_FALSE(obj);
}

TEST_F(AudioTest, SettersClampToTheirRanges) {
  auto* s = MakeSource();
  s->volume(2.0f);
  EXPECT_FLOAT_EQ(s->volume(), 1.0f);
  // NaN compares false with everything and can slip through a plain clamp, so it is checked
  // separately and must end up as 0.
  s->volume(std::nanf(""));
  EXPECT_FLOAT_EQ(s->volume(), 0.0f);
  s->pitch(9.0f);
  EXPECT_FLOAT_EQ(s->pitch(), 3.0f);
  s->spatialBlend(-1.0f);
  EXPECT_FLOAT_EQ(s->spatialBlend(), 0.0f);
  s->time(99.0f);
  // The upper limit for the position is the clip's length.
  EXPECT_FLOAT_EQ(s->time(), 0.5f);
}

// ---- listeners and what is heard --------------------------------------------------------

TEST_F(AudioTest, AudibleVolumeFollowsMuteListenerVolumeAndDistance) {
  auto* s = MakeSource();
  s->volume(0.8f);
  s->Play();
  EXPECT_FLOAT_EQ(s->audibleVolume(), 0.0f);  // nobody listens
  auto* listener = SceneObject::Create("Ears")->AddComponent<AudioListener>();
  EXPECT_FLOAT_EQ(s->audibleVolume(), 0.8f);
  AudioListener::volume(0.5f);
  // 0.8 times the listener volume of 0.5 gives 0.4. Ignoring the listener volume brings back 0.8,
  // and mute silences the source regardless.
  EXPECT_FLOAT_EQ(s->audibleVolume(), 0.4f);
  s->ignoreListenerVolume(true);
  EXPECT_FLOAT_EQ(s->audibleVolume(), 0.8f);
  s->mute(true);
  EXPECT_FLOAT_EQ(s->audibleVolume(), 0.0f);
  s->mute(false);

  s->spatialBlend(1.0f);
  s->rolloffMode(AudioRolloffMode::Linear);
  s->minDistance(2.0f);
  s->maxDistance(12.0f);
  listener->transform()->position({7, 0, 0});
  // Linear rolloff at distance 7 is (12 - 7) / (12 - 2) = 0.5, times the volume 0.8. The listener
  // volume of 0.5 plays no part, since the source still ignores it.
  EXPECT_NEAR(s->audibleVolume(), 0.4f, 1e-5f);
  listener->transform()->position({20, 0, 0});
  EXPECT_FLOAT_EQ(s->audibleVolume(), 0.0f);
  s->rolloffMode(AudioRolloffMode::Logarithmic);
  EXPECT_NEAR(s->DistanceAttenuation(4.0f), 0.5f, 1e-6f);
  // Logarithmic rolloff is the minimum distance over the distance, 2 / 4 = 0.5 above. Past the
  // maximum it holds at 2 / 12 and does not fall to zero as linear does.
  EXPECT_NEAR(s->DistanceAttenuation(100.0f), 2.0f / 12.0f, 1e-6f);
  s->spatialBlend(0.5f);
  // Half spatial blend lies midway between no attenuation, 1, and the full 0.5.
  EXPECT_NEAR(s->DistanceAttenuation(4.0f), 0.75f, 1e-6f);
}

TEST_F(AudioTest, TheFirstEnabledListenerHearsAndTwoAreWarnedAbout) {
  auto* a = SceneObject::Create("A")->AddComponent<AudioListener>();
  auto* b = SceneObject::Create("B")->AddComponent<AudioListener>();
  EXPECT_EQ(AudioListener::active(), a);
  LogCapture log;
  rt.RunFrames(3);
  // The warning comes once, not once per frame, although three frames run with both listeners
  // enabled.
  EXPECT_EQ(log.Count("there are 2 audio listeners"), 1u);
  a->enabled(false);
  EXPECT_EQ(AudioListener::active(), b);
  EXPECT_EQ(AudioListener::activeCount(), 1);
}

// ---- mixer -------------------------------------------------------------------------------

TEST(AudioMixerTest, ProjectMixerHasTheSnapshotsAndLevelsTheGameUses) {
  Runtime rt;
  auto mixer = AudioMixer::Load("MainMixer");
  ASSERT_TRUE(mixer);
  EXPECT_TRUE(mixer->FindSnapshot("Mute"));
  EXPECT_TRUE(mixer->FindSnapshot("Default"));
  for (const char* p : {"TrackVolume", "UIVolume", "SFXVolume"}) EXPECT_EQ(mixer->GetFloat(p), 0.0f) << p;
  EXPECT_EQ(AudioMixer::Load("MainMixer"), mixer);  // one shared state per Runtime
}

struct MixerTest : ::testing::Test {
  Runtime rt{Runtime::Options{0.1, false}};
  std::shared_ptr<AudioMixer> mixer;
  // The root must be set before Load. This is in SetUp and not a constructor because ASSERT needs
  // a void function, and a fatal failure here keeps the test body from running with a null mixer.
  void SetUp() override {
    Resources::SetContentRoot(FixtureRoot());
    mixer = AudioMixer::Load("TestMixer");
    ASSERT_TRUE(mixer);
  }
  // Runs even when SetUp failed, so the fixture root does not stay behind.
  void TearDown() override { Resources::SetContentRoot({}); }
};

TEST_F(MixerTest, GroupsChainTheirGains) {
  AudioMixerGroup* track = mixer->FindGroup("Track");
  ASSERT_NE(track, nullptr);
  EXPECT_EQ(track->path(), "Master/Music/Track");
  // Track's own level is 0 dB, as the exposed parameter test shows, so the -6 dB comes from a
  // group above it.
  EXPECT_NEAR(track->effectiveGain(), AudioMixer::DbToGain(-6.0f), 1e-6f);
  EXPECT_EQ(mixer->FindMatchingGroups("Music").size(), 2u);
  // The usual formula would give 0.0001 for -80 dB; here that level counts as full silence.
  EXPECT_FLOAT_EQ(AudioMixer::DbToGain(-80.0f), 0.0f);
  EXPECT_NEAR(AudioMixer::GainToDb(0.5f), -6.0206f, 1e-3f);
}

TEST_F(MixerTest, SnapshotTransitionsRunOnUnscaledTime) {
  AudioMixerGroup* master = mixer->masterGroup();
  mixer->FindSnapshot("Mute")->TransitionTo(1.0f);
  EXPECT_TRUE(mixer->isTransitioning());
  Time::timeScale(0.0f);
  rt.RunFrames(5);
  // Half of a one-second fade from 0 to -80 dB. The blend is linear in decibels, not in gain, and
  // goes on although the time scale is 0.
  EXPECT_NEAR(master->volumeDb(), -40.0f, 1e-3f);
  rt.RunFrames(5);
  EXPECT_FLOAT_EQ(master->volumeDb(), -80.0f);
  EXPECT_FALSE(mixer->isTransitioning());
  EXPECT_EQ(mixer->currentSnapshot()->name(), "Mute");
  // The master's zero gain multiplies down into its child groups.
  EXPECT_FLOAT_EQ(mixer->FindGroup("UI")->effectiveGain(), 0.0f);
  mixer->FindSnapshot("Default")->TransitionTo(0.0f);
  // A transition of zero length applies at once, without a frame in between.
  EXPECT_FLOAT_EQ(master->volumeDb(), 0.0f);
}

TEST_F(MixerTest, ExposedParametersOverrideSnapshotsUntilCleared) {
  EXPECT_EQ(mixer->GetFloat("TrackVolume"), 0.0f);
  EXPECT_TRUE(mixer->SetFloat("TrackVolume", -40.0f));
  EXPECT_FLOAT_EQ(mixer->FindGroup("Track")->volumeDb(), -40.0f);
  EXPECT_TRUE(mixer->SetFloat("UIVolume", -500.0f));
  // An out-of-range level is clamped to -80 and the call still succeeds.
  EXPECT_EQ(mixer->GetFloat("UIVolume"), -80.0f);
  mixer->FindSnapshot("Mute")->TransitionTo(0.0f);
  EXPECT_EQ(mixer->GetFloat("TrackVolume"), -40.0f);
  EXPECT_TRUE(mixer->ClearFloat("TrackVolume"));
  // Clearing hands the group back to the current snapshot, Mute, which leaves Track itself at 0
  // dB.
  EXPECT_FLOAT_EQ(mixer->FindGroup("Track")->volumeDb(), 0.0f);
  LogCapture log;
  EXPECT_FALSE(mixer->SetFloat("NoSuchVolume", 1.0f));
  EXPECT_FALSE(mixer->GetFloat("NoSuchVolume"));
  EXPECT_TRUE(log.Contains("exposes no parameter 'NoSuchVolume'"));
}

TEST_F(MixerTest, BadMixerFilesLoadNothing) {
  LogCapture log;
  // A group whose parent does not exist makes the whole mixer fail to load, not just that group.
  EXPECT_FALSE(AudioMixer::Load("BadMixer"));
  EXPECT_TRUE(log.Contains("parent 'Nowhere'"));
  EXPECT_FALSE(AudioMixer::Load("Missing"));
  EXPECT_FALSE(AudioMixer::Load("../escape"));
}

TEST_F(MixerTest, DesignerFieldsNameClipsAndGroupsAndGoThroughTheLimits) {
  auto tpl = Resources::LoadTemplate("Speaker");
  ASSERT_TRUE(tpl);
  SceneObject* copy = Instantiate(*tpl);
  auto* s = copy->GetComponent<AudioSource>();
  ASSERT_NE(s, nullptr);
  ASSERT_TRUE(s->clip());
  EXPECT_EQ(s->clip()->name(), "beep");
  EXPECT_FLOAT_EQ(s->clip()->length(), 0.5f);
  ASSERT_TRUE(s->outputAudioMixerGroup());
  EXPECT_EQ(s->outputAudioMixerGroup()->path(), "Master/Music/Track");
  // The template's group belongs to the same mixer object that SetUp loaded, so levels changed
  // there reach this source too.
  EXPECT_EQ(s->outputAudioMixerGroup()->audioMixer(), mixer);
  EXPECT_FLOAT_EQ(s->volume(), 1.0f);
  EXPECT_TRUE(s->isPlaying());  // playOnAwake
  EXPECT_TRUE(s->loop());
  EXPECT_EQ(s->rolloffMode(), AudioRolloffMode::Linear);

  LogCapture log;
  // A wrong clip name fails the whole template; it does not yield a source without a clip.
  EXPECT_FALSE(Resources::LoadTemplate("BadSpeaker"));
  EXPECT_TRUE(log.Contains("unknown audio clip 'nosuchclip'"));
}

}  // namespace
