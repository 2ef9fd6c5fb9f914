#pragma once
// PhotonManager: the one place where the game talks to the room service. It connects (best or
// fixed region, or offline), joins the lobby, creates, finds and joins rooms, reads and writes
// room and player properties, offers the master's operations, pauses the dispatch of incoming
// messages around scene changes, and disconnects; it relays the service's callbacks as its own
// events and log lines. Almost everything is also static, so components, screens and the
// backend manager reach the service without a reference.
//
// It lives on the object that also carries LobbyMainConnect (template "lobbyMainConnection"),
// survives scene changes, and there is at most one (a second one destroys its own object).
// It owns the service client and pumps it once per frame (PreUpdate). Without a remote server
// (serverSettings().server, the main job's --net HOST:PORT) it plays against the process's
// embedded room server (EmbeddedRoomService) on the engine clock; with one, over ENet.
//
// Every remote call of the game goes out only while CanUseRpc holds: the dispatch runs and the
// stop flag (set when a match is finished) is clear.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "engine/core/behaviour.h"
#include "engine/core/event.h"
#include "engine/core/fields.h"
#include "engine/math/quaternion.h"
#include "engine/math/vector3.h"
#include "game/network/network_types.h"
#include "game/network/network_view.h"
#include "game/network/network_client_context.h"
#include "game/network/property_table.h"
#include "services/net/client.h"
#include "services/net/lobby_filter.h"
#include "services/net/preferences_region_store.h"

namespace Project::Networking {

namespace detail {
template <class T>
inline constexpr bool kAlwaysFalse = false;

// A received property value read as T; empty on a kind mismatch (never converted loosely).
template <class T>
std::optional<T> ValueAs(const Value& v) {
  if constexpr (std::is_same_v<T, Value>) {
    return v;
  } else if constexpr (std::is_same_v<T, bool>) {
    return v.AsBool();
  } else if constexpr (std::is_enum_v<T>) {
    if (auto i = v.AsInt32()) return static_cast<T>(*i);
    return std::nullopt;
  } else if constexpr (std::is_same_v<T, int32_t>) {
    return v.AsInt32();
  } else if constexpr (std::is_same_v<T, int64_t>) {
    return v.AsInt64();
  } else if constexpr (std::is_same_v<T, std::string>) {
    if (const std::string* s = v.string()) return *s;
    return std::nullopt;
  } else {
    static_assert(kAlwaysFalse<T>, "properties hold bool, int32, int64, string (or enums as int32)");
  }
}

void LogKindMismatch(std::string_view operation, std::string_view key, const Value& got);
}  // namespace detail

class PhotonManager : public engine::Behaviour, public svc::net::ClientCallbacks, public svc::net::ViewHost {
 public:
  enum class ConnectStatus : int {
    ConnectedToMaster = 0,
    JoinedLobby = 1,
    LeftLobby = 2,
    CreatedRoom = 3,
    JoinedRoom = 4,
    LeftRoom = 5,
    JoinRandomFailed = 6,
    JoinRoomFailed = 7,
    CreateRoomFailed = 8,
    ConnectionFailed = 9,
    Disconnected = 10,
  };

  enum class PlayerChangeStatus : int { EnteredRoom = 0, LeftRoom = 1, MasterSwitched = 2 };

  // The options of a room (lobby keys C0 to C3 and C9, size, visibility, times to live).
  struct RoomOption {
    std::string lobbyName = "inGameLobby";
    std::string roomId;
    std::string findType;
    std::string password;
    int rank = 0;
    int rankRange = 1;
    int maxPlayers = 10;
    bool isVisible = true;
    bool isOpen = true;
    bool publishUserId = true;
    bool cleanupCacheOnLeave = false;
    int emptyRoomTime = 0;
    int emptyPlayerTime = 0;
    std::optional<PropertyTable> customProperties;
    std::optional<std::vector<std::string>> customPropertiesForLobby;

