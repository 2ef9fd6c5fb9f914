/*
 * Spawns the actors of a test run, then plays one of them through a fixed chain of stations by
 * writing to the scripted gamepad. Start creates the actors before it starts Course, since Course
 * reads player and punchTarget. Course sets the stick and buttons, then waits for a time or for a
 * state of the actor. What the actors do comes back through the handlers set in Watch, which pass
 * it to Record for both the events list and the log.
 */
#include "game/ingame/stage_autopilot.h"

#include "engine/core/component_registry.h"
#include "engine/core/log.h"
#include "engine/core/object_api.h"
#include "engine/core/resources.h"
#include "engine/core/scene_object.h"
#include "engine/core/transform.h"
#include "engine/input/input.h"
#include "engine/math/quaternion.h"
#include "engine/text/format.h"
#include "engine/time/time.h"
#include "game/actor/actor_action.h"
#include "game/actor/actor_controller.h"
#include "game/actor/actor_mover.h"
#include "game/ingame/ingame_actor_manager.h"

ENGINE_REGISTER_COMPONENT(StageAutopilot, "StageAutopilot");

using engine::GamepadButton;
using engine::GamepadStick;
using engine::Quaternion;
using engine::ScriptedInput;
using engine::Vector3;

namespace {
const char* ClimbName(ActorMover::ClimbState s) {
  switch (s) {
    case ActorMover::ClimbState::Idle: return "Idle";
    case ActorMover::ClimbState::Grab: return "Grab";
    case ActorMover::ClimbState::Climbing: return "Climbing";
    case ActorMover::ClimbState::Release: return "Release";
  }
  return "?";
}
const char* DiveName(ActorMover::DiveState s) {
  switch (s) {
    case ActorMover::DiveState::Idle: return "Idle";
    case ActorMover::DiveState::Diving: return "Diving";
    case ActorMover::DiveState::Fire: return "Fire";
    case ActorMover::DiveState::Stoping: return "Stoping";
  }
  return "?";
}
// The course works in ground directions: x goes to the stick's x and z to its y, so {0, 0, 1}
// becomes (0, 1); y is dropped.
void Stick(Vector3 dir) { ScriptedInput::SetStick(GamepadStick::Left, engine::Vector2(dir.x, dir.z)); }
}  // namespace

// An actor that is gone is written as "-". events gets the bare line, such as "player jump"; only
// the log adds the prefix.
void StageAutopilot::Record(const ActorController* actor, const std::string& what) {
  std::string line = (actor ? actor->userId() : std::string("-")) + " " + what;
  events.push_back(line);
  engine::Log::Info("StageAutopilot > " + line);
}

ActorController* StageAutopilot::SpawnActor(const std::string& templateName, Vector3 position, float yaw, bool myself,
                                            const std::string& userId) {
  auto t = engine::Resources::LoadTemplate(templateName);
  if (!t) {
    engine::Log::Warning("StageAutopilot.SpawnActor > unknown template:" + templateName);
    return nullptr;
  }
  engine::SceneObject* obj = engine::Instantiate(*t, position, Quaternion::Euler(0, yaw, 0));
  auto* actor = obj->GetComponentInChildren<ActorController>(true);
  if (!actor) return nullptr;
  actor->isMyself = myself;
  actor->userId(userId);
  Watch(actor);
  return actor;
}

