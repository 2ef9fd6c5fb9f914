#pragma once
// LobbyMainConnect: the game's room hub, one per running game, on the object that also carries
// PhotonManager (template "lobbyMainConnection"). It owns the entries of the current room
// (human and computer players, with their score records), the local copy of the room's shared
// state carried in room and player properties, the party invitations it sent, and makes the
// room's networked objects from the network templates. Every client scores each round itself
// from the same events, so no score ever travels between clients.
//
// Its registration is a networking static like the manager's: one hub per client context, so a
// multi-client test has one per client (a game process has one context and so one hub).
//
// The work is split by area: lobby_main_connect.cpp (lifetime, queries, networked objects),
// lobby_main_connect_entries.cpp (entry bookkeeping), lobby_main_connect_properties.cpp (the
// room and player properties), lobby_main_connect_npc.cpp (computer players),
// lobby_main_connect_score.cpp (round rules) and lobby_main_connect_score_status.cpp (score
// records).
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/event.h"
#include "engine/core/fields.h"
#include "engine/core/ref.h"
#include "engine/math/quaternion.h"
#include "engine/math/vector3.h"
#include "engine/time/routine.h"
#include "game/backend/services/gs_friend.h"
#include "game/core/singleton_behaviour.h"
#include "game/network/ingame_mode.h"
#include "game/network/network_client_context.h"
#include "game/network/network_types.h"
#include "game/network/photon_manager.h"
#include "game/network/property_table.h"
#include "game/playerdata/collect_type.h"

class MessageDialog;

namespace Project::Networking {

class ActorNetConnector;
struct EntryPlayer;
class NetworkClientContext;
class PhotonSyncConnector;

class LobbyMainConnect : public SingletonBehaviour<LobbyMainConnect> {
 public:
  // ---- score records ----
  // One award line of a score record: points (isScore) or experience.
  struct ScoreHistory {
    std::string name;
    std::string displayName;
    int value = 0;
    bool isScore = false;
    // "{0}<size=22> pt</size>" for points, "{0}<size=22> exp</size>" otherwise.
    std::string valueString() const;
    template <class V> void Fields(V& v) {
      v("name", name);
      v("displayName", displayName);
      v("value", value);
      v("isScore", isScore);
    }
  };

  // A backend item won in the match.
  struct RewardItem {
    std::string itemName;
    int count = 0;
    // Grants the item through the backend's job queue.
    engine::Routine AcquireRewards();
    template <class V> void Fields(V& v) {
      v("itemName", itemName);
      v("count", count);
    }
  };

  // One participant's score record for the current match.
  struct ScoreStatus {
    static constexpr int firstBonus = 20;
    static constexpr int playBonus = 10;

    int lastScore = 0;
    std::vector<RewardItem> rewards;
    std::vector<ScoreHistory> history;
    int roundRank = 0;
    int rank = 0;
    bool IsRoundClear = false;
    std::int64_t totalTimeMs = 0;
    int totalDistance = 0;
    int totalFallCount = 0;

    // Sum of the point lines; sum of every line.
    int score() const;
    int exp() const;
    bool IsRoundFinish() const { return roundRank > 0; }
    std::string rankString() const;
    std::string roundRankString() const;

    // The line "round{0}" of that round, or none.
    const ScoreHistory* GetRoundScore(int round) const;
    void AddRoundScore(int round, int score, int rank);
    void AddClearBonus(int round, int bonus);
    // Accumulates into the one "clearBonus" experience line.
    void AddChallengeClearBonus(int bonus);
    void Add1stBonus();
    void AddPlayBonus();
    void AddChallengeDistanceScore(std::int64_t distance);
    ScoreHistory& AddAdRewardInterstitial(int value);
    ScoreHistory& AddAdReward(int value);
    void AddBoostTicket(int value);
    ScoreHistory& AddTest(int value);
    // Merges into the reward of the same item name.
    void AddReward(const RewardItem& reward);
    int NbOfRewardCount(const std::string& itemName) const;
    // The UI text of a key.
    static std::string T(const std::string& key);

    template <class V> void Fields(V& v) {
      v("lastScore", lastScore);
      v("rewards", rewards);
      v("history", history);
      v("roundRank", roundRank);
      v("rank", rank);
      v("IsRoundClear", IsRoundClear);
      v("totalTimeMs", totalTimeMs);
      v("totalDistance", totalDistance);
      v("totalFallCount", totalFallCount);
    }

