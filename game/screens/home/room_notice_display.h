#pragma once
// RoomNoticeDisplay: the home screen's list of rooms that are recruiting players. The room
// checker of the room hub passes each lobby listing here; at most ten rooms are shown, one row
// per room with its mode and player count, and a tapped row is reported to the hub, which
// starts that mode. Rows are matched by room name, so a room keeps its row while it is listed.
#include <vector>

#include "engine/core/event.h"
#include "engine/core/ref.h"
#include "game/core/singleton_behaviour.h"
#include "game/network/ingame_mode.h"
#include "game/presentation/ui_collection.h"
#include "services/net/room_types.h"

class RoomNoticeDisplay : public SingletonBehaviour<RoomNoticeDisplay> {
 public:
  struct RoomStatus {
    IngameMode gameMode = IngameMode::None;
  };
  static constexpr int maxDiplay = 10;
  // The lobby filter key that carries a room's mode.
  static constexpr const char* modeProperty = "C0";

  engine::Event<const RoomStatus&> onRoomClick;
  std::vector<engine::Ref<UICollection>> cashedList;
  engine::Ref<UICollection> systemUI;
  engine::Ref<engine::Transform> root;
  engine::Ref<UICollection> noticeUI;
  // Whether the rows can be tapped now (the room checker's state).
  bool checkEnabled = true;

  // The room's mode from its "C0", None when absent or not a mode.
  static IngameMode RoomMode(const svc::net::RoomListEntry& room);

  void UpdateRoomList(const std::vector<svc::net::RoomListEntry>& rooms);
  void Instance_onBusy(bool busy);
  void Instance_onCheck(bool check);
  void OnRoomClick(UICollection* row, RoomStatus status);

  void Awake() override;
  void Start() override;
  void OnDestroy() override;
  void VisitFields(engine::FieldVisitor& v) override;

 private:
  UICollection* FindRow(const std::string& name) const;
  void DestroyRow(std::size_t index);
};
