// Particle and render effects: the effect controller and its tidy-up, recolouring, trailing,
// mesh emission, timed shader properties and texture scrolling.
#include <gtest/gtest.h>

#include "engine/core/engine.h"
#include "engine/render/light.h"
#include "engine/render/mesh.h"
#include "engine/render/particle_system.h"
#include "engine/render/renderer.h"
#include "engine/timeline/director.h"
#include "engine/ui/canvas.h"
#include "engine/ui/rect_transform.h"
#include "game/core/pool_manger.h"
#include "game/presentation/particle_action.h"
#include "game/presentation/particle_color_changer.h"
#include "game/presentation/particle_mover.h"
#include "game/presentation/particle_scale.h"
#include "game/presentation/particle_shape_mesh_replacer.h"
#include "game/presentation/playable_action.h"
#include "game/presentation/render_property_animation.h"
#include "game/presentation/scroll_texture.h"

using namespace engine;

namespace {

// Checks that effects start, run out, move, recolour and scroll correctly by stepping a simulated
// runtime and reading the scene back. The fixture owns a runtime with 0.1 s frames, and googletest
// builds a new fixture for each test. Many objects are assembled inactive and activated
// afterwards, because components collect their systems and record their starting colours at
// activation. Control then alternates between direct calls, such as Play or ChangeColor, and
// rt.Step, which gives the components a frame in which to react. Many expected values depend on
// the frame length, so changing it shifts the timing figures.
class Effects : public ::testing::Test {
 protected:
  Effects() : rt(Runtime::Options{0.1}) {}
  // An inactive effect: a burst of 3 particles living `life` seconds, over a 0.5 s duration.
  ParticleAction* Effect(const char* name, bool playOnAwake, float life = 0.3f, Transform* parent = nullptr) {
    // The object stays inactive while it is put together, so no activation sees a half-configured
    // system. The brief switch on and off at the end lets the action fill its particles list,
    // which System reads, and hands back an object that is not running yet.
    SceneObject* o = SceneObject::Create(name, parent);
    o->SetActive(false);
    auto* ps = o->AddComponent<ParticleSystem>();
    ps->main().duration = 0.5f;
    ps->main().loop = false;
    ps->main().startLifetime = life;
    ps->main().playOnAwake = playOnAwake;
    ps->emission().rateOverTime = 0.0f;
    // With rateOverTime at zero this burst is the sole source of particles. The live count is
    // therefore 3 after one start and would be 6 if a start happened twice.
    ps->emission().bursts = {ParticleSystem::Burst(0.0f, 3.0f)};
    auto* a = o->AddComponent<ParticleAction>();
    o->SetActive(true);  // creation: the action takes its systems
    o->SetActive(false);
    return a;
  }
  // Needs the list that activation fills: front() on an empty vector is undefined, so this cannot
  // be used on an action without a particle system.
  ParticleSystem* System(ParticleAction* a) { return a->particles.front().get(); }
  Runtime rt;
};

// ---- ParticleAction -------------------------------------------------------------------------------

TEST_F(Effects, PlayStartsOnceWhetherOrNotTheSystemPlaysOnActivation) {
  // Play also activates the object, and that activation by itself starts a system with
  // playOnAwake. Both settings must still end in a single start and a single onPlay.
  for (bool onAwake : {true, false}) {
    ParticleAction* a = Effect("Dust", onAwake);
    int played = 0;
    a->onPlay.Add([&played] { ++played; });
    a->Play();
    EXPECT_TRUE(a->gameObject()->activeSelf());
    EXPECT_TRUE(System(a)->isPlaying());
    EXPECT_EQ(played, 1);
    rt.Step();
    EXPECT_EQ(System(a)->particleCount(), 3) << onAwake;  // one burst, not two
  }
}

TEST_F(Effects, DisableTidiesAwayTheFrameAfterTheLastParticleDies) {
  // The stop action is left at its default, and the checks at the end show what that default does:
  // the object is switched off and onFinished is raised once.
  ParticleAction* a = Effect("Hit", false);
  int finished = 0;
  a->onFinished.Add([&finished] { ++finished; });
  a->Play();
  // The burst is dead after about 0.3 s, but a system that does not loop counts as playing until
  // its 0.5 s duration has passed. The limit of 2 s ends the wait with a failure if it never
  // stops.
  ASSERT_TRUE(rt.RunUntil([&] { return !System(a)->isPlaying(); }, 2.0));
  EXPECT_GE(Time::time(), 0.5f);  // the duration, after the particles' 0.3 s
  EXPECT_TRUE(a->gameObject()->activeSelf());  // stopped after the effect's own check this frame
  EXPECT_EQ(finished, 0);
  rt.Step();
  EXPECT_FALSE(a->gameObject()->activeSelf());
  EXPECT_EQ(finished, 1);
}

TEST_F(Effects, StopActionsNoneDestroyAndDisableParent) {
  ParticleAction* none = Effect("None", false);
  // With this mode the object stays active, so the per-frame check finds nothing playing again and
  // again and raises onFinished each time. A listener that must act once cannot rely on it.
  none->stopAction = ParticleAction::StopAction::None;
  int finished = 0;
  none->onFinished.Add([&finished] { ++finished; });
  none->gameObject()->SetActive(true);  // active but not playing: tidied in its first frame
  rt.RunFrames(3);
  EXPECT_EQ(finished, 3);  // every frame while nothing plays
  EXPECT_TRUE(none->gameObject()->activeSelf());

  ParticleAction* destroy = Effect("Destroy", false);
  destroy->stopAction = ParticleAction::StopAction::Destroy;
  // Taken while the object is alive, because a Ref tests false once its object is destroyed,
  // whereas a plain pointer could not be examined afterwards. It has to be fetched before the
  // frames run.
  Ref<SceneObject> destroyed = destroy->gameObject();
  destroy->gameObject()->SetActive(true);
  rt.RunFrames(2);
  EXPECT_FALSE(destroyed);

  // The child is the one that finishes, yet the holder is the one examined: this mode switches off
  // the parent, and the child leaves the active hierarchy with it.
  SceneObject* holder = SceneObject::Create("Holder");
  ParticleAction* child = Effect("Child", false, 0.3f, holder->transform());
  child->stopAction = ParticleAction::StopAction::DisableParent;
  child->gameObject()->SetActive(true);
  rt.Step();
  EXPECT_FALSE(holder->activeSelf());
}

TEST_F(Effects, StopLetsParticlesDieOutAndClearEndsAtOnce) {
  ParticleAction* a = Effect("Run", false, 5.0f);
  // A looping system with 5 s particles does not end by itself within this test, so the object can
  // go inactive only through the two Stop calls. Stop(false) ends the emission and lets the burst
  // live on, while Stop(true) also removes the particles, after which the per-frame check tidies
  // up.
  System(a)->main().loop = true;
  a->Play();
  rt.Step();
  a->Stop(false);
  EXPECT_TRUE(a->IsAlive());
  rt.RunFor(1.0);
  EXPECT_TRUE(a->gameObject()->activeSelf());  // 5 s particles still live
  a->Stop(true);
  rt.RunFrames(2);
  EXPECT_FALSE(a->gameObject()->activeSelf());
}

TEST_F(Effects, StopOwnerLeavesTheOtherSystems) {
  ParticleAction* a = Effect("Pair", false, 5.0f);
  auto* second = SceneObject::Create("Second", a->transform())->AddComponent<ParticleSystem>();
  second->main().playOnAwake = false;
  a->gameObject()->SetActive(true);
  // The second system was added after Effect had already activated the action, so the list still
  // holds one entry. Awake is not repeated by a later activation, hence the direct call to collect
  // both.
  a->Awake();  // take both systems again
  ASSERT_EQ(a->particles.size(), 2u);
  second->Play(false);
  // StopOwner acts on the system of the action's own object, which the test reads from the front
  // of the list. Stop works through the whole list, so the child keeps emitting until that call.
  a->StopOwner(true);
  EXPECT_EQ(System(a)->particleCount(), 0);
  EXPECT_TRUE(second->isEmitting());
  a->Stop(false);
  EXPECT_FALSE(second->isEmitting());
}

TEST_F(Effects, SpawnPlacesTheEffect) {
  SceneObject* canvasObj = SceneObject::Create("Canvas");
  canvasObj->AddComponent<RectTransform>();
  canvasObj->AddComponent<Canvas>();
  SceneObject* panel = SceneObject::Create("Panel", canvasObj->transform());
  ParticleAction* ui = Effect("Sparkle", false, 0.3f, panel->transform());
  ui->startAction = ParticleAction::StartAction::MoveToCanvasRoot;
  // OnSpawn applies startAction at once, so no frame has to pass before the parent is checked. The
  // effect climbs past Panel, which has no Canvas, to the object that has one.
  ui->OnSpawn();
  EXPECT_EQ(ui->transform()->parent(), canvasObj->transform());

  ParticleAction* root = Effect("Loose", false, 0.3f, panel->transform());
  // Set before the move, since leaving the panel must not shift the effect: the world position (1,
  // 2, 3) goes in and has to come out unchanged.
  root->transform()->position({1, 2, 3});
  root->startAction = ParticleAction::StartAction::MoveToRoot;
  root->OnSpawn();
  EXPECT_EQ(root->transform()->parent(), nullptr);
  EXPECT_EQ(root->transform()->position(), Vector3(1, 2, 3));

  ParticleAction* pooled = Effect("Pooled", false);
  pooled->startAction = ParticleAction::StartAction::MoveToPoolRoot;
  pooled->OnSpawn();
  // The comparison holds only if OnSpawn asks for the pool by this same name, so renaming the pool
  // means changing both places.
  EXPECT_EQ(pooled->transform()->parent(), PoolManger::instance()->GetPool("particle")->transform());

  ParticleAction* lonely = Effect("NoCanvas", false);
  lonely->startAction = ParticleAction::StartAction::MoveToCanvasRoot;
  lonely->OnSpawn();  // no canvas above: stays
  EXPECT_EQ(lonely->transform()->parent(), nullptr);
}

TEST_F(Effects, PlayWithoutASystemDoesNothing) {
  SceneObject* o = SceneObject::Create("Empty");
  // Switched off before the action is added, so the final check proves that Play gives up before
  // activating the object, and not merely before raising onPlay.
  o->SetActive(false);
  auto* a = o->AddComponent<ParticleAction>();
  int played = 0;
  a->onPlay.Add([&played] { ++played; });
  a->Play();
  EXPECT_EQ(played, 0);
  EXPECT_FALSE(o->activeSelf());
}

// ---- ParticleColorChanger -------------------------------------------------------------------------

TEST(ColorRule, KeepsBrightnessAndMultipliesAlpha) {
  // The source supplies the brightness and the target the hue: grey at 0.5 turned red gives 0.5 in
  // the red channel, not 1. Alpha is a product instead, so 0.5 times 0.5 gives 0.25 in the second
  // case.
  Color dark = ParticleColorChanger::ChangeColor(Color(0.5f, 0.5f, 0.5f, 1), Color::red());
  EXPECT_EQ(dark, Color(0.5f, 0, 0, 1));
  Color faded = ParticleColorChanger::ChangeColor(Color(0.5f, 0.5f, 0.5f, 0.5f), Color(1, 0, 0, 0.5f));
  EXPECT_NEAR(faded.a, 0.25f, 1e-6f);
  Color bright = ParticleColorChanger::ChangeColor(Color(2, 2, 2, 1), Color::blue());  // high range kept
  EXPECT_NEAR(bright.b, 2.0f, 1e-5f);
}

// Builds one flame with the kinds of value the changer handles: start colours, a shader colour, a
// texture and a light. The parent stays inactive until the last statement, because the changer
// records the original values when it is activated and would miss whatever was set later.
class Recolour : public Effects {
 protected:
  Recolour() {
    SceneObject* fx = SceneObject::Create("Fx");
    fx->SetActive(false);
    SceneObject* flame = SceneObject::Create("Flame", fx->transform());
    ps = flame->AddComponent<ParticleSystem>();
    // Two greys of different brightness keep the lower and upper start colour distinguishable
    // after a change: turned red they become (0.5, 0, 0) and (1, 0, 0).
    ps->main().startColor = ParticleSystem::MinMaxGradient(Color(0.5f, 0.5f, 0.5f, 1), Color(1, 1, 1, 1));
    renderer = flame->AddComponent<ParticleSystemRenderer>();
    auto mat = std::make_shared<Material>("Flame");
    mat->SetColor("_TintColor", Color(0.5f, 0.5f, 0.5f, 1));
    tex = std::make_shared<Texture2D>(2, 1, "flame_tex");
    tex->SetPixels({Color(1, 1, 1, 1), Color(0.5f, 0.5f, 0.5f, 1)});
    mat->SetTexture("_MainTex", tex);
    renderer->sharedMaterial(mat);
    lamp = SceneObject::Create("Lamp", fx->transform())->AddComponent<Light>();
    lamp->color = Color(0.8f, 0.8f, 0.8f, 1);
    changer = fx->AddComponent<ParticleColorChanger>();
    ParticleColorChanger::ColorInfo info;
    info.key = "fire";
    info.targets = {flame};
    info.startColor = true;
    // The material has no property called _Missing, and such a key must add nothing to the record.
    // The expected size is therefore 2 start colours plus 1 tint, which makes 3.
    info.shaderColorKeys = {"_TintColor", "_Missing"};
    info.textureKeys = {"_MainTex"};
    changer->changeTargets = {info};
    changer->changeLights = {lamp};
    fx->SetActive(true);
  }
  // The raw pointers own nothing, since the scene keeps these components. The texture is shared
  // with the material, so it survives for comparison after the material has been given another
  // one.
  ParticleSystem* ps = nullptr;
  ParticleSystemRenderer* renderer = nullptr;
  std::shared_ptr<Texture2D> tex;
  Light* lamp = nullptr;
  ParticleColorChanger* changer = nullptr;
};

TEST_F(Recolour, RecordsOnceAndRecoloursFromTheRecordedValues) {
  ASSERT_TRUE(changer->initalized);
  ASSERT_EQ(changer->changeDatas.size(), 1u);
  EXPECT_EQ(changer->changeDatas[0].defaultColors.size(), 3u);  // two start colours and the tint
  EXPECT_EQ(changer->changeDatas[0].defaultTextures.size(), 1u);

  changer->ChangeColor(Color::red(), "fire", "");
  EXPECT_EQ(ps->main().startColor.colorMin, Color(0.5f, 0, 0, 1));
  EXPECT_EQ(ps->main().startColor.colorMax, Color(1, 0, 0, 1));
  // The changer writes to the renderer's own material instance, which material() returns. The
  // checks after the green call go on using m, so they also require that a second change reuses
  // this instance.
  auto m = renderer->material();
  EXPECT_EQ(m->GetColor("_TintColor"), Color(0.5f, 0, 0, 1));
  auto red = std::dynamic_pointer_cast<Texture2D>(m->GetTexture("_MainTex"));
  ASSERT_TRUE(red);
  EXPECT_NE(red, tex);
  EXPECT_EQ(red->name(), "flame_tex");
  EXPECT_EQ(red->GetPixel(1, 0), Color(0.5f, 0, 0, 1));
  EXPECT_EQ(tex->GetPixel(1, 0), Color(0.5f, 0.5f, 0.5f, 1));  // the source is untouched
  EXPECT_EQ(lamp->color, Color(0.8f, 0, 0, 1));

  changer->ChangeColor(Color::green(), "fire", "");
  EXPECT_EQ(m->GetColor("_TintColor"), Color(0, 0.5f, 0, 1));  // from the record, no drift
  EXPECT_EQ(ps->main().startColor.colorMax, Color(0, 1, 0, 1));
  EXPECT_EQ(m->GetTexture("_MainTex"), red);  // a texture is recoloured once and reused
  EXPECT_EQ(changer->changeTextures.size(), 1u);
}

TEST_F(Recolour, AnUnknownKeyChangesOnlyTheLights) {
  // The one group has the key "fire", so "smoke" selects nothing. Lights sit in a list without
  // keys and follow the call anyway, with the lamp's brightness of 0.8 carried over to blue.
  changer->ChangeColor(Color::blue(), "smoke", "");
  EXPECT_EQ(ps->main().startColor.colorMax, Color(1, 1, 1, 1));
  EXPECT_EQ(renderer->material()->GetColor("_TintColor"), Color(0.5f, 0.5f, 0.5f, 1));
  EXPECT_EQ(lamp->color, Color(0, 0, 0.8f, 1));
}

TEST_F(Recolour, PreparedVariantsWinAndOtherStartModesWarn) {
  auto blue = std::make_shared<Texture2D>(1, 1, "flame_blue");
  ParticleColorChanger::ReplaceTexture r;
  // A different object that shares just the name "flame_tex" with the texture in the material, so
  // the match is made by name and not by identity. The third argument of ChangeColor then picks
  // the variant, and because no tinted copy is needed, changeTextures stays empty.
  r.texture = std::make_shared<Texture2D>(1, 1, "flame_tex");
  r.replaces = {{"blue", blue}};
  changer->replaceTextures = {r};
  changer->ChangeColor(Color::blue(), "fire", "blue");
  EXPECT_EQ(renderer->material()->GetTexture("_MainTex"), blue);
  EXPECT_TRUE(changer->changeTextures.empty());
  // A variant name that is not listed gives null, which a caller has to test for before using the
  // result.
  EXPECT_EQ(r.Find("green"), nullptr);

  // Changed after the colours were recorded. No group has the key "other", so the warning does not
  // depend on a matching group.
  ps->main().startColor.mode = ParticleSystemGradientMode::Gradient;
  LogCapture log;
  changer->ChangeColor(Color::blue(), "other", "");
  EXPECT_TRUE(log.Contains("Not Support ColorMode"));
}

TEST_F(Recolour, UnreadableTexturesAreLeftAndCopiesGoWithTheComponent) {
  // Tinting a copy means reading the source's pixels, so with reading switched off the material
  // keeps its original texture.
  tex->isReadable(false);
  changer->ChangeColor(Color::red(), "fire", "");
  EXPECT_EQ(renderer->material()->GetTexture("_MainTex"), tex);
  tex->isReadable(true);
  // Held weakly, because a shared pointer here would itself keep the copy alive and the last check
  // could not pass.
  std::weak_ptr<Texture> copy;
  {
    // A fresh changer over the same flame.
    SceneObject* o = SceneObject::Create("Changer2");
    o->SetActive(false);
    auto* c2 = o->AddComponent<ParticleColorChanger>();
    // The second changer records the flame as it looks now, after the red call, with an upper
    // start colour of (1, 0, 0, 1). Its brightness is still 1, so green comes out as (0, 1, 0, 1)
    // below. The fields are filled in while the object is inactive, ahead of the automatic first
    // change.
    c2->changeTargets = changer->changeTargets;
    c2->isAutoStartChangeColor = true;
    c2->changeColor = Color::green();
    c2->changeTargets[0].key = "";
    o->SetActive(true);
    rt.Step();  // the first frame applies changeColor to the empty key
    ASSERT_EQ(c2->changeTextures.size(), 1u);
    copy = c2->changeTextures[0];
    EXPECT_EQ(ps->main().startColor.colorMax, Color(0, 1, 0, 1));
    DestroyImmediate(o);
  }
  // Destroying the changer drops its hold on the copy, but the flame's material still refers to
  // it. Putting the original back releases that reference; without this line the weak pointer
  // would not expire.
  renderer->material()->SetTexture("_MainTex", tex);
  EXPECT_TRUE(copy.expired());
}

// ---- ParticleMover --------------------------------------------------------------------------------

TEST_F(Effects, MoverTrailsItsTarget) {
  // The share of the gap closed per frame is the ratio times frame length over physics step, here
  // 0.01 / 0.02 = 0.5. With the default ratio the trail covers 5 of the 10 units, and with a ratio
  // of 2 it covers all that is left.
  Runtime::current()->frameDelta(0.01);  // half a physics step per frame
  SceneObject* target = SceneObject::Create("Target");
  auto* mover = SceneObject::Create("Trail")->AddComponent<ParticleMover>();
  mover->target = target->transform();
  target->transform()->position({10, 0, 0});
  rt.Step();
  EXPECT_NEAR(mover->transform()->position().x, 5.0f, 1e-3f);
  mover->positionRatio = 2.0f;  // a whole step's worth: on the target
  rt.Step();
  EXPECT_NEAR(mover->transform()->position().x, 10.0f, 1e-3f);

  mover->rotationMethid = ParticleMover::RotationMethod::Direction;
  // With position following off, the mover stays at x = 10 and only its turning is observed.
  mover->positionMethod = ParticleMover::PositionMethod::None;
  target->transform()->position({10, 0, 0.3f});  // 0.3 from its last position: below the 0.316 threshold
  rt.Step();
  EXPECT_EQ(mover->transform()->rotation(), Quaternion::identity());
  // The heading must be +x to within 0.001, so it is measured from (10, 0, 0). The small move
  // before must not have become the new reference: from (10, 0, 0.3) the x part would be about
  // 0.958 and the check would fail.
  target->transform()->position({11, 0, 0});
  mover->rotationRatio = 2.0f;  // a full turn this frame
  rt.Step();
  EXPECT_NEAR(mover->transform()->forward().x, 1.0f, 1e-3f);
}

// ---- ParticleScale and ParticleShapeMeshReplacer --------------------------------------------------

TEST_F(Effects, ScaleMultipliesCurvesAndTrailWidths) {
  SceneObject* o = SceneObject::Create("Scaled");
  auto* s = o->AddComponent<ParticleScale>();
  // The trail sits on a child, so the scaling has to search below the component's own object.
  auto* trail = SceneObject::Create("Trail", o->transform())->AddComponent<TrailRenderer>();
  trail->startWidth = 0.5f;
  trail->endWidth = 0.1f;
  s->ScaleTrailRenderers(2.0f);
  EXPECT_FLOAT_EQ(trail->startWidth, 1.0f);
  EXPECT_FLOAT_EQ(trail->endWidth, 0.2f);
  // A curve carries constants, a range and a multiplier together, and Scale multiplies the four
  // numbers alike: 2, 1, 3 and 0.5 become 6, 3, 9 and 1.5.
  ParticleSystem::MinMaxCurve c(1.0f, 3.0f);
  c.constant = 2.0f;
  c.curveMultiplier = 0.5f;
  s->Scale(c, 3.0f);
  EXPECT_FLOAT_EQ(c.constant, 6.0f);
  EXPECT_FLOAT_EQ(c.constantMin, 3.0f);
  EXPECT_FLOAT_EQ(c.constantMax, 9.0f);
  EXPECT_FLOAT_EQ(c.curveMultiplier, 1.5f);
}

TEST_F(Effects, ShapeMeshReplacerEmitsFromTheModelsMesh) {
  // The mesh sits on a child, so the search must go below the given root. The model itself stays
  // at the origin, which makes Body's local position and scale its world values too. The effect
  // has to take them over, or its particles would not line up with the visible mesh.
  SceneObject* model = SceneObject::Create("Model");
  SceneObject* body = SceneObject::Create("Body", model->transform());
  body->transform()->position({0, 1, 0});
  body->transform()->localScale({2, 2, 2});
  body->AddComponent<MeshFilter>()->sharedMesh(Mesh::CreatePrimitive(PrimitiveType::Cube));
  SceneObject* fx = SceneObject::Create("Outline");
  auto* ps = fx->AddComponent<ParticleSystem>();
  auto* r = fx->AddComponent<ParticleShapeMeshReplacer>();
  r->shapeMeshFilterRoot = model;
  rt.Step();
  EXPECT_EQ(ps->shape().shapeType, ParticleSystemShapeType::Mesh);
  EXPECT_EQ(ps->shape().mesh, body->GetComponent<MeshFilter>()->sharedMesh());
  EXPECT_EQ(fx->transform()->position(), Vector3(0, 1, 0));
  EXPECT_EQ(fx->transform()->localScale(), Vector3(2, 2, 2));
}

// ---- RenderPropertyAnimation and ScrollTexture ----------------------------------------------------

class Animate : public Behaviour {
 public:
  RenderPropertyAnimation* target = nullptr;
  float time = 1.0f;
  std::vector<float> progress;
  int renderers = 0;
  void Update() override {
    // True in a single frame, so the animation is started once and two series of progress values
    // cannot mix. The callback captures this, so the driver must stay alive until the animation
    // has ended.
    if (!target || Time::frameCount() != 2) return;
    target->StartAnimate("_Dissolve", time, [this](int id, const std::vector<Ref<Renderer>>& list, float p) {
      EXPECT_EQ(id, Shader::PropertyToID("_Dissolve"));
      renderers = static_cast<int>(list.size());
      progress.push_back(p);
    });
  }
};

TEST(RenderPropertyAnimation, CallsEveryFrameUntilTheTimeIsUsedUp) {
  // Frames of 0.3 s do not divide the animation's 1 s evenly. At 0.9 the time is not used up, so a
  // fourth call follows with 1.2: progress is not clamped, and a callback has to cope with values
  // above 1.
  Runtime rt(Runtime::Options{0.3});
  SceneObject* o = SceneObject::Create("Statue");
  o->AddComponent<MeshRenderer>();
  SceneObject::Create("Cape", o->transform())->AddComponent<SkinnedMeshRenderer>();
  SceneObject::Create("Sparks", o->transform())->AddComponent<ParticleSystemRenderer>();  // not a mesh renderer
  auto* anim = o->AddComponent<RenderPropertyAnimation>();
  auto* driver = o->AddComponent<Animate>();
  driver->target = anim;
  // Eight frames leave some over after the fourth call, so a count of exactly 4 also shows that
  // the calls stop.
  rt.RunFrames(8);
  ASSERT_EQ(driver->progress.size(), 4u);
  const float expected[] = {0.3f, 0.6f, 0.9f, 1.2f};
  for (int i = 0; i < 4; ++i) EXPECT_NEAR(driver->progress[static_cast<std::size_t>(i)], expected[i], 1e-5f);
  EXPECT_EQ(driver->renderers, 2);
  EXPECT_EQ(anim->renderers.size(), 2u);
}

TEST_F(Effects, ScrollTextureMovesTheOffsetOfItsOwnMaterials) {
  auto shared = std::make_shared<Material>("Water");
  // Even a null texture makes _AlbedoMap a known property of this material. The "Mud" material
  // never gets it, and that provokes the message checked at the end.
  shared->SetTexture("_AlbedoMap", nullptr);
  SceneObject* o = SceneObject::Create("River");
  auto* r = o->AddComponent<MeshRenderer>();
  r->sharedMaterial(shared);
  auto* bare = SceneObject::Create("Bank", o->transform())->AddComponent<MeshRenderer>();
  bare->sharedMaterial(std::make_shared<Material>("Mud"));
  auto* s = o->AddComponent<ScrollTexture>();
  s->uvScroll = {0.5f, 0};
  // Must exist before the frames run, because the message is logged during them. It names River,
  // which holds the component, although the material without the property belongs to Bank.
  LogCapture log;
  rt.RunFrames(4);
  EXPECT_NEAR(r->material()->GetTextureOffset("_AlbedoMap").x, 0.2f, 1e-5f);  // four 0.1 s frames at 0.5 a second
  EXPECT_EQ(shared->GetTextureOffset("_AlbedoMap"), Vector2(0, 0));
  EXPECT_TRUE(log.Contains("River does not have a property called _AlbedoMap"));
}

// ---- PlayableAction -------------------------------------------------------------------------------

TEST_F(Effects, PlayableActionTidiesAwayWhenItsTimelineStops) {
  auto asset = TimelineAsset::FromJson(
      Json::parse(R"({"tracks": [{"name": "Show", "type": "ActivationTrack", "clips": [{"start": 0, "duration": 0.3}]}]})"),
      "cutin");
  ASSERT_TRUE(asset.ok()) << asset.error();
  // Each object is set up while inactive, so playOnAwake and stopAction are in place before
  // activation. Wrap mode None lets the director stop by itself at the end of the timeline; one
  // that held or looped would never give the stop that the action waits for.
  auto make = [&](const char* name, PlayableAction::StopAction action) {
    SceneObject* o = SceneObject::Create(name);
    o->SetActive(false);
    auto* d = o->AddComponent<Director>();
    d->playOnAwake(false);
    d->extrapolationMode(DirectorWrapMode::None);
    d->playableAsset(asset.value());
    o->AddComponent<PlayableAction>()->stopAction = action;
    o->SetActive(true);
    return d;
  };
  Director* disable = make("Disable", PlayableAction::StopAction::Disable);
  Director* destroy = make("Destroy", PlayableAction::StopAction::Destroy);
  Director* keep = make("Keep", PlayableAction::StopAction::None);
  Ref<SceneObject> destroyed = destroy->gameObject();
  rt.Step();  // the first frame subscribes
  for (Director* d : {disable, destroy, keep}) d->Play();
  // Twice the 0.3 s clip, which leaves frames after the stop for the object to be switched off or
  // destroyed.
  rt.RunFor(0.6);
  EXPECT_FALSE(disable->gameObject()->activeSelf());
  EXPECT_FALSE(destroyed);
  EXPECT_TRUE(keep->gameObject()->activeSelf());
}

}  // namespace