   private:
    ScoreHistory& AddLine(std::string name, std::string displayName, int value, bool isScore);
  };

  // ---- entries ----
  // The value of the "state" player property.
  enum class PlayerState : int { None = 0, Standby = 1, Busy = 2, Ready = 3, Retired = 4, ingameWait = 5, ingameReady = 6 };
  enum class MatchType : int { None = 0, InviteParty = 1, Match = 2 };
  // What a property change touched.
  enum class PropertyType : int {
    PlayerStatus = 0,
    PlayerState = 1,
    PartyStart = 2,
    StageStatus = 3,
    RoomBlackUsers = 4,
    RoomTimer = 5,
    MatchStart = 6,
    GameModeChange = 7,
    NpcSpawn = 8,
  };

  // ---- property payloads (JSON, fields in this order) ----
  // 32-bit user-id hashes (UserGs2::GetTextHash).
  struct UsersList {
    std::vector<int> idsHash;
    template <class V> void Fields(V& v) { v("idsHash", idsHash); }
  };

  struct EntryIdx {
    int userHash = 0;  // StringHash::GetHash of the user id
    int index = 0;
    template <class V> void Fields(V& v) {
      v("userHash", userHash);
      v("index", index);
    }
  };

  struct StageStatus {
    std::string stageId;
    std::vector<EntryIdx> entryIdxs;
    template <class V> void Fields(V& v) {
      v("stageId", stageId);
      v("entryIdxs", entryIdxs);
    }
  };

  // The "status" player property: the player card and the ids this player has blocked.
  struct PlayerProfile {
    GsFriend::PublicProfile profile;
    std::vector<std::string> blackList;
    template <class V> void Fields(V& v) {
      v("profile", profile);
      v("blackList", blackList);
    }
  };

  // ---- computer players ----
  struct NpcProfile {
    GsFriend::PublicProfile profile;
    std::string userId;
    int cpuLevel = 1;
    // A computer player's id: never one a real player can have, also for profiles made from a
    // ranking of real players.
    static std::string NewUserId();
    template <class V> void Fields(V& v) {
      v("profile", profile);
      v("_userId", userId);
      v("_cpuLevel", cpuLevel);
    }
  };

  struct NpcProfileList {
    static constexpr float AcceSelectRate = 0.2f;
    static constexpr float EmoteSelectRate = 0.3f;

    std::vector<NpcProfile> profiles;
    bool isSync = false;  // the list came from the room (not part of the JSON)

    // Appends `count` generated profiles (names from the catalogue's "ai_names").
    void CreteNpcs(int count);
    const NpcProfile* Find(const std::string& userId) const;
    template <class V> void Fields(V& v) { v("profiles", profiles); }
  };

  // One participant of the room, human or computer (declared after the hub, so that the actor can
  // name it without the hub).
  using EntryPlayer = Project::Networking::EntryPlayer;

  // The local copy of the room's shared state.
  struct RoomStatus {
    std::string stageId;
    std::vector<EntryIdx> entryIdxs;
    UsersList blackUsers;
    int roundCount = 0;
    int roundDeadline = 0;
    bool isErrorResult = false;
    std::vector<std::string> stageHist;
    int timer = 0;
    int npcSpawnCount = 0;
    NpcProfileList npcProfiles;
  };

  // A party invitation this player sent.
  struct InviteInfo {
    std::string userId;
    std::int64_t updateDate = 0;  // server ms
    bool IsExpired() const;
  };

  // ---- events ----
  engine::Event<EntryPlayer&, int> onEntryPlayer;  // +1 added, -1 removed, 0 changed in place
  engine::Event<EntryPlayer&, PropertyType> onUpdatePlayer;
  engine::Event<PropertyType> onUpdateRoomProperty;
  engine::Event<bool> onJoinRoom;
  engine::Event<const std::string&> onError;
  engine::Event<> onErrorCompleted;
  engine::Event<const std::vector<RoomInfo>&> onRecruitingRoomList;

  // ---- state ----
  bool isError = false;
  bool isErrorNoMessage = false;

