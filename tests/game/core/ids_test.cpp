// Ids, type lookups, deep copies, component copies and the debug switches.
#include <gtest/gtest.h>

#include <fstream>
#include <nlohmann/json.hpp>
#include <set>

#include "engine/core/object_api.h"
#include "engine/core/resources.h"
#include "engine/math/random.h"
#include "engine/platform/application.h"
#include "engine/render/screen.h"
#include "engine/time/runtime.h"
#include "game/core/annotations.h"
#include "game/core/class_extension.h"
#include "game/core/component_helper.h"
#include "game/core/debug_object.h"
#include "game/core/hashids.h"
#include "game/core/id_generator.h"
#include "game/core/type_data.h"
#include "game_core_test_support.h"

namespace {

constexpr std::string_view kAlphabet = IdGenerator::kAlphabet;

// Fixes the clock and zone and clears the static counter, so ids built from time and counter come
// out the same in each run.
class Ids : public ::testing::Test {
 protected:
  Ids() {
    engine::Clock::SetUtcOffsetMinutes(0);
    engine::Clock::SetFixed(1'700'000'000'123);
    IdGenerator::createHashCounter = 0;
  }
  gamecoretest::DeviceReset reset_;
};

TEST_F(Ids, SaltComesFromTheSettingsAndMatchesTheFixture) {
  std::ifstream settings(engine::Resources::contentRoot() / "settings.json");
  const auto j = nlohmann::json::parse(settings);
  EXPECT_EQ(IdGenerator::salt(), j["idGenerator"]["salt"].get<std::string>());
  EXPECT_EQ(IdGenerator::salt().size(), 8u);

  // The short ids the game makes are the reference package's ids for the same number.
  std::ifstream fixture(gamecoretest::ProjectRoot() / "tests/fixtures/hashids_vectors.json");
  const auto vectors = nlohmann::json::parse(fixture);
  int checked = 0;
  for (const auto& set : vectors["sets"]) {
    // Ids depend on salt and alphabet, so sets made with others cannot match and are passed over.
    if (set["salt"] != IdGenerator::salt() || set["alphabet"] != std::string(kAlphabet)) continue;
    const int len = set["minLength"].get<int>();
    for (const auto& v : set["vectors"]) {
      // GetHashId() encodes a single number, so vectors of several have no counterpart here.
      if (v["numbers"].size() != 1) continue;
      const std::uint64_t n = std::stoull(v["numbers"][0].get<std::string>());
      // Larger values do not fit the signed parameter: they would turn negative in the cast and
      // lose their magnitude.
      if (n > 9223372036854775807ull) continue;
      EXPECT_EQ(IdGenerator::GetHashId(static_cast<std::int64_t>(n), len, kAlphabet), v["id"].get<std::string>());
      ++checked;
    }
  }
  // The filters above could skip everything, so enough matches are required for the test to mean
  // something.
  EXPECT_GT(checked, 40);
}

TEST_F(Ids, HashIdsOfTheSameTenthOfASecondDiffer) {
  // A tick is 100 ns, so a million of them make a tenth of a second.
  const std::int64_t tenths = IdGenerator::LocalTicksSince2000() / 1'000'000;
  const std::string a = IdGenerator::NewHashId(8, kAlphabet);
  const std::string b = IdGenerator::NewHashId(8, kAlphabet);
  // The clock stands still, so the difference can only come from the counter, which is added to
  // the tenths: + 0 for the first id and + 1 for the second.
  EXPECT_NE(a, b);
  const Hashids h(IdGenerator::salt(), 8, kAlphabet, IdGenerator::kSeparators);
  EXPECT_EQ(a, h.Encode(static_cast<std::uint64_t>(tenths)));
  EXPECT_EQ(b, h.Encode(static_cast<std::uint64_t>(tenths + 1)));
  EXPECT_EQ(IdGenerator::createHashCounter, 2);
  // Tenths of a second since 2000-01-01 on the local clock.
  EXPECT_EQ(tenths, (1'700'000'000'123LL - 946'684'800'000LL) / 100);
}

TEST_F(Ids, HashIdsHaveTheirLengthAndIgnoreTheSign) {
  for (int i = 0; i < 50; ++i) EXPECT_GE(IdGenerator::NewHashId(10, kAlphabet).size(), 10u);
  EXPECT_EQ(IdGenerator::GetHashId(-5, 8, kAlphabet), IdGenerator::GetHashId(5, 8, kAlphabet));
  // The int64 minimum has a magnitude too (negating it would overflow).
  const std::string min = IdGenerator::GetHashId(std::numeric_limits<std::int64_t>::min(), 8, kAlphabet);
  const Hashids h(IdGenerator::salt(), 8, kAlphabet, IdGenerator::kSeparators);
  // The magnitude is 2^63, one more than the largest int64, so it has to be encoded as an unsigned
  // number.
  EXPECT_EQ(min, h.Encode(9223372036854775808ull));
  // A clock before 2000 still gives an id.
  engine::Clock::SetFixed(0);
  EXPECT_FALSE(IdGenerator::NewHashId(8, kAlphabet).empty());
}

TEST_F(Ids, NewIdIsTicksTimesADraw) {
  // The random generator is shared, so its state is saved and put back for whatever runs later.
  const auto saved = engine::Random::state();
  engine::Random::InitState(99);
  const std::int64_t ticks = IdGenerator::LocalTicksSince2000();
  // Taken right before NewId() draws. Rewinding to it afterwards repeats the same draw, which
  // makes the random factor known to the test.
  const auto probe = engine::Random::state();
  const std::int64_t id = IdGenerator::NewId();
  engine::Random::state(probe);
  const auto factor = static_cast<std::uint64_t>(engine::Random::Range(0, 2147483647));
  // The product usually exceeds 64 bits. It is formed unsigned, where it wraps, because overflow
  // of a signed product is undefined.
  EXPECT_EQ(id, static_cast<std::int64_t>(static_cast<std::uint64_t>(ticks) * factor));
  engine::Random::state(saved);
}

TEST_F(Ids, UniqueIdsAreVersionFourText) {
  // 8-4-4-4-12 lower-case hex digits, version 4, the standard variant.
  auto wellFormed = [](const std::string& id) {
    if (id.size() != 36) return false;
    for (std::size_t i = 0; i < id.size(); ++i) {
      const bool dash = i == 8 || i == 13 || i == 18 || i == 23;
      const char c = id[i];
      // Catches both mistakes at once: a dash in the wrong place and another character where a
      // dash belongs.
      if (dash != (c == '-')) return false;
      if (!dash && !((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
    }
    // Index 14 opens the third group and holds the version. Index 19 opens the fourth, where the
    // variant leaves 8, 9, a or b.
    return id[14] == '4' && std::string_view("89ab").find(id[19]) != std::string_view::npos;
  };
  std::set<std::string> seen;
  for (int i = 0; i < 200; ++i) {
    const std::string id = IdGenerator::GenerateUniqueId();
    EXPECT_TRUE(wellFormed(id)) << id;
    seen.insert(id);
  }
  // A set drops duplicates, so any repeated id would make it smaller than 200.
  EXPECT_EQ(seen.size(), 200u);
}

// The numbers have gaps, so a value such as 5 can be tested that has no name, and the count of 3
// cannot be mistaken for the highest number.
enum class Flavour { Vanilla = 0, Chocolate = 3, Mint = 7 };

}  // namespace

// These texts are what TypeData finds values by. Case counts: "mint" is not found.
ENGINE_ENUM_NAMES(Flavour, {Flavour::Vanilla, "Vanilla"}, {Flavour::Chocolate, "Chocolate"}, {Flavour::Mint, "Mint"});

namespace {

TEST(TypeDataLookups, ByNameAndNumber) {
  EXPECT_TRUE(TypeData<Flavour>::Contains("Mint"));
  EXPECT_FALSE(TypeData<Flavour>::Contains("mint"));
  EXPECT_EQ(TypeData<Flavour>::Count(), 3);
  EXPECT_EQ(TypeData<Flavour>::ToType("Chocolate"), Flavour::Chocolate);
  EXPECT_FALSE(TypeData<Flavour>::ToType("Strawberry").has_value());  // the caller decides
  // With a fallback the result is a plain value: the misspelt case falls back to Mint instead of
  // giving an empty optional.
  EXPECT_EQ(TypeData<Flavour>::ToType("chocolate", Flavour::Mint), Flavour::Mint);
  EXPECT_EQ(TypeData<Flavour>::ToType(7), Flavour::Mint);
  EXPECT_EQ(static_cast<int>(TypeData<Flavour>::ToType(5)), 5);  // numbers without a name pass
}

// Nested types need their own VisitFields, or the copy could not reach the values inside them.
struct Inner {
  std::vector<int> values;
  void VisitFields(engine::FieldVisitor& v) { v("values", values); }
};

// VisitFields lists what is saved, and the Attributes tuple is what HasAttribute searches.
struct Saved {
  using Attributes = std::tuple<NoteAttribute>;
  std::string name;
  std::vector<Inner> items;
  int cache = 0;  // not declared: not saved, so not copied
  void VisitFields(engine::FieldVisitor& v) { v("name", name)("items", items); }
};

// Declares neither fields nor attributes, so a deep copy of it gives an empty optional and
// attribute lookups give false.
struct Plain {
  int x = 1;
};

TEST(ClassExtensions, DeepCopyGoesThroughTheSavedForm) {
  Saved src{"box", {{{1, 2}}, {{3}}}, 42};
  const auto copy = ClassExtension::DeepCopy(src);
  ASSERT_TRUE(copy.has_value());
  EXPECT_EQ(copy->name, "box");
  ASSERT_EQ(copy->items.size(), 2u);
  EXPECT_EQ(copy->items[0].values, (std::vector<int>{1, 2}));
  // Different addresses show that the nested vector has storage of its own, so changing the copy
  // leaves the source alone.
  EXPECT_NE(copy->items[0].values.data(), src.items[0].values.data());
  // The copy starts as a new object, so an undeclared field has its default of 0 and not the
  // source's 42.
  EXPECT_EQ(copy->cache, 0);
  EXPECT_EQ(src.cache, 42);
  EXPECT_FALSE(ClassExtension::DeepCopy(Plain{}).has_value());
  EXPECT_TRUE((ClassExtension::HasAttribute<Saved, NoteAttribute>()));
  EXPECT_FALSE((ClassExtension::HasAttribute<Saved, DrawFuncAttribute>()));
  EXPECT_FALSE((ClassExtension::HasAttribute<Plain, NoteAttribute>()));
}

class Tuning : public engine::Behaviour {
 public:
  float speed = 1.0f;
  std::vector<std::string> tags;
  engine::Ref<engine::SceneObject> target;
  void VisitFields(engine::FieldVisitor& v) override {
    // The base class visits its own fields first; leaving this out would drop them from copies of
    // the component.
    Behaviour::VisitFields(v);
    v("speed", speed)("tags", tags)("target", target);
  }
};

class Components : public ::testing::Test {
 protected:
  engine::Runtime rt;
};

TEST_F(Components, CopyComponentAddsOrReusesAndCopiesFields) {
  engine::SceneObject* from = engine::SceneObject::Create("From");
  engine::SceneObject* anchor = engine::SceneObject::Create("Anchor");
  auto* src = from->AddComponent<Tuning>();
  src->speed = 4.5f;
  src->tags = {"a", "b"};
  src->target = anchor;

  engine::SceneObject* to = engine::SceneObject::Create("To");
  // The target has no Tuning yet, so one is added and filled.
  Tuning* added = Component_Helper::CopyComponent(src, to);
  ASSERT_NE(added, nullptr);
  EXPECT_EQ(added->speed, 4.5f);
  EXPECT_EQ(added->tags, src->tags);
  // A reference to a scene object is copied as a reference: both components point to the same
  // Anchor.
  EXPECT_EQ(added->target.get(), anchor);

  engine::SceneObject* has = engine::SceneObject::Create("Has");
  Tuning* existing = has->AddComponent<Tuning>();
  src->speed = 9.0f;
  // A component that is already there is overwritten and returned, so pointers others hold to it
  // stay valid and no second one appears.
  EXPECT_EQ(Component_Helper::CopyComponent(src, has), existing);
  EXPECT_EQ(has->GetComponents<Tuning>().size(), 1u);
  EXPECT_EQ(existing->speed, 9.0f);
  EXPECT_EQ(has->name(), "Has");
  // The type is spelled out because a null pointer gives nothing to deduce it from.
  EXPECT_EQ(Component_Helper::CopyComponent<Tuning>(nullptr, has), nullptr);
}

// The switches and the version number are static, so they are put back before and after each test.
class DebugSwitches : public ::testing::Test {
 protected:
  DebugSwitches() { Reset(); }
  ~DebugSwitches() override {
    Reset();
    engine::Application::ResetState();
  }
  static void Reset() {
    DebugObject::_currentVersion = -1;
    DebugObject::useDebug(true);
    DebugObject::useDebugServer(true);
    DebugObject::IsPromotionMode(false);
    DebugObject::IsNoMaintenanceMessage(false);
  }
  static void Version(const char* v) {
    engine::Application::version(v);
    // The parsed number is kept between calls. Setting it to -1 makes the next call read the new
    // version text.
    DebugObject::_currentVersion = -1;
  }
  engine::Runtime rt;
};

TEST_F(DebugSwitches, VersionsDecideDebugBuilds) {
  struct Case {
    const char* version;
    int number;
    bool debug;
  };
  // The first run of digits counts, so "v2-beta" gives 2. Text without digits gives -1, and a
  // number too large for an int stops at 2147483647. Numbers below 1 are debug builds, -1
  // included.
  for (const Case& c : {Case{"0.9.12", 0, true}, Case{"1.0.3", 1, false}, Case{"v2-beta", 2, false},
                        Case{"preview", -1, true}, Case{"99999999999.1", 2147483647, false}}) {
    Version(c.version);
    EXPECT_EQ(DebugObject::currentVersion(), c.number) << c.version;
    EXPECT_EQ(DebugObject::IsDebugVer(), c.debug) << c.version;
  }
}

TEST_F(DebugSwitches, SwitchesCountOnlyInDebugBuilds) {
  Version("1.2.0");
  // With an argument the function sets the switch, without one it reads it. In a release build the
  // reading is false whatever was set.
  DebugObject::IsPromotionMode(true);
  EXPECT_FALSE(DebugObject::IsPromotionMode());
  EXPECT_FALSE(DebugObject::IsDebug());
  EXPECT_FALSE(DebugObject::IsDebugServer());
  Version("0.1.0");
  // The switch was set under 1.2.0 and not touched since: the release build masked it but did not
  // clear it.
  EXPECT_TRUE(DebugObject::IsPromotionMode());
  EXPECT_TRUE(DebugObject::IsDebug());
  DebugObject::useDebug(false);
  EXPECT_FALSE(DebugObject::IsDebug());
  // The server switch stands on its own; turning debug off does not turn it off.
  EXPECT_TRUE(DebugObject::IsDebugServer());
  EXPECT_EQ(DebugObject::masterVersion(), 1);
}

TEST_F(DebugSwitches, DebugObjectsHideThemselvesInRelease) {
  Version("0.5.0");
  engine::SceneObject* tools = engine::SceneObject::Create("DebugTools");
  tools->AddComponent<DebugObject>();
  // The first frame shows that the object stays active in a debug build while the switch is on.
  // After the switch is turned off, it takes a further frame to hide.
  rt.Step();
  EXPECT_TRUE(tools->activeSelf());
  DebugObject::useDebug(false);  // the debug menu's hide action
  rt.Step();
  EXPECT_FALSE(tools->activeSelf());

  Version("1.0.0");
  engine::SceneObject* more = engine::SceneObject::Create("More");
  more->AddComponent<DebugObject>();
  EXPECT_FALSE(more->activeSelf());  // at creation already
}

TEST_F(DebugSwitches, SafeAreaIsTheScreens) {
  // Leaves a margin of 10 at each side and 40 at top and bottom, so it differs from the full
  // screen.
  const engine::Rect notch(10, 40, static_cast<float>(engine::Screen::width() - 20),
                           static_cast<float>(engine::Screen::height() - 80));
  engine::Screen::safeArea(notch);
  EXPECT_EQ(UtilityPlugin::GetSafeArea(), notch);
  // The safe area belongs to the whole process and DeviceReset does not cover it, so the test
  // restores it itself.
  engine::Screen::ResetSafeArea();
}

}  // namespace
