/*
 * Runs the countdown as a single routine that lowers currentTime_ frame by frame and then waits at
 * zero until this client is the master. The hub carries the whole seconds between clients: the
 * master's Countdown writes them with SetRoomTimer, and on the others the property event puts them
 * into currentTime_. Everything reaches the hub through home_, the client context stored in Awake,
 * so hub() is null before that and once the context is gone. A hub error or a failed join stops
 * the countdown.
 */
#include "game/room_hub/match_timer.h"

#include <cmath>

#include "engine/core/component_registry.h"
#include "engine/time/time.h"
#include "game/network/network_client_context.h"
#include "game/presentation/scene_loading_manager.h"

ENGINE_REGISTER_COMPONENT(Project::Networking::MatchTimer, "MatchTimer");

namespace Project::Networking {

// Rounding up means 0 shows only when the time is really over: 0.2 seconds still read as 1.
int MatchTimer::currentTimeInt() const {
  return currentTime_ < 0.0f ? -1 : static_cast<int>(std::ceil(currentTime_));
}

MatchTimer* MatchTimer::instance() { return NetworkClientContext::Current().matchTimer.get(); }

LobbyMainConnect* MatchTimer::hub() const {
  auto home = home_.lock();
  return home ? home->roomHub.get() : nullptr;
}

void MatchTimer::StartMatchTimer(float time, bool isTimeoutAutoClose) {
  // The screen's timer is there before its room hub: the users set a time once they are in a room.
  SubscribeHub();
  // The old routine has to go first, or two of them would take time off the same currentTime_.
  StopMatchTimer();
  isTimeoutClose_ = isTimeoutAutoClose;
  currentTime_ = time;
  // A negative time is stored but starts nothing. Zero does start the routine, which goes straight
  // to the timeout step.
  if (time >= 0.0f) countdown_ = StartRoutine(Countdown());
}

void MatchTimer::UpdateMatchTimer(float time) {
  if (time >= 0.0f && IsRunningMatchTimer()) {
    // With 20 seconds left, 30 changes nothing and 10 takes effect. The running countdown keeps
    // its isTimeoutClose_, whereas the restart below turns it off.
    currentTime_ = std::min(currentTime_, time);
    return;
  }
  StartMatchTimer(time, false);
}

// Only the routine ends; currentTime_ keeps its value, so IsTimeValid can still be true for a
// stopped timer.
void MatchTimer::StopMatchTimer() {
  if (countdown_.running()) StopRoutine(countdown_);
  countdown_ = {};
}

void MatchTimer::OnTimeoutClose() {
  if (hub()) StartRoutine(TimeoutClose());
}

void MatchTimer::DebugAddMinute() {
  NetworkClientContext::Scope scope(home_.lock());
  if (LobbyMainConnect* h = hub()) h->SetRoomTimer(currentTimeInt() + 60);
}

engine::Routine MatchTimer::Countdown() {
  // The last whole second seen. Comparing against it makes the master publish once per second
  // instead of every frame: from 30, nothing is sent until the time reaches 29.
  int published = currentTimeInt();
  while (currentTime_ > 0.0f) {
    {
      // Opened anew in each pass and closed before the wait, so this client does not stay the
      // current one while other code runs between frames.
      NetworkClientContext::Scope scope(home_.lock());
      LobbyMainConnect* h = hub();
      if (!h || h->isError) co_return;
      // The delay is used up first, and currentTime_ stands still until it is gone.
      if (delayTime_ > 0.0f) {
        delayTime_ -= engine::Time::deltaTime();
      } else {
        // Held at 0, because a negative value means that no time is set.
        currentTime_ = std::max(0.0f, currentTime_ - engine::Time::deltaTime());
        if (currentTimeInt() != published) {
          published = currentTimeInt();
          if (h->isMaster()) h->SetRoomTimer(published);
        }
      }
    }
    // No wait once zero is reached, so a master goes on to the timeout in the same frame.
    if (currentTime_ > 0.0f) co_await engine::NextFrame{};
  }
  // At zero only the master calls time; a client that becomes master later calls it then.
  while (true) {
    {
      NetworkClientContext::Scope scope(home_.lock());
      LobbyMainConnect* h = hub();
      if (!h) co_return;
      if (h->isMaster()) {
        // While this client waited without being master, a roomTimer update could have raised the
        // value again.
        currentTime_ = 0.0f;
        h->SetRoomTimer(0);
        // Cleared before the event: a listener may call StartMatchTimer, whose StopMatchTimer
        // would otherwise stop the very routine that is raising the event.
        countdown_ = {};
        onMatchTimeout.Invoke();
        if (isTimeoutClose_) OnTimeoutClose();
        co_return;
      }
    }
    co_await engine::NextFrame{};
  }
}

// Lets a running scene load finish before the room is closed; the extra half second is spent only
// if there was a load to wait for.
engine::Routine MatchTimer::TimeoutClose() {
  bool waited = false;
  while (SceneLoadingManager::isLoading()) {
    waited = true;
    co_await engine::NextFrame{};
  }
  if (waited) co_await engine::Seconds{0.5f};
  CloseOnTimeout();
}

// Apart from the routine: a client scope held in a coroutine frame trips one compiler's
// coroutine lowering.
void MatchTimer::CloseOnTimeout() {
  NetworkClientContext::Scope scope(home_.lock());
  LobbyMainConnect* h = hub();
  // A hub that has already failed keeps its first error instead of getting a timeout on top.
  if (h && !h->isError) h->OnError("timeoutMsg");
}

// ---- the room hub's events ----

void MatchTimer::LobbyMainConnect_onError(const std::string&) { StopMatchTimer(); }

void MatchTimer::LobbyMainConnect_onJoinRoom(bool joined) {
  if (!joined) StopMatchTimer();
}

void MatchTimer::LobbyMainConnect_onUpdateRoomProperty(LobbyMainConnect::PropertyType type) {
  LobbyMainConnect* h = hub();
  // The master skips its own value: writing a published 13 back over 12.98 would undo part of its
  // count.
  if (type == LobbyMainConnect::PropertyType::RoomTimer && h && !h->isMaster())
    currentTime_ = static_cast<float>(h->roomStatus.timer);
}

// ---- lifetime ----

void MatchTimer::Awake() {
  // One per client, as the hub: the first registers, a later one falls silent.
  NetworkClientContext& ctx = NetworkClientContext::Current();
  if (ctx.matchTimer && ctx.matchTimer.get() != this) {
    // This timer never gets a home_, so its hub() stays null and it subscribes to nothing.
    enabled(false);
    return;
  }
  ctx.matchTimer = this;
  home_ = NetworkClientContext::CurrentShared();
}

void MatchTimer::Start() { SubscribeHub(); }

void MatchTimer::SubscribeHub() {
  LobbyMainConnect* h = hub();
  // Called from Start and from every StartMatchTimer, so it must not attach twice to the same hub.
  if (!h || h == subscribed_.get()) return;
  UnsubscribeHub();
  subscribed_ = h;
  h->onError.Add(this, &MatchTimer::LobbyMainConnect_onError);
  h->onJoinRoom.Add(this, &MatchTimer::LobbyMainConnect_onJoinRoom);
  h->onUpdateRoomProperty.Add(this, &MatchTimer::LobbyMainConnect_onUpdateRoomProperty);
}

void MatchTimer::UnsubscribeHub() {
  // Goes by the hub that was subscribed, not by hub(), which may already name its successor.
  if (LobbyMainConnect* h = subscribed_.get()) {
    h->onError.RemoveAll(this);
    h->onJoinRoom.RemoveAll(this);
    h->onUpdateRoomProperty.RemoveAll(this);
  }
  subscribed_ = nullptr;
}

void MatchTimer::OnDestroy() {
  // Gives up the registration only if it is its own; a silenced second timer must not remove the
  // first.
  if (auto home = home_.lock(); home && home->matchTimer.get() == this) home->matchTimer = nullptr;
  UnsubscribeHub();
}

}  // namespace Project::Networking
