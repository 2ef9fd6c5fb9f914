#pragma once
// The wrappers' usual backend call: the busy count (the access indicator) is raised while the
// call runs and lowered only when it ends without a pending error, so a failed call's count
// stays until the retry succeeds or the manager goes.
#include <functional>

#include "game/backend/core/gs_base.h"

namespace GsBusyCall {

inline engine::Routine Send(GsBase::Starter start, std::function<void(const GsJson&)> onResult,
                            std::function<bool(const GsError&)> onFailure = {}) {
  GsBase::busyCount(GsBase::busyCount() + 1);
  co_await GsBase::Send(std::move(start), true, std::move(onResult), std::move(onFailure));
  if (!GsBase::isError()) GsBase::busyCount(GsBase::busyCount() - 1);
}

// A one-member argument object. Built by a call, not a braced list: braced lists inside a
// co_await expression miscompile with this compiler.
inline GsJson Arg(const char* key, std::string value) {
  GsJson j = GsJson::object();
  j[key] = std::move(value);
  return j;
}

// Reads a text member, empty when absent or not a text.
inline std::string Text(const GsJson& j, const char* key) {
  if (!j.is_object()) return {};
  auto it = j.find(key);
  return it != j.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// The "Items" array of a list answer (an empty array when absent).
inline const GsJson& Items(const GsJson& j) {
  static const GsJson empty = GsJson::array();
  if (!j.is_object()) return empty;
  auto it = j.find("Items");
  return it != j.end() && it->is_array() ? *it : empty;
}

}  // namespace GsBusyCall