    // The join code as published in C2: "None" when there is none.
    std::string Password() const { return password.empty() ? "None" : password; }
  };

  // One user's state from FindFriend.
  struct FriendInfo {
    std::string userId;
    bool isOnline = false;
    bool isInRoom = false;
    std::string room;
  };

  using RoomList = std::vector<RoomInfo>;

  // Where and as what the game connects. appVersion "" means the application's version.
  // server "" plays against the embedded room server; "HOST:PORT" against a remote one.
  struct ServerSettings {
    std::string appId = "parkparty";
    std::string appVersion;
    std::string server;
    // Seconds of the remote clock per wall second: a room server run faster than real time
    // (tests) needs its clients' clocks at the same rate.
    double clockRate = 1.0;
  };

  PhotonManager();
  ~PhotonManager() override;

  // ---- instance fields ----
  RoomOption currentRoomOption;
  bool isOfflineMode = false;
  int connectVer = 3;  // designer-set room protocol version, mixed into C9
  engine::Event<ConnectStatus> onConnectResponse;
  engine::Event<const Player&, PlayerChangeStatus> onPlayerChanged;
  // Property changes carry their writer's actor number, stamped by the server.
  engine::Event<const PropertyTable&, int32_t> onRoomPropertiesUpdate;
  engine::Event<const Player&, const PropertyTable&, int32_t> onPlayerPropertiesUpdate;
  engine::Event<const std::string&> onDisplayLog;
  std::function<void(const RoomList&)> onFindRoom;
  std::function<void(const std::vector<FriendInfo>&)> onFindFriend;
  std::function<void()> onDisconnected;
  int sendRate = 20;
  int sendRateOnSerialize = 20;
  bool isDisconnecting() const { return isDisconnecting_; }
  bool isDisconnectDestroy() const { return isDisconnectDestroy_; }
  // Makes the objects of views; nullptr loads templates from the content folder.
  INetObjectFactory* netObjectFactory = nullptr;

  // ---- static state ----
  static PhotonManager* instance();
  static const std::string& currentUserId();
  static bool isStopRpcMessages();
  static void isStopRpcMessages(bool value);

  // ---- connection and lobby ----
  void Connect(const std::string& region);
  void JoinLoby();
  void SetUserId(const std::string& userId);
  // The room ticket presented when connecting while the backend manager keeps none for this
  // client's user id (another player's client in this process).
  void SetAuthTicket(const std::string& ticket);
  static void ResetBestRegionCode();
  void DisconnectAndDestroy(bool isDestroy, std::function<void()> onDisconnectCallback);
  static void Destroy();

  // ---- rooms ----
  void CreateRoom(const RoomOption& option, const std::vector<std::string>& teamUserIds = {});
  void JoinRoom(const std::string& roomName);
  void JoinRandomRoom(const RoomOption& option, const std::vector<std::string>& teamUserIds = {});
  void FindRoomList(const RoomOption& option, std::function<void(const RoomList&)> callback);
  void FindAllRoomList(const RoomOption& option, std::function<void(const RoomList&)> callback);
  void FindFriend(const std::vector<std::string>& userIds, std::function<void(const std::vector<FriendInfo>&)> callback);
  void CancelFind();
  void ChangeRoomOption(const RoomOption& option);
  void LeaveRoom();
  bool ReconnectAndRejoin();
  bool Rejoin(const std::string& roomName);

  // ---- lobby keys and filters ----
  // C9: connectVer * 2, plus 1 in builds with the debug features on.
  int versionKey() const;
  void GetRoomParameter(const RoomOption& option, PropertyTable& properties, std::vector<std::string>& lobbyKeys) const;
  // The filters as text, for the log; searches send the same terms structured
  // (GetRoomFilterTerms), so the join code is a value the server compares, never filter text.
  std::string GetRoomFilter(const RoomOption& option) const;
  std::string GetAllRoomFilter(const RoomOption& option) const;
  svc::net::LobbyFilter GetRoomFilterTerms(const RoomOption& option) const;
  svc::net::LobbyFilter GetAllRoomFilterTerms(const RoomOption& option) const;

