#pragma once
// SpawnPoint: a marker with an id in a scene: where an actor stands at the start, and the seats
// of party members on the home screen.
#include "engine/core/behaviour.h"
#include "engine/core/fields.h"
#include "engine/math/color.h"
#include "game/core/string_hash.h"

class SpawnPoint : public engine::Behaviour {
 public:
  StringHash spawnId;
  // The editor marker's look; nothing at run time.
  engine::Color drawColor{1.0f, 0.92156863f, 0.015686275f, 1.0f};
  float drawScale = 1.0f;

  void VisitFields(engine::FieldVisitor& v) override;
};
