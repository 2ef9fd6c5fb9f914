// Camera and audio-listener helpers: the main camera registry, letterboxing, camera switching
// with fog, overlay stacking, the aspect-scaled offset, the follow substitute and the listener
// selection with its range test.
#include <gtest/gtest.h>

#include "engine/audio/audio_listener.h"
#include "engine/audio/audio_source.h"
#include "engine/core/engine.h"
#include "engine/render/camera.h"
#include "engine/render/camera_rig.h"
#include "engine/render/render_settings.h"
#include "engine/render/screen.h"
#include "game/presentation/audio_listener_selector.h"
#include "game/presentation/camera_add_stacker.h"
#include "game/presentation/camera_adjuster.h"
#include "game/presentation/camera_follow_updater.h"
#include "game/presentation/camera_offset_aspect.h"
#include "game/presentation/camera_switcher.h"
#include "game/presentation/camera_target_manager.h"

using namespace engine;

namespace {

// Shared base for the camera and listener tests. rt is built before a test body creates objects
// and outlives that body, so the raw pointers held by the tests refer to objects of a running
// engine.
class CameraHelpers : public ::testing::Test {
 protected:
  // The tag is set before the component is added, so the camera can be found as the main one from
  // the moment it exists. The object is active, so the camera is enabled on return.
  Camera* MakeCamera(const char* name, float depth = 0.0f, bool main = false) {
    SceneObject* o = SceneObject::Create(name);
    if (main) o->tag("MainCamera");
    auto* c = o->AddComponent<Camera>();
    c->depth(depth);
    return c;
  }
  Runtime rt;
};

// Compares by component with a tolerance, because camera poses come out of float rotations and
// normalised vectors.
void ExpectNear(Vector3 a, Vector3 b, float tol = 1e-3f) {
  EXPECT_NEAR(a.x, b.x, tol);
  EXPECT_NEAR(a.y, b.y, tol);
  EXPECT_NEAR(a.z, b.z, tol);
}

// ---- CameraTargetManager --------------------------------------------------------------------------

TEST_F(CameraHelpers, MainCameraIsTheRegisteredOneOfHighestDepth) {
  Camera* engineMain = MakeCamera("EngineMain", 0, true);
  // While no manager exists the lookup falls back to the camera tagged MainCamera.
  EXPECT_EQ(CameraTargetManager::mainCamera(), engineMain);  // no manager yet

  Camera* low = MakeCamera("Low", 0);
  Camera* high = MakeCamera("High", 5);
  // Adding the first CameraTarget brings the manager into being, and from then on registered
  // cameras decide. "High" wins with depth 5 against 0.
  low->gameObject()->AddComponent<CameraTarget>();
  auto* highTarget = high->gameObject()->AddComponent<CameraTarget>();
  EXPECT_EQ(CameraTargetManager::mainCamera(), high);
  // Disabling the component and deactivating its object both take the camera off the list, and the
  // next query already sees it.
  highTarget->enabled(false);
  EXPECT_EQ(CameraTargetManager::mainCamera(), low);
  low->gameObject()->SetActive(false);
  // The tagged "EngineMain" is still there, but the fallback ends once a manager exists, so
  // callers must be ready for null.
  EXPECT_EQ(CameraTargetManager::mainCamera(), nullptr);  // a manager with nothing registered
  EXPECT_TRUE(CameraTargetManager::instance()->cameras().empty());

  auto* bare = SceneObject::Create("NoCamera")->AddComponent<CameraTarget>();
  EXPECT_EQ(bare->camera(), nullptr);
  EXPECT_TRUE(CameraTargetManager::instance()->cameras().empty());  // nothing to register
}

// ---- CameraAdjuster -------------------------------------------------------------------------------

class Adjuster : public CameraHelpers {
 protected:
  // Cameras to be fitted have to exist before this call, because activation fits them at once. The
  // belt is assigned while the object is inactive so that the first fit already knows it.
  CameraAdjuster* Make() {
    SceneObject* o = SceneObject::Create("Adjuster");
    o->SetActive(false);
    auto* a = o->AddComponent<CameraAdjuster>();
    belt = MakeCamera("Belt", -10);
    // Starting disabled means an enabled belt can only be the adjuster's doing.
    belt->enabled(false);
    a->beltCamera = belt;
    o->SetActive(true);
    return a;
  }
  // Set by Make(). It stays null in the test that builds its own adjuster, which therefore runs
  // without a belt.
  Camera* belt = nullptr;
};

// A screen size with the viewport expected for it; rect is x, y, width and height as fractions of
// the screen.
struct AspectCase {
  int w, h;
  bool letterbox;
  Rect rect;
};

class AdjusterShapes : public Adjuster, public ::testing::WithParamInterface<AspectCase> {};

TEST_P(AdjusterShapes, TallScreensLetterboxAndWideOnesUseTheFullView) {
  const AspectCase& c = GetParam();
  // The resolution comes first, then the camera, then the adjuster: the checks follow without a
  // step, so they see the fit made on activation.
  Screen::SetResolution(c.w, c.h);
  Camera* game = MakeCamera("Game", 0, true);
  CameraAdjuster* a = Make();
  EXPECT_EQ(game->rect(), c.rect);
  EXPECT_EQ(belt->enabled(), c.letterbox);
  EXPECT_EQ(belt->rect(), Rect(0, 0, 1, 1));  // the belt itself is never fitted
  EXPECT_EQ(a->currentCameraRect(), c.rect);
  // The rate is height over width, so a larger value means a taller screen: 768 / 1024 = 0.75
  // against 1080 / 1920 = 0.5625 for the design.
  EXPECT_FLOAT_EQ(a->lastAspectRate, static_cast<float>(c.h) / static_cast<float>(c.w));
}

// For 1024x768 the view gets 0.5625 / 0.75 = 0.75 of the height, and the remaining 0.25 is split
// into bars of 0.125. 1000x566 gives 0.566, just above 0.5625, which is close enough to stay at
// the full view.
INSTANTIATE_TEST_SUITE_P(Shapes, AdjusterShapes,
                         ::testing::Values(AspectCase{1024, 768, true, Rect(0, 0.125f, 1, 0.75f)},  // 4:3
                                           AspectCase{1920, 1080, false, Rect(0, 0, 1, 1)},         // the design
                                           AspectCase{2400, 1080, false, Rect(0, 0, 1, 1)},         // wider
                                           AspectCase{1000, 566, false, Rect(0, 0, 1, 1)}));        // in the margin

TEST_F(Adjuster, ExcludedLayersTexturesAndLateCameras) {
  Screen::SetResolution(1024, 768);
  Camera* excluded = MakeCamera("Excluded");
  excluded->gameObject()->layer(5);
  Camera* textured = MakeCamera("Textured");
  textured->targetTexture(std::make_shared<RenderTexture>(64, 64));
  SceneObject* o = SceneObject::Create("Adjuster");
  o->SetActive(false);
  auto* a = o->AddComponent<CameraAdjuster>();
  a->excludeLayer = LayerMask(1 << 5);
  int updates = 0;
  // The handler is added before activation so that the first fit is counted too. The event fires
  // once per pass, even though both cameras present at that point are skipped.
  a->onUpdateCamera.Add([&updates] { ++updates; });
  o->SetActive(true);
  EXPECT_EQ(updates, 1);
  EXPECT_EQ(excluded->rect(), Rect(0, 0, 1, 1));
  EXPECT_EQ(textured->rect(), Rect(0, 0, 1, 1));  // render textures keep their own shape

  rt.Step();
  EXPECT_EQ(updates, 1);  // nothing changed
  // A camera created later is noticed on the next step and triggers another pass, with no change
  // of resolution.
  Camera* late = MakeCamera("Late");
  rt.Step();
  EXPECT_EQ(updates, 2);
  EXPECT_EQ(late->rect(), Rect(0, 0.125f, 1, 0.75f));

  // A new resolution is also picked up on the next step, and the bars go away again.
  Screen::SetResolution(1920, 1080);
  rt.Step();
  EXPECT_EQ(late->rect(), Rect(0, 0, 1, 1));
  EXPECT_EQ(textured->rect(), Rect(0, 0, 1, 1));
  a->ApplyCurrentRect(excluded);
  EXPECT_EQ(excluded->rect(), Rect(0, 0, 1, 1));
}

// ---- CameraSwitcher -------------------------------------------------------------------------------

TEST_F(CameraHelpers, SwitcherRestoresExactlyWhatItHidAndSwapsFog) {
  Camera* keep = MakeCamera("Keep");
  Camera* a = MakeCamera("A");
  Camera* b = MakeCamera("B");
  Camera* off = MakeCamera("AlreadyOff");
  // Off before the switch, so the switcher must not count it among the cameras it hid and turn it
  // on later.
  off->enabled(false);
  SceneObject* o = SceneObject::Create("Switcher");
  o->SetActive(false);
  auto* s = o->AddComponent<CameraSwitcher>();
  s->keepCameras = {keep};
  s->switchFog = true;
  s->fogSetting.fog = true;
  s->fogSetting.fogColor = Color::red();
  s->fogSetting.fogDensity = 0.3f;
  // These are the values to be restored. They differ from the switcher's own settings, so a missed
  // save or restore would show.
  RenderSettings::fogMode(FogMode::Linear);
  RenderSettings::fogDensity(0.05f);

  // The second round shows that the hidden cameras and the fog are recorded anew on each
  // activation, with nothing left over from the first.
  for (int round = 0; round < 2; ++round) {
    o->SetActive(true);
    EXPECT_TRUE(keep->enabled());
    EXPECT_FALSE(a->enabled());
    EXPECT_FALSE(b->enabled());
    EXPECT_TRUE(RenderSettings::fog());
    // The test gives the switcher no fog mode, so Exponential is what it applies by default.
    EXPECT_EQ(RenderSettings::fogMode(), FogMode::Exponential);
    EXPECT_FLOAT_EQ(RenderSettings::fogDensity(), 0.3f);
    Camera* between = MakeCamera("Between");  // enabled while switched: not the switcher's
    o->SetActive(false);
    EXPECT_TRUE(a->enabled());
    EXPECT_TRUE(b->enabled());
    EXPECT_FALSE(off->enabled());
    EXPECT_TRUE(between->enabled());
    EXPECT_FALSE(RenderSettings::fog());
    EXPECT_EQ(RenderSettings::fogMode(), FogMode::Linear);
    EXPECT_FLOAT_EQ(RenderSettings::fogDensity(), 0.05f);
    // Destroy takes effect at the end of the frame, so the step removes this camera before the
    // next round looks for cameras to hide.
    Destroy(between->gameObject());
    rt.Step();
  }

  o->SetActive(true);
  DestroyImmediate(a->gameObject());  // destroyed while hidden: skipped on restore
  o->SetActive(false);
  EXPECT_TRUE(b->enabled());
}

// ---- CameraAddStacker -----------------------------------------------------------------------------

TEST_F(CameraHelpers, StackersOrderOverlaysByPriorityAndRestoreTheirType) {
  Camera* base = MakeCamera("Base", 0, true);
  // A stacker joins the main camera's stack when it becomes active, so its priority has to be set
  // while the object is still inactive.
  auto stacker = [this](const char* name, int priority) {
    Camera* c = MakeCamera(name);
    c->gameObject()->SetActive(false);
    auto* s = c->gameObject()->AddComponent<CameraAddStacker>();
    s->priority = priority;
    c->gameObject()->SetActive(true);
    return s;
  };
  // Created in the order 2, 1, 3, so the sorted result cannot come from the order of creation.
  auto* s2 = stacker("Two", 2);
  auto* s1 = stacker("One", 1);
  auto* s3 = stacker("Three", 3);
  auto names = [base] {
    std::vector<std::string> out;
    for (auto& c : base->cameraStack()) out.push_back(c->name());
    return out;
  };
  EXPECT_EQ(names(), (std::vector<std::string>{"One", "Two", "Three"}));
  EXPECT_EQ(s1->overlayCamera->renderType(), CameraRenderType::Overlay);

  // Leaving the stack turns the camera back into a Base camera, and enabling it again puts it back
  // at its place by priority.
  s2->enabled(false);
  EXPECT_EQ(names(), (std::vector<std::string>{"One", "Three"}));
  EXPECT_EQ(s2->overlayCamera->renderType(), CameraRenderType::Base);
  s2->enabled(true);
  EXPECT_EQ(names(), (std::vector<std::string>{"One", "Two", "Three"}));

  // An overlay placed by hand at the front shifts the stackers' indices.
  Camera* manual = MakeCamera("Manual");
  base->cameraStack().insert(base->cameraStack().begin(), Ref<Camera>(manual));
  s3->enabled(false);
  s3->enabled(true);
  // "Three" comes third among the stackers, so it goes in at index 2 of the stack. With "Manual"
  // in front the stack is then Manual, One, Two, and index 2 lies before "Two".
  EXPECT_EQ(names(), (std::vector<std::string>{"Manual", "One", "Three", "Two"}));
  // Removal goes by camera and not by index, so the shifted stack still loses exactly the three
  // stackers and keeps the manual overlay.
  for (auto* s : {s1, s2, s3}) s->enabled(false);
  EXPECT_EQ(names(), (std::vector<std::string>{"Manual"}));
  // The list is static and may hold entries for other cameras, so the check looks for this base
  // instead of expecting an empty list.
  EXPECT_TRUE(std::none_of(CameraAddStacker::targetList.begin(), CameraAddStacker::targetList.end(),
                           [base](const auto& st) { return st->mainCamera.get() == base; }));

  // Without a main camera a stacker does nothing.
  base->gameObject()->tag("Untagged");
  s1->enabled(true);
  EXPECT_FALSE(s1->addedStack);
}

TEST_F(CameraHelpers, StackersFollowTheMainCameraOfANewActiveScene) {
  Camera* first = MakeCamera("First", 0, true);
  Camera* overlay = MakeCamera("Overlay");
  auto* s = overlay->gameObject()->AddComponent<CameraAddStacker>();
  ASSERT_EQ(first->cameraStack().size(), 1u);
  Scene next = SceneManager::CreateScene("Next");
  // The tag is taken from the first camera so that the second is the one found as main when the
  // scene changes.
  first->gameObject()->tag("Untagged");
  Camera* second = MakeCamera("Second", 0, true);
  ASSERT_TRUE(SceneManager::MoveGameObjectToScene(second->gameObject(), next));
  // Changing the active scene is what moves the overlay. The checks follow without a step, so it
  // must leave the old stack and join the new one within this call.
  ASSERT_TRUE(SceneManager::SetActiveScene(next));
  EXPECT_TRUE(first->cameraStack().empty());
  ASSERT_EQ(second->cameraStack().size(), 1u);
  EXPECT_EQ(s->addedStack->mainCamera.get(), second);
}

// ---- CameraOffsetAspect ---------------------------------------------------------------------------

class Offsets : public CameraHelpers {
 protected:
  // The brain on the main camera copies the virtual camera's pose during a step. With the target
  // at the origin, the rig at z = -10 and an offset of one unit in x, the scaling factor can be
  // read directly as the camera's x.
  Offsets() {
    SceneObject* c = SceneObject::Create("Main Camera");
    c->tag("MainCamera");
    cam = c->AddComponent<Camera>();
    c->AddComponent<CameraRigBrain>();
    target = SceneObject::Create("Target")->transform();
    vcam = SceneObject::Create("Virtual")->AddComponent<VirtualCamera>();
    vcam->transform()->position({0, 0, -10});
    offset = vcam->gameObject()->AddComponent<CameraOffsetAspect>();
    offset->m_Offset = {1, 0, 0};
  }
  Camera* cam = nullptr;
  Transform* target = nullptr;
  VirtualCamera* vcam = nullptr;
  CameraOffsetAspect* offset = nullptr;
};

TEST_F(Offsets, OffsetScalesWithTheScreenWidthAgainstTheDesign) {
  struct Case {
    int w, h;
    float k;
  };
  // At height 1080 the factor is the width over the design's 1920: 2400 / 1920 = 1.25 and 1080 /
  // 1920 = 0.5625.
  const Case cases[] = {{1920, 1080, 1.0f}, {2400, 1080, 1.25f}, {1080, 1080, 0.5625f}};
  for (const Case& c : cases) {
    Screen::SetResolution(c.w, c.h);
    rt.Step();
    ExpectNear(cam->transform()->position(), {c.k, 0, -10});
  }
}

TEST_F(Offsets, WithoutPreservingTheAimTheLookAtPointMovesToo) {
  vcam->lookAt(target);
  rt.Step();
  ExpectNear(cam->transform()->position(), {1, 0, -10});
  // Camera and look-at point are shifted by the same (1, 0, 0), so the direction between them
  // stays (0, 0, 1).
  ExpectNear(vcam->state().referenceLookAt, {1, 0, 0});
  ExpectNear(cam->transform()->forward(), {0, 0, 1});  // the camera slides, still looking ahead
}

TEST_F(Offsets, PreservingTheAimKeepsTheTargetWhereItWasOnScreen) {
  vcam->lookAt(target);
  // Now the camera moves but turns to make up for it: from (1, 0, -10) the origin lies along (-1,
  // 0, 10), which puts it back at viewport x = 0.5, the middle.
  offset->m_PreserveComposition = true;
  rt.Step();
  ExpectNear(cam->transform()->position(), {1, 0, -10});
  // The target was dead ahead before the shift; it still is.
  ExpectNear(cam->transform()->forward(), (Vector3{0, 0, 0} - Vector3{1, 0, -10}).normalized());
  EXPECT_NEAR(cam->WorldToViewportPoint(target->position()).x, 0.5f, 1e-3f);

  // Applied after Body there is no aim to keep yet: the aim stage then looks at the target from
  // wherever the offset put the camera.
  offset->m_ApplyAfter = CameraStage::Body;
  rt.Step();
  Vector3 pos = cam->transform()->position();
  EXPECT_GT(pos.x, 0.9f);
  // The expected direction is worked out from the position the camera really took, since x is only
  // checked to be above 0.9.
  ExpectNear(cam->transform()->forward(), (target->position() - pos).normalized());
}

// ---- CameraFollowUpdater --------------------------------------------------------------------------

TEST_F(CameraHelpers, FollowSubstituteKeepsTheLastPose) {
  SceneObject* c = SceneObject::Create("Main Camera");
  c->tag("MainCamera");
  Camera* cam = c->AddComponent<Camera>();
  c->AddComponent<CameraRigBrain>();
  SceneObject* player = SceneObject::Create("Player");
  auto* free = SceneObject::Create("Free")->AddComponent<FreeLookCamera>();
  free->follow(player->transform());
  free->lookAt(player->transform());
  // Both targets are set before the updater is added, so at first it has nothing to replace and
  // just records where the player is.
  auto* updater = free->gameObject()->AddComponent<CameraFollowUpdater>();
  player->transform()->position({3, 0, 4});
  rt.Step();
  Vector3 framed = cam->transform()->position();
  EXPECT_EQ(updater->latestPosition, Vector3(3, 0, 4));

  Destroy(player);
  rt.Step();  // destroyed at the end of this frame
  // The player is gone by the start of this step, so here the updater finds the target missing and
  // puts its substitute at the last recorded position, (3, 0, 4).
  rt.Step();
  ASSERT_NE(free->follow(), nullptr);
  EXPECT_EQ(free->follow()->gameObject()->name(), "Dummy Follow");
  // One substitute serves both roles. It stands where the player stood, so the camera keeps its
  // framing without a jump.
  EXPECT_EQ(free->lookAt(), free->follow());
  EXPECT_EQ(free->follow()->position(), Vector3(3, 0, 4));
  ExpectNear(cam->transform()->position(), framed);

  // The reference is taken while the updater still exists, because the updater is destroyed
  // together with the rig.
  Ref<SceneObject> dummy = updater->createdObject();
  Destroy(free->gameObject());
  rt.Step();
  rt.Step();
  EXPECT_FALSE(dummy);  // the substitute goes with its updater
}

TEST_F(CameraHelpers, FreeLookWithoutTargetGetsOneAtCreation) {
  SceneObject* o = SceneObject::Create("Free");
  // Inactive until both components are there, so the updater sees a rig without a target when it
  // starts. The substitute is then available right after activation, before a step.
  o->SetActive(false);
  o->transform()->position({0, 0, 5});
  auto* free = o->AddComponent<FreeLookCamera>();
  auto* updater = o->AddComponent<CameraFollowUpdater>();
  o->SetActive(true);
  ASSERT_NE(free->follow(), nullptr);
  EXPECT_EQ(free->follow(), updater->createdObject()->transform());
  EXPECT_EQ(free->follow()->position(), Vector3::zero());
  // Normalised, (0, 0, 6) is (0, 0, 1), so the substitute faces along +z.
  ExpectNear(free->follow()->forward(), Vector3{0, 0, 6}.normalized());
}

// ---- AudioListenerSelector ------------------------------------------------------------------------

class Listeners : public CameraHelpers {
 protected:
  // Camera and listener are added before the object is activated, because an entry that finds no
  // listener disables itself.
  AudioListenerEntry* Entry(const char* name, float depth, Vector3 pos = {}) {
    SceneObject* o = SceneObject::Create(name);
    o->SetActive(false);
    o->transform()->position(pos);
    o->AddComponent<Camera>()->depth(depth);
    o->AddComponent<AudioListener>();
    auto* e = o->AddComponent<AudioListenerEntry>();
    o->SetActive(true);
    return e;
  }
};

// The choice is made during a step, so each change is followed by one before current() is read. A
// and B share depth 1 and B came later, so B wins, and A takes over when B is disabled.
TEST_F(Listeners, OneListenerOnTheDeepestCameraTheLaterAmongEquals) {
  auto* a = Entry("A", 1);
  auto* b = Entry("B", 1);
  auto* low = Entry("Low", 0);
  rt.Step();
  auto* sel = AudioListenerSelector::instance();
  EXPECT_EQ(sel->current(), b->listener());
  EXPECT_FALSE(a->listener()->enabled());
  EXPECT_FALSE(low->listener()->enabled());
  EXPECT_TRUE(sel->dontDestroy);
  b->enabled(false);
  rt.Step();
  EXPECT_EQ(sel->current(), a->listener());

  SceneObject* o = SceneObject::Create("NoListener");
  o->AddComponent<Camera>();
  auto* lonely = o->AddComponent<AudioListenerEntry>();
  EXPECT_FALSE(lonely->enabled());
  // The two left are A and Low: B was taken off when it was disabled, and the entry without a
  // listener does not stay on the list.
  EXPECT_EQ(sel->listeners.size(), 2u);
}

TEST_F(Listeners, RangeTestIsStrictlyInside) {
  // A selector can be asked for before an entry exists; with nobody to hear the sound, the answer
  // is no at any distance, even zero.
  EXPECT_FALSE(AudioListenerSelector::instance()->CanPlaySound(Vector3{}, 10.0f));  // no listener
  Entry("Ears", 0, {0, 0, 0});
  rt.Step();
  auto* sel = AudioListenerSelector::instance();
  EXPECT_TRUE(sel->CanPlaySound(Vector3{0, 0, 9.99f}, 10.0f));
  // A distance equal to the range counts as outside, while 9.99 is still inside.
  EXPECT_FALSE(sel->CanPlaySound(Vector3{0, 0, 10.0f}, 10.0f));
  // This overload takes position and range from the source itself: with maxDistance 5, a distance
  // of 3 passes and exactly 5 does not.
  auto* src = SceneObject::Create("Source")->AddComponent<AudioSource>();
  src->maxDistance(5.0f);
  src->transform()->position({3, 0, 0});
  EXPECT_TRUE(sel->CanPlaySound(src));
  src->transform()->position({5, 0, 0});
  EXPECT_FALSE(sel->CanPlaySound(src));
  // The cast picks the AudioSource overload; a null source gives false.
  EXPECT_FALSE(sel->CanPlaySound(static_cast<const AudioSource*>(nullptr)));
}

}  // namespace
