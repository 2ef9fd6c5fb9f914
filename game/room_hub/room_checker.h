#pragma once
// RoomChecker: tells the home screen that players wait in open match rooms. While checking is
// on, every checkInterval seconds it connects a room hub when none runs (one of its own, with
// errors kept silent), lists the rooms open for recruiting, reports them, and takes its own
// connection down again. Stopping waits for a running check to end. One per client.
#include <functional>
#include <string>

#include "engine/core/event.h"
#include "engine/core/fields.h"
#include "engine/time/routine.h"
#include "game/network/client_singleton.h"
#include "game/network/photon_manager.h"
#include "game/room_hub/lobby_main_connect.h"

namespace Project::Networking {

class RoomChecker : public ClientSingleton<RoomChecker> {
 public:
  engine::Event<const PhotonManager::RoomList&> onRecruitingRoomList;
  engine::Event<bool> onBusy;
  engine::Event<bool> onCheck;
  // Designer fields.
  std::string lobbyTemplateName = "lobbyMainConnection";
  float checkInterval = 10.0f;

  float timer = 0.0f;
  bool isCountUpdated = false;
  bool instanced = false;
  bool attachEvents = false;
  bool isError = false;

  bool checkEnabled() const { return checkEnabled_; }
  // Raises onCheck with the new value before it is stored.
  void checkEnabled(bool value);
  bool busy() const { return busy_; }
  // Raises onBusy with the new value before it is stored.
  void busy(bool value);

  void StartChecking();
  // Starts StopProcess and returns it, so the caller can wait for it.
  engine::RoutineHandle StopChecking(std::function<void()> onDone);
  engine::Routine StopProcess(std::function<void()> onDone);

  void Update() override;
  void OnDestroy() override;
  void VisitFields(engine::FieldVisitor& v) override;

 private:
  engine::Routine CheckProcess();
  void SetLobbyEvents(bool enable);
  void TakeDown();
  void LobbyMainConnect_onRecruitingRoomList(const PhotonManager::RoomList& rooms);
  void LobbyMainConnect_onError(const std::string& message);

  bool checkEnabled_ = false;
  bool busy_ = false;
};

}  // namespace Project::Networking
