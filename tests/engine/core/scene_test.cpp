// Scenes, templates, designer fields, Instantiate and Resources, on fixtures under
// tests/fixtures/engine_core/content.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "test_components.h"

using namespace engine;
using coretest::Everything;
using coretest::Linker;
using coretest::Recorder;
using coretest::FixtureContent;
using coretest::Trace;
using Strings = std::vector<std::string>;

namespace {

// Loads scenes from fixture files and inline JSON text, copies object trees and templates, and
// checks the resulting objects, references, events and traces. The fixture points Resources at the
// fixture content and empties the shared trace before each test. A load outside a frame takes
// effect within the call, one made during a frame at its end, and an asynchronous one over later
// Steps. Text that fails to read must leave object count, scene count and trace as they were.
// Copies, whether from a live object or a template, must refer to their own parts wherever the
// original referred to its own.
class Scenes : public ::testing::Test {
 protected:
  Scenes() {
    Trace().clear();
    Resources::SetContentRoot(FixtureContent());
  }
  // The content root is static state that outlasts the fixture, so it is reset here. This body
  // runs before rt is destroyed.
  ~Scenes() override { Resources::SetContentRoot({}); }
  // An object has one transform, so counting transforms counts objects; true takes in inactive
  // ones.
  std::size_t ObjectCount() { return FindObjectsOfType<Transform>(true).size(); }
  Runtime rt;
};

TEST_F(Scenes, SingleLoadsReplaceScenesButKeepKeptObjects) {
  Strings events;
  SceneManager::sceneLoaded().Add([&](Scene s, LoadSceneMode m) {
    events.push_back("loaded " + s.name() + (m == LoadSceneMode::Single ? " single" : " additive"));
  });
  SceneManager::sceneUnloaded().Add([&](Scene s) { events.push_back("unloaded " + s.name()); });
  SceneManager::activeSceneChanged().Add([&](Scene, Scene to) { events.push_back("active " + to.name()); });

  ASSERT_TRUE(SceneManager::LoadScene("alpha"));
  // The old scene is gone before the new one becomes active, and loaded comes last. Untitled is
  // the scene a fresh Runtime starts with.
  EXPECT_EQ(events, (Strings{"unloaded Untitled", "active alpha", "loaded alpha single"}));
  EXPECT_EQ(SceneManager::GetActiveScene().name(), "alpha");
  EXPECT_EQ(SceneManager::GetActiveScene().path(), "scenes/alpha.json");
  EXPECT_EQ(SceneManager::sceneCount(), 1);
  EXPECT_EQ(Trace(), (Strings{"Manager.Awake", "Manager.OnEnable", "Spawn.Awake", "Spawn.OnEnable"}));

  SceneObject* manager = FindObject("Manager");
  ASSERT_NE(manager, nullptr);
  // The kept scene is not part of sceneCount, which is 1 above although Manager sits outside
  // alpha.
  EXPECT_EQ(manager->scene(), SceneManager::keepAcrossLoadsScene());
  SceneObject* level = FindObject("Level");
  EXPECT_EQ(level->tag(), "Ground");
  EXPECT_EQ(level->layer(), 3);
  EXPECT_EQ(level->transform()->localScale(), Vector3(2, 2, 2));
  EXPECT_EQ(level->transform()->forward(), Vector3(1, 0, 0));
  EXPECT_EQ(FindObject("Level/Spawn")->transform()->position(), Vector3(0, 1, 0));
  // Find on a transform reaches an inactive child, which FindObject would pass over.
  EXPECT_EQ(level->transform()->Find("Off")->gameObject()->activeInHierarchy(), false);

  auto* linker = FindObjectOfType<Linker>();
  ASSERT_NE(linker, nullptr);
  EXPECT_EQ(linker->target.get(), FindObject("Level/Spawn")->GetComponent<Recorder>());
  EXPECT_EQ(linker->anchor.get(), level);
  EXPECT_EQ(linker->value, 7);
  // Refs instead of pointers: the next load destroys the linker, and only a ref can be asked about
  // that afterwards.
  Ref<Linker> linkerRef(linker);
  Ref<SceneObject> managerRef(manager);

  events.clear();
  Trace().clear();
  ASSERT_TRUE(SceneManager::LoadScene("beta"));
  EXPECT_EQ(events, (Strings{"unloaded alpha", "active beta", "loaded beta single"}));
  EXPECT_FALSE(linkerRef);
  EXPECT_TRUE(managerRef);
  // Teardown of the old scene finishes before the new one awakes. Manager is absent because a kept
  // object is neither disabled nor destroyed by the load.
  EXPECT_EQ(Trace(), (Strings{"Spawn.OnDisable", "Spawn.OnDestroy", "BetaThing.Awake", "BetaThing.OnEnable"}));
  EXPECT_EQ(SceneManager::sceneCount(), 1);
  EXPECT_EQ(FindObjectsOfType<Recorder>().size(), 2u);  // the kept manager's and the new one
}

TEST_F(Scenes, AdditiveLoadAndUnload) {
  ASSERT_TRUE(SceneManager::LoadScene("alpha"));
  ASSERT_TRUE(SceneManager::LoadScene("beta", LoadSceneMode::Additive));
  EXPECT_EQ(SceneManager::sceneCount(), 2);
  // An additive load leaves the active scene as it was and takes the next index.
  EXPECT_EQ(SceneManager::GetActiveScene().name(), "alpha");
  EXPECT_TRUE(SceneManager::GetSceneByName("beta").isLoaded());
  EXPECT_EQ(SceneManager::GetSceneAt(1).name(), "beta");

  AsyncOperation op = SceneManager::UnloadSceneAsync("beta");
  EXPECT_FALSE(op.isDone());
  rt.Step();
  EXPECT_TRUE(op.isDone());
  EXPECT_FALSE(op.failed());
  EXPECT_EQ(FindObject("BetaThing"), nullptr);
  EXPECT_FALSE(SceneManager::GetSceneByName("beta").IsValid());

  LogCapture log;
  // alpha is the only scene left by now. The refusal shows as a failed operation and a log line,
  // and the scene stays.
  AsyncOperation last = SceneManager::UnloadSceneAsync(SceneManager::GetActiveScene());
  rt.Step();
  EXPECT_TRUE(last.failed());
  EXPECT_TRUE(log.Contains("last loaded scene"));
  EXPECT_EQ(SceneManager::sceneCount(), 1);
}

TEST_F(Scenes, ABrokenSceneIsNotLoadedAtAll) {
  LogCapture log;
  std::size_t before = ObjectCount();
  EXPECT_FALSE(SceneManager::LoadScene("broken"));
  EXPECT_TRUE(log.Contains("scenes/broken.json: Bad: component Linker: unknown field 'nope'")) << log.Dump();
  EXPECT_EQ(ObjectCount(), before);
  // An error in one component is found before any object awakes, so not even part of the scene
  // comes to life.
  EXPECT_TRUE(Trace().empty());
  EXPECT_EQ(SceneManager::GetActiveScene().name(), "Untitled");
  EXPECT_FALSE(SceneManager::LoadScene("missing"));
  EXPECT_TRUE(log.Contains("scenes/missing.json: no such scene"));
}

// A row of the table: label ends up in the test's name and may hold only letters, digits and
// underscores, without repeats; json is the scene text; error is a part of the message to expect.
struct BadScene {
  const char* label;
  const char* json;
  const char* error;
};

// Deriving from Scenes gives each row a new Runtime and sets the content root, which the template
// rows need to find what they name.
class MalformedScenes : public Scenes, public ::testing::WithParamInterface<BadScene> {};

TEST_P(MalformedScenes, ReportFileAndPathAndLoadNothing) {
  const BadScene& c = GetParam();
  std::size_t before = ObjectCount();
  LogCapture log;
  auto r = SceneManager::LoadSceneFromText("x", c.json, LoadSceneMode::Additive, "scenes/x.json");
  ASSERT_FALSE(r.ok());
  // A substring match, so a row may give the full message with file and path or just the telling
  // part.
  EXPECT_NE(r.error().find(c.error), std::string::npos) << "got: " << r.error();
  EXPECT_EQ(ObjectCount(), before);
  EXPECT_EQ(SceneManager::sceneCount(), 1);
  EXPECT_TRUE(Trace().empty());
}

// Wraps components in an object named Root, which is why those rows expect paths starting at Root.
// The argument has to be a string literal, as it is joined to its neighbours at compile time.
#define ONE(components) R"({"objects": [{"name": "Root", "components": [)" components R"(]}]})"

// A message names the file, then the objects from the root down joined by slashes, then the
// component and the field: a Linker on Grand gives Root/Child/Grand. Fields inside lists and
// records extend the field name, as in waves[0].hp for hp of the first wave.
INSTANTIATE_TEST_SUITE_P(
    Table, MalformedScenes,
    ::testing::Values(
        BadScene{"UnknownField",
                 R"({"objects": [{"name": "Root", "children": [{"name": "Child", "children": [
                     {"name": "Grand", "components": [{"type": "Linker", "bar": 1}]}]}]}]})",
                 "scenes/x.json: Root/Child/Grand: component Linker: unknown field 'bar'"},
        BadScene{"UnknownType", ONE(R"({"type": "Foo"})"), "scenes/x.json: Root: unknown component type 'Foo'"},
        BadScene{"MissingType", ONE(R"({"value": 1})"), "Root: components[0]: expected an object with a \"type\""},
        BadScene{"WrongKind", ONE(R"({"type": "Everything", "count": "three"})"),
                 "Root: component Everything: field 'count': expected integer, got string"},
        BadScene{"FractionForInt", ONE(R"({"type": "Everything", "count": 1.5})"),
                 "field 'count': expected integer, got number"},
        BadScene{"IntOutOfRange", ONE(R"({"type": "Everything", "count": 1e12})"), "field 'count': integer out of range"},
        BadScene{"DanglingId", ONE(R"({"type": "Linker", "target": "ghost"})"),
                 "Root: component Linker: field 'target': unknown local id 'ghost'"},
        BadScene{"RefOfWrongType",
                 R"({"objects": [{"name": "Root", "id": "r", "components": [{"type": "Linker", "target": "r"}]}]})",
                 "field 'target': reference \"r\" holds no Recorder"},
        BadScene{"VectorSize", ONE(R"({"type": "Everything", "v3": [1, 2]})"),
                 "field 'v3': expected [x, y, z], got an array of 2"},
        BadScene{"ListItem", ONE(R"({"type": "Everything", "numbers": [1, "x"]})"),
                 "field 'numbers[1]': expected integer, got string"},
        BadScene{"RecordUnknownField", ONE(R"({"type": "Everything", "stats": {"hp": 1, "mana": 2}})"),
                 "component Everything: unknown field 'stats.mana'"},
        BadScene{"RecordListItem", ONE(R"({"type": "Everything", "waves": [{"hp": "x"}]})"),
                 "field 'waves[0].hp': expected integer, got string"},
        BadScene{"EnumName", ONE(R"({"type": "Everything", "mood": "Sleepy"})"), "field 'mood': unknown enum name 'Sleepy'"},
        BadScene{"Colour", ONE(R"({"type": "Everything", "color": "#GG0000"})"), "field 'color': not a colour"},
        BadScene{"EnabledKind", ONE(R"({"type": "Recorder", "enabled": 1})"), "component Recorder: 'enabled': expected boolean"},
        BadScene{"Layer", R"({"objects": [{"name": "Root", "layer": 40}]})", "Root: 'layer': expected an integer 0-31, got 40"},
        BadScene{"ObjectKey", R"({"objects": [{"name": "Root", "colour": 1}]})", "Root: unknown key 'colour'"},
        BadScene{"DuplicateId", R"({"objects": [{"name": "A", "id": "a"}, {"name": "B", "id": "a"}]})",
                 "B: duplicate local id 'a'"},
        BadScene{"TransformKind", R"({"objects": [{"name": "Root", "transform": {"position": "up"}}]})",
                 "Root: transform: field 'position': expected [x, y, z], got string"},
        BadScene{"TransformKey", R"({"objects": [{"name": "Root", "transform": {"spin": 1}}]})",
                 "Root: transform: unknown field 'spin'"},
        BadScene{"NotAnObject", R"({"objects": [3]})", "scenes/x.json: [0]: expected an object, got integer"},
        BadScene{"SceneKey", R"({"things": []})", "scenes/x.json: unknown key 'things'"},
        BadScene{"MalformedJson", R"({"objects": [)", "scenes/x.json: malformed JSON"},
        BadScene{"MissingTemplate", R"({"objects": [{"template": "Nope"}]})", "template 'Nope' did not load"},
        BadScene{"TemplateCycle", R"({"objects": [{"template": "Loop"}]})", "includes itself"},
        BadScene{"OverrideWithoutTarget", ONE(R"({"type": "Linker", "override": true})"),
                 "component Linker: nothing of this type to override"},
        BadScene{"ChildOverrideWithoutChild",
                 R"({"objects": [{"template": "Enemy", "children": [{"name": "Ear", "override": true}]}]})",
                 "Enemy/Ear: 'override': needs the name of a child the template copy already has"}),
    [](const ::testing::TestParamInfo<BadScene>& info) { return std::string(info.param.label); });

