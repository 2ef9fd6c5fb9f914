#pragma once
// SpotObject: a trigger zone of one kind (start, goal, flying area, water, gate, dead) that tells
// the bodies entering and leaving it through ISpotCallbacks, with the world point of the event
// (where the body touches the zone); the zone's surface height is asked for separately.
#include "engine/core/behaviour.h"
#include "engine/core/fields.h"
#include "engine/math/vector3.h"

namespace engine {
class Collider;
}

class SpotObject;

class ISpotCallbacks {
 public:
  virtual ~ISpotCallbacks() = default;
  virtual void OnSpotEnter(SpotObject* spot, engine::Vector3 point) = 0;
  virtual void OnSpotExit(SpotObject* spot, engine::Vector3 point) = 0;
};

class SpotObject : public engine::Behaviour {
 public:
  enum class SpotType : int { None = 0, Start = 1, Goal = 2, FlyingArea = 3, Water = 4, Gate = 5, Dead = 6 };

  SpotType spotType = SpotType::None;

  void OnTriggerEnter(engine::Collider* other) override;
  void OnTriggerExit(engine::Collider* other) override;
  void VisitFields(engine::FieldVisitor& v) override;

  // The height of the zone's top surface over a point: a water zone's water line there.
  float SurfaceHeight(engine::Vector3 point) const;

 private:
  // The callbacks of the body the collider belongs to (or of its own object), none otherwise.
  static ISpotCallbacks* CallbacksOf(engine::Collider* other);
  // Where the body meets the zone: the point of its collider closest to the zone's position.
  engine::Vector3 ContactPoint(engine::Collider* other) const;
};

ENGINE_ENUM_NAMES(SpotObject::SpotType, {SpotObject::SpotType::None, "None"}, {SpotObject::SpotType::Start, "Start"},
                  {SpotObject::SpotType::Goal, "Goal"}, {SpotObject::SpotType::FlyingArea, "FlyingArea"},
                  {SpotObject::SpotType::Water, "Water"}, {SpotObject::SpotType::Gate, "Gate"},
                  {SpotObject::SpotType::Dead, "Dead"});
