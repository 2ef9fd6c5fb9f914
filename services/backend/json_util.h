#pragma once
// JSON helpers shared by the backend service and its SDK: the ordered JSON type (key order is
// part of several formats), a parser that enforces the request limits before anything else
// looks at outside input, name checks and redaction for traces.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace svc::backend {

using Json = nlohmann::ordered_json;

struct JsonLimits {
  std::size_t maxBytes = 256 * 1024;
  int maxDepth = 32;
  std::size_t maxString = 16 * 1024;
  std::size_t maxArray = 1000;
};

// Parses text under the limits; nothing (and a short reason) for bad or oversized input.
// Never throws.
std::optional<Json> ParseLimited(std::string_view text, const JsonLimits& limits = {},
                                 std::string* why = nullptr);

// Plain parse without request limits (master data files, stored rows). Never throws.
std::optional<Json> ParseJson(std::string_view text);

// Compact text form; invalid UTF-8 is replaced rather than thrown on.
std::string Dump(const Json& value);

// Names of models, items, counters: 1..128 of [A-Za-z0-9_.-].
bool IsValidName(std::string_view name);

// A copy with the values of secret-bearing keys replaced by "***", at any depth.
Json Redact(const Json& value);

// Typed reads of optional members without exceptions.
std::optional<std::string> GetString(const Json& obj, std::string_view key);
std::optional<long long> GetInt(const Json& obj, std::string_view key);
std::optional<bool> GetBool(const Json& obj, std::string_view key);

}  // namespace svc::backend