TEST_F(Scenes, EveryFieldKindReads) {
  // Ids can stand on objects or components, and a component may refer to its own id, as peer does.
  auto r = SceneManager::LoadSceneFromText("kinds", R"({"objects": [
    {"name": "Other", "id": "other"},
    {"name": "Holder", "components": [{"type": "Everything", "id": "me",
      "flag": true, "count": -4, "ratio": 0.25, "precise": 0.125, "label": "hi",
      "v2": [1, 2], "v3": {"x": 1, "z": 3}, "v4": [1, 2, 3, 4], "q": [0, 90, 0], "color": "#FF0000",
      "mood": "Angry", "numbers": [1, 2, 3], "points": [[0, 0, 1], [1, 0, 0]],
      "stats": {"hp": 5, "tags": ["x"]}, "waves": [{"hp": 1}, {"speed": 9}],
      "other": "other", "otherTransform": "other", "peer": "me", "prefab": {"template": "Enemy"}}]}
  ]})");
  ASSERT_TRUE(r.ok()) << r.error();
  auto* e = FindObjectOfType<Everything>();
  ASSERT_NE(e, nullptr);
  EXPECT_TRUE(e->flag);
  EXPECT_EQ(e->count, -4);
  EXPECT_FLOAT_EQ(e->ratio, 0.25f);
  EXPECT_DOUBLE_EQ(e->precise, 0.125);
  EXPECT_EQ(e->label, "hi");
  EXPECT_EQ(e->v2, Vector2(1, 2));
  // y is left out of the object form and reads as 0.
  EXPECT_EQ(e->v3, Vector3(1, 0, 3));
  EXPECT_EQ(e->v4, Vector4(1, 2, 3, 4));
  // Three numbers for a rotation are Euler angles in degrees: [0, 90, 0] is a quarter turn about
  // y.
  EXPECT_EQ(e->q, Quaternion::Euler(0, 90, 0));
  EXPECT_EQ(e->color, Color(1, 0, 0, 1));
  EXPECT_EQ(e->mood, coretest::Mood::Angry);
  EXPECT_EQ(e->numbers, (std::vector<int>{1, 2, 3}));
  EXPECT_EQ(e->points.size(), 2u);
  EXPECT_EQ(e->stats.hp, 5);
  EXPECT_FLOAT_EQ(e->stats.speed, 1.5f);  // missing fields keep their defaults
  EXPECT_EQ(e->stats.tags, Strings{"x"});
  ASSERT_EQ(e->waves.size(), 2u);
  EXPECT_FLOAT_EQ(e->waves[1].speed, 9.0f);
  EXPECT_EQ(e->other->name(), "Other");
  EXPECT_EQ(e->otherTransform.get(), e->other->transform());  // an object id gives its component
  EXPECT_EQ(e->peer.get(), e);
  ASSERT_TRUE(e->prefab);
  // The field loads the template and holds its prototype, not a copy placed in the scene.
  EXPECT_TRUE(e->prefab->isTemplate());

  std::string dump = DebugDump(e->gameObject());
  EXPECT_NE(dump.find("\"count\": -4"), std::string::npos) << dump;
  EXPECT_NE(dump.find("\"other\": \"Other\""), std::string::npos) << dump;
  // A component reference is written as object name, #, type; an object reference as the name
  // alone.
  EXPECT_NE(dump.find("\"peer\": \"Holder#Everything\""), std::string::npos) << dump;
  EXPECT_NE(dump.find("\"mood\": 2"), std::string::npos) << dump;  // enums write as integers

  Json j = WriteRecord(e->stats);
  // speed was not in the input, yet its default 1.5 is written.
  EXPECT_EQ(j.dump(), R"({"hp":5,"speed":1.5,"tags":["x"]})");  // declaration order
  coretest::Stats s;
  // ReadRecord returns its errors. The unknown field future counts as one here; the false in the
  // next call turns that check off, and hp is still read.
  EXPECT_EQ(ReadRecord(Json::parse(R"({"hp": 3, "future": 1})"), s).size(), 1u);
  EXPECT_TRUE(ReadRecord(Json::parse(R"({"hp": 4, "future": 1})"), s, nullptr, false).empty());
  EXPECT_EQ(s.hp, 4);
}

