/*
 * Keeps a registry of shared surface materials by name and works out how two surfaces combine.
 * Find and Register first load the settings materials of the current content root, so no separate
 * set-up call is needed. The field codec reads a name as a shared material and an object as a
 * private one, and asks the registry again on writing to choose between the two forms.
 */
#include "engine/physics/physic_material.h"

#include "engine/core/log.h"
#include "engine/core/resources.h"

#include <algorithm>
#include <cmath>
#include <map>

namespace engine {

namespace {

using MaterialMap = std::map<std::string, std::shared_ptr<PhysicMaterial>, std::less<>>;

MaterialMap& Registry() {
  static MaterialMap registry;
  return registry;
}

// The content root whose settings materials are loaded (empty: none yet).
std::string& LoadedRoot() {
  static std::string root;
  return root;
}

// Materials declared in content/settings.json "physics.materials", read once per content root
// so scene files can name them before any physics object exists.
void EnsureSettingsMaterials() {
  std::string root = Resources::contentRoot().string();
  if (LoadedRoot() == root) return;
  // Marked before loading, so a missing or broken settings file is not tried again on each lookup.
  // ClearRegistry empties the mark, which makes the next lookup read the settings again.
  LoadedRoot() = root;
  if (!Resources::Resolve("settings", {".json"})) return;
  auto json = Resources::LoadJson("settings");
  if (!json || !json->is_object()) return;
  auto physics = json->find("physics");
  if (physics == json->end() || !physics->is_object()) return;
  auto mats = physics->find("materials");
  if (mats == physics->end()) return;
  if (!mats->is_object()) {
    Log::Error("settings.json: physics.materials must be an object of name: material");
    return;
  }
  for (auto& [name, body] : mats->items()) {
    auto m = std::make_shared<PhysicMaterial>(name);
    auto errors = ReadRecord(body, *m);
    for (auto& e : errors) Log::Error("settings.json: physics.materials." + name + ": " + e);
    // One error drops this material whole; the others still load.
    if (!errors.empty()) continue;
    // The body may have set a name of its own. The key must win, because Write looks a material up
    // by its name().
    m->name(name);
    Registry()[name] = std::move(m);
  }
}

// Infinity gives the fallback too: an infinite bounciness is stored as 0, while 1.5 is clamped to
// 1.
float Finite(float v, float fallback) { return std::isfinite(v) ? v : fallback; }

int Priority(PhysicMaterialCombine c) {
  switch (c) {
    case PhysicMaterialCombine::Average: return 0;
    case PhysicMaterialCombine::Minimum: return 1;
    case PhysicMaterialCombine::Multiply: return 2;
    case PhysicMaterialCombine::Maximum: return 3;
  }
  return 0;
}

}  // namespace

void PhysicMaterial::dynamicFriction(float value) { dynamicFriction_ = std::max(0.0f, Finite(value, 0.0f)); }
void PhysicMaterial::staticFriction(float value) { staticFriction_ = std::max(0.0f, Finite(value, 0.0f)); }
void PhysicMaterial::bounciness(float value) { bounciness_ = std::clamp(Finite(value, 0.0f), 0.0f, 1.0f); }

const PhysicMaterial& PhysicMaterial::Default() {
  static const PhysicMaterial material("Default");
  return material;
}

std::shared_ptr<PhysicMaterial> PhysicMaterial::Find(std::string_view name) {
  EnsureSettingsMaterials();
  auto& r = Registry();
  auto it = r.find(name);
  return it == r.end() ? nullptr : it->second;
}

void PhysicMaterial::Register(std::shared_ptr<PhysicMaterial> material) {
  if (!material) return;
  // Settings go in first, so a material registered in code replaces a settings one of the same
  // name instead of being overwritten by a later load.
  EnsureSettingsMaterials();
  Registry()[material->name()] = std::move(material);
}

void PhysicMaterial::ClearRegistry() {
  Registry().clear();
  LoadedRoot().clear();
}

PhysicMaterialCombine PhysicMaterial::Resolve(PhysicMaterialCombine a, PhysicMaterialCombine b) {
  // Average against Multiply gives Multiply, so values 0.6 and 0.5 then combine to 0.3.
  return Priority(a) >= Priority(b) ? a : b;
}

float PhysicMaterial::Combine(float a, float b, PhysicMaterialCombine rule) {
  switch (rule) {
    case PhysicMaterialCombine::Average: return (a + b) * 0.5f;
    case PhysicMaterialCombine::Minimum: return std::min(a, b);
    case PhysicMaterialCombine::Multiply: return a * b;
    case PhysicMaterialCombine::Maximum: return std::max(a, b);
  }
  return (a + b) * 0.5f;
}

void PhysicMaterial::VisitFields(FieldVisitor& v) {
  // Reading goes through locals and then the setters, so file values are clamped as well: a
  // friction of -1 becomes 0.
  float df = dynamicFriction_, sf = staticFriction_, b = bounciness_;
  PhysicMaterialCombine fc = frictionCombine_, bc = bounceCombine_;
  v("name", name_)("dynamicFriction", df)("staticFriction", sf)("bounciness", b)("frictionCombine", fc)("bounceCombine", bc);
  if (v.reading()) {
    dynamicFriction(df);
    staticFriction(sf);
    bounciness(b);
    frictionCombine_ = fc;
    bounceCombine_ = bc;
  }
}

bool FieldCodec<std::shared_ptr<PhysicMaterial>>::Read(FieldVisitor& v, const Json& j, std::shared_ptr<PhysicMaterial>& out) {
  if (j.is_null()) {
    out = nullptr;
    return true;
  }
  if (j.is_string()) {
    auto found = PhysicMaterial::Find(j.get<std::string>());
    if (!found) {
      v.Error("unknown physic material '" + j.get<std::string>() + "' (declare it in settings.json physics.materials)");
      return false;
    }
    out = found;
    return true;
  }
  if (j.is_object()) {
    auto m = std::make_shared<PhysicMaterial>();
    // Filled aside and assigned only on success, so a bad object leaves out as it was.
    if (!v.ReadRecord(j, *m)) return false;
    out = m;
    return true;
  }
  v.TypeError("material name, material object or null", j);
  return false;
}

Json FieldCodec<std::shared_ptr<PhysicMaterial>>::Write(FieldVisitor& v, const std::shared_ptr<PhysicMaterial>& value) {
  if (!value) return nullptr;
  // The name is written only when the registry holds this very object. A private copy that still
  // bears a shared name goes out inline, so its own values are kept.
  if (!value->name().empty() && PhysicMaterial::Find(value->name()) == value) return value->name();
  PhysicMaterial copy = *value;
  return v.WriteRecord(copy);
}

}  // namespace engine
