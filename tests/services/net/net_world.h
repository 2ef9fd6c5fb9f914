#pragma once
// Test worlds for the room service: a RoomServer and clients pumped together, either on the
// simulated clock over SimNetwork or on the real clock over ENet on 127.0.0.1. Each client
// is a Peer that writes every callback, call and event it sees into its dispatch log, so
// scenarios compare what different clients dispatched and in which order.
#include <cstdint>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "services/net/client.h"
#include "services/net/protocol.h"
#include "services/net/room_server.h"
#include "services/net/sim_transport.h"

namespace nettest {

using namespace svc::net;

class World;

// A view host with one template kind the tests use everywhere ("Actor"), one the receivers
// lack ("Missing"), and handlers that log their calls.
class TestHost : public ViewHost {
 public:
  TestHost(Client& client, std::vector<std::string>& log) : client_(client), log_(log) {}
  bool CreateViewObject(NetView& view) override;
  void DestroyViewObject(NetView& view) override;

  // What this client's observed components write each tick.
  int32_t tickValue = 0;
  // Ticks read: "view sender value".
  std::vector<std::string> ticks;
  std::vector<int64_t> stamps;
  // Templates this client lacks.
  std::set<std::string> lacks{"Missing"};
  // Set to run inside a pre-destroy hook.
  std::function<void(NetView&)> onPreDestroy;

 private:
  Client& client_;
  std::vector<std::string>& log_;
};

class Peer : public ClientCallbacks {
 public:
  Peer(World& world, std::string name, std::string userId, std::string linkName = "");
  ~Peer() override;

  bool Connect(const std::string& region = "us");
  // Log lines since `from`.
  std::vector<std::string> LogFrom(size_t from) const;
  bool Logged(const std::string& line) const;
  size_t Count(const std::string& prefix) const;
  // Index of the first line equal to `line` at or after `from`, or npos.
  size_t IndexOf(const std::string& line, size_t from = 0) const;

  void OnConnected() override;
  void OnJoinedLobby() override;
  void OnCreatedRoom() override;
  void OnJoinedRoom() override;
  void OnLeftRoom() override;
  void OnCreateRoomFailed(ErrorCode code, const std::string& message) override;
  void OnJoinRoomFailed(ErrorCode code, const std::string& message) override;
  void OnJoinRandomFailed(ErrorCode code, const std::string& message) override;
  void OnDisconnected(DisconnectCause cause) override;
  void OnMasterClientSwitched(const Player& newMaster) override;
  void OnPlayerEntered(const Player& p) override;
  void OnPlayerLeft(const Player& p) override;
  void OnRoomPropertiesChanged(const PropertyList& changed, int32_t writer) override;
  void OnPlayerPropertiesChanged(const Player& target, const PropertyList& changed, int32_t writer) override;
  void OnRoomList(const RoomListAnswer& answer) override;
  void OnControllerChanged(NetView& view, int32_t now, int32_t before) override;

  std::string name;
  std::string userId;
  std::vector<std::string> log;
  Client client;
  TestHost host;
  MemoryRegionStore regions;
  std::vector<RoomListAnswer> lists;
  // Run inside "player left" / "player entered" (for hand-over and late-join answers).
  std::function<void(const Player&)> onPlayerLeft;
  std::function<void(const Player&)> onPlayerEntered;
  std::function<void()> onJoinedRoom;

 private:
  void Add(std::string line) { log.push_back(std::move(line)); }
  World& world_;
};

class World {
 public:
  virtual ~World() = default;
  virtual void Step() = 0;
  virtual double Now() const = 0;
  virtual Clock clock() = 0;
  virtual Client::TransportFactory Factory(const std::string& linkName) = 0;
  virtual RoomServer& server() = 0;
  virtual bool simulated() const = 0;

  // Steps until `pred` holds or `timeout` world seconds pass.
  bool RunUntil(const std::function<bool()>& pred, double timeout = 10.0);
  void RunFor(double seconds);

  std::vector<Peer*> peers;
  // Extra pumps run each step after the clients (raw test connections).
  std::vector<std::function<void()>> extras;
};

RoomServerConfig TestConfig();

class SimWorld : public World {
 public:
  explicit SimWorld(uint64_t seed = 7, RoomServerConfig config = TestConfig(), double step = 0.01);
  void Step() override;
  double Now() const override { return clock_.now(); }
  Clock clock() override { return clock_.clock(); }
  Client::TransportFactory Factory(const std::string& linkName) override;
  RoomServer& server() override { return *server_; }
  bool simulated() const override { return true; }

  SimNetwork& net() { return *net_; }
  LinkParams link;  // conditions for links made from now on

 private:
  ManualClock clock_;
  double step_;
  std::unique_ptr<SimNetwork> net_;
  std::unique_ptr<RoomServer> server_;
};

class EnetWorld : public World {
 public:
  explicit EnetWorld(RoomServerConfig config = TestConfig());
  ~EnetWorld() override;
  bool ok() const { return server_ != nullptr; }
  void Step() override;
  double Now() const override;
  Clock clock() override;
  Client::TransportFactory Factory(const std::string& linkName) override;
  RoomServer& server() override { return *server_; }
  bool simulated() const override { return false; }
  uint16_t port() const { return port_; }

 private:
  uint16_t port_ = 0;
  std::unique_ptr<RoomServer> server_;
};

// A hand-driven connection that speaks the wire protocol directly, to send what a well-behaved
// client never would. Everything the server sends it is decoded into `got`.
class RawPeer {
 public:
  RawPeer(SimWorld& world, const std::string& name);
  // Hello and region; true once in the space.
  bool Enter(const std::string& userId = "raw", const std::string& region = "us");
  bool Join(const std::string& room);
  void Send(const ClientMessage& m, Channel ch = Channel::Reliable);
  void SendBytes(const std::vector<uint8_t>& bytes, Channel ch = Channel::Reliable);
  template <class T>
  std::vector<T> All() const {
    std::vector<T> out;
    for (const auto& m : got)
      if (auto* x = std::get_if<T>(&m)) out.push_back(*x);
    return out;
  }
  template <class T>
  size_t Count() const { return All<T>().size(); }

  std::vector<ServerMessage> got;
  bool disconnected = false;
  int32_t actor = 0;

 private:
  void Pump();
  SimWorld& world_;
  std::unique_ptr<ClientTransport> t_;
  bool up_ = false;
};

// FNV-1a over every peer's log.
uint64_t LogHash(const World& world);
std::string Join(const std::vector<std::string>& lines);

}  // namespace nettest
