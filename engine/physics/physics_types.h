#pragma once
// Small value types of the physics module: force modes, body constraints, query switches and
// the material combine rules, with their names for scene files.
#include <cstdint>

namespace engine {

// How AddForce / AddTorque values are read. Force and Acceleration act over the fixed step;
// Impulse and VelocityChange act at once (at the next step). Acceleration and VelocityChange
// ignore the mass.
enum class ForceMode { Force = 0, Impulse = 1, VelocityChange = 2, Acceleration = 5 };

// Per-axis locks in world space, combinable with |.
enum class RigidbodyConstraints : uint32_t {
  None = 0,
  FreezePositionX = 2,
  FreezePositionY = 4,
  FreezePositionZ = 8,
  FreezeRotationX = 16,
  FreezeRotationY = 32,
  FreezeRotationZ = 64,
  FreezePosition = 14,
  FreezeRotation = 112,
  FreezeAll = 126,
};
constexpr RigidbodyConstraints operator|(RigidbodyConstraints a, RigidbodyConstraints b) {
  return static_cast<RigidbodyConstraints>(static_cast<uint32_t>(a) | static_cast<uint32_t>(b));
}
constexpr RigidbodyConstraints operator&(RigidbodyConstraints a, RigidbodyConstraints b) {
  return static_cast<RigidbodyConstraints>(static_cast<uint32_t>(a) & static_cast<uint32_t>(b));
}
constexpr RigidbodyConstraints operator~(RigidbodyConstraints a) {
  return static_cast<RigidbodyConstraints>(~static_cast<uint32_t>(a) & 126u);
}
constexpr bool HasAny(RigidbodyConstraints value, RigidbodyConstraints bits) {
  return (static_cast<uint32_t>(value) & static_cast<uint32_t>(bits)) != 0;
}

// Swept (continuous) modes all map to the step's speculative contacts plus motion clamping;
// the value is kept so game code can save and restore it.
enum class CollisionDetectionMode { Discrete = 0, Continuous = 1, ContinuousDynamic = 2, ContinuousSpeculative = 3 };

// Headless runs draw nothing between steps, so interpolation is stored state only.
enum class RigidbodyInterpolation { None = 0, Interpolate = 1, Extrapolate = 2 };

// Whether a query reports trigger colliders. UseGlobal follows Physics::queriesHitTriggers.
enum class QueryTriggerInteraction { UseGlobal = 0, Ignore = 1, Collide = 2 };

// How two materials' friction or bounciness combine. When the two materials ask for different
// rules, the later one in this list wins (Maximum over Multiply over Minimum over Average).
enum class PhysicMaterialCombine { Average = 0, Minimum = 2, Multiply = 1, Maximum = 3 };

}  // namespace engine

#include "engine/core/fields.h"

ENGINE_ENUM_NAMES(engine::ForceMode, {engine::ForceMode::Force, "Force"}, {engine::ForceMode::Impulse, "Impulse"},
                  {engine::ForceMode::VelocityChange, "VelocityChange"},
                  {engine::ForceMode::Acceleration, "Acceleration"});
ENGINE_ENUM_NAMES(engine::CollisionDetectionMode, {engine::CollisionDetectionMode::Discrete, "Discrete"},
                  {engine::CollisionDetectionMode::Continuous, "Continuous"},
                  {engine::CollisionDetectionMode::ContinuousDynamic, "ContinuousDynamic"},
                  {engine::CollisionDetectionMode::ContinuousSpeculative, "ContinuousSpeculative"});
ENGINE_ENUM_NAMES(engine::RigidbodyInterpolation, {engine::RigidbodyInterpolation::None, "None"},
                  {engine::RigidbodyInterpolation::Interpolate, "Interpolate"},
                  {engine::RigidbodyInterpolation::Extrapolate, "Extrapolate"});
ENGINE_ENUM_NAMES(engine::QueryTriggerInteraction, {engine::QueryTriggerInteraction::UseGlobal, "UseGlobal"},
                  {engine::QueryTriggerInteraction::Ignore, "Ignore"},
                  {engine::QueryTriggerInteraction::Collide, "Collide"});
ENGINE_ENUM_NAMES(engine::RigidbodyConstraints, {engine::RigidbodyConstraints::None, "None"},
                  {engine::RigidbodyConstraints::FreezePositionX, "FreezePositionX"},
                  {engine::RigidbodyConstraints::FreezePositionY, "FreezePositionY"},
                  {engine::RigidbodyConstraints::FreezePositionZ, "FreezePositionZ"},
                  {engine::RigidbodyConstraints::FreezeRotationX, "FreezeRotationX"},
                  {engine::RigidbodyConstraints::FreezeRotationY, "FreezeRotationY"},
                  {engine::RigidbodyConstraints::FreezeRotationZ, "FreezeRotationZ"},
                  {engine::RigidbodyConstraints::FreezePosition, "FreezePosition"},
                  {engine::RigidbodyConstraints::FreezeRotation, "FreezeRotation"},
                  {engine::RigidbodyConstraints::FreezeAll, "FreezeAll"});
