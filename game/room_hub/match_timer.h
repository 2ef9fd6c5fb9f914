#pragma once
// MatchTimer: the countdown of a gathering room (how long a match room waits for players, how
// long a party waits for invited friends). Every client counts down; the master publishes each
// new whole second as "roomTimer" and the others take it over. At zero the master raises
// onMatchTimeout (a client that is not the master waits at zero until it becomes master) and,
// when asked, closes the room with "timeoutMsg". One per client, like the room hub: it answers
// to the hub of the client that made it.
#include <memory>

#include "engine/core/event.h"
#include "engine/time/routine.h"
#include "game/core/singleton_behaviour.h"
#include "game/room_hub/lobby_main_connect.h"

namespace Project::Networking {

class NetworkClientContext;

class MatchTimer : public SingletonBehaviour<MatchTimer> {
 public:
  engine::Event<> onMatchTimeout;

  float delayTime() const { return delayTime_; }
  bool isTimeoutClose() const { return isTimeoutClose_; }
  // Seconds left; negative: no time set.
  float currentTime() const { return currentTime_; }
  // Whole seconds rounded up; -1 when no time is set.
  int currentTimeInt() const;
  bool IsTimeValid() const { return currentTime_ >= 0.0f; }
  bool IsRunningMatchTimer() const { return countdown_.running(); }
  bool IsActiveTimer() const { return IsRunningMatchTimer(); }

  // The timer of the current client; none when it has none.
  static MatchTimer* instance();
  static bool hasInstance() { return instance() != nullptr; }

  void StartMatchTimer(float time, bool isTimeoutAutoClose);
  // A running countdown is only ever shortened; otherwise (or for a negative time) it restarts.
  void UpdateMatchTimer(float time);
  void StopMatchTimer();
  void SetDelayTime(float value) { delayTime_ = value; }
  void OnTimeoutClose();
  // Debugging aid: a minute more, published through the room hub.
  void DebugAddMinute();

  void Awake() override;
  void Start() override;
  void OnDestroy() override;

 private:
  engine::Routine Countdown();
  engine::Routine TimeoutClose();
  void CloseOnTimeout();
  void LobbyMainConnect_onError(const std::string& message);
  void LobbyMainConnect_onJoinRoom(bool joined);
  void LobbyMainConnect_onUpdateRoomProperty(LobbyMainConnect::PropertyType type);
  LobbyMainConnect* hub() const;
  // Follows the client's current room hub (a new hub replaces the last one).
  void SubscribeHub();
  void UnsubscribeHub();

  float delayTime_ = 0.0f;
  bool isTimeoutClose_ = false;
  engine::RoutineHandle countdown_;
  float currentTime_ = 0.0f;
  std::weak_ptr<NetworkClientContext> home_;
  engine::Ref<LobbyMainConnect> subscribed_;
};

}  // namespace Project::Networking
