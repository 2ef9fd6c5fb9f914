// Singleton bases: lazy search, generation, duplicates, destruction and scene loads.
#include <gtest/gtest.h>

#include "engine/core/object_api.h"
#include "engine/core/scene_manager.h"
#include "engine/time/runtime.h"
#include "game/core/singleton_behaviour.h"

namespace {

// Counts its set-ups so the tests can tell the registered instance (1) from a silenced duplicate
// (0).
class PlacedManager : public SingletonBehaviour<PlacedManager> {
 public:
  int setups = 0;
  void Awake() override {
    // The base step must come first: it settles which instance is registered, and isThisInstanced
    // is asked straight after it.
    SingletonBehaviour::Awake();
    if (!isThisInstanced()) return;
    ++setups;  // a manager's own set-up runs only on the registered instance
  }
};

namespace generated {
// Lives in a nested namespace, and the generated object's name is expected to be
// "MadeManager(Singleton)", without the namespace.
class MadeManager : public SingletonGenerateBehaviour<MadeManager> {};
}  // namespace generated
using generated::MadeManager;

class KeptManager : public SingletonBehaviour<KeptManager> {};

}  // namespace

// Ties the type to the name used in the scene text below, from which the loader creates the
// component.
ENGINE_REGISTER_COMPONENT(KeptManager, "KeptManager");

namespace {

// A manager made the way scene loading makes one: on an inactive object, fields set, then
// activated (which runs its creation step).
template <class T>
T* Place(const std::string& name, bool dontDestroy) {
  engine::SceneObject* o = engine::SceneObject::Create(name);
  // The object is switched off before the component is added so that Awake waits. Otherwise Awake
  // would run inside AddComponent and see the default dontDestroy instead of the one set here.
  o->SetActive(false);
  T* t = o->AddComponent<T>();
  t->dontDestroy = dontDestroy;
  o->SetActive(true);
  return t;
}

class Singletons : public ::testing::Test {
 protected:
  engine::Runtime rt;
};

TEST_F(Singletons, InstanceSearchesEachTimeUntilFound) {
  // A search that finds nothing must not be remembered, or the manager placed two lines later
  // would stay unseen.
  EXPECT_EQ(PlacedManager::instance(), nullptr);
  EXPECT_FALSE(PlacedManager::hasInstance());
  PlacedManager* m = Place<PlacedManager>("Manager", false);
  EXPECT_EQ(PlacedManager::instance(), m);
  EXPECT_TRUE(m->isThisInstanced());
  EXPECT_EQ(m->setups, 1);
}

TEST_F(Singletons, InactiveObjectsAreNotFound) {
  engine::SceneObject* o = engine::SceneObject::Create("Sleeping");
  o->SetActive(false);
  // Awake has not run on the inactive object, so nothing is registered, and the search made by
  // instance() passes it over as well.
  o->AddComponent<PlacedManager>();
  EXPECT_FALSE(PlacedManager::hasInstance());
  EXPECT_EQ(PlacedManager::instance(), nullptr);
  o->SetActive(true);  // its creation step registers it
  EXPECT_TRUE(PlacedManager::hasInstance());
}

TEST_F(Singletons, DuplicatesSilenceThemselves) {
  PlacedManager* first = Place<PlacedManager>("First", false);
  // What a duplicate switches off depends on its own dontDestroy. With false only the component is
  // disabled and the object stays active; with true, as for the third one, the whole object is
  // deactivated and the component's own flag stays on.
  PlacedManager* disabled = Place<PlacedManager>("Second", false);
  EXPECT_FALSE(disabled->enabled());
  EXPECT_TRUE(disabled->gameObject()->activeSelf());
  EXPECT_EQ(disabled->setups, 0);

  PlacedManager* deactivated = Place<PlacedManager>("Third", true);
  EXPECT_FALSE(deactivated->gameObject()->activeSelf());
  EXPECT_TRUE(deactivated->enabled());
  EXPECT_FALSE(deactivated->CheckInstance());
  EXPECT_EQ(PlacedManager::instance(), first);

  // Destroying a duplicate must not clear the registration, which belongs to the first manager.
  engine::DestroyImmediate(disabled->gameObject());
  engine::DestroyImmediate(deactivated->gameObject());
  EXPECT_EQ(PlacedManager::instance(), first);
  EXPECT_TRUE(first->enabled());
}

TEST_F(Singletons, DestroyingTheInstanceClearsIt) {
  PlacedManager* m = Place<PlacedManager>("Manager", false);
  // Taken beforehand, because m may not be used once it has been destroyed.
  engine::SceneObject* holder = m->gameObject();
  engine::DestroyImmediate(m);
  EXPECT_FALSE(PlacedManager::hasInstance());
  EXPECT_EQ(PlacedManager::instance(), nullptr);  // searched again, nothing left
  EXPECT_NE(engine::FindObject("Manager"), nullptr);
  EXPECT_EQ(holder->GetComponent<PlacedManager>(), nullptr);
}

TEST_F(Singletons, StaticDestroyRemovesOnlyTheComponent) {
  PlacedManager::Destroy();  // nothing registered: nothing happens
  EXPECT_FALSE(PlacedManager::hasInstance());
  PlacedManager* m = Place<PlacedManager>("Manager", false);
  // A Ref can be tested after the step to see whether the object still lives, which a raw pointer
  // could not tell.
  engine::Ref<engine::SceneObject> holder(m->gameObject());
  PlacedManager::Destroy();
  // The registration is gone at once, before the frame step that follows. The component is checked
  // only after that step.
  EXPECT_FALSE(PlacedManager::hasInstance());
  rt.Step();
  EXPECT_TRUE(holder);
  EXPECT_EQ(holder->GetComponent<PlacedManager>(), nullptr);
}

TEST_F(Singletons, GenerateMakesItsOwnObject) {
  EXPECT_FALSE(MadeManager::hasInstance());
  // Nothing was placed, so this call creates the object and its component. The next call must
  // return the same one, leaving a single instance.
  MadeManager* m = MadeManager::instance();
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->gameObject()->name(), "MadeManager(Singleton)");
  EXPECT_EQ(MadeManager::instance(), m);
  EXPECT_EQ(engine::FindObjectsOfType<MadeManager>().size(), 1u);

