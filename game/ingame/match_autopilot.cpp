/*
 * Plays a round with no one at the controls and keeps its outcome for a reader. Update steers the
 * left stick from the local actor's position towards the goal, frame by frame. The match's events,
 * subscribed in Start, drive the log and end in OnResult, which fills the standings, sets isDone
 * and may arm the quit time. Update later sees that time pass and ends the application.
 */
#include "game/ingame/match_autopilot.h"

#include <cmath>

#include "engine/core/component_registry.h"
#include "engine/core/log.h"
#include "engine/core/transform.h"
#include "engine/input/input.h"
#include "engine/platform/application.h"
#include "engine/text/format.h"
#include "engine/time/time.h"
#include "game/actor/actor_controller.h"
#include "game/ingame/ingame_actor_manager.h"
#include "game/ingame/ingame_lobby.h"
#include "game/ingame/ingame_manager.h"
#include "game/network/ingame_mode.h"
#include "game/ingame/ingame_timer.h"

ENGINE_REGISTER_COMPONENT(MatchAutopilot, "MatchAutopilot");

using Project::Networking::LobbyMainConnect;

void MatchAutopilot::Start() {
  IngameManager* manager = IngameManager::instance();
  // With no match nothing is subscribed, so OnResult never runs and the quit time is never armed.
  if (!manager) {
    engine::Log::Warning("MatchAutopilot > the scene has no match");
    return;
  }
  manager->onChangeReady.Add(this, &MatchAutopilot::OnChangeReady);
  manager->onFinishedUserId.Add(this, &MatchAutopilot::OnFinishedUserId);
  manager->onResult.Add(this, &MatchAutopilot::OnResult);
  subscribed_ = true;
  engine::Log::Info("MatchAutopilot > mode " + IngameConfig::GetGameModeTypeName(IngameConfig::gameMode));
}

void MatchAutopilot::OnDestroy() {
  // Nothing to undo if Start found no match. The manager is looked up again because it may be gone
  // before this object.
  if (!subscribed_) return;
  if (IngameManager* manager = IngameManager::instance()) {
    manager->onChangeReady.Remove(this, &MatchAutopilot::OnChangeReady);
    manager->onFinishedUserId.Remove(this, &MatchAutopilot::OnFinishedUserId);
    manager->onResult.Remove(this, &MatchAutopilot::OnResult);
  }
}

void MatchAutopilot::Update() {
  // A negative time means not armed. This check stands before the early return below, so the quit
  // still happens once the player has finished or the match is gone. Unscaled time keeps it
  // running if the game's time is slowed or stopped.
  if (quitAt_ >= 0.0 && engine::Time::unscaledTimeAsDouble() >= quitAt_) {
    // Disarmed first, so the quit is asked for once and not on each later frame.
    quitAt_ = -1.0;
    engine::Log::Info("MatchAutopilot > quit");
    engine::Application::Quit();
  }
  IngameManager* manager = IngameManager::instance();
  ActorController* self = ActorController::instance();
  IngameActorManager* roster = IngameActorManager::instance();
  if (!manager || !self || !roster || !manager->isInterfaceReady || self->isFinished) {
    // The stick is centred rather than left alone, so the last direction does not stay set after
    // the round.
    engine::ScriptedInput::SetStick(engine::GamepadStick::Left, engine::Vector2());
    return;
  }
  engine::Vector3 to = roster->GetGoalPoint()->position() - self->transform()->position();
  // Height is dropped, so a goal straight above or below counts as reached and the stick gets a
  // pure ground direction.
  to.y = 0.0f;
  engine::Vector2 stick;
  // Compares squared lengths, so 4 means a distance of 2. An offset of (3, 0, 4) gives 25, so the
  // stick becomes (0.6, 0.8); an offset of (1, 0, 1) gives 2 and starts the circling.
  if (to.sqrMagnitude() > 4.0f) {
    stick = engine::Vector2(to.x, to.z).normalized();
  } else {
    // At the goal point (a survival stage's is a seat): walk a small circle, never idle.
    const float a = static_cast<float>(engine::Time::timeAsDouble()) * 3.0f;
    // The angle grows by 3 radians a second, a full turn in about 2.1 seconds, with the stick
    // always at full tilt.
    stick = engine::Vector2(std::cos(a), std::sin(a));
  }
  engine::ScriptedInput::SetStick(engine::GamepadStick::Left, stick);
}

void MatchAutopilot::OnChangeReady(bool ready) {
  IngameTimer* timer = IngameTimer::instance();
  engine::Log::Info(engine::text::Format("MatchAutopilot > round {0}, {1} s", ready ? "starts" : "ends",
                                         timer ? timer->timeInt() : 0));
}

void MatchAutopilot::OnFinishedUserId(const std::string& userId) {
  LobbyMainConnect* lobby = LobbyMainConnect::instance();
  const LobbyMainConnect::EntryPlayer* entry = lobby ? lobby->FindEntry(userId) : nullptr;
  // A user id without a lobby entry has no score to show, so the notice is skipped.
  if (!entry) return;
  engine::Log::Info(engine::text::Format("MatchAutopilot > {0} {1}, round rank {2}", userId,
                                         entry->scoreStatus.IsRoundClear ? "cleared" : "out",
                                         entry->scoreStatus.roundRank));
}

void MatchAutopilot::OnResult() {
  LobbyMainConnect* lobby = LobbyMainConnect::instance();
  if (!lobby) return;
  engine::Log::Info(engine::text::Format("MatchAutopilot > round {0} scored", lobby->roomStatus.roundCount));
  ActorController* self = ActorController::instance();
  roundsScored = lobby->roomStatus.roundCount;
  // Each scored round replaces the standings, so they hold the latest round only.
  standings.clear();
  for (const auto& e : lobby->entryPlayers) {
    engine::Log::Info(engine::text::Format("MatchAutopilot > {0}: round rank {1}, score {2}, rank {3}", e->userId,
                                           e->scoreStatus.roundRank, IngameLobby::score(e->scoreStatus),
                                           e->scoreStatus.rank));
    // The values fill Standing by position, so a change to the order of its fields must be made
    // here too. With no local actor, no entry is marked as self.
    standings.push_back({e->userId, self && self->userId() == e->userId, e->scoreStatus.IsRoundClear,
                         e->scoreStatus.roundRank, IngameLobby::score(e->scoreStatus), e->scoreStatus.rank});
  }
  // Set after the list is filled, so a reader that waits for isDone finds complete standings.
  isDone = true;
  // If the round is scored at 100.0, the quit comes on the first Update at or after 102.0.
  if (quitWhenDone) quitAt_ = engine::Time::unscaledTimeAsDouble() + 2.0;
}

void MatchAutopilot::VisitFields(engine::FieldVisitor& v) {
  Behaviour::VisitFields(v);
  v("quitWhenDone", quitWhenDone);
}
