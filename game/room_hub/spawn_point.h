#pragma once
// SpawnPoint: a marker in a scene where a participant is placed (a stage's seats by entry
// index, a party screen's places), with an id and how its editor marker is drawn.
#include "engine/core/behaviour.h"
#include "engine/core/fields.h"
#include "engine/math/color.h"
#include "game/core/string_hash.h"

class SpawnPoint : public engine::Behaviour {
 public:
  StringHash spawnId;
  engine::Color drawColor{1.0f, 0.92156863f, 0.015686275f, 1.0f};
  float drawScale = 1.0f;

  void VisitFields(engine::FieldVisitor& v) override;
};
