// The shipped world effects as a player meets them: an effect the game spawns from the "particle"
// pool (an actor's landing, jump, splash..., a punch's or a bomb's hit spark) plays its particles
// and its sound from the audio pool every time it comes out of the pool again; the bomb's spark
// burns orange; a conveyor's belt scrolls along the way it drives and is culled once small on screen.
#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "engine/audio/audio.h"
#include "engine/core/engine.h"
#include "engine/render/camera.h"
#include "engine/render/lod_group.h"
#include "engine/render/material.h"
#include "engine/render/particle_system.h"
#include "engine/render/renderer.h"
#include "game/core/pool_manger.h"
#include "game/core/pool_prefab_depot.h"
#include "game/presentation/audio_listener_selector.h"
#include "game/presentation/audio_manager.h"
#include "game/presentation/pool_audio_depot.h"
#include "game/presentation/pooling_sound_player.h"

using namespace engine;

namespace {

struct EffectCase {
  const char* name;
  const char* templatePath;
  const char* effectPath;  // the effect's node under the template's root; empty: the root
  const char* sound;
};

const EffectCase kEffects[] = {
    {"PunchHit", "effects/HitSpark", "", "hit"},
    {"BombHit", "effects/BlastSpark", "", "hit"},
    {"Landing", "actors/Player", "Effects/Efc_Landing", "land_s"},
    {"Jumping", "actors/Player", "Effects/Efc_Jumping", "jump"},
    {"Splash", "actors/Player", "Effects/Efc_Splash", "splash"},
    {"DiveExplosion", "actors/Player", "Effects/Efc_DiveExplosion", "hit"},
    {"Disappearance", "actors/Player", "Effects/Efc_Disappearance", "fall"},
    {"ClimbHit", "actors/Player", "Effects/Efc_ClimbHit", "climb"},
    {"ComputerLanding", "actors/ComputerPlayer", "Effects/Efc_Landing", "land_s"},
};

void PrintTo(const EffectCase& c, std::ostream* os) { *os << c.name; }

struct PooledEffect : ::testing::TestWithParam<EffectCase> {
  Runtime rt{Runtime::Options{1.0 / 30.0, false}};
  AudioManager* manager = nullptr;

  void SetUp() override {
    auto tpl = Resources::LoadTemplate("AudioManager");
    ASSERT_TRUE(tpl);
    manager = Instantiate(*tpl)->GetComponent<AudioManager>();
    SceneObject* cam = SceneObject::Create("Camera");
    cam->AddComponent<Camera>();
    cam->AddComponent<AudioListener>();
    cam->AddComponent<AudioListenerEntry>();
    rt.Step();
  }
};

TEST_P(PooledEffect, PlaysItsParticlesAndItsSoundEachTimeItIsSpawned) {
  const EffectCase& c = GetParam();
  auto tpl = Resources::LoadTemplate(c.templatePath);
  ASSERT_TRUE(tpl) << c.templatePath;
  const SceneObject* effect = tpl->root();
  if (*c.effectPath) {
    Transform* node = tpl->root()->transform()->Find(c.effectPath);
    ASSERT_NE(node, nullptr) << c.effectPath;
    effect = node->gameObject();
  }
  PoolPrefabDepot* particles = PoolManger::instance()->GetPool("particle");
  ASSERT_NE(particles, nullptr);
  Sound* expected = manager->FindSound(AudioType::SFX, c.sound);
  ASSERT_NE(expected, nullptr) << c.sound;

  const float designerDuration = effect->GetComponentInChildren<ParticleSystem>(true)->main().duration;
  SceneObject* first = nullptr;
  for (int spawn = 0; spawn < 2; ++spawn) {
    SceneObject* fx = particles->Spawn(effect, Vector3(3, 0, 0), Quaternion::identity());
    ASSERT_NE(fx, nullptr);
    rt.Step();
    auto* ps = fx->GetComponentInChildren<ParticleSystem>(true);
    ASSERT_NE(ps, nullptr);
    EXPECT_TRUE(ps->isPlaying()) << "spawn " << spawn;
    auto* sound = fx->GetComponent<PoolingParticleSoundPlayer>();
    ASSERT_NE(sound, nullptr);
    ASSERT_TRUE(sound->current) << "spawn " << spawn;
    EXPECT_EQ(sound->current->clip(), expected->clip);
    EXPECT_TRUE(sound->current->isPlaying());
    EXPECT_EQ(sound->current->transform()->position(), Vector3(3, 0, 0));
    if (spawn == 0) {
      first = fx;
      ps->main().duration = 0.05f;  // cut short while out, as SetLifetime does
      rt.RunFrames(90);  // the effect ends and goes back to the pool
      EXPECT_FALSE(fx->activeSelf());
    } else {
      EXPECT_EQ(fx, first);  // the pooled object, reset to its designer life and played again
      EXPECT_FLOAT_EQ(ps->main().duration, designerDuration);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Shipped, PooledEffect, ::testing::ValuesIn(kEffects),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ShippedEffect, TheBombsSparkBurnsOrange) {
  Runtime rt{Runtime::Options{1.0 / 30.0, false}};
  auto tpl = Resources::LoadTemplate("effects/BlastSpark");
  ASSERT_TRUE(tpl);
  SceneObject* fx = PoolManger::instance()->GetPool("particle")->Spawn(tpl->root(), Vector3(), Quaternion::identity());
  ASSERT_NE(fx, nullptr);
  rt.Step();
  const Color c = fx->GetComponent<ParticleSystem>()->main().startColor.color;
  EXPECT_GT(c.r, c.g);
  EXPECT_GT(c.g, c.b);
  EXPECT_FLOAT_EQ(c.r, 1.0f);  // the white spark's brightness, the orange hue
}

TEST(ShippedEffect, TheConveyorsBeltScrollsTheWayItDrivesAndCullsWhenSmall) {
  Runtime rt{Runtime::Options{1.0 / 30.0, false}};
  auto tpl = Resources::LoadTemplate("gimmicks/Conveyor");
  ASSERT_TRUE(tpl);
  SceneObject* conveyor = Instantiate(*tpl);
  Transform* belt = conveyor->transform()->Find("Belt");
  ASSERT_NE(belt, nullptr);
  rt.RunFrames(31);  // the first frame takes the materials, then a second of scrolling
  auto materials = belt->gameObject()->GetComponent<MeshRenderer>()->materials();
  ASSERT_EQ(materials.size(), 1u);
  const Vector2 offset = materials[0]->GetTextureOffset("_AlbedoMap");
  EXPECT_NEAR(offset.x, 0.0f, 1e-5f);
  EXPECT_NEAR(offset.y, 0.25f, 0.01f);
  auto* lod = belt->gameObject()->GetComponent<LODGroup>();
  ASSERT_NE(lod, nullptr);
  ASSERT_EQ(lod->lodCount(), 1);
}

}  // namespace