  // ---- designer fields: the network templates (names in the catalogue's network templates) ----
  std::string playerTemplateName = "actorSyncConnector";
  std::string npcTemplateName = "npcSyncConnector";
  std::string objectTemplateName = "objectSyncConnector";
  engine::Ref<MessageDialog> messageDlg;

  // The access layer on the same object; none when absent.
  engine::Ref<PhotonManager> net;
  MatchType matchType = MatchType::None;
  bool isMatchStart = false;
  bool isPartyStart = false;
  std::vector<InviteInfo> inviteUsers;
  // In entry order. Entries are shared so that one handed to an event outlives its removal.
  std::vector<std::shared_ptr<EntryPlayer>> entryPlayers;
  RoomStatus roomStatus;
  float timeleft = 0.0f;
  float replyTimer = 0.0f;
  int replyCount = 0;
  std::optional<PhotonManager::RoomOption> partyOption;
  std::optional<PhotonManager::RoomOption> matchOption;

  static constexpr int partyMaxPlayer = 5;

  // The hub of the current client; none offline.
  static LobbyMainConnect* instance();
  static bool hasInstance() { return instance() != nullptr; }
  // Destroys the current client's hub component and clears its registration.
  static void Destroy();

  // ---- state queries ----
  std::string currentRoomName() const;
  bool inLobby() const { return PhotonManager::inLobby(); }
  bool inRoom() const { return PhotonManager::inRoom(); }
  bool isMaster() const { return PhotonManager::isMaster(); }
  bool isOther() const { return inRoom() && !isMaster(); }
  bool IsDisconnecting() const;

  // ---- entry queries ----
  // First entry with that user id, or none.
  EntryPlayer* FindEntry(const std::string& userId) const;
  bool IsEntry(const std::string& userId) const { return FindEntry(userId) != nullptr; }
  // The local player's entry, looked up by the backend user id; a hit is kept while it is
  // still in the list, a miss is looked up again next time.
  EntryPlayer* SelfEntry() const;
  std::vector<EntryPlayer*> joinedEntrys() const;
  // All entries by overall rank; equal ranks keep entry order.
  std::vector<EntryPlayer*> sortEntryPlayersByRankList() const;
  int joinedEntryCount() const;
  int joinedHumanEntryCount() const;
  int joinedNpcEntryCount() const;
  int clearEntryCount() const;
  int activeEntryCount() const;
  int aliveEntryCount() const;
  int NbSelfIdx() const;

  // ---- entry bookkeeping ----
  void AddPlayer(const Player& player);
  void RemovePlayer(const Player& player);
  // A member who does not come (no heartbeat, no state, no actor) leaves the match, not the
  // match them: the master closes its connection and every client takes it off the entries.
  void DropPlayer(const EntryPlayer& entry, const std::string& why);
  void AddNpcPlayer(const NpcProfile& profile);
  void RemoveNpcPlayer();
  int GetEmptyIdx() const;
  // After a master switch: every player without an index gets the lowest free one ("idx").
  void ApplyEntryIdx(const Player& player);
  void ApplyEntryIdxAll();
  // An entry for the local player without a room.
  void AddDummySelfPlayer();
  // What the room flow does with the entries at "joined room": an entry for every player
  // present, each with its properties, then the room's whole property set as one change; and at
  // "left room": the local entry goes (or retires).
  void ApplyJoinedRoom();
  void ApplyLeftRoom();

  // ---- invitations ----
  void AddInvite(const std::string& userId);
  void RemoveInvite(const std::string& userId);
  void ClearInvite() { inviteUsers.clear(); }
  bool IsInvited(const std::string& userId) const;
  bool IsMaxInvite() const;

  // ---- networked objects ----
  ActorNetConnector* CreateNetworkPlayer(const std::string& userId, engine::Vector3 position, engine::Quaternion rotation);
  ActorNetConnector* CreateLobbyPlayer(const std::string& userId);
  ActorNetConnector* CreateNetworkNpc(const std::string& userId, engine::Vector3 position, engine::Quaternion rotation);
  ActorNetConnector* CreateNetworkTestNpc(int spawnIdx, const std::string& skinId, int cpuLevel);
  // A catalogue object made on every client: the object template, owned by the local player,
  // then "OnRpcSpawnObject" with the kind, id and sync id. None outside a room or without the
  // template.
  PhotonSyncConnector* CreateNetworkObject(CollectType kind, const std::string& collectId, int32_t newSyncId,
                                           engine::Vector3 position, engine::Quaternion rotation);