TEST_F(Scenes, InstantiateDeepCopiesAndRemapsInternalReferences) {
  SceneObject* root = SceneObject::Create("Root");
  SceneObject* child = SceneObject::Create("Child", root->transform());
  SceneObject* external = SceneObject::Create("External");
  auto* rec = child->AddComponent<Recorder>();
  auto* link = root->AddComponent<Linker>();
  link->target = rec;
  link->anchor = external;
  link->value = 5;
  auto* every = root->AddComponent<Everything>();
  every->peer = every;
  every->otherTransform = child->transform();
  every->stats.hp = 77;
  every->waves = {coretest::Stats{1, 2.0f, {"w"}}};
  // Set to something other than its default, so that 0 in the copy shows it was not carried over.
  every->runtimeOnly = 9;
  root->transform()->position({1, 2, 3});
  child->transform()->localPosition({0, 1, 0});
  child->layer(4);
  Trace().clear();

  SceneObject* copy = Instantiate(root);
  ASSERT_NE(copy, nullptr);
  EXPECT_NE(copy, root);
  EXPECT_EQ(copy->name(), "Root(Clone)");
  // The copy is awoken before Instantiate returns. Child alone carries a Recorder, hence just its
  // lines.
  EXPECT_EQ(Trace(), (Strings{"Child.Awake", "Child.OnEnable"}));
  SceneObject* copyChild = copy->transform()->Find("Child")->gameObject();
  EXPECT_NE(copyChild, child);
  EXPECT_EQ(copyChild->layer(), 4);
  // Root's (1, 2, 3) plus the child's local (0, 1, 0).
  EXPECT_EQ(copyChild->transform()->position(), Vector3(1, 3, 3));

  auto* copyLink = copy->GetComponent<Linker>();
  EXPECT_TRUE(copyLink->awoken);
  EXPECT_EQ(copyLink->target.get(), copyChild->GetComponent<Recorder>());  // remapped into the copy
  EXPECT_EQ(copyLink->anchor.get(), external);                             // outside: kept
  EXPECT_EQ(copyLink->value, 5);
  auto* copyEvery = copy->GetComponent<Everything>();
  EXPECT_EQ(copyEvery->peer.get(), copyEvery);
  EXPECT_EQ(copyEvery->otherTransform.get(), copyChild->transform());
  EXPECT_EQ(copyEvery->stats.hp, 77);
  ASSERT_EQ(copyEvery->waves.size(), 1u);
  EXPECT_EQ(copyEvery->waves[0].tags, Strings{"w"});
  EXPECT_EQ(copyEvery->runtimeOnly, 0);  // not a designer field
  EXPECT_EQ(link->target.get(), rec);    // the original is untouched

  SceneObject* placed = Instantiate(root, Vector3{9, 0, 0}, Quaternion::Euler(0, 90, 0), external->transform());
  EXPECT_EQ(placed->transform()->parent(), external->transform());
  EXPECT_EQ(placed->transform()->position(), Vector3(9, 0, 0));
  // Copying a component copies its whole object and returns the counterpart in the copy.
  Linker* viaComponent = Instantiate(link);
  EXPECT_NE(viaComponent, link);
  EXPECT_EQ(viaComponent->gameObject()->name(), "Root(Clone)");

  // A copy takes over the inactive state and is therefore not awoken by Instantiate.
  root->SetActive(false);
  Trace().clear();
  SceneObject* sleeping = Instantiate(root);
  EXPECT_FALSE(sleeping->activeSelf());
  EXPECT_TRUE(Trace().empty());
  EXPECT_FALSE(sleeping->GetComponent<Linker>()->awoken);
}