// The handlers hold a Ref instead of the raw pointer, as they can run after the actor is gone.
// mover and action are looked at once, here: one that is empty now gets no handlers later.
void StageAutopilot::Watch(ActorController* actor) {
  engine::Ref<ActorController> ref(actor);
  auto rec = [this, ref](const std::string& what) { Record(ref.get(), what); };
  actor->onReady.Add([rec] { rec("ready"); });
  actor->onFinished.Add([rec](ActorController*) { rec("goal"); });
  actor->onFailure.Add([rec](ActorController*, ActorController::FailureType) { rec("failed"); });
  actor->onBlast.Add([rec](const BlastData& b) { rec(engine::text::Format("blown {0:F0}", b.force.magnitude())); });
  if (ActorMover* m = actor->mover.get()) {
    m->onJump.Add([rec](bool self) { rec(self ? "jump" : "airborne"); });
    m->onLanding.Add([rec](bool impact) { rec(impact ? "land hard" : "land"); });
    m->onFall.Add([rec] { rec("fall"); });
    m->onRetry.Add([rec] { rec("respawn"); });
    m->onBlow.Add([rec](Vector3) { rec("stagger"); });
    m->onChangeClimbState.Add([rec](ActorMover::ClimbState s) { rec(std::string("climb ") + ClimbName(s)); });
    m->onChangeDiveState.Add([rec](ActorMover::DiveState s) { rec(std::string("dive ") + DiveName(s)); });
  }
  if (ActorAction* a = actor->action.get()) a->onBeginAction.Add([rec](const std::string& id) { rec("action " + id); });
}

void StageAutopilot::Start() {
  IngameActorManager* manager = IngameActorManager::instance();
  auto spawn = [manager](int i) {
    engine::Transform* t = manager ? manager->GetRespawnPoint(i, Vector3()) : nullptr;
    // A set spawn point of that index wins over the respawn point; with neither, actors stand in a
    // row two units apart, so index 3 lands at (6, 0.1, -4).
    if (manager && i < static_cast<int>(manager->spawnPoints.size()) && manager->spawnPoints[static_cast<std::size_t>(i)])
      t = manager->spawnPoints[static_cast<std::size_t>(i)].get();
    return t ? t->position() : Vector3(static_cast<float>(i) * 2.0f, 0.1f, -4.0f);
  };
  player = SpawnActor(playerTemplate, spawn(0), 0.0f, true, "player");
  for (int i = 0; i < computerPlayers; ++i)
    if (ActorController* cpu = SpawnActor(computerTemplate, spawn(i + 1), 0.0f, false, "cpu" + std::to_string(i + 1)))
      computers.emplace_back(cpu);
  punchTarget = SpawnActor(playerTemplate, Vector3(4.0f, 0.05f, 0.0f), 180.0f, false, "target");
  StartRoutine(Course());
}

// Clears the stick and East first, so that input left from the last station does not move the
// actor off its new spot. North is not touched here.
engine::Routine StageAutopilot::Place(Vector3 position, float yaw) {
  Stick(Vector3());
  ScriptedInput::Release(GamepadButton::East);
  if (ActorController* p = player.get()) {
    if (p->mover) p->mover->SetPosition(position, Quaternion::Euler(0, yaw, 0));
  }
  co_await engine::Seconds{0.5};
}

// The stick stays as set when the wait ends: the next Stick or Hold must change it, and Hold({},
// t) is the way to stand still.
engine::Routine StageAutopilot::Hold(Vector3 stick, float seconds) {
  Stick(stick);
  co_await engine::Seconds{seconds};
}

