/*
 * Queues the values of one tick and passes them through a network stream as a count byte followed
 * by that many values. A writer fills the queue and then serialises it, which empties it; a reader
 * serialises first, which fills it, and then takes the values out in order. The typed reads go
 * through ReceiveNext, so a value is used up even when its kind does not match.
 */
#include "game/network/photon_simple_stream.h"

#include <algorithm>

#include "engine/core/log.h"

namespace Project::Networking {

namespace {
void Mismatch(const char* what, const Value& got) {
  engine::Log::Warning(std::string("PhotonSimpleStream.") + what + " > got " + svc::net::ValueKindName(got.kind()) +
                       "; ignored");
}
}  // namespace

std::optional<Value> PhotonSimpleStream::ReceiveNext() {
  if (index < 0 || static_cast<size_t>(index) >= objectList.size()) return std::nullopt;
  return objectList[static_cast<size_t>(index++)];
}

std::optional<float> PhotonSimpleStream::ReceiveFloat() {
  auto v = ReceiveNext();
  if (!v) return std::nullopt;
  if (auto f = v->AsFloat()) return f;
  Mismatch("ReceiveFloat", *v);
  return std::nullopt;
}

std::optional<int32_t> PhotonSimpleStream::ReceiveInt() {
  auto v = ReceiveNext();
  if (!v) return std::nullopt;
  if (auto i = v->AsInt32()) return i;
  Mismatch("ReceiveInt", *v);
  return std::nullopt;
}

std::optional<bool> PhotonSimpleStream::ReceiveBool() {
  auto v = ReceiveNext();
  if (!v) return std::nullopt;
  if (auto b = v->AsBool()) return b;
  Mismatch("ReceiveBool", *v);
  return std::nullopt;
}

std::optional<std::string> PhotonSimpleStream::ReceiveString() {
  auto v = ReceiveNext();
  if (!v) return std::nullopt;
  if (const std::string* s = v->string()) return *s;
  Mismatch("ReceiveString", *v);
  return std::nullopt;
}

void PhotonSimpleStream::Seek(int32_t n) {
  const int64_t next = static_cast<int64_t>(index) + n;
  // Summed in 64 bits so it cannot overflow, then held at 0 or above: index 3 with n = -5 gives 0.
  // A position past the end is kept, and the next read there returns nothing.
  index = static_cast<int32_t>(std::clamp<int64_t>(next, 0, INT32_MAX));
}

void PhotonSimpleStream::Serialize(svc::net::NetStream& stream) {
  if (stream.isWriting()) {
    // A count that does not match the values would shift every later read of the tick.
    size_t n = objectList.size();
    if (n > kMaxValues) {
      engine::Log::Warning("PhotonSimpleStream.Serialize > " + std::to_string(n) + " values; only the first " +
                           std::to_string(kMaxValues) + " sent");
      n = kMaxValues;
    }
    // The cap above keeps n within one byte.
    stream.Send(Value(static_cast<uint8_t>(n)));
    for (size_t i = 0; i < n; ++i) stream.Send(objectList[i]);
    Reset();
    return;
  }
  // Values the last tick left unread must not come before the new ones.
  Reset();
  auto countValue = stream.Receive();
  if (!countValue) return;
  auto n = countValue->AsByte();
  if (!n) {
    Mismatch("Serialize", *countValue);
    return;
  }
  for (uint8_t i = 0; i < *n; ++i) {
    auto v = stream.Receive();
    if (!v) {
      engine::Log::Warning("PhotonSimpleStream.Serialize > " + std::to_string(*n) + " values announced, " +
                           std::to_string(i) + " received");
      // What did arrive stays queued: 5 announced and 3 received leaves those 3 to be read.
      return;
    }
    objectList.push_back(std::move(*v));
  }
}

}  // namespace Project::Networking