TEST_F(Scenes, TemplatesAreNeverAwokenAndInstantiateWithRemappedReferences) {
  auto tpl = Resources::LoadTemplate("Enemy");
  ASSERT_NE(tpl, nullptr);
  // LoadTemplate takes the name without the folder, Load the path with it; both lead to the same
  // pointer.
  EXPECT_EQ(Resources::Load<Template>("templates/Enemy"), tpl);  // cached
  auto* protoLink = tpl->GetComponent<Linker>();
  ASSERT_NE(protoLink, nullptr);
  EXPECT_FALSE(protoLink->awoken);
  EXPECT_FALSE(tpl->root()->activeInHierarchy());
  // Checked before the first Instantiate, after which there would be a Linker to find.
  EXPECT_EQ(FindObjectOfType<Linker>(true), nullptr);  // prototypes are not in any scene search
  EXPECT_EQ(protoLink->target.get(), tpl->root()->transform()->Find("Eye")->gameObject()->GetComponent<Recorder>());

  SceneObject* e = Instantiate(*tpl, Vector3{1, 0, 0}, Quaternion::identity());
  auto* link = e->GetComponent<Linker>();
  EXPECT_TRUE(link->awoken);
  // The link leads to the instance's own Eye; left unmapped, it would point into the shared
  // prototype.
  EXPECT_EQ(link->target.get(), e->transform()->Find("Eye")->gameObject()->GetComponent<Recorder>());
  EXPECT_EQ(link->anchor.get(), e->transform()->Find("Weapon")->gameObject());
  EXPECT_EQ(e->name(), "Enemy(Clone)");

  ASSERT_TRUE(SceneManager::LoadScene("gamma", LoadSceneMode::Additive));
  SceneObject* guard = FindObject("Guard");
  SceneObject* plain = FindObject("Plain");
  ASSERT_TRUE(guard && plain);
  EXPECT_EQ(guard->GetComponent<Linker>()->value, 99);  // overridden in the scene
  // Plain keeps 3, so Guard's override changed its own copy and not the shared template.
  EXPECT_EQ(plain->GetComponent<Linker>()->value, 3);
  EXPECT_NE(FindObject("Enemy"), nullptr);  // an instance without a name keeps the template's
  EXPECT_EQ(guard->transform()->position(), Vector3(5, 0, 0));
  EXPECT_EQ(guard->GetComponent<Linker>()->anchor.get(), guard->transform()->Find("Weapon")->gameObject());
  // The override edited the Linker that came with the template instead of adding a second.
  EXPECT_EQ(guard->GetComponents<Linker>().size(), 1u);
}

