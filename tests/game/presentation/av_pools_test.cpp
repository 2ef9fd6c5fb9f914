// Pooled world sounds: group limits and which busy source is taken over, distance culling, the
// sound players (plain, collision, particle) and pooled particle effects.
#include <gtest/gtest.h>

#include <memory>

#include "engine/audio/audio.h"
#include "engine/core/engine.h"
#include "engine/render/camera.h"
#include "engine/render/particle_system.h"
#include "game/core/pool_manger.h"
#include "game/core/pooling_particle.h"
#include "game/presentation/audio_listener_selector.h"
#include "game/presentation/audio_manager.h"
#include "game/presentation/particle_action.h"
#include "game/presentation/pool_audio_depot.h"
#include "game/presentation/pooling_sound_player.h"

using namespace engine;

namespace {

// Plays sounds through the pool with a one-second clip and a 0.1 s frame, which makes play
// positions easy to work out. The pool keeps a list of sources per group; tests fill a group, play
// once more and then look at which source was used and where it sits in the list.
struct PoolTest : ::testing::Test {
  Runtime rt{Runtime::Options{0.1, false}};
  // Made by hand and not registered with the manager, so it can be played by pointer but not found
  // by name.
  Sound sound;
  PoolAudioDepot* pool = nullptr;
  AudioListener* listener = nullptr;

  void SetUp() override {
    sound.name = "bang";
    sound.clip = AudioClip::CreateWithLength("bang", 1.0f);
    pool = PoolAudioDepot::GetAudioPool();
  }
  // The project's audio manager: without one, pooled sources get no clip and stay silent.
  AudioManager* AddManager() {
    // Gives null when the template cannot be loaded. Tests that need the manager for names must
    // call this before playing.
    auto tpl = Resources::LoadTemplate("AudioManager");
    return tpl ? Instantiate(*tpl)->GetComponent<AudioManager>() : nullptr;
  }
  // A camera with a listener at the origin, chosen by the selector.
  void AddListener() {
    SceneObject* cam = SceneObject::Create("Camera");
    cam->AddComponent<Camera>();
    listener = cam->AddComponent<AudioListener>();
    cam->AddComponent<AudioListenerEntry>();
    rt.Step();
    // An assertion in a helper returns from the helper only; the calling test continues, so a
    // failure here may be followed by others.
    ASSERT_EQ(PoolAudioDepot::currentListener(), listener);
  }
  // Fills a group with 15 playing sources at x = 1..15.
  void FillGroup(const AudioGroup& group) {
    // Fifteen matches the pool's limit per group. No frame passes between the plays, so all are at
    // time 0; the front of the list is the oldest and nearest (x = 1), the back the newest and
    // farthest (x = 15).
    if (!AudioManager::instance()) AddManager();
    for (int i = 1; i <= 15; ++i) ASSERT_NE(pool->Play(&sound, {static_cast<float>(i), 0, 0}, 1.0f, group, true, 0), nullptr);
  }
  // Refers to the pool's own list, so a kept reference shows later plays. An unknown group gives a
  // shared empty list, so fetch it after the group's first play.
  std::vector<Ref<AudioSource>>& List(const AudioGroup& group) {
    for (auto& h : pool->poolHolders)
      if (h.group == group) return h.instanceObjects;
    static std::vector<Ref<AudioSource>> none;
    return none;
  }
};

// Asking again returns the same pool instead of building a second one.
TEST_F(PoolTest, TheAudioPoolIsAChildOfThePoolManager) {
  EXPECT_EQ(pool->gameObject()->name(), "AudioPool");
  EXPECT_EQ(pool->transform()->parent(), PoolManger::instance()->transform());
  EXPECT_EQ(PoolAudioDepot::GetAudioPool(), pool);
  EXPECT_EQ(pool->poolLength, 15);
}

TEST_F(PoolTest, SourcesAreReusedOnceFreeAndNamedByTheirGroup) {
  AddManager();
  AudioSource* a = pool->Play(&sound, {}, 0.5f, AudioGroup("steps"), false, 0);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->gameObject()->name(), "Audio 0");
  EXPECT_FLOAT_EQ(a->volume(), 0.5f);
  AudioSource* b = pool->Play(&sound, {}, 1.0f, AudioGroup(), false, 0);
  EXPECT_EQ(b->gameObject()->name(), "Audio 1");
  // The group is far from full, so a busy source is left to finish and another is added.
  EXPECT_NE(pool->Play(&sound, {}, 1.0f, AudioGroup("steps"), false, 0), a);  // a is busy
  // Eleven frames are 1.1 s, past the one-second clip. Both sources of the group are free now, and
  // the first in the list is chosen.
  rt.RunFrames(11);
  EXPECT_EQ(pool->Play(&sound, {}, 1.0f, AudioGroup("steps"), false, 0), a);
  Sound silent;
  EXPECT_EQ(pool->Play(&silent, {}, 1.0f, AudioGroup(), false, 0), nullptr);  // no clip
}

