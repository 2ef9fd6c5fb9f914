#pragma once
// PhysicMaterial: friction and bounciness of a collider's surface, shared by every collider that
// names it (content/settings.json "physics.materials") or owned by one collider after it asks
// for its own copy (Collider::material()). Values are read at every step, so edits apply at once.
#include <memory>
#include <string>
#include <string_view>

#include "engine/core/fields.h"
#include "engine/physics/physics_types.h"

namespace engine {

class PhysicMaterial {
 public:
  PhysicMaterial() = default;
  explicit PhysicMaterial(std::string name) : name_(std::move(name)) {}

  const std::string& name() const { return name_; }
  void name(std::string value) { name_ = std::move(value); }

  // Coefficients are clamped to their meaningful ranges on write (friction >= 0, bounce 0..1).
  float dynamicFriction() const { return dynamicFriction_; }
  void dynamicFriction(float value);
  float staticFriction() const { return staticFriction_; }
  void staticFriction(float value);
  float bounciness() const { return bounciness_; }
  void bounciness(float value);
  PhysicMaterialCombine frictionCombine() const { return frictionCombine_; }
  void frictionCombine(PhysicMaterialCombine value) { frictionCombine_ = value; }
  PhysicMaterialCombine bounceCombine() const { return bounceCombine_; }
  void bounceCombine(PhysicMaterialCombine value) { bounceCombine_ = value; }

  // The material of colliders that name none: friction 0.6 both ways, no bounce, averaged.
  static const PhysicMaterial& Default();

  // Named shared materials (settings.json "physics.materials", read on first use, plus those
  // registered in code); none when the name is unknown.
  static std::shared_ptr<PhysicMaterial> Find(std::string_view name);
  // Registers (or replaces) a shared material under its name. Used by settings and tests.
  static void Register(std::shared_ptr<PhysicMaterial> material);
  static void ClearRegistry();

  // The rule two materials agree on: the one of higher priority (Average < Minimum < Multiply <
  // Maximum), then applied to the two values.
  static PhysicMaterialCombine Resolve(PhysicMaterialCombine a, PhysicMaterialCombine b);
  static float Combine(float a, float b, PhysicMaterialCombine rule);
  static float Combine(float a, PhysicMaterialCombine ruleA, float b, PhysicMaterialCombine ruleB) {
    return Combine(a, b, Resolve(ruleA, ruleB));
  }

  // Designer fields of an inline or settings material.
  void VisitFields(FieldVisitor& v);

 private:
  std::string name_;
  float dynamicFriction_ = 0.6f;
  float staticFriction_ = 0.6f;
  float bounciness_ = 0.0f;
  PhysicMaterialCombine frictionCombine_ = PhysicMaterialCombine::Average;
  PhysicMaterialCombine bounceCombine_ = PhysicMaterialCombine::Average;
};

// A collider's material in files: a shared material's name, an inline object of material
// fields, or null for the default.
template <>
struct FieldCodec<std::shared_ptr<PhysicMaterial>> {
  static bool Read(FieldVisitor& v, const Json& j, std::shared_ptr<PhysicMaterial>& out);
  static Json Write(FieldVisitor& v, const std::shared_ptr<PhysicMaterial>& value);
};

}  // namespace engine

ENGINE_ENUM_NAMES(engine::PhysicMaterialCombine, {engine::PhysicMaterialCombine::Average, "Average"},
                  {engine::PhysicMaterialCombine::Minimum, "Minimum"},
                  {engine::PhysicMaterialCombine::Multiply, "Multiply"},
                  {engine::PhysicMaterialCombine::Maximum, "Maximum"});