// A template instance varies a child of its copy: the child's component is overridden and gets
// one more, the other children stay as the template has them, and no second child is made.
TEST_F(Scenes, ChildOverrideAppliesToTheCopysChild) {
  // Recorder with override changes the component Eye already has, while Linker without it adds a
  // new one. Minion comes from the same template in the same load, to show that Boss's changes
  // stay with Boss.
  auto r = SceneManager::LoadSceneFromText("childOverride", R"({"objects": [
    {"template": "Enemy", "name": "Boss", "children": [
      {"name": "Eye", "override": true, "components": [
        {"type": "Recorder", "override": true, "enabled": false}, {"type": "Linker", "value": 7}]}]},
    {"template": "Enemy", "name": "Minion"}]})");
  ASSERT_TRUE(r.ok()) << r.error();
  SceneObject* boss = FindObject("Boss");
  SceneObject* minion = FindObject("Minion");
  ASSERT_TRUE(boss && minion);
  EXPECT_EQ(boss->transform()->childCount(), 2);
  SceneObject* eye = boss->transform()->Find("Eye")->gameObject();
  EXPECT_FALSE(eye->GetComponent<Recorder>()->enabled());
  ASSERT_NE(eye->GetComponent<Linker>(), nullptr);
  EXPECT_EQ(eye->GetComponent<Linker>()->value, 7);
  // The reference inside the template still holds after the override, because the Recorder was
  // changed in place.
  EXPECT_EQ(boss->GetComponent<Linker>()->target.get(), eye->GetComponent<Recorder>());
  SceneObject* minionEye = minion->transform()->Find("Eye")->gameObject();
  EXPECT_TRUE(minionEye->GetComponent<Recorder>()->enabled());
  EXPECT_EQ(minionEye->GetComponent<Linker>(), nullptr);
}

