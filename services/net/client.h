#pragma once
// Client: the game's side of the room service. A connection state machine over a transport
// (or, offline, over a local room), a dispatch queue pumped by Service() once per frame that
// can be paused while messages keep queueing in order, the room cache (players, properties,
// views) and the callbacks. Single-threaded: every call and callback is on the caller's thread.
//
// Calls made in the wrong state return false and change nothing. Cached state (room and
// player properties, owners, the master) changes only when the server's echo is dispatched,
// so every member passes through the same states in the same order.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "services/net/lobby_filter.h"
#include "services/net/net_view.h"
#include "services/net/region_store.h"
#include "services/net/room_types.h"
#include "services/net/transport.h"
#include "services/net/types.h"
#include "services/net/value.h"

namespace svc::net {

enum class ClientState : uint8_t {
  Disconnected,
  Connecting,  // transport, handshake and region choice
  Connected,   // outside rooms (possibly in the lobby)
  Joining,     // a create or join is on its way
  InRoom,
  Leaving,     // a leave is on its way; the room stays readable until "left room"
};

// Room callbacks. Override what you need; targets run in registration order.
class ClientCallbacks {
 public:
  virtual ~ClientCallbacks() = default;
  virtual void OnConnected() {}
  virtual void OnJoinedLobby() {}
  virtual void OnLeftLobby() {}
  virtual void OnCreatedRoom() {}
  virtual void OnJoinedRoom() {}
  virtual void OnLeftRoom() {}
  virtual void OnCreateRoomFailed(ErrorCode, const std::string& /*message*/) {}
  virtual void OnJoinRoomFailed(ErrorCode, const std::string& /*message*/) {}
  virtual void OnJoinRandomFailed(ErrorCode, const std::string& /*message*/) {}
  virtual void OnDisconnected(DisconnectCause) {}
  virtual void OnMasterClientSwitched(const Player& /*newMaster*/) {}
  virtual void OnPlayerEntered(const Player&) {}
  virtual void OnPlayerLeft(const Player&) {}
  virtual void OnRoomPropertiesChanged(const PropertyList& /*changed*/, int32_t /*writer*/) {}
  virtual void OnPlayerPropertiesChanged(const Player& /*target*/, const PropertyList& /*changed*/, int32_t /*writer*/) {}
  virtual void OnRoomList(const RoomListAnswer&) {}
  virtual void OnControllerChanged(NetView&, int32_t /*newController*/, int32_t /*previousController*/) {}
};

class Client {
 public:
  using TransportFactory = std::function<std::unique_ptr<ClientTransport>()>;

  explicit Client(Clock clock);
  ~Client();
  Client(const Client&) = delete;
  Client& operator=(const Client&) = delete;

  // ---- wiring ----
  // Makes a fresh transport for each Connect (in-process link or ENet).
  void SetTransportFactory(TransportFactory factory);
  // Makes and removes the local objects of views; without one, views are bare records.
  void SetViewHost(ViewHost* host);
  // Where the best region is kept; the client's own memory store by default. Not owned.
  void SetRegionStore(RegionStore* store);

  // ---- connection ----
  bool Connect(const ConnectSettings& settings);
  bool ConnectOffline(const std::string& userId = "offline");
  bool Disconnect();
  // The per-frame pump: receives, keeps alive, ticks views, sends and dispatches.
  void Service();
  // Forgets the stored best region, so the next automatic connect probes again.
  void ResetBestRegion();

  ClientState state() const;
  bool isConnected() const;  // Connected or in/around a room
  bool inLobby() const;
  bool inRoom() const;
  bool offlineMode() const;
  const std::string& region() const;  // "" before connecting and offline
  int ping() const;                   // ms
  int64_t serverTime() const;         // ms; offline the local clock
  int playersOnMaster() const;
  int roomCount() const;
  bool setSendRate(int perSecond);  // 1..60
  bool setSerializationRate(int perSecond);
  int sendRate() const;
  int serializationRate() const;

  // ---- dispatch ----
  // While false, received messages queue in order, unapplied; the connection stays alive.
  void setDispatchRunning(bool running);
  bool dispatchRunning() const;

  // ---- lobby ----
  bool JoinLobby();
  bool LeaveLobby();
  // Every query is answered once, in request order, through OnRoomList. Returns its id.
  uint32_t QueryRooms(const std::string& lobby, const LobbyFilter& filter);
  uint32_t QueryRooms(const std::string& lobby, std::string_view filterText);

  // ---- rooms ----
  bool CreateRoom(const std::string& name, const RoomOptions& options);
  // `joinCode`: the code a room found only by its code was listed with.
  bool JoinRoom(const std::string& name, const std::string& joinCode = "");
  bool JoinRandomRoom(const std::string& lobby);
  bool LeaveRoom();
  bool ChangeRoomOptions(const RoomOptionsChange& change);  // master only
  bool SetRoomProperties(const PropertyList& props);
  // In a room: a write to that member (another's only for shared keys). Outside: the local
  // player's own set, applied at once without callback.
  bool SetPlayerProperties(int32_t actor, const PropertyList& props);
  bool SetLocalPlayerProperties(const PropertyList& props);
  void ClearLocalProperties();
  const PropertyMap& localProperties() const;

  const RoomInfo* room() const;  // null outside a room
  const std::vector<Player>& players() const;  // join order
  const Player* GetPlayer(int32_t actor) const;
  const Player* FindPlayer(std::string_view userId) const;  // lowest actor number
  const Player* localPlayer() const;
  const Player* masterClient() const;
  int32_t localActor() const;  // 0 outside a room
  bool isMasterClient() const;
  bool SetMasterClient(int32_t actor);
  void enableCloseConnection(bool enabled);
  bool CloseConnection(int32_t actor);  // kick; master only, while enabled

  // ---- views ----
  NetView* Instantiate(const std::string& templateName, Vec3 position, Quat rotation, bool roomObject = false);
  bool Destroy(ViewId id);  // controller or master; the local copy goes in the call
  bool DestroyPlayerObjects(int32_t actor);
  bool DestroyAll();
  // The engine destroyed the object itself: drop the record, no network traffic, no hook.
  void ForgetView(ViewId id);
  bool TransferOwnership(ViewId id, int32_t actor);
  bool RequestOwnership(ViewId id);
  NetView* FindView(ViewId id) const;
  std::vector<NetView*> views() const;  // creation order

  // ---- calls and events ----
  bool Rpc(ViewId id, std::string_view method, RpcTarget target, std::vector<Value> args = {});
  bool RpcToPlayer(ViewId id, std::string_view method, int32_t actor, std::vector<Value> args = {});
  bool Raise(uint8_t code, Value content, EventReceivers receivers = EventReceivers::All, bool reliable = true);
  int AddEventCallback(std::function<void(const EventData&)> callback);
  void RemoveEventCallback(int token);

  void AddCallbackTarget(ClientCallbacks* target);
  void RemoveCallbackTarget(ClientCallbacks* target);

  // Held (undispatched) messages, for diagnostics and tests.
  size_t heldCount() const;

  struct Impl;

 private:
  friend class NetView;
  // The actor views count as "mine" for: the local actor, and while a leave tears the views
  // down, the actor we just were, so pre-destroy hooks see the ownership they had.
  int32_t viewActor() const;

  std::unique_ptr<Impl> impl_;
};

}  // namespace svc::net