  // Destroying the object clears the registration, so the next instance() call generates a new
  // manager instead of returning a dead pointer.
  engine::DestroyImmediate(m->gameObject());
  EXPECT_FALSE(MadeManager::hasInstance());
  MadeManager* again = MadeManager::instance();
  ASSERT_NE(again, nullptr);
  EXPECT_NE(engine::Ref<MadeManager>(again), engine::Ref<MadeManager>(nullptr));
}

TEST_F(Singletons, KeptManagerSurvivesLoadsAndSilencesTheNextScenesCopy) {
  // The same text is loaded twice, so the second load brings a second Keeper while the first is
  // still alive.
  const char* scene = R"({"objects": [{"name": "Keeper", "components": [{"type": "KeptManager", "dontDestroy": true}]}]})";
  ASSERT_TRUE(engine::SceneManager::LoadSceneFromText("one", scene, engine::LoadSceneMode::Single).ok());
  engine::Ref<KeptManager> kept(KeptManager::instance());
  ASSERT_TRUE(kept);
  ASSERT_TRUE(engine::SceneManager::LoadSceneFromText("two", scene, engine::LoadSceneMode::Single).ok());
  EXPECT_TRUE(kept);
  EXPECT_EQ(KeptManager::instance(), kept.get());
  // Passing true includes inactive objects. Without it the silenced copy, whose object was
  // deactivated because dontDestroy is true, would not be listed and the count of 2 would fail.
  const auto all = engine::FindObjectsOfType<KeptManager>(true);
  ASSERT_EQ(all.size(), 2u);
  for (KeptManager* k : all) {
    if (k != kept.get()) {
      EXPECT_FALSE(k->gameObject()->activeSelf());
    }
  }
}

}  // namespace
