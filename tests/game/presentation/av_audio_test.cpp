// The audio manager and its sound players over the project's own audio template: categories,
// sources, fades, the current track, mixer levels and mute, and the players' timings.
#include <gtest/gtest.h>

#include <functional>

#include "engine/audio/audio.h"
#include "engine/core/engine.h"
#include "engine/ui/ui.h"
#include "game/presentation/audio_manager.h"
#include "game/presentation/sound_players.h"

using namespace engine;

namespace {

// 0.1 s frames; the manager from content/templates/AudioManager.json; a listener.
struct AudioManagerTest : ::testing::Test {
  // Declared first, so the runtime exists before SetUp creates objects in it and is destroyed
  // after the other members. The manager pointer below belongs to the scene, and nothing in the
  // fixture deletes it.
  Runtime rt{Runtime::Options{0.1, false}};
  AudioManager* manager = nullptr;
  // The scene switch's hook, put back afterwards for the switch's own tests in this binary.
  std::function<bool()> switchHook = ButtonSoundPlayer::isSceneActivation;
  void SetUp() override {
    // A hook that returns true silences button sounds, so it is cleared before each test. The
    // member above has already saved the old value, because members are initialised before SetUp
    // runs.
    ButtonSoundPlayer::isSceneActivation = nullptr;
    auto tpl = Resources::LoadTemplate("AudioManager");
    // A failed assertion here skips the test body, but TearDown still runs and puts the hook back.
    ASSERT_TRUE(tpl);
    SceneObject* obj = Instantiate(*tpl);
    manager = obj->GetComponent<AudioManager>();
    ASSERT_NE(manager, nullptr);
    ASSERT_EQ(AudioManager::instance(), manager);
    SceneObject::Create("Ears")->AddComponent<AudioListener>();
  }
  void TearDown() override { ButtonSoundPlayer::isSceneActivation = switchHook; }
  // Returns the manager's own entry, not a copy, so tests can change volume, pitch or clip before
  // a play. The tests dereference the result unchecked, so the name must exist in the template.
  Sound* S(AudioType t, const char* name) { return manager->FindSound(t, name); }
};

// Interface entries get their sources when the manager is created, while an effect entry such as
// "coin" has none until its first play. Tests that read an effect's source must therefore play it
// first or attach one themselves.
TEST_F(AudioManagerTest, CreationMakesTheInterfaceSourcesOnly) {
  SceneObject* sources = manager->soundSoucesObject.get();
  ASSERT_NE(sources, nullptr);
  EXPECT_EQ(sources->name(), "Sound Sources");
  EXPECT_EQ(sources->transform()->parent(), manager->transform());
  auto made = sources->GetComponents<AudioSource>();
  // Comparing the counts shows one source per interface entry and none for effects or tracks on
  // this object.
  EXPECT_EQ(made.size(), manager->GetSoundNames(AudioType::UI).size());
  Sound* ok = S(AudioType::UI, "ok");
  ASSERT_TRUE(ok->source());
  EXPECT_FLOAT_EQ(ok->source()->spatialBlend(), 0.0f);
  EXPECT_EQ(ok->source()->outputAudioMixerGroup()->name(), "UI");
  EXPECT_EQ(ok->source()->priority(), 32);
  EXPECT_FALSE(S(AudioType::SFX, "coin")->source());
  manager->PlaySFXSound("coin");
  EXPECT_TRUE(S(AudioType::SFX, "coin")->source());
  EXPECT_TRUE(manager->IsSFXPlaying("coin"));
}

TEST_F(AudioManagerTest, PlaysRestartOrOverlapAndStopAtTheClipEnd) {
  manager->PlayUISound("ok");
  AudioSource* src = S(AudioType::UI, "ok")->source();
  rt.RunFrames(2);
  manager->PlayUISound("ok");  // a normal play restarts
  EXPECT_FLOAT_EQ(src->time(), 0.0f);
  manager->PlayUISound("ok", 0.5f);  // a one-shot overlaps
  EXPECT_EQ(src->oneShotCount(), 1);
  // Four frames are 0.4 s, longer than the 0.35 s clip, so both the restarted play and the
  // one-shot started in the same frame have ended.
  rt.RunFrames(4);  // "ok" lasts 0.35 s
  EXPECT_FALSE(manager->IsUIPlaying("ok"));
  // Created here so that it counts just the two calls below. Playing and stopping an unknown name
  // log the same text, whatever the category, which gives 2.
  LogCapture log;
  manager->PlayUISound("nope");
  manager->StopSound(AudioType::Track, "nope", 1.0f);
  EXPECT_EQ(log.Count("Sound: nope Not Found!"), 2u);
}

TEST_F(AudioManagerTest, RandomVolumeIsClampedAndRandomPitchNeverNegative) {
  Sound* hit = S(AudioType::SFX, "hit");
  hit->volume = 0.95f;
  hit->randomVolume = true;
  hit->randomRange = 0.2f;
  Sound* step = S(AudioType::SFX, "step");
  step->pitch = 0.05f;
  step->randomPitch = true;
  step->randomRange = 0.2f;
  float lowest = 1.0f, highest = 0.0f, lowestPitch = 1.0f;
  // The random values are drawn per play and land on the source, not on the entry, so the source
  // is read after each one. Many rounds are needed because the exact checks below hold only if
  // some draw went past the limit.
  for (int i = 0; i < 200; ++i) {
    manager->PlaySFXSound("hit");
    manager->PlaySFXSound("step");
    lowest = std::min(lowest, hit->source()->volume());
    highest = std::max(highest, hit->source()->volume());
    lowestPitch = std::min(lowestPitch, step->source()->pitch());
  }
  EXPECT_GE(lowest, 0.85f - 1e-5f);
  EXPECT_LE(highest, 1.0f);
  // Equality, unlike the bound above, proves that the upper limit was really reached; the pitch
  // check below does the same for 0.
  EXPECT_FLOAT_EQ(highest, 1.0f);  // clamped at the top
  EXPECT_GE(lowestPitch, 0.0f);
  EXPECT_FLOAT_EQ(lowestPitch, 0.0f);
}

// With volume 0.8 and a fade of 1 s, a 0.1 s frame takes off 0.08: 0.72 at the call, 0 after nine
// more frames, and the source stops on the tenth.
TEST_F(AudioManagerTest, FadeOutLowersByVolumePerSecondAndStopsTheFrameAfterZero) {
  Sound* coin = S(AudioType::SFX, "coin");
  coin->volume = 0.8f;
  // A ten-second clip keeps the source from ending by itself, so a stop seen below can come only
  // from the fade.
  coin->clip = AudioClip::CreateWithLength("longCoin", 10.0f);
  manager->PlaySFXSound("coin");
  rt.Step();
  manager->StopSound(AudioType::SFX, "coin", 1.0f);
  AudioSource* src = coin->source();
  EXPECT_NEAR(src->volume(), 0.72f, 1e-4f);  // the first step runs at once
  EXPECT_TRUE(coin->IsStopping());
  // A fading entry no longer counts as playing for the manager, although its source still sounds.
  // Code that must know whether anything is audible has to ask the source.
  EXPECT_FALSE(manager->IsSFXPlaying("coin"));
  EXPECT_TRUE(src->isPlaying());  // still audible
  rt.RunFrames(9);
  EXPECT_NEAR(src->volume(), 0.0f, 1e-4f);
  EXPECT_TRUE(src->isPlaying());
  rt.RunFrames(1);
  EXPECT_FALSE(src->isPlaying());
  EXPECT_FALSE(coin->IsStopping());

  // A play during a fade cancels it and takes the entry's volume again.
  manager->PlaySFXSound("coin");
  manager->StopSound(AudioType::SFX, "coin", 1.0f);
  rt.RunFrames(3);
  manager->PlaySFXSound("coin");
  EXPECT_FALSE(coin->IsStopping());
  EXPECT_FLOAT_EQ(src->volume(), 0.8f);
  // Twelve frames outlast the 1 s fade, so a fade that had survived the new play would have
  // stopped the source by now.
  rt.RunFrames(12);
  EXPECT_TRUE(src->isPlaying());
}

// Track plays depend on what is current: the same track is left alone while it plays, restarted
// while it fades, and a different one replaces it. The name outlives a stop, which is what
// resuming relies on.
TEST_F(AudioManagerTest, TheCurrentTrack) {
  manager->PlayTrackSound("title");
  EXPECT_EQ(manager->currentTrackName(), "title");
  AudioSource* title = S(AudioType::Track, "title")->source();
  rt.RunFrames(5);
  manager->PlayTrackSound("title");  // already playing: undisturbed
  EXPECT_NEAR(title->time(), 0.5f, 1e-4f);
  // The fade takes 2 s and just 0.2 s of it passes, so the next play meets a track that is still
  // sounding but on its way out.
  manager->StopTrackSound("title", 2.0f);
  rt.RunFrames(2);
  manager->PlayTrackSound("title");  // fading: restarted at the entry's volume
  EXPECT_FLOAT_EQ(title->time(), 0.0f);
  EXPECT_FLOAT_EQ(title->volume(), 0.7f);
  EXPECT_TRUE(manager->IsTrackPlaying("title"));
  manager->PlayTrackSound("home");  // another track: the old one stops at once
  EXPECT_FALSE(title->isPlaying());
  EXPECT_EQ(manager->currentTrackName(), "home");
  manager->StopCurrentTrack(0.0f);
  EXPECT_FALSE(manager->IsTrackPlaying("home"));
  // Stopping keeps the name. If it were cleared here, ResumeCurrentTrack would have nothing to
  // start again.
  EXPECT_EQ(manager->currentTrackName(), "home");
  manager->ResumeCurrentTrack();
  EXPECT_TRUE(manager->IsTrackPlaying("home"));
}

// A setting v becomes (v - 1) * 80 dB, linear in decibels: 1 gives 0, 0.5 gives -40 and 0 gives
// -80. The music setting drives the track level, and the effects setting drives both the interface
// and effects levels.
TEST_F(AudioManagerTest, VolumesBecomeMixerLevelsAndMuteUsesTheSnapshots) {
  struct Case {
    float setting;
    float db;
  } cases[] = {{1.0f, 0.0f}, {0.5f, -40.0f}, {0.0f, -80.0f}};
  for (auto& c : cases) {
    // The effects setting is the opposite of the music one, so at 1 and 0 a mix-up of the two
    // would show. ApplyVolume accepts this local unnamed type, so it works from the member names
    // rather than from a fixed settings class.
    struct {
      float bgmVolume, sfxVolume;
    } setting{c.setting, 1.0f - c.setting};
    manager->ApplyVolume(setting);
    EXPECT_FLOAT_EQ(*manager->mainMixer->GetFloat("TrackVolume"), c.db);
    EXPECT_FLOAT_EQ(*manager->mainMixer->GetFloat("UIVolume"), (1.0f - c.setting - 1.0f) * 80.0f);
    EXPECT_FLOAT_EQ(*manager->mainMixer->GetFloat("SFXVolume"), (1.0f - c.setting - 1.0f) * 80.0f);
  }
  manager->Mute(true, 0.0f);
  EXPECT_FLOAT_EQ(manager->mainMixer->masterGroup()->volumeDb(), -80.0f);
  // The last case left the effects setting at 1, so the interface level is 0 dB and the silence
  // comes from the master alone. The play itself still happens while muted.
  manager->PlayUISound("ok");
  EXPECT_FLOAT_EQ(S(AudioType::UI, "ok")->source()->audibleVolume(), 0.0f);
  manager->Mute(false, 0.0f);
  // No frame has passed since the play, so the same source can be measured again without replaying
  // it.
  manager->ApplyVolume(1.0f, 1.0f);
  EXPECT_FLOAT_EQ(S(AudioType::UI, "ok")->source()->audibleVolume(), 1.0f);
}

TEST_F(AudioManagerTest, AThreeDSourceMadeElsewhereIsTheOneTheEntryPlaysOn) {
  Sound* jump = S(AudioType::SFX, "jump");
  SceneObject* actor = SceneObject::Create("Actor");
  // Besides creating a source on the actor, AddSource ties it to the entry. The later play by name
  // therefore sounds from the actor.
  AudioSource* src = AudioManager::AddSource(*jump, AudioType::SFX, actor, true);
  ASSERT_NE(src, nullptr);
  EXPECT_FLOAT_EQ(src->spatialBlend(), 1.0f);
  EXPECT_FLOAT_EQ(src->maxDistance(), 20.0f);
  EXPECT_FLOAT_EQ(src->dopplerLevel(), 0.1f);
  manager->PlaySFXSound("jump");
  EXPECT_TRUE(src->isPlaying());
  // A UISound carries just a name and a volume; playing it goes through the manager as a one-shot
  // on the entry's existing source.
  UISound{"select", 0.5f}.Play();
  EXPECT_EQ(S(AudioType::UI, "select")->source()->oneShotCount(), 1);
}

TEST_F(AudioManagerTest, InterfacePlayerWaitsBetweenPlaysAndPlayersFollowTheirTimings) {
  SceneObject* o = SceneObject::Create("Panel");
  // Inactive while being set up, so that OnEnable sees the names and timings chosen below instead
  // of the defaults.
  o->SetActive(false);
  auto* ui = o->AddComponent<UISoundPlayer>();
  ui->soundName = "open";
  ui->playTiming = UISoundPlayer::PlayTiming::None;
  auto* track = o->AddComponent<TrackSoundPlayer>();
  track->soundName = "match";
  track->playTiming = TrackSoundPlayer::PlayTiming::Enable;
  track->stopTiming = TrackSoundPlayer::StopTiming::Disable;
  o->SetActive(true);
  // No frame has run yet: the enable itself started the track.
  EXPECT_TRUE(track->IsPlaying());
  AudioSource* open = S(AudioType::UI, "open")->source();
  ui->Play();
  rt.Step();
  ui->Play();  // 0.1 s later: too soon
  EXPECT_EQ(open->playCount(), 1);
  rt.Step();
  // Now 0.2 s after the first play. The refused attempt did not restart the wait; otherwise this
  // one would be too soon as well.
  ui->Play();
  EXPECT_EQ(open->playCount(), 2);
  o->SetActive(false);
  EXPECT_FALSE(track->IsPlaying());
}

// The button player is left with its default sound, which the checks show to be "ok". Sounds are
// counted with playCount, so overlapping plays on one source are still told apart.
TEST_F(AudioManagerTest, ButtonSoundsForButtonsTogglesAndSceneActivation) {
  SceneObject* canvas = SceneObject::Create("Canvas");
  canvas->AddComponent<RectTransform>();
  auto* button = SceneObject::Create("Button", canvas->transform())->AddComponent<Button>();
  button->gameObject()->AddComponent<ButtonSoundPlayer>();
  auto* groupObj = SceneObject::Create("Group", canvas->transform());
  auto* group = groupObj->AddComponent<ToggleGroup>();
  auto* inGroup = SceneObject::Create("A", groupObj->transform())->AddComponent<Toggle>();
  inGroup->group(group);
  auto* player = inGroup->gameObject()->AddComponent<ButtonSoundPlayer>();
  player->soundName = "select";
  auto* alone = SceneObject::Create("B", canvas->transform())->AddComponent<Toggle>();
  alone->gameObject()->AddComponent<ButtonSoundPlayer>()->soundName = "cancel";
  rt.Step();  // hooked after the first frame's updates

  AudioSource* ok = S(AudioType::UI, "ok")->source();
  AudioSource* select = S(AudioType::UI, "select")->source();
  AudioSource* cancel = S(AudioType::UI, "cancel")->source();
  button->onClick.Invoke();
  EXPECT_EQ(ok->playCount(), 1);
  inGroup->isOn(true);
  inGroup->isOn(false);
  EXPECT_EQ(select->playCount(), 1);  // only switching on sounds in a group
  alone->isOn(true);
  alone->isOn(false);
  EXPECT_EQ(cancel->playCount(), 2);
  // Stands for a scene switch in progress: the click is delivered, but the player stays silent and
  // the count remains 1.
  ButtonSoundPlayer::isSceneActivation = [] { return true; };
  button->onClick.Invoke();
  EXPECT_EQ(ok->playCount(), 1);
  ButtonSoundPlayer::isSceneActivation = nullptr;
  player->isMute(true);
  inGroup->isOn(true);
  EXPECT_EQ(select->playCount(), 1);
}

// A plain TEST, so no fixture creates a manager. Two frames let the enable and start callbacks run
// before the explicit plays.
TEST(AudioPlayersWithoutManager, DoNothing) {
  Runtime rt;
  SceneObject* o = SceneObject::Create("Lonely");
  auto* sfx = o->AddComponent<SFXSoundPlayer>();
  sfx->soundName = "coin";
  auto* track = o->AddComponent<TrackSoundPlayer>();
  track->soundName = "title";
  rt.RunFrames(2);
  sfx->Play();
  track->Play();
  EXPECT_FALSE(track->IsPlaying());
  // The players must not bring a manager into being themselves.
  EXPECT_EQ(AudioManager::instance(), nullptr);
}

}  // namespace