  // ---- properties ----
  static PropertyTable CreateProperty() { return {}; }
  static void SetPlayerProperties(const PropertyTable& table);
  static void SetRoomProperties(const PropertyTable& table);
  // False when the key is missing, or (logged) holds another kind than T.
  template <class T>
  static bool TryGetPlayerPropertie(const Player* player, std::string_view key, T& value) {
    return player && TryGet(player->properties, "PhotonManager.TryGetPlayerPropertie", key, value);
  }
  template <class T>
  static bool TryGetRoomPropertie(std::string_view key, T& value) {
    const Room* room = currentRoom();
    return room && TryGet(room->properties, "PhotonManager.TryGetRoomPropertie", key, value);
  }
  template <class T>
  static bool TryGetRoomPropertie(const RoomInfo* roomInfo, std::string_view key, T& value) {
    return roomInfo && TryGet(roomInfo->properties, "PhotonManager.TryGetRoomPropertie", key, value);
  }
  // Every player has the key with a value of T's kind equal to `value`; false for no players.
  template <class T>
  static bool IsMatchPlayersPropertyKey(const std::vector<Player>& players, std::string_view key, const T& value) {
    if (players.empty()) return false;
    for (const Player& p : players) {
      const Value* v = p.properties.Find(key);
      if (!v) return false;
      auto got = detail::ValueAs<T>(*v);
      if (!got || !(*got == value)) return false;
    }
    return true;
  }
  static bool HasRoomPropertie(std::string_view key);

  // ---- players and the master's operations ----
  static const Player* localPlayer();
  static int actorNumber();
  static const Player* masterPlayer();
  static const std::vector<Player>& inRoomPlayerList();
  // Players are never inactive here, so this is the same list.
  static const std::vector<Player>& inRoomOnlinePlayers() { return inRoomPlayerList(); }
  static std::string GetUserId(const Player* player);
  static std::string localUserId();
  static std::string masterUserId();
  static const Player* FindPlayer(std::string_view userId);
  static const Player* FindPlayerByActorNumber(int actorNumber);
  static std::optional<std::vector<std::string>> GetOthersUserIdsWithCurrentRoom();
  static bool SetMasterClient(const Player* player);
  static void KickPlayer(const Player* player);
  static void KickPlayer(const std::string& userId);
  static bool EnableCloseConnection();
  static void EnableCloseConnection(bool value);
  static void DestroyPlayerObjects(const Player* player);
  static void DestroyAllObjects();
  static void DestroyObject(engine::SceneObject* object);
  // Buffered calls are dropped with their views by the server; nothing else to remove.
  static void RemoeRPCs() {}
  // The view id of the object's view ({0, 0} when it has none) and back.
  static svc::net::ViewId ObjectToViewId(const engine::SceneObject* object);
  static engine::SceneObject* ViewIdToObject(svc::net::ViewId viewId);
  // A networked object owned by this client (or, master only, a room object), made here now
  // and on every other client at dispatch. nullptr outside a room or without the template.
  static engine::SceneObject* Instantiate(const std::string& templateName, engine::Vector3 position,
                                          engine::Quaternion rotation);
  static engine::SceneObject* InstantiateRoomObject(const std::string& templateName, engine::Vector3 position,
                                                    engine::Quaternion rotation);

  // ---- state ----
  static bool hasInstance();
  static bool online();
  static bool onlineMode();
  static bool offlineMode();
  static bool isConnected();
  static bool isMaster();
  static bool inLobby();
  static bool inRoom();
  static const Room* currentRoom();
  static bool isRoomMaxPlayer();
  static int ping();
  static std::string region();
  static std::string nickName();
  static void nickName(const std::string& value);
  static int CountOfPlayersOnMaster();
  static int CountOfRooms();