  // ---- count-down of the stage roulette ----
  void SetTimelift(float seconds) { timeleft = seconds; }
  // Calls back once when timeleft reaches 0; nothing after an error. Step 0: the frame time.
  void UpdateTimeleft(const std::function<void()>& callback, float step);

  // ---- room and player properties: writers ----
  void SetSelfProfile();
  void SetPlayerState(PlayerState state);
  void SetPlayerPing();
  void SetStage(const std::string& stageId);
  // With an option set: its "entrys" and "blacks" start values; without: the master publishes
  // the entries' hashes.
  void UpdateBlackUsersProperty(PhotonManager::RoomOption* option = nullptr);
  void SetRoomTimer(int seconds);
  void SetMatchStart();
  void SetGameMode();
  void SetPartyStart();
  void SendNpcProfiles();
  void SpawnNpc(int amount);
  // The mode a listed room plays; false when it names none.
  static bool GetGameMode(const RoomInfo& room, IngameMode& mode);

  // ---- room and player properties: readers ----
  // `writer`: the actor number the server stamped on the change; kRoomStateWriter for the
  // room's whole state as found at joining.
  static constexpr int32_t kRoomStateWriter = 0;
  void PhotonManager_onRoomPropertiesUpdate(const PropertyTable& changed, int32_t writer = kRoomStateWriter);
  // The server lets a member write only its own player's keys (and "idx"), so the target says who wrote.
  void PhotonManager_onPlayerPropertiesUpdate(const Player& player, const PropertyTable& changed,
                                              int32_t writer = kRoomStateWriter);
  void PhotonManager_onPlayerChanged(const Player& player, PhotonManager::PlayerChangeStatus status);

  // ---- round rules ----
  static constexpr int pointRaceRound = 3;
  int GetRoundRank(bool cleared, bool addRank) const;
  bool AddFinishUser(const std::string& userId, std::int64_t timeMs, int distance, int falls, bool cleared, bool addRank);
  void FinishRestUsers(const std::vector<std::string>& userIds);
  void CalcScores();
  bool IsFinishRound() const;
  bool IsFinalRound(int round) const;
  bool IsFinalRound() const { return IsFinalRound(roomStatus.roundCount + 1); }
  std::string GetRoundName(int round) const;
  bool IsFinishCondition() const;
  int survivalDropCount() const;
  void SetDeadlineRank();
  void UpdateRetiredUsers();
  void ResetRoundScores();
  void ResetScores();


  // ---- room flow: connecting, party and match rooms, the heartbeat, errors
  //      (lobby_main_connect_flow.cpp) ----
  // Designer field: how long a flow waits for the lobby, a room list or a room before it ends
  // through its own error (an answer can be lost: a search dropped behind a pending one).
  float roomAnswerLimit = 30.0f;

  // The join code's alphabet and length (IdGenerator::NewHashId).
  static constexpr int kJoinCodeLength = 8;
  static constexpr std::string_view kJoinCodeAlphabet =
      "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ1234567890";
  // At least 8 characters, all of the alphabet.
  static bool IsJoinCode(std::string_view code);

  // The two option sets, built on first use (with the creator's "entrys" and "blacks") and kept.
  PhotonManager::RoomOption& partyRoomOption();
  PhotonManager::RoomOption& matchRoomOption();

  void ConnectLobby(bool offline);
  engine::Routine CreateParty(std::function<void(const std::string&)> onResult, bool offline);
  engine::Routine JoinParty(std::function<void(const std::string&)> onResult, std::string password);
  engine::Routine CreateOrJoinMatchRoom(bool offline);
  void RecruitOtherPlayers();
  void StopRoomEntry();
  void FindRoomCount();
  engine::Routine UpdateMasterOptimization(float waitLimit);
  engine::Routine SwitchToOfflineMode();
  bool IsAllPlayersState(PlayerState state) const;
  // Waits until every joined player is in `state`; onLimitOver when the limit passes. With
  // `dropLatePlayers` the members still not in it are dropped at the limit instead and the wait
  // ends; onLimitOver then only when this client's own state has not come back from the room.
  engine::Routine WaitPlayerState(PlayerState state, std::function<void()> onLimitOver, float limit,
                                  bool dropLatePlayers = false);
  // The one error path: the flag, the log line, onError with the key's text, then (over frames)
  // the disconnect and the dialog, and onErrorCompleted.
  void OnError(const std::string& errorKey);
  void LeaveRoom();
  void DisconnectAndDestroy(bool destroy, std::function<void()> onDisconnected);

