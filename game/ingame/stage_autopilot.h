#pragma once
// StageAutopilot: plays the test stage headless. It puts the player's actor and a few computer
// players on the spawn points, then drives the player through the scripted gamepad along the
// stage's stations (a run and a turn, a jump onto a step, a ledge climb, a dive, a punch at a
// second actor, a fall from the pier into the water), and logs what every actor does: actions,
// jumps, climbs, dives, blows, falls, respawns, the goal. The main job and the stage scenario
// tests run it; the log lines ("StageAutopilot > ...") are what they read.
#include <string>
#include <vector>

#include "engine/core/behaviour.h"
#include "engine/core/fields.h"
#include "engine/core/ref.h"
#include "engine/math/vector3.h"
#include "engine/time/routine.h"

class ActorController;

class StageAutopilot : public engine::Behaviour {
 public:
  // ---- designer fields ----
  std::string playerTemplate = "actors/Player";
  std::string computerTemplate = "actors/ComputerPlayer";
  int computerPlayers = 3;
  // Stop after the course (false: keep the actors playing until the run ends).
  bool quitWhenDone = false;

  // ---- state ----
  engine::Ref<ActorController> player;
  engine::Ref<ActorController> punchTarget;
  std::vector<engine::Ref<ActorController>> computers;
  std::vector<std::string> events;  // what the log got, in order
  bool isDone = false;

  void Start() override;
  void VisitFields(engine::FieldVisitor& v) override;

 private:
  ActorController* SpawnActor(const std::string& templateName, engine::Vector3 position, float yaw, bool myself,
                              const std::string& userId);
  void Watch(ActorController* actor);
  void Record(const ActorController* actor, const std::string& what);
  engine::Routine Course();
  engine::Routine Place(engine::Vector3 position, float yaw);
  engine::Routine Hold(engine::Vector3 stick, float seconds);
};
