#pragma once
// TeamMaking: the home screen's party. Inviting a friend opens a party room (found only by its
// join code) on the first invitation and sends the friend a mail with the code and an expiry,
// with a push (GsInbox::SendInviteMail); cancelling sends a mail that withdraws it. An invited
// friend accepts by joining with the received code, declines by deleting the mail; anyone can
// leave. The party is shown as figures on the screen's seats (the local player's own character
// on the first), each with a floating name plate that shows whether the member is ready.
// One per client (ClientSingleton).
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "engine/core/event.h"
#include "engine/core/fields.h"
#include "engine/core/ref.h"
#include "engine/time/routine.h"
#include "game/backend/services/gs_inbox.h"
#include "game/network/client_singleton.h"
#include "game/room_hub/lobby_main_connect.h"

class ActorController;
class SpawnPoint;
class TargetToScreenPositioner;
class UICollection;

namespace engine {
class SceneObject;
class Transform;
}  // namespace engine

namespace Project::Networking {

class TeamMaking : public ClientSingleton<TeamMaking> {
 public:
  // One seat of the party screen.
  struct UserInfo {
    std::shared_ptr<LobbyMainConnect::EntryPlayer> entry;
    engine::Ref<ActorController> ct;
    engine::Ref<TargetToScreenPositioner> pointer;
    engine::Ref<SpawnPoint> spawnPt;
    std::string userId() const { return entry ? entry->userId : std::string(); }
  };

  engine::Event<bool> onJoinRoom;
  engine::Event<> onUpdatePlayerState;
  engine::Event<int> onEntryPlayer;
  engine::Event<> onErrorComplated;
  engine::Event<LobbyMainConnect::PropertyType> onUpdateRoomProperty;

  // ---- designer fields ----
  std::string lobbyTemplateName = "lobbyMainConnection";
  engine::Ref<engine::Transform> otherNameRoot;
  // The name plate: a TargetToScreenPositioner with a UICollection of "name", "shadow", "ready".
  engine::Ref<engine::SceneObject> otherNameTemplate;
  std::string entrySe;

  std::vector<UserInfo> teamUsers;
  engine::Ref<UICollection> teamCollect;
  bool isCallbackEnabled = false;

  // The display's list of name markers, which the party's name plates join and leave: the in-game
  // display (IngameUI, game/screens/match_hud) sets both when its library starts.
  static inline void (*addNameMarker)(TargetToScreenPositioner* marker) = nullptr;
  static inline void (*removeNameMarker)(TargetToScreenPositioner* marker) = nullptr;

  // ---- queries ----
  LobbyMainConnect* lobby() const;
  bool InRoom() const;
  bool isMaster() const;
  bool isOther() const;
  static bool offlineMode();
  const GsInbox::InvaiteMailData* recvInviteMail() const;
  static int matchingTime() { return GsInbox::inviteTimeLimitSecond; }
  float currentMatchingTimer() const;
  bool isError() const;
  UserInfo* GetTeamUserInfo(const std::string& userId);
  bool IsInvited(const std::string& userId) const;
  bool IsMaxInvite() const;

  // ---- operations ----
  void CreateLobby();
  void SetEventCallbacks(bool enable);
  engine::Routine InviteParty(std::string sendUserId, std::int64_t expiresAt);
  engine::Routine CancelInvite(std::string sendUserId);
  engine::Routine CancelInviteAll();
  engine::Routine EntryInviteParty(std::function<void(bool)> onResult);
  engine::Routine LeaveInviteParty();
  engine::Routine DeleteInviteMail();

  // ---- seats ----
  void AddMember(const std::shared_ptr<LobbyMainConnect::EntryPlayer>& entry);
  void RemoveMember(const LobbyMainConnect::EntryPlayer& entry);
  void CreateOtherActor(const LobbyMainConnect::EntryPlayer& entry, UserInfo* seat);
  void CreateOtherName(UserInfo& seat);
  void DeleteOtherName(UserInfo& seat);

  void Start() override;
  void OnDestroy() override;
  void VisitFields(engine::FieldVisitor& v) override;

 private:
  engine::Routine SendPartyInvite(std::string sendUserId, std::int64_t expiresAt);
  void LobbyMainConnect_onJoinRoom(bool joined) { onJoinRoom.Invoke(joined); }
  void LobbyMainConnect_onEntryPlayer(LobbyMainConnect::EntryPlayer& entry, int change);
  void LobbyMainConnect_onUpdatePlayer(LobbyMainConnect::EntryPlayer& entry, LobbyMainConnect::PropertyType type);
  void LobbyMainConnect_onErrorCompleted();
  void LobbyMainConnect_onUpdateRoomProperty(LobbyMainConnect::PropertyType type) { onUpdateRoomProperty.Invoke(type); }
  void UserItems_onSaved();
  void RefreshReady(UserInfo& seat);
  void RemoveAllMembers();
};

}  // namespace Project::Networking
