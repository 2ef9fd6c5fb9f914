// Scene switching through the loading screen and sub-scene loading, on the simulated clock,
// with fixture scenes and a fixture loading template under
// tests/fixtures/game_presentation_scenes (delivered scenes from its delivery/ folder). The
// loading screen's preload hooks are tested with their layers (tests/game/actor,
// tests/game/network), the game's own loading template in tests/content.
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>

#include "engine/core/component_registry.h"
#include "engine/core/log.h"
#include "engine/core/object_api.h"
#include "engine/core/scene_manager.h"
#include "engine/platform/asset_delivery.h"
#include "engine/time/runtime.h"
#include "engine/time/time.h"
#include "engine/ui/image.h"
#include "engine/ui/text.h"
#include "game/core/asset_reference_manager.h"
#include "game/core/scene_name_record.h"
#include "game/presentation/scene_loader.h"
#include "game/presentation/scene_loading_manager.h"
#include "game/presentation/scene_loading_screen.h"
#include "game/presentation/sound_players.h"
#include "game/presentation/ui_collection.h"
#include "game/presentation/ui_transition_effect.h"
#include "tests/game/core/game_core_test_support.h"

// A screen component of the fixture scenes: notes its lifecycle and can hold the fading lock.
class ScreenProbe : public engine::Behaviour {
 public:
  // Starts this probe's log lines. The fixture scenes set it, so a line tells which scene woke.
  std::string label;
  // When set, Awake takes one fading lock and the probe never gives it back; a test has to reset
  // it or start another switch.
  bool takeFadingLock = false;

  // One list shared by all probes, so the lines outlive the scenes that wrote them.
  // ResetSwitchState empties it between tests.
  static std::vector<std::string>& Log() {
    static std::vector<std::string> log;
    return log;
  }
  void Awake() override {
    // The suffix records the phase at the moment of waking: a scene brought in by a switch logs
    // "menu.Awake (activation)", one woken outside that phase only "menu.Awake".
    Log().push_back(label + ".Awake" + (SceneLoadingManager::isSceneActivation() ? " (activation)" : ""));
    // A scene can also come in without a switch, and then there is no manager to lock.
    if (takeFadingLock && SceneLoadingManager::hasInstance()) SceneLoadingManager::_instance->FadingLock();
  }
  void VisitFields(engine::FieldVisitor& v) override {
    // The base class visits its own fields first; the names given after it are the ones scene
    // files use.
    Behaviour::VisitFields(v);
    v("label", label)("takeFadingLock", takeFadingLock);
  }
};
ENGINE_REGISTER_COMPONENT(ScreenProbe, "ScreenProbe");

namespace {

namespace fs = std::filesystem;
using engine::AssetDelivery;
using engine::LoadSceneMode;
using engine::SceneManager;
using Strings = std::vector<std::string>;

// Start of the simulated clock in milliseconds; the fixture adds the engine's elapsed seconds
// times 1000.
constexpr std::int64_t kStart = 1'700'000'000'000;
const fs::path kFixture = "tests/fixtures/game_presentation_scenes";

bool Has(const Strings& lines, const std::string& line) {
  return std::find(lines.begin(), lines.end(), line) != lines.end();
}

// Puts the process-wide state of scene switching back between tests.
void ResetSwitchState() {
  ::SceneObject::_sceneObject.reset();
  // A record left by an earlier test would make its scene count as already loaded, and a loader
  // would then skip it.
  SceneLoadingManager::sceneLoadAssets.clear();
  SceneLoadingScreen::loadingScreens.clear();
  ScreenProbe::Log().clear();
}

// Gives every test a fresh data folder, the fixture content and delivery sources, and an active
// scene to switch away from. Time advances only as the test runs frames, so waits are in simulated
// seconds.
class SceneSwitch : public ::testing::Test {
 protected:
  SceneSwitch() {
    gamecoretest::FreshDataFolder();
    ResetSwitchState();
    engine::Resources::SetContentRoot(gamecoretest::ProjectRoot() / kFixture / "content");
    // Delivery state is process-wide, so it is reset before the fixture source is set, and the
    // source is in place before Initialize runs.
    AssetDelivery::Reset();
    AssetDelivery::SetContentSource(gamecoretest::ProjectRoot() / kFixture / "delivery");
    // Ties the clock to unscaled engine time: after 2 simulated seconds it reads kStart + 2000,
    // whatever the real time taken.
    engine::Clock::Follow([] { return kStart + static_cast<std::int64_t>(engine::Time::unscaledTimeAsDouble() * 1000.0); });
    engine::DeliveryOperation init = AssetDelivery::Initialize();
    EXPECT_EQ(init.Status(), engine::DeliveryStatus::Succeeded) << init.error();
    SceneManager::CreateScene("Start");
  }
  // The body runs before the members are destroyed, so the runtime still exists while the shared
  // state is cleared.
  ~SceneSwitch() override {
    ResetSwitchState();
    AssetDelivery::Reset();
    AssetDelivery::SetContentSource({});
  }

