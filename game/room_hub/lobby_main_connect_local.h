#pragma once
// Helpers shared by the room hub's source files (not part of its interface).
#include <optional>
#include <string>
#include <string_view>

#include "engine/core/log.h"
#include "game/playerdata/record_fields.h"

namespace Project::Networking::hub_detail {

// This client's user id: the one given to the access layer, else the backend's.
std::string LocalUserId();

// Whether a round of the current mode is the last, and its title, given the battle deadline.
bool IsFinalRound(int round, int roundDeadline);
std::string RoundName(int round, int roundDeadline);

// A record from a peer's JSON text; none (logged with the key) when it does not read as one.
template <class T>
std::optional<T> ReadPayload(std::string_view operation, std::string_view key, const std::string& text) {
  auto json = RecordJson::Json::parse(text, nullptr, false);
  T record;
  RecordJson::ReadResult read = json.is_discarded() ? RecordJson::ReadResult{false, "not JSON"}
                                                    : RecordJson::Overwrite(record, json);
  if (!read.ok) {
    engine::Log::Warning(std::string(operation) + " > refused '" + std::string(key) + "': " + read.error);
    return std::nullopt;
  }
  return record;
}

}  // namespace Project::Networking::hub_detail