TEST_F(PoolTest, AFullGroupTakesTheFarthestWhileTheOldestIsEarly) {
  AddListener();
  FillGroup(AudioGroup("g"));
  auto& list = List(AudioGroup("g"));
  ASSERT_EQ(list.size(), 15u);
  Ref<AudioSource> farthest = list.back();
  AudioSource* took = pool->Play(&sound, {3.5f, 0, 0}, 1.0f, AudioGroup("g"), true, 0);
  EXPECT_EQ(took, farthest.get());
  EXPECT_EQ(list.back(), farthest);
  EXPECT_EQ(took->transform()->position(), Vector3(3.5f, 0, 0));
  EXPECT_EQ(list.size(), 15u);
}

TEST_F(PoolTest, ANewSoundFartherThanAllIsDropped) {
  AddListener();
  FillGroup(AudioGroup("g"));
  // At 19 the new sound is farther than the farthest source at 15, so it gives way and no source
  // is disturbed.
  EXPECT_EQ(pool->Play(&sound, {0, 0, 19}, 1.0f, AudioGroup("g"), true, 0), nullptr);
  EXPECT_EQ(List(AudioGroup("g")).size(), 15u);
}

// Half played is 0.5 of 1.0 s, and the limit itself counts. This rule goes before the distance
// rule: the same position 19 is dropped in the previous test.
TEST_F(PoolTest, TheOldestIsTakenOnceHalfPlayedWhateverTheDistances) {
  AddListener();
  FillGroup(AudioGroup("g"));
  auto& list = List(AudioGroup("g"));
  Ref<AudioSource> oldest = list.front();
  oldest->time(0.5f);  // exactly half of the one-second clip
  AudioSource* took = pool->Play(&sound, {0, 0, 19}, 1.0f, AudioGroup("g"), true, 0);
  EXPECT_EQ(took, oldest.get());
  // The reused source moves to the back as the newest, so the one at x = 2 becomes the oldest.
  EXPECT_EQ(list.back(), oldest);
  EXPECT_EQ(list.front()->transform()->position(), Vector3(2, 0, 0));
}

// Distances cannot be compared without a listener, so the oldest is taken even at time 0 and for a
// sound 500 units away. PlayInGame with clipping on returns null in that case.
TEST_F(PoolTest, WithoutAListenerTheOldestIsTakenAndDistantSoundsAreClipped) {
  FillGroup(AudioGroup("g"));
  Ref<AudioSource> oldest = List(AudioGroup("g")).front();
  EXPECT_EQ(pool->Play(&sound, {0, 0, 500}, 1.0f, AudioGroup("g"), true, 0), oldest.get());
  EXPECT_EQ(pool->PlayInGame(&sound, {1, 0, 0}, 1.0f, AudioGroup(), 0, true), nullptr);
}

TEST_F(PoolTest, PlayInGameWithoutAManagerRangesTwentyUnits) {
  AddListener();
  EXPECT_FLOAT_EQ(pool->maxDistance(), 20.0f);
  EXPECT_NE(pool->PlayInGame(&sound, {19.9f, 0, 0}, 1.0f, AudioGroup(), 0, true), nullptr);
  EXPECT_EQ(pool->PlayInGame(&sound, {20.0f, 0, 0}, 1.0f, AudioGroup(), 0, true), nullptr);  // not strictly within
  // The last argument turns distance clipping off, so 50 units is accepted.
  EXPECT_NE(pool->PlayInGame(&sound, {50, 0, 0}, 1.0f, AudioGroup(), 0, false), nullptr);
}

TEST_F(PoolTest, TheManagerSetsPooledSourcesUp) {
  auto tpl = Resources::LoadTemplate("AudioManager");
  ASSERT_TRUE(tpl);
  auto* manager = Instantiate(*tpl)->GetComponent<AudioManager>();
  manager->defaultMaxDistance = 30.0f;
  AddListener();
  EXPECT_FLOAT_EQ(pool->maxDistance(), 30.0f);
  Sound* coin = manager->FindSound(AudioType::SFX, "coin");
  // The distance 25 lies between the fallback range of 20 and the manager's 30, so this play
  // succeeds only if the pool asks the manager.
  AudioSource* s = pool->PlayInGame(coin, {25, 0, 0}, 0.3f, AudioGroup(), 0, true);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->clip(), coin->clip);
  EXPECT_FLOAT_EQ(s->spatialBlend(), 1.0f);
  EXPECT_FLOAT_EQ(s->maxDistance(), 30.0f);
  EXPECT_FLOAT_EQ(s->volume(), 0.3f);  // the caller's volume wins
  EXPECT_EQ(s->outputAudioMixerGroup()->name(), "UI");  // the pool's category (UI by default)
  EXPECT_TRUE(s->isPlaying());
}

TEST_F(PoolTest, FlatStaticPlaysShareTheGroupNone) {
  // With the flat setting the given group is ignored and the source goes into the unnamed group,
  // so a limit meant for "named" would not apply to it.
  AudioSource* s = PoolingSoundPlayer::Play(&sound, {}, 1.0f, AudioGroup("named"), false, 0, true);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(List(AudioGroup()).size(), 1u);
  EXPECT_TRUE(List(AudioGroup("named")).empty());
  // Playing by name needs the manager to find the entry; without one the result is null.
  EXPECT_EQ(PoolingSoundPlayer::Play("bang", {}, 1.0f, AudioGroup(), false, 0, true), nullptr);  // no manager
}