  // Runs until the current switch has ended (the manager is gone).
  bool RunSwitch(double timeout = 10.0) {
    // False means the timeout in simulated seconds passed with the manager still there, for
    // example because a fading lock was never released.
    return rt.RunUntil([] { return !SceneLoadingManager::hasInstance(); }, timeout);
  }
  // Null when no switch is under way, so callers check hasInstance or assert before using it.
  static SceneLoadingManager* Manager() { return SceneLoadingManager::_instance.get(); }
  static std::string ActiveScene() { return SceneManager::GetActiveScene().name(); }
  // Needs a live manager with a fader; inside a frame loop, test hasInstance first.
  static engine::Image* Slider() { return Manager()->fader->Find<engine::Image>("progressSlider"); }

  gamecoretest::DeviceReset reset_;
  // Declared last, so it is destroyed first, while reset_ is still alive.
  engine::Runtime rt;
};

// ---- names ----------------------------------------------------------------------------------

TEST(SceneNamesKeys, AKeyIsTheNameWithoutItsFirstCharacter) {
  struct Case {
    SceneNames scene;
    int value;
    const char* key;
  };
  // Only the first character is dropped: "_park_001" gives "park_001" and keeps its inner
  // underscore. The numbers are checked as well, because a scene can also be asked for by its
  // integer value.
  const Case cases[] = {
      {SceneNames::_home, 100, "home"},
      {SceneNames::_park_001, 118, "park_001"},
      {SceneNames::_title, 102, "title"},
      {SceneNames::_victoryStandChallenge, 117, "victoryStandChallenge"},
      {SceneNames::_privateRoom, 124, "privateRoom"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(static_cast<int>(c.scene), c.value);
    EXPECT_EQ(SceneLoader::SceneName(c.scene), c.key);
    EXPECT_EQ(SceneLoader::SceneName(c.value), c.key);
  }
  engine::LogCapture log;
  // 99 and 125 lie just outside the lowest and highest values in the table, 100 and 124. Both give
  // an empty name instead of failing.
  EXPECT_EQ(SceneLoader::SceneName(99), "");
  EXPECT_EQ(SceneLoader::SceneName(125), "");
  EXPECT_TRUE(log.Contains("125 is not a scene"));
}

// Later tests rely on these rows: asking for the key "home" ends in the scene "menu", and "park"
// in "Scenes/Park". Keys are matched with their case, and an unknown key gives an empty name.
TEST_F(SceneSwitch, TheRecordGivesTheFirstRowsSceneName) {
  EXPECT_EQ(::SceneObject::FindName("home"), "menu");
  EXPECT_EQ(::SceneObject::FindName("park"), "Scenes/Park");
  EXPECT_EQ(::SceneObject::FindName("Home"), "");  // ordinal
  EXPECT_EQ(::SceneObject::FindName(""), "");
  // "menu" is a built-in scene; "Scenes/Park" is not, so it has to come through asset delivery.
  EXPECT_TRUE(SceneLoadingManager::SceneAsset::HasBuildScene("menu"));
  EXPECT_FALSE(SceneLoadingManager::SceneAsset::HasBuildScene("Scenes/Park"));
}

// ---- a whole switch -------------------------------------------------------------------------

TEST_F(SceneSwitch, PhaseFlagsAndTheSoundHookFollowTheSwitch) {
  // The hook is a callable that may be unset, and snap calls it on each sample, so the test stops
  // here if nothing is installed.
  ASSERT_TRUE(ButtonSoundPlayer::isSceneActivation);
  Strings phases;
  // Writes the three phase flags as letters, so "DL-" means deleting and loading but not
  // activating. A state is kept only when it differs from the last one, which makes the result
  // independent of how many frames a phase takes.
  auto snap = [&] {
    std::string s;
    s += SceneLoadingManager::isDeleting() ? 'D' : '-';
    s += SceneLoadingManager::isLoading() ? 'L' : '-';
    s += SceneLoadingManager::isSceneActivation() ? 'A' : '-';
    EXPECT_EQ(ButtonSoundPlayer::isSceneActivation(), SceneLoadingManager::isSceneActivation());
    if (phases.empty() || phases.back() != s) phases.push_back(s);
  };
  Strings loaded;
  SceneManager::sceneLoaded().Add([&](engine::Scene s, LoadSceneMode) { loaded.push_back(s.name()); });
  int called = 0;
  SceneLoader::LoadScene(SceneNames::_home, 0.0f, [&] { ++called; });
  // Sampled before any frame runs, to catch the phase that the request itself starts.
  snap();
  ASSERT_TRUE(rt.RunUntil(
      [&] {
        snap();
        return !SceneLoadingManager::hasInstance();
      },
      10.0));
  snap();
  // Loading begins while deletion is still flagged, and it stays flagged during activation, so
  // isLoading covers the time until the manager goes.
  EXPECT_EQ(phases, (Strings{"D--", "DL-", "-L-", "-LA", "---"}));
  EXPECT_EQ(called, 1);
  // The default fader goes through the "dummy" scene before the requested one.
  EXPECT_EQ(loaded, (Strings{"dummy", "menu"}));
  EXPECT_EQ(ActiveScene(), "menu");
  EXPECT_EQ(ScreenProbe::Log(), (Strings{"menu.Awake (activation)"}));
  // Only the requested scene keeps a record; the dummy leaves none.
  ASSERT_EQ(SceneLoadingManager::sceneLoadAssets.size(), 1u);
  EXPECT_EQ(SceneLoadingManager::sceneLoadAssets[0]->sceneName, "menu");
  EXPECT_TRUE(SceneLoadingManager::sceneLoadAssets[0]->IsDone);
}

// Two holds are checked in turn: first the minimum time with the closing sequence, then a pending
// asset copy. The scene is read early on, so only these holds keep it out.
TEST_F(SceneSwitch, TheSceneIsHeldUntilLoadedHasPlayedAndAssetCopiesAreDone) {
  SceneLoader::LoadSceneKey("stage", 1.0f, {});
  SceneLoadingManager* m = Manager();
  ASSERT_NE(m, nullptr);
  ASSERT_TRUE(rt.RunUntil([m] { return !m->deletingFlag(); }, 5.0));  // old scenes are gone
  // Copies of delivered assets still under way hold the activation back.
  auto pending = std::make_shared<AssetReferenceManager::CashedHandle>();
  pending->busy = true;
  // A handle made by hand stands for a copy in progress; it stays busy until the test clears the
  // flag, so the hold has no time limit of its own.
  AssetReferenceManager::instance()->cashedHandles["pending"] = pending;

  rt.RunFor(0.5);
  auto asset = SceneLoadingManager::GetSceneAssset("stage");
  ASSERT_NE(asset, nullptr);
  EXPECT_LT(m->timeRate(), 1.0f);  // the minimum time has not passed, the scene is read already
  // Reading and coming in are separate states: IsLoading is false and progress is 1 once the scene
  // is read, but IsDone waits for activation.
  EXPECT_FALSE(asset->IsLoading);
  EXPECT_FLOAT_EQ(asset->progress, 1.0f);
  EXPECT_FALSE(asset->IsDone);
  EXPECT_FALSE(m->sceneActivationFlag());

  rt.RunFor(2.0);  // past the minimum time and the "loaded" sequence
  // The activation flag goes up before the scene is in, so it must not be taken as proof that the
  // new scene is active.
  EXPECT_TRUE(m->sceneActivationFlag());
  EXPECT_FALSE(asset->IsDone);
  EXPECT_NE(ActiveScene(), "stage");
  EXPECT_TRUE(ScreenProbe::Log().empty());

  pending->busy = false;
  ASSERT_TRUE(RunSwitch());
  EXPECT_EQ(ActiveScene(), "stage");
  EXPECT_EQ(ScreenProbe::Log(), (Strings{"stage.Awake (activation)"}));
}

TEST_F(SceneSwitch, WaitTimeHoldsTheSwitchAndCapsTheShownProgress) {
  // A delivered scene whose download takes half a second, so its progress rises over frames.
  const auto bundle = static_cast<std::int64_t>(
      fs::file_size(gamecoretest::ProjectRoot() / kFixture / "delivery/bundles/scenes.json"));
  // What one run measured, so that the runs with and without a minimum time can be compared.
  struct Result {
    double switchSeconds = 0;  // from the end of the tear-down to the callback
    float maxShown = 0;
    bool aboveElapsedShare = false;
  };
  auto run = [&](float waitTime) {
    // Without this the second run would find the bundle cached, and its progress would not rise
    // over frames.
    AssetDelivery::ClearDependencyCache("").Status();
    // The rate is twice the bundle's size per second, which gives the half-second download.
    AssetDelivery::SetBandwidth(bundle * 2);
    Result r;
    // -1 marks a moment not yet seen; loadStart is taken once, in the first frame with deletion
    // over and loading on.
    double loadStart = -1, calledAt = -1;
    SceneLoader::LoadSceneKey("park", waitTime, [&] { calledAt = engine::Time::timeAsDouble(); });
    SceneLoadingManager* m = Manager();
    EXPECT_TRUE(rt.RunUntil(
        [&] {
          // Has to come first: the lines below use the manager and its slider, which are gone when
          // the switch ends.
          if (!SceneLoadingManager::hasInstance()) return true;
          const double now = engine::Time::timeAsDouble();
          if (loadStart < 0 && !m->deletingFlag() && m->loadingFlag()) loadStart = now;
          if (loadStart >= 0) {
            const float shown = Slider()->fillAmount();
            r.maxShown = std::max(r.maxShown, shown);
            if (waitTime > 0) {
              // The bar may not run ahead of the elapsed share: 0.5 s into a 2 s wait that share
              // is 0.25, so at most 0.27 may show.
              EXPECT_LE(shown, static_cast<float>((now - loadStart) / waitTime) + 0.02f);
            } else if (shown > (now - loadStart) / 2.0 + 0.05) {
              // Without a minimum time the bar is measured against the share of a 2 s wait. At
              // 0.25 s it has to pass 0.125 + 0.05 = 0.175, which a half-second download does
              // easily.
              r.aboveElapsedShare = true;
            }
          }
          return false;
        },
        10.0));
    r.switchSeconds = calledAt - loadStart;
    EXPECT_EQ(ActiveScene(), "Scenes/Park");
    return r;
  };
  Result fast = run(0.0f);
  EXPECT_LT(fast.switchSeconds, 1.0);
  EXPECT_TRUE(fast.aboveElapsedShare);  // nothing caps the progress without a minimum time
  EXPECT_GT(fast.maxShown, 0.5f);

  Result slow = run(2.0f);
  // One frame of 1/60 s is allowed, since both moments are only seen at frame steps.
  EXPECT_GE(slow.switchSeconds, 2.0 - 1.0 / 60.0);
  EXPECT_GT(slow.maxShown, 0.0f);
  EXPECT_LT(slow.maxShown, 0.5f);  // the load ended long before the elapsed share got there
}

TEST_F(SceneSwitch, TheProgressTextShowsOneDecimalAndAPercentSign) {
  SceneLoader::LoadSceneKey("home");
  rt.RunFrames(3);
  ASSERT_NE(Manager(), nullptr);
  auto* text = Manager()->fader->Find<engine::Text>("progressText");
  ASSERT_NE(text, nullptr);
  // Three frames in, the progress is still zero, which shows that the decimal and the space before
  // the sign are kept for whole numbers too.
  EXPECT_EQ(text->text(), "0.0 %");
  ASSERT_TRUE(RunSwitch());
}

TEST_F(SceneSwitch, AFadingLockKeepsTheCoverUpUntilResetOrTheNextSwitch) {
  int called = 0;
  SceneLoader::LoadSceneKey("locked", 0.0f, [&] { ++called; });
  SceneLoadingManager* m = Manager();
  // The callback runs although the lock is held, so it reports that the scene is in and not that
  // the cover is gone.
  ASSERT_TRUE(rt.RunUntil([&] { return called == 1; }, 10.0));
  rt.RunFor(3.0);
  ASSERT_TRUE(SceneLoadingManager::hasInstance());
  EXPECT_EQ(m->lockCount, 1);
  // A held lock keeps the loading phase on as well, so code that waits for isLoading to clear
  // waits for the lock too.
  EXPECT_TRUE(SceneLoadingManager::isLoading());
  EXPECT_TRUE(m->fader->gameObject()->activeSelf());
  EXPECT_TRUE(m->fader->IsActive("contents"));
  m->ResetFadingLock();
  ASSERT_TRUE(RunSwitch());
  EXPECT_EQ(ActiveScene(), "locked");

  // Stuck behind a lock again, a new request takes over the same manager and clears it.
  SceneLoader::LoadSceneKey("locked");
  // "locked" is still the active scene from the first switch, so its name alone would match at
  // once. The lock count shows that the newly loaded copy has woken.
  ASSERT_TRUE(rt.RunUntil([] { return ActiveScene() == "locked" && Manager()->lockCount == 1; }, 10.0));
  rt.RunFor(1.0);
  SceneLoadingManager* stuck = Manager();
  SceneLoader::LoadSceneKey("home");
  EXPECT_EQ(Manager(), stuck);
  // The lock is cleared inside the request, before any frame runs; otherwise the new switch would
  // stay covered by a lock whose owner is being removed.
  EXPECT_EQ(stuck->lockCount, 0);
  ASSERT_TRUE(RunSwitch());
  EXPECT_EQ(ActiveScene(), "menu");
}

TEST_F(SceneSwitch, ARequestDuringASwitchAbandonsIt) {
  int first = 0, second = 0;
  SceneLoader::LoadSceneKey("stage", 2.0f, [&] { ++first; });
  SceneLoadingManager* m = Manager();
  // The stage is read and held; the minimum time keeps it from coming in.
  ASSERT_TRUE(rt.RunUntil(
      [] {
        // The record is null until the switch has registered the scene, hence the check before
        // reading it.
        auto a = SceneLoadingManager::GetSceneAssset("stage");
        return a && !a->IsLoading;
      },
      5.0));
  SceneLoader::LoadSceneKey("home", 0.0f, [&] { ++second; });
  EXPECT_EQ(Manager(), m);  // the running manager carries on with the new names
  ASSERT_TRUE(RunSwitch());
  // A few more frames give leftovers of the abandoned switch the chance to show up as a late
  // callback or scene.
  rt.RunFrames(3);
  // The abandoned request's callback is dropped, so a caller can't count on it once another
  // request is made.
  EXPECT_EQ(first, 0);
  EXPECT_EQ(second, 1);
  EXPECT_EQ(ActiveScene(), "menu");
  EXPECT_EQ(ScreenProbe::Log(), (Strings{"menu.Awake (activation)"}));  // the stage never came in
  EXPECT_FALSE(SceneManager::GetSceneByName("stage").IsValid());
  ASSERT_EQ(SceneLoadingManager::sceneLoadAssets.size(), 1u);
  EXPECT_EQ(SceneLoadingManager::sceneLoadAssets[0]->sceneName, "menu");
}

TEST_F(SceneSwitch, ACallbackThatStartsTheNextSwitchLetsThatOneFinish) {
  bool second = false;
  // The inner request arrives while the first switch is still in its callback, so the end of the
  // first must not take the manager away from the second. One RunSwitch therefore covers both.
  SceneLoader::LoadSceneKey("home", 0.0f, [&] { SceneLoader::LoadSceneKey("stage", 0.0f, [&] { second = true; }); });
  ASSERT_TRUE(RunSwitch());
  EXPECT_TRUE(second);
  EXPECT_EQ(ActiveScene(), "stage");
}

TEST_F(SceneSwitch, DeliveredScenesComeInAndGiveTheirAssetBackWhenLeft) {
  SceneLoader::LoadSceneKey("park");
  ASSERT_TRUE(RunSwitch());
  EXPECT_EQ(ActiveScene(), "Scenes/Park");
  EXPECT_TRUE(SceneLoadingManager::GetSceneAssset("Scenes/Park")->IsAddressible);
  // The active scene holds one reference to its delivered asset; leaving it has to bring the count
  // to zero, or the asset would stay held.
  EXPECT_EQ(AssetDelivery::ReferenceCount("Scenes/Park"), 1);
  SceneLoader::LoadSceneKey("home");
  ASSERT_TRUE(RunSwitch());
  EXPECT_EQ(ActiveScene(), "menu");
  EXPECT_EQ(AssetDelivery::ReferenceCount("Scenes/Park"), 0);
}

TEST_F(SceneSwitch, ScenesThatCannotBeLoadedAreLoggedAndTheSwitchEnds) {
  struct Case {
    const char* key;
    bool failDownload;
    const char* logged;
  };
  // Four ways to fail: a key without a row, a row whose scene is nowhere to be found, a scene that
  // is refused when loaded, and a delivered scene whose download fails.
  const Case cases[] = {
      {"noSuchKey", false, "no scene for the key \"noSuchKey\""},
      {"missingScene", false, "scene \"nowhere\" cannot be loaded"},
      {"broken", false, "scene \"broken\" cannot be loaded"},
      {"park", true, "scene \"Scenes/Park\" cannot be loaded"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    // An earlier download would satisfy "park" from the cache, and the injected failure would
    // never be met.
    AssetDelivery::ClearDependencyCache("").Status();
    if (c.failDownload) AssetDelivery::InjectFailures(1);
    engine::LogCapture log;
    int called = 0;
    SceneLoader::LoadSceneKey(c.key, 0.0f, [&] { ++called; });
    ASSERT_TRUE(RunSwitch());
    // The callback runs on failure too, so a caller that waits for it isn't left hanging; success
    // has to be read from the record's IsFailed.
    EXPECT_EQ(called, 1);
    EXPECT_TRUE(log.Contains(c.logged)) << log.Dump();
    ASSERT_EQ(SceneLoadingManager::sceneLoadAssets.size(), 1u);
    EXPECT_TRUE(SceneLoadingManager::sceneLoadAssets[0]->IsFailed);
    // The old scene is already torn down by the time the load fails, so the dummy stays active.
    EXPECT_EQ(ActiveScene(), "dummy");
  }
  // The next switch works as usual.
  SceneLoader::LoadSceneKey("home");
  ASSERT_TRUE(RunSwitch());
  EXPECT_EQ(ActiveScene(), "menu");
}

TEST_F(SceneSwitch, WithoutATemplateTheSceneLoadsDirectly) {
  // A content folder without the loading template.
  engine::Resources::SetContentRoot(gamecoretest::ProjectRoot() / "tests/fixtures/game_core/content");
  engine::LogCapture log;
  int called = 0;
  SceneLoader::LoadScene(std::string("anything"), 0.0f, [&] { ++called; });
  // No frame has run: without a template the callback comes inside the call itself and no manager
  // is created.
  EXPECT_EQ(called, 1);
  EXPECT_FALSE(SceneLoadingManager::hasInstance());
  EXPECT_TRUE(log.Contains("no loading template"));
}

// ---- faders ---------------------------------------------------------------------------------

TEST_F(SceneSwitch, TheTransitionFaderSkipsTheDummyAndTakesATextureOnlyWhenNamed) {
  // Choosing a fader creates the manager ahead of the switch, and the next request then uses that
  // manager and fader.
  SceneLoadingManager::SetTransitionFader(false, "");
  SceneLoadingManager* m = Manager();
  ASSERT_NE(m, nullptr);
  ASSERT_TRUE(m->fader);
  EXPECT_EQ(m->fader->gameObject()->name(), "transitionFader");
  EXPECT_FALSE(m->isViaDummy);
  auto* effect = m->fader->GetComponent<UITransitionEffect>();
  ASSERT_NE(effect, nullptr);
  EXPECT_EQ(effect->transitionTexture(), nullptr);

  Strings loaded;
  SceneManager::sceneLoaded().Add([&](engine::Scene s, LoadSceneMode) { loaded.push_back(s.name()); });
  SceneLoader::LoadSceneKey("stage");
  ASSERT_TRUE(RunSwitch());
  EXPECT_EQ(loaded, (Strings{"stage"}));  // no dummy in between
  EXPECT_EQ(ActiveScene(), "stage");

  // The previous manager ended with its switch, so the fader has to be chosen again and the effect
  // fetched anew; the old pointer belongs to the old fader.
  SceneLoadingManager::SetTransitionFader(false, "transition_coin");
  effect = Manager()->fader->GetComponent<UITransitionEffect>();
  ASSERT_TRUE(effect->transitionTexture());
  EXPECT_EQ(effect->transitionTexture()->name(), "tex_coin");
  engine::LogCapture log;
  // An unknown name returns the current fader and logs it, so the result isn't null while a fader
  // is set.
  EXPECT_EQ(Manager()->SetFader("noSuchFader", true), Manager()->fader.get());  // the current one stays
  EXPECT_TRUE(log.Contains("no fader \"noSuchFader\""));
  SceneLoader::LoadSceneKey("home");
  ASSERT_TRUE(RunSwitch());
}

// ---- sub-scenes -----------------------------------------------------------------------------

TEST_F(SceneSwitch, ALoaderWithLockFadesKeepsTheSwitchCoveredUntilItsScenesAreIn) {
  Strings atUncover;
  SceneLoader::LoadSceneKey("withSub");
  ASSERT_TRUE(rt.RunUntil(
      [&] {
        // The log is copied in the first frame without a manager, so a sub-scene that woke after
        // the uncovering would be missing from the copy.
        if (!SceneLoadingManager::hasInstance() && atUncover.empty()) atUncover = ScreenProbe::Log();
        return !SceneLoadingManager::hasInstance();
      },
      10.0));
  EXPECT_TRUE(Has(atUncover, "sub_a.Awake (activation)")) << ::testing::PrintToString(atUncover);
  EXPECT_TRUE(Has(atUncover, "sub_b.Awake (activation)"));
  auto* loader = engine::FindObjectOfType<SceneLoader>();
  ASSERT_NE(loader, nullptr);
  EXPECT_FALSE(loader->IsBusy());
  EXPECT_TRUE(loader->IsLoaded());
  EXPECT_TRUE(SceneManager::GetSceneByName("sub_a").isLoaded());

  engine::LogCapture log;
  // IsLoaded turns false at once, but the scenes themselves go only in the next step.
  loader->UnloadScenes();
  EXPECT_FALSE(loader->IsLoaded());
  rt.Step();
  EXPECT_FALSE(SceneManager::GetSceneByName("sub_a").IsValid());
  EXPECT_FALSE(SceneManager::GetSceneByName("sub_b").IsValid());
  // A second unload finds nothing to remove and only logs it.
  loader->UnloadScenes();
  EXPECT_TRUE(log.Contains("Scene(sub_a) Not Unloaded."));
}

TEST_F(SceneSwitch, ALoaderGoneBeforeItsLoadEndedGivesItsFadingLockBack) {
  SceneLoader::LoadSceneKey("withSub");
  // Stops as soon as the loader exists, while its sub-scenes are still loading and its lock is
  // held.
  ASSERT_TRUE(rt.RunUntil([] { return engine::FindObjectOfType<SceneLoader>() != nullptr; }, 10.0));
  auto* loader = engine::FindObjectOfType<SceneLoader>();
  EXPECT_EQ(Manager()->lockCount, 1);
  EXPECT_TRUE(loader->IsBusy());
  // Only the component goes, its object and scene stay. If its lock were not returned, the switch
  // would never end and RunSwitch would time out.
  engine::Destroy(loader);
  ASSERT_TRUE(RunSwitch());
}

TEST_F(SceneSwitch, LoadScenesOfRegisteredScenesCompletesAtOnce) {
  // Only the record is added and no scene is loaded, so the result shows that the loader goes by
  // the record.
  SceneLoadingManager::AddSceneAsset(std::make_shared<SceneLoadingManager::SceneAsset>("sub_a", LoadSceneMode::Additive));
  auto* loader = engine::SceneObject::Create("Loader")->AddComponent<SceneLoader>();
  // Automatic loading is off so that the test decides when the load starts and can set the names
  // first.
  loader->autoLoad = false;
  loader->loadSceneName = {"sub_a"};
  engine::LogCapture log;
  int called = 0;
  loader->LoadScenes([&] { ++called; });
  // With nothing left to wait for, the callback runs inside LoadScenes, before any frame.
  EXPECT_EQ(called, 1);
  EXPECT_TRUE(loader->IsLoaded());
  EXPECT_EQ(loader->busyCount, 0);
  EXPECT_FALSE(loader->IsBusy());
  EXPECT_TRUE(log.Contains("Scene(sub_a) is already loaded."));
}

TEST_F(SceneSwitch, ASubSceneThatCannotBeLoadedStillEndsTheLoad) {
  auto* screenObject = engine::SceneObject::Create("LoadingIndicator");
  auto* indicatorObject = engine::SceneObject::Create("Spinner", screenObject->transform());
  auto* screen = screenObject->AddComponent<SceneLoadingScreen>();
  // The indicator is a separate child, so hiding it leaves the screen component active and
  // current.
  screen->loadingScreen = indicatorObject;
  auto* loader = engine::SceneObject::Create("Loader")->AddComponent<SceneLoader>();
  loader->autoLoad = false;
  // The good scene stands between two failing ones, so neither a failure before it nor one after
  // it may stop the load.
  loader->loadSceneName = {"missingScene", "sub_a", "noSuchKey"};
  engine::LogCapture log;
  int called = 0;
  loader->LoadScenes([&] { ++called; });
  EXPECT_EQ(SceneLoadingScreen::current(), screen);
  EXPECT_TRUE(indicatorObject->activeSelf());
  ASSERT_TRUE(rt.RunUntil([&] { return called > 0; }, 5.0));
  // Two more frames would reveal a second callback, which failed entries could cause if each one
  // ended the load.
  rt.RunFrames(2);
  EXPECT_EQ(called, 1);
  EXPECT_EQ(loader->busyCount, 0);
  EXPECT_FALSE(loader->IsBusy());
  EXPECT_FALSE(indicatorObject->activeSelf());
  EXPECT_TRUE(log.Contains("scene \"nowhere\" cannot be loaded"));
  EXPECT_TRUE(log.Contains("no scene for the key \"noSuchKey\""));
  // A failed sub-scene leaves no record, unlike a failed whole switch, which keeps one marked
  // IsFailed.
  EXPECT_EQ(SceneLoadingManager::GetSceneAssset("nowhere"), nullptr);  // may be tried again
  EXPECT_NE(SceneLoadingManager::GetSceneAssset("sub_a"), nullptr);
  EXPECT_TRUE(SceneManager::GetSceneByName("sub_a").isLoaded());
}

// Screens behave like a stack ordered by when they were enabled: disabling or destroying the
// latest falls back to the one before, and enabling it again puts it back on top.
TEST_F(SceneSwitch, TheLatestEnabledLoadingScreenIsCurrent) {
  auto* a = engine::SceneObject::Create("A")->AddComponent<SceneLoadingScreen>();
  auto* b = engine::SceneObject::Create("B")->AddComponent<SceneLoadingScreen>();
  EXPECT_EQ(SceneLoadingScreen::current(), b);
  b->enabled(false);
  EXPECT_EQ(SceneLoadingScreen::current(), a);
  b->enabled(true);
  EXPECT_EQ(SceneLoadingScreen::current(), b);
  engine::DestroyImmediate(b->gameObject());
  EXPECT_EQ(SceneLoadingScreen::current(), a);
}

}  // namespace