  // The room filter of searches: open, visible, not full, none of `blockedHashes` among its
  // "entrys" and `selfHash` not among its "blacks".
  static bool IsRecruitingRoom(const RoomInfo& room, const std::vector<int32_t>& blockedHashes, int32_t selfHash);
  // The user-id hashes of the local block list, and the local player's own.
  static std::vector<int32_t> LocalBlockedHashes();
  static int32_t LocalUserIdHash();

  void Update() override;

  // ---- lifecycle ----
  void Awake() override;
  void Start() override;
  void OnDestroy() override;
  void VisitFields(engine::FieldVisitor& v) override;

 private:
  // ---- room flow ----
  // Makes this hub's client current: routines resume outside any client's scope.
  NetworkClientContext::Scope Here() const { return NetworkClientContext::Scope(home_.lock()); }
  void PhotonManager_onConnectResponse(PhotonManager::ConnectStatus status);
  void OnFindRoom(const PhotonManager::RoomList& rooms);
  void CreateMatchRoom();
  void UpdateHeartbeat();
  // Waits frame by frame until `reached` holds; on the limit it raises `timeoutKey`. `ok` is
  // true when reached, false after an error or the time-out.
  engine::Routine WaitRoomAnswer(std::function<bool()> reached, std::string timeoutKey, const char* what, bool& ok);
  engine::Routine ErrorProcess(std::string message);
  // Removes an entry (kept alive for the event) and reports it with -1.
  void EraseEntry(const std::shared_ptr<EntryPlayer>& entry);
  std::shared_ptr<EntryPlayer> FindEntryShared(const std::string& userId) const;
  EntryPlayer* FindEntryByUserHash(int hash) const;
  void WriteIdx(int32_t actorNumber, int index);
  void CloseSupersededConnection(int32_t actorNumber);
  void ApplyNpcSpawnCount(int value);
  void ApplyStageStatus(const StageStatus& status);
  // The time limit of the running stage in ms (doubled in the final round); 0 without one.
  std::int64_t StageTimeMs() const;

  std::weak_ptr<NetworkClientContext> home_;
  mutable std::shared_ptr<EntryPlayer> _selfEntry;
  engine::EventToken itemsSavedToken_;
};

// LobbyMainConnect::EntryPlayer: one participant of the room, human or computer.
struct EntryPlayer {
  using PlayerProfile = LobbyMainConnect::PlayerProfile;
  using PlayerState = LobbyMainConnect::PlayerState;
  using ScoreStatus = LobbyMainConnect::ScoreStatus;

  // The service's player while a human is in the room (a copy: the room's list changes).
  std::optional<Player> photonPlayer;
  PlayerProfile status;
  float noReplyTime = 0.0f;
  bool IsNpc = false;
  std::string userId;
  ScoreStatus scoreStatus;
  PlayerState state = PlayerState::None;
  bool IsAlive = true;
  int index = -1;  // spawn slot and display order; -1 until given
  int ping = 0;
  std::optional<ScoreStatus> _pushScore;  // taken at the start of a round

  bool IsJoined() const { return (photonPlayer.has_value() || IsNpc) && state != PlayerState::Retired; }
  bool IsSelf() const;
  bool IsMaster() const;
  bool IsRoundFinished() const { return scoreStatus.roundRank > 0; }
  bool IsNoReply() const { return noReplyTime > 20.0f; }
  int userIdHash() const;
  // The level of the room's computer-player profile with this id; 1 when there is none.
  int cpuLevel() const;

  void SetJoin(const Player& player);
  void SetRetired();
  void PushScore();
  // Back to the round's opening record, keeping the time that ran meanwhile.
  void PopScore();
};

}  // namespace Project::Networking
