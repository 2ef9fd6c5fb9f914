#pragma once
// Small components shared by the engine core tests.
#include <filesystem>
#include <string>
#include <vector>

#include "engine/core/engine.h"
#include "tests/support/project_root.h"

namespace coretest {

// The engine tests' content folder (scenes and templates), under the project root.
inline std::filesystem::path FixtureContent() {
  return pptest::ProjectRoot() / "tests/fixtures/engine_core/content";
}

// Every lifecycle call, as "name.Step", in call order.
std::vector<std::string>& Trace();
std::vector<std::string> TraceOf(std::string_view step);  // only entries for this step

class Recorder : public engine::Behaviour {
 public:
  void Awake() override { Note("Awake"); }
  void OnEnable() override { Note("OnEnable"); }
  void Start() override { Note("Start"); }
  void FixedUpdate() override { Note("FixedUpdate"); }
  void Update() override {
    Note("Update");
    if (onUpdate) onUpdate(this);
  }
  void LateUpdate() override { Note("LateUpdate"); }
  void OnDisable() override { Note("OnDisable"); }
  void OnDestroy() override { Note("OnDestroy"); }
  void Note(const char* step) { Trace().push_back(name() + "." + step); }
  std::function<void(Recorder*)> onUpdate;
};

class Base : public engine::Behaviour {
 public:
  void Update() override { Trace().push_back("Base.Update"); }
  void Start() override { Trace().push_back("Base.Start"); }
};
class Replacing : public Base {
 public:
  void Update() override { Trace().push_back("Replacing.Update"); }
};
class Extending : public Base {
 public:
  void Update() override {
    Base::Update();
    Trace().push_back("Extending.Update");
  }
};

struct IDamageable {
  virtual ~IDamageable() = default;
  virtual int hp() const = 0;
};

enum class Mood { Calm = 0, Angry = 2 };

struct Stats {
  int hp = 10;
  float speed = 1.5f;
  std::vector<std::string> tags;
  void VisitFields(engine::FieldVisitor& v) { v("hp", hp)("speed", speed)("tags", tags); }
};

// A component with one field of every supported kind.
class Everything : public engine::Behaviour, public IDamageable {
 public:
  bool flag = false;
  int count = 0;
  float ratio = 0.0f;
  double precise = 0.0;
  std::string label;
  engine::Vector2 v2;
  engine::Vector3 v3;
  engine::Vector4 v4;
  engine::Quaternion q;
  engine::Color color;
  Mood mood = Mood::Calm;
  std::vector<int> numbers;
  std::vector<engine::Vector3> points;
  Stats stats;
  std::vector<Stats> waves;
  engine::Ref<engine::SceneObject> other;
  engine::Ref<engine::Transform> otherTransform;
  engine::Ref<Everything> peer;
  engine::Ref<engine::SceneObject> prefab;
  int runtimeOnly = 0;  // not a designer field

  int hp() const override { return stats.hp; }
  void VisitFields(engine::FieldVisitor& v) override {
    Behaviour::VisitFields(v);
    v("flag", flag)("count", count)("ratio", ratio)("precise", precise)("label", label);
    v("v2", v2)("v3", v3)("v4", v4)("q", q)("color", color)("mood", mood);
    v("numbers", numbers)("points", points)("stats", stats)("waves", waves);
    v("other", other)("otherTransform", otherTransform)("peer", peer)("prefab", prefab);
  }
};

// Holds a reference to a component somewhere else, for Instantiate remapping.
class Linker : public engine::Behaviour {
 public:
  engine::Ref<Recorder> target;
  engine::Ref<engine::SceneObject> anchor;
  int value = 0;
  bool awoken = false;
  void Awake() override { awoken = true; }
  void VisitFields(engine::FieldVisitor& v) override {
    Behaviour::VisitFields(v);
    v("target", target)("anchor", anchor)("value", value);
  }
};

// Moves an object to the keep-across-loads scene in Awake.
class Keeper : public engine::Behaviour {
 public:
  void Awake() override { engine::DontDestroyOnLoad(gameObject()); }
};

}  // namespace coretest

ENGINE_ENUM_NAMES(coretest::Mood, {coretest::Mood::Calm, "Calm"}, {coretest::Mood::Angry, "Angry"});
