#pragma once
// Small shared vocabulary of the room service: ids, result codes, disconnect causes, call targets.
#include <cstdint>
#include <functional>
#include <string>

namespace svc::net {

// Unscaled seconds. Injected so tests drive time by hand and the game wires the engine's clock.
using Clock = std::function<double()>;

// A clock tests advance by hand. Hand out clock() to the parts under test.
class ManualClock {
 public:
  explicit ManualClock(double start = 0.0) : now_(start) {}
  double now() const { return now_; }
  void Advance(double seconds) { now_ += seconds; }
  void Set(double seconds) { now_ = seconds; }
  Clock clock() {
    return [this] { return now_; };
  }

 private:
  double now_;
};

// Result codes of room operations, as 16-bit numbers on the wire.
enum class ErrorCode : uint16_t {
  Ok = 0,
  RoomFull = 1,
  RoomClosed = 2,
  RoomNotFound = 3,
  RoomNameTaken = 4,
  NoMatchingRoom = 5,
  NotAllowed = 6,
  InvalidRequest = 7,
  LimitExceeded = 8,
  FilterError = 9,
  NotConnected = 10,
};

enum class DisconnectCause : uint8_t {
  None = 0,
  ClientRequest,
  ConnectFailed,
  InvalidApplication,
  InvalidRegion,
  AuthRejected,
  ClientTimeout,
  ServerTimeout,
  ClosedByMaster,
  ServerShutdown,
  ProtocolError,
  QueueOverflow,
};

enum class RpcTarget : uint8_t {
  All = 0,         // sender's copy runs in the call, the others' at dispatch
  Others = 1,      // everyone but the sender
  AllCached = 2,   // as All, and replayed to late joiners
  AllOrdered = 3,  // every copy, the sender's included, runs at the server's echo
  Player = 4,      // one member, through the server even when it is the sender
  Controller = 5,  // the view's controller as the server knows it when relaying
};

enum class EventReceivers : uint8_t { All = 0, Others = 1, MasterClient = 2 };

enum class StreamMode : uint8_t { Reliable = 0, Unreliable = 1 };

// How a view's ownership may move besides a transfer by its controller: Takeover grants any
// member's request at once; Fixed refuses requests (the creator chooses, the server enforces).
enum class OwnershipOption : uint8_t { Takeover = 0, Fixed = 1 };

// Transport channels: 0 reliable ordered (the room sequence), 1 unreliable sequenced.
enum class Channel : uint8_t { Reliable = 0, Unreliable = 1 };

// A networked object's id: the actor that created it and that actor's own counter.
struct ViewId {
  int32_t creator = 0;
  uint32_t counter = 0;
  bool valid() const { return creator > 0 && counter > 0; }
  friend bool operator==(const ViewId&, const ViewId&) = default;
  friend auto operator<=>(const ViewId&, const ViewId&) = default;
  std::string ToString() const { return std::to_string(creator) + ":" + std::to_string(counter); }
};

struct ViewIdHash {
  size_t operator()(const ViewId& id) const {
    return std::hash<uint64_t>()((uint64_t(uint32_t(id.creator)) << 32) | id.counter);
  }
};

const char* ErrorCodeName(ErrorCode code);
const char* DisconnectCauseName(DisconnectCause cause);
const char* RpcTargetName(RpcTarget target);

}  // namespace svc::net