TEST_F(Scenes, AsyncLoadWithHeldActivation) {
  AsyncOperation op = SceneManager::LoadSceneAsync("beta", LoadSceneMode::Additive);
  // Set before the first Step, so the load can be read but not put in place.
  op.allowSceneActivation(false);
  int completed = 0;
  op.completed().Add([&](AsyncOperation) { ++completed; });
  AsyncOperation queued = SceneManager::LoadSceneAsync("gamma", LoadSceneMode::Additive);
  EXPECT_FLOAT_EQ(op.progress(), 0.0f);

  rt.Step();
  // 0.9 means read and waiting for permission; it stays there while frames pass.
  EXPECT_FLOAT_EQ(op.progress(), 0.9f);
  rt.RunFrames(5);
  EXPECT_FLOAT_EQ(op.progress(), 0.9f);
  EXPECT_FALSE(op.isDone());
  EXPECT_FALSE(queued.isDone());  // waits behind the held load
  EXPECT_FALSE(SceneManager::GetSceneByName("beta").IsValid());
  EXPECT_TRUE(Trace().empty());

  op.allowSceneActivation(true);
  rt.Step();
  EXPECT_TRUE(op.isDone());
  EXPECT_FLOAT_EQ(op.progress(), 1.0f);
  EXPECT_EQ(completed, 1);
  EXPECT_EQ(op.scene().name(), "beta");
  EXPECT_TRUE(SceneManager::GetSceneByName("beta").isLoaded());
  EXPECT_EQ(Trace(), (Strings{"BetaThing.Awake", "BetaThing.OnEnable"}));
  rt.RunFrames(2);
  EXPECT_TRUE(queued.isDone());
  EXPECT_EQ(SceneManager::sceneCount(), 3);

  LogCapture log;
  AsyncOperation missing = SceneManager::LoadSceneAsync("nowhere");
  rt.Step();
  // A failed load also counts as done, so isDone alone does not tell success.
  EXPECT_TRUE(missing.isDone());
  EXPECT_TRUE(missing.failed());
  EXPECT_NE(missing.error().find("scenes/nowhere.json"), std::string::npos);
}