engine::Routine StageAutopilot::Course() {
  // A spawner without a room lets the local actor go at once.
  co_await engine::NextFrame{};
  if (IngameActorManager* m = IngameActorManager::instance()) m->LoadSelfPlayer();
  // This wait has no time limit; it also ends when the player is gone, which the check below then
  // catches.
  co_await engine::Until{[this] { return !player || player->isReady(); }};
  ActorController* p = player.get();
  if (!p || !p->mover) co_return;
  ActorMover* mover = p->mover.get();
  // Ends when pred holds or more than limit seconds have passed since the call, so a station that
  // misses its goal cannot stall the course. Nothing marks a timeout; the station's records have
  // to show it.
  auto timed = [](float limit, std::function<bool()> pred) {
    float start = engine::Time::time();
    return engine::Until{[=] { return pred() || engine::Time::time() - start > limit; }};
  };

  Record(p, "station run");
  co_await Hold({0, 0, 1}, 1.0f);
  Record(p, "station turn");
  co_await Hold({1, 0, 0}, 0.6f);
  co_await Hold({}, 0.3f);

  Record(p, "station step");
  co_await Place({-10, 0.05f, -12}, 0);
  Stick({0, 0, 1});
  co_await engine::Seconds{0.7};
  ScriptedInput::Press(GamepadButton::East);
  co_await engine::Seconds{0.3};
  ScriptedInput::Release(GamepadButton::East);
  co_await engine::Seconds{1.0};
  co_await Hold({}, 0.5f);
  Record(p, engine::text::Format("on step {0:F2}", p->transform()->position().y));

  Record(p, "station ledge");
  co_await Place({-10, 0.05f, 4.8f}, 0);
  Stick({0, 0, 1});
  co_await timed(2.0f, [mover] { return mover->climbState() == ActorMover::ClimbState::Grab; });
  Stick({});
  co_await engine::Seconds{0.6};
  Stick({0, 0, 1});
  // An actor that did not grab and is still Idle passes this at once; the height logged below
  // helps to tell the two cases apart.
  co_await timed(3.0f, [mover] { return mover->climbState() == ActorMover::ClimbState::Idle; });
  co_await Hold({}, 0.5f);
  Record(p, engine::text::Format("on ledge {0:F2}", p->transform()->position().y));

  Record(p, "station dive");
  Stick({0, 0, 1});
  co_await engine::Seconds{0.3};
  ScriptedInput::Press(GamepadButton::East);
  co_await engine::Seconds{0.1};
  ScriptedInput::Release(GamepadButton::East);
  co_await timed(1.5f, [mover] { return mover->CanDive(); });
  // The same button jumps from the ground and dives in the air, so the second press waits for
  // CanDive, or 1.5 s at most.
  ScriptedInput::Press(GamepadButton::East);
  co_await engine::Seconds{0.1};
  ScriptedInput::Release(GamepadButton::East);
  // Idle alone is not enough, as the actor may still be in the air when the dive state ends.
  co_await timed(3.0f, [mover] { return mover->diveState == ActorMover::DiveState::Idle && !mover->isFlying; });
  co_await Hold({}, 0.5f);

  Record(p, "station punch");
  co_await Place({4, 0.05f, -1.0f}, 0);
  // The target goes back to its mark, as it may have been moved since Start; it then stands one
  // unit from the player, face to face.
  if (ActorController* target = punchTarget.get(); target && target->mover)
    target->mover->SetPosition({4, 0.05f, 0.0f}, Quaternion::Euler(0, 180, 0));
  co_await engine::Seconds{0.5};
  ScriptedInput::Press(GamepadButton::North);
  co_await engine::Seconds{0.1};
  ScriptedInput::Release(GamepadButton::North);
  co_await engine::Seconds{1.5};

  Record(p, "station pier");
  co_await Place({0, 7.05f, 17.5f}, 180);
  co_await engine::Seconds{0.5};
  Stick({0, 0, -1});
  co_await timed(3.0f, [mover] { return mover->isFall; });
  Stick({});
  // The fall must have begun first: without the wait above, this one could pass before the actor
  // leaves the pier.
  co_await timed(3.0f, [mover] { return !mover->isFall; });
  co_await engine::Seconds{0.5};
  Record(p, engine::text::Format("after fall {0:F2}", p->transform()->position().y));

  Record(p, "station goal");
  co_await Place({8, 0.05f, 13}, 0);
  Stick({0, 0, 1});
  co_await timed(3.0f, [p] { return p->isFinished; });
  Stick({});
  Record(p, "course done");
  // Set after the last record, so a reader that sees isDone finds the course's own records
  // complete in events.
  isDone = true;
  if (quitWhenDone) engine::Log::Info("StageAutopilot > quit");
}

void StageAutopilot::VisitFields(engine::FieldVisitor& v) {
  Behaviour::VisitFields(v);
  v("playerTemplate", playerTemplate)("computerTemplate", computerTemplate)("computerPlayers", computerPlayers);
  v("quitWhenDone", quitWhenDone);
}