// Force 105 gives half of the player's 0.8 and 300 the full 0.8, so strong hits are capped; force
// 9 is too weak to sound.
TEST_F(PoolTest, CollisionSoundsScaleWithTheForce) {
  AddManager();
  AddListener();
  SceneObject* crate = SceneObject::Create("Crate");
  crate->transform()->position({1, 0, 0});
  auto* player = crate->AddComponent<PoolingCollisionSoundPlayer>();
  player->soundName = "hit";
  player->volume = 0.8f;
  EXPECT_EQ(player->playTiming, PoolingSoundPlayer::PlayTiming::None);
  struct Case {
    float force;
    bool plays;
    float volume;
  } cases[] = {{105, true, 0.4f}, {300, true, 0.8f}, {9, false, 0}};
  for (auto& c : cases) {
    // Cleared so that a source from the case before cannot pass for a new one.
    player->current = nullptr;
    player->PlayForce({0, c.force, 0});
    // The force is recorded even when it is too weak to play anything.
    EXPECT_FLOAT_EQ(player->currentForce, c.force);
    ASSERT_EQ(static_cast<bool>(player->current), c.plays) << c.force;
    if (c.plays) {
      EXPECT_NEAR(player->current->volume(), c.volume, 1e-5f) << c.force;
    }
  }
}

// The first play comes with the first frame, later ones with each enable. Stopping with 0 lets go
// of the source at once, which is why current is empty before the delayed play is tried.
TEST_F(PoolTest, APlayerPlaysAtStartAndEachEnableAndWaitsOutItsDelay) {
  AddManager();
  AddListener();
  SceneObject* o = SceneObject::Create("Fountain");
  o->SetActive(false);
  auto* p = o->AddComponent<PoolingSoundPlayer>();
  p->soundName = "splash";
  o->SetActive(true);
  rt.Step();
  ASSERT_TRUE(p->current);
  EXPECT_TRUE(p->initalized);
  p->Stop(0.0f);
  EXPECT_FALSE(p->current);
  p->delay = 0.3f;
  o->SetActive(false);
  o->SetActive(true);
  EXPECT_FALSE(p->current);
  o->transform()->position({2, 0, 0});  // where it is when the delay has passed
  // Four frames are 0.4 s, past the 0.3 s delay. The position is read when the sound starts, not
  // when it was asked for.
  rt.RunFrames(4);
  ASSERT_TRUE(p->current);
  EXPECT_EQ(p->current->transform()->position(), Vector3(2, 0, 0));
}

TEST_F(PoolTest, ParticleSoundsPlayOncePerFrame) {
  AddManager();
  AddListener();
  SceneObject* fx = SceneObject::Create("Sparks");
  fx->SetActive(false);
  auto* ps = fx->AddComponent<ParticleSystem>();
  ps->main().playOnAwake = false;
  auto* action = fx->AddComponent<ParticleAction>();
  action->stopAction = ParticleAction::StopAction::None;  // keep the idle effect around
  auto* player = fx->AddComponent<PoolingParticleSoundPlayer>();
  player->soundName = "blast";
  fx->SetActive(true);
  rt.Step();  // the enable asked for one play
  auto& list = List(AudioGroup());
  std::size_t before = list.size();
  ASSERT_EQ(before, 1u);
  // Frees the source so that a single play can reuse it. If the three requests each played, the
  // second would find it busy and the list would grow.
  player->current->Stop();
  action->Play();
  action->Play();
  action->Play();
  rt.Step();
  EXPECT_EQ(list.size(), 1u);  // one source again: a single play
  EXPECT_TRUE(player->current->isPlaying());
}

// The length set before activation, 2 s, is remembered as the default. SetLifetime changes the
// system for one use, and OnSpawn puts back both the length and the looping flag before playing
// again.
TEST_F(PoolTest, PooledParticlesResetOnSpawnAndTakeANewLifetime) {
  SceneObject* fx = SceneObject::Create("Dust");
  fx->SetActive(false);
  auto* ps = SceneObject::Create("System", fx->transform())->AddComponent<ParticleSystem>();
  ps->main().duration = 2.0f;
  ps->main().loop = false;
  auto* pooled = fx->AddComponent<PoolingParticle>();
  fx->SetActive(true);
  EXPECT_FLOAT_EQ(pooled->defaultDuration, 2.0f);
  pooled->SetLifetime(0.5f);
  EXPECT_FLOAT_EQ(ps->main().duration, 0.5f);
  ps->main().loop = true;
  pooled->OnSpawn();
  EXPECT_FLOAT_EQ(ps->main().duration, 2.0f);
  EXPECT_FALSE(ps->main().loop);
  EXPECT_TRUE(ps->isPlaying());
  // Looping is switched on first to show that a lifetime of 0.3 s still ends the emission within
  // four frames.
  ps->main().loop = true;
  pooled->SetLifetime(0.3f);
  rt.RunFrames(4);
  EXPECT_FALSE(ps->isEmitting());
}

}  // namespace