TEST_F(Scenes, LoadDuringAFrameAppliesAtItsEnd) {
  auto* r = SceneObject::Create("Switcher")->AddComponent<Recorder>();
  bool loaded = false;
  r->onUpdate = [&](Recorder*) {
    // LoadScene returns true here while the old scene is still running: Switcher gets its
    // LateUpdate before it is torn down. Code after the call must not expect the new scene's
    // objects yet.
    if (Time::frameCount() == 1) loaded = SceneManager::LoadScene("beta");
  };
  Trace().clear();
  rt.Step();
  EXPECT_TRUE(loaded);
  EXPECT_EQ(Trace(), (Strings{"Switcher.Start", "Switcher.Update", "Switcher.LateUpdate", "Switcher.OnDisable",
                              "Switcher.OnDestroy", "BetaThing.Awake", "BetaThing.OnEnable"}));
}

TEST_F(Scenes, ResourcesTextAndData) {
  auto text = Resources::LoadText("Tables/sample - words");  // case differs from the file
  ASSERT_TRUE(text.has_value());
  EXPECT_EQ(text->substr(0, 10), "key,en,ja\n");
  auto asset = Resources::Load<TextAsset>("tables/SAMPLE - Words");
  ASSERT_TRUE(asset.has_value());
  // The name is the last part of the path as the caller wrote it, in the case asked for.
  EXPECT_EQ(asset->name, "SAMPLE - Words");
  // Load reads a JSON data asset straight into a record type, field by field.
  auto record = Resources::Load<coretest::Stats>("record");
  ASSERT_TRUE(record.has_value());
  EXPECT_EQ(record->hp, 42);
  EXPECT_EQ(record->tags, (Strings{"a", "b"}));
  // A path that climbs out of the content root gives no value.
  EXPECT_FALSE(Resources::LoadText("../CMakeLists.txt").has_value());
  LogCapture log;
  EXPECT_FALSE(Resources::LoadJson("absent").has_value());
  EXPECT_TRUE(log.Contains("no data asset 'absent'"));
}

}  // namespace
