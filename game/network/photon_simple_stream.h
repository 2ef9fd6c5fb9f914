#pragma once
// PhotonSimpleStream: the value queue the transform and animator streams write their state
// into. One view's state in one serialisation tick is a count byte and then that many values;
// the reader reads the kinds in the order the writer wrote them, and a value of another kind
// (a peer's) is logged and read as nothing.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "game/network/network_types.h"

namespace Project::Networking {

class PhotonSimpleStream {
 public:
  // Values that fit one tick's stream beside the count byte.
  static constexpr size_t kMaxValues = 254;

  explicit PhotonSimpleStream(size_t capacity = 100) { objectList.reserve(capacity); }

  std::vector<Value> objectList;
  int32_t index = 0;

  void SendNext(Value value) { objectList.push_back(std::move(value)); }
  // The value at index, advancing; none at the end (index stays).
  std::optional<Value> ReceiveNext();
  std::optional<float> ReceiveFloat();
  std::optional<int32_t> ReceiveInt();
  std::optional<bool> ReceiveBool();
  std::optional<std::string> ReceiveString();

  void Seek(int32_t n);
  void Reset() {
    objectList.clear();
    index = 0;
  }
  bool HasQueuedObjects() const { return !objectList.empty(); }
  int count() const { return static_cast<int>(objectList.size()); }

  // Writing: the count byte, every queued value, then Reset. Reading: Reset, then the count
  // byte and that many values.
  void Serialize(svc::net::NetStream& stream);
};

}  // namespace Project::Networking
