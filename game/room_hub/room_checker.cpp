/*
 * Looks for recruiting rooms at intervals while checking is switched on. Update starts
 * CheckProcess, which uses the client's hub or instantiates one, waits for the lobby, asks for the
 * rooms, waits for the list event and then gives the hub up through TakeDown. busy_ keeps two
 * checks from overlapping and tells StopProcess when the last one is over. The hub's events reach
 * the waiting routine only through the flags isCountUpdated and isError, and clearing
 * checkEnabled_ ends its waits early.
 */
#include "game/room_hub/room_checker.h"

#include "engine/core/component_registry.h"
#include "engine/core/log.h"
#include "engine/core/object_api.h"
#include "engine/core/resources.h"
#include "engine/time/time.h"
#include "game/backend/core/gs_manager.h"

ENGINE_REGISTER_COMPONENT(Project::Networking::RoomChecker, "RoomChecker");

namespace Project::Networking {

namespace {
// Changes a count kept by the GsManager, so each +1 needs its -1; StopProcess brackets its wait
// with the pair.
void AddBusy(int delta) {
  if (GsManager* gs = GsManager::instance()) gs->busyCount(gs->busyCount() + delta);
}
}  // namespace

// The event goes out before the field changes, so a listener must use the value it is handed:
// checkEnabled_ still holds the old one. busy() works in the same order.
void RoomChecker::checkEnabled(bool value) {
  onCheck.Invoke(value);
  checkEnabled_ = value;
}

void RoomChecker::busy(bool value) {
  onBusy.Invoke(value);
  busy_ = value;
}

// The setter raises onCheck, so a screen hears every start, a repeated one too.
void RoomChecker::StartChecking() { checkEnabled(true); }

engine::RoutineHandle RoomChecker::StopChecking(std::function<void()> onDone) {
  return StartRoutine(StopProcess(std::move(onDone)));
}

engine::Routine RoomChecker::StopProcess(std::function<void()> onDone) {
  // Checking is already off, so onDone runs at once and the busy count is left alone.
  if (!checkEnabled_) {
    if (onDone) onDone();
    co_return;
  }
  AddBusy(1);
  // Makes the wait loops in CheckProcess give up. busy_ falls only in TakeDown, and for a hub made
  // by the check only once its teardown is reported, so onDone comes after that.
  checkEnabled(false);
  while (busy_) co_await engine::NextFrame{};
  AddBusy(-1);
  if (onDone) onDone();
}

void RoomChecker::Update() {
  if (!checkEnabled_) return;
  timer -= engine::Time::deltaTime();
  if (timer > 0.0f) return;
  // If the last check is still running, this turn is dropped and not queued; the next try comes a
  // full checkInterval later.
  if (!busy_) StartRoutine(CheckProcess());
  timer = checkInterval;
}

engine::Routine RoomChecker::CheckProcess() {
  {
    auto scope = Here();
    // Set before the first wait, so Update cannot start a second check meanwhile.
    busy(true);
    if (!LobbyMainConnect::instance()) {
      auto t = engine::Resources::LoadTemplate(lobbyTemplateName);
      if (!t) {
        engine::Log::Warning("RoomChecker.CheckProcess > no template '" + lobbyTemplateName + "'");
        busy(false);
        co_return;
      }
      engine::Instantiate(*t);
      if (LobbyMainConnect* hub = LobbyMainConnect::instance()) {
        hub->isErrorNoMessage = true;
        // Marks the hub as the checker's own. TakeDown destroys only such a hub and leaves one
        // that was there before alone.
        instanced = true;
      }
    }
    // Attached before connecting, so that an error during the connection is heard and ends the
    // wait.
    SetLobbyEvents(true);
    if (LobbyMainConnect* hub = LobbyMainConnect::instance()) hub->ConnectLobby(false);
  }
  // Looks the hub up again on each frame, because it may disappear between two of them; a missing
  // hub ends the wait.
  auto connecting = [this] {
    auto scope = Here();
    LobbyMainConnect* hub = LobbyMainConnect::instance();
    return hub && !hub->inLobby() && !hub->inRoom() && checkEnabled_ && !isError;
  };
  while (connecting()) co_await engine::NextFrame{};
  {
    auto scope = Here();
    LobbyMainConnect* hub = LobbyMainConnect::instance();
    if (checkEnabled_ && hub) hub->FindRoomCount();
  }
  auto listing = [this] {
    auto scope = Here();
    LobbyMainConnect* hub = LobbyMainConnect::instance();
    // Leaving both lobby and room also ends this wait, since a list might then never arrive.
    return hub && !isCountUpdated && checkEnabled_ && !isError && (hub->inLobby() || hub->inRoom());
  };
  while (listing()) co_await engine::NextFrame{};
  auto scope = Here();
  // Cleared for the next check, whose wait for the list would otherwise end before its own list
  // had come.
  isCountUpdated = false;
  SetLobbyEvents(false);
  TakeDown();
}

// Opens no client scope, so the caller has to hold one; CheckProcess does.
void RoomChecker::TakeDown() {
  LobbyMainConnect* hub = LobbyMainConnect::instance();
  if (instanced && hub) {
    instanced = false;
    // The checker may be gone when the teardown reports back, hence the Ref instead of a plain
    // this. busy_ stays true until then, so no new check starts on a hub that is being destroyed.
    hub->DisconnectAndDestroy(true, [self = engine::Ref<RoomChecker>(this)] {
      if (RoomChecker* checker = self.get()) {
        checker->busy(false);
        checker->isError = false;
      }
    });
    return;
  }
  instanced = false;
  busy(false);
}

void RoomChecker::SetLobbyEvents(bool enable) {
  LobbyMainConnect* hub = LobbyMainConnect::instance();
  if (!hub) {
    // With no hub there is nothing to detach from. Resetting the flag lets the next hub be
    // attached.
    attachEvents = false;
    return;
  }
  // Keeps the handlers from being added twice to the same hub.
  if (enable == attachEvents) return;
  attachEvents = enable;
  if (enable) {
    hub->onRecruitingRoomList.Add(this, &RoomChecker::LobbyMainConnect_onRecruitingRoomList);
    hub->onError.Add(this, &RoomChecker::LobbyMainConnect_onError);
  } else {
    hub->onRecruitingRoomList.Remove(this, &RoomChecker::LobbyMainConnect_onRecruitingRoomList);
    hub->onError.Remove(this, &RoomChecker::LobbyMainConnect_onError);
  }
}

void RoomChecker::LobbyMainConnect_onRecruitingRoomList(const PhotonManager::RoomList& rooms) {
  onRecruitingRoomList.Invoke(rooms);
  isCountUpdated = true;
}

void RoomChecker::LobbyMainConnect_onError(const std::string&) { isError = true; }

void RoomChecker::OnDestroy() {
  ClientSingleton<RoomChecker>::OnDestroy();
  auto scope = Here();
  SetLobbyEvents(false);
}

void RoomChecker::VisitFields(engine::FieldVisitor& v) {
  ClientSingleton<RoomChecker>::VisitFields(v);
  v("lobbyTemplateName", lobbyTemplateName)("checkInterval", checkInterval);
}

}  // namespace Project::Networking