  // ---- dispatch and the remote-call gate ----
  static bool isMessageQueueRunning();
  static void isMessageQueueRunning(bool value);
  static bool CanUseRpc();

  // ---- wiring ----
  static ServerSettings& serverSettings();
  // "HOST:PORT" with a port in 1..65535; empty when malformed.
  static std::optional<std::pair<std::string, uint16_t>> ParseServerAddress(std::string_view text);
  svc::net::Client* client() const { return client_.get(); }
  const std::shared_ptr<NetworkClientContext>& context() const { return context_; }

  // ---- lifecycle ----
  void Awake() override;
  void OnDestroy() override;
  void VisitFields(engine::FieldVisitor& v) override;

  // ---- service callbacks ----
  void OnConnected() override;
  void OnJoinedLobby() override;
  void OnLeftLobby() override;
  void OnCreatedRoom() override;
  void OnJoinedRoom() override;
  void OnLeftRoom() override;
  void OnCreateRoomFailed(svc::net::ErrorCode code, const std::string& message) override;
  void OnJoinRoomFailed(svc::net::ErrorCode code, const std::string& message) override;
  void OnJoinRandomFailed(svc::net::ErrorCode code, const std::string& message) override;
  void OnDisconnected(svc::net::DisconnectCause cause) override;
  void OnMasterClientSwitched(const Player& newMaster) override;
  void OnPlayerEntered(const Player& player) override;
  void OnPlayerLeft(const Player& player) override;
  void OnRoomPropertiesChanged(const svc::net::PropertyList& changed, int32_t writer) override;
  void OnPlayerPropertiesChanged(const Player& target, const svc::net::PropertyList& changed, int32_t writer) override;
  void OnRoomList(const svc::net::RoomListAnswer& answer) override;
  void OnControllerChanged(svc::net::NetView& view, int32_t newController, int32_t previousController) override;

  // ---- views ----
  bool CreateViewObject(svc::net::NetView& view) override;
  void DestroyViewObject(svc::net::NetView& view) override;

 private:
  template <class T>
  static bool TryGet(const svc::net::PropertyMap& props, std::string_view operation, std::string_view key, T& value) {
    const Value* v = props.Find(key);
    if (!v) return false;
    auto got = detail::ValueAs<T>(*v);
    if (!got) {
      detail::LogKindMismatch(operation, key, *v);
      return false;
    }
    value = std::move(*got);
    return true;
  }
  // The current context's manager with a live client, or nullptr.
  static PhotonManager* Live();
  static svc::net::Client* LiveClient();

  // A line of this component: the debug log and onDisplayLog.
  void Log(const std::string& line);
  void Pump();
  void FinishDisconnect();
  void RequestRooms(const RoomOption& option, svc::net::LobbyFilter filter, const std::string& text,
                    std::function<void(const RoomList&)> callback, const char* what);
  svc::net::Client::TransportFactory MakeTransportFactory();
  // The local user id, "_" and the clock's ticks; a room found only by its join code gets random
  // digits in place of the ticks, so its name gives no way around the code.
  std::string NewRoomName(const RoomOption& option) const;

  std::shared_ptr<NetworkClientContext> context_;
  std::unique_ptr<svc::net::Client> client_;
  svc::net::PreferencesRegionStore regionStore_;
  svc::net::ConnectSettings authValues_;
  // The join code of the last room search: a room it listed is joined with it.
  std::string searchedJoinCode_;
  bool remote_ = false;
  bool isDisconnecting_ = false;
  bool isDisconnectDestroy_ = false;
  bool offlineSession_ = false;
  bool connectFailed_ = false;
  uint32_t findRoomRequest_ = 0;
  bool friendAnswerDue_ = false;
  std::vector<std::string> friendQuery_;
  uint64_t system_ = 0;
  int linkSerial_ = 0;
};

}  // namespace Project::Networking
