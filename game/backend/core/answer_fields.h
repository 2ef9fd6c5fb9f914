#pragma once
// Reads of the backend's answer records that never throw: a missing or mistyped member gives
// the empty text, 0 or no list, so one odd record never stops a whole import.
#include <cstdint>
#include <limits>
#include <string>

#include "game/backend/core/gs_base.h"
#include "services/backend/json_util.h"

namespace gs_answer {

// The answer's "Items" list; none when absent or not a list.
inline const GsJson* Items(const GsJson& answer) {
  if (!answer.is_object()) return nullptr;
  auto it = answer.find("Items");
  return it != answer.end() && it->is_array() ? &*it : nullptr;
}

inline std::string Text(const GsJson& record, const char* key) {
  return record.is_object() ? svc::backend::GetString(record, key).value_or(std::string()) : std::string();
}

inline std::int64_t Int64(const GsJson& record, const char* key) {
  return record.is_object() ? svc::backend::GetInt(record, key).value_or(0) : 0;
}

// A 32-bit value; one out of range reads as 0.
inline int Int(const GsJson& record, const char* key) {
  const std::int64_t v = Int64(record, key);
  return v < std::numeric_limits<int>::min() || v > std::numeric_limits<int>::max() ? 0 : static_cast<int>(v);
}

}  // namespace gs_answer
