/*
 * Parses, writes, checks and masks JSON. ParseLimited runs its tests in a fixed order: byte size,
 * raw bracket depth, the parse itself with its watch for repeated keys, then string and array
 * sizes, and the first to fail names the reason. ParseJson skips those limits and the key watch.
 * The getters return an empty optional instead of converting or throwing when a value is missing
 * or of another type.
 */
#include "services/backend/json_util.h"

#include <array>
#include <set>
#include <string>
#include <vector>

namespace svc::backend {
namespace {

// Bracket depth of the raw text, outside strings. Run before the parser so a deeply nested
// body is refused without building it.
bool DepthWithin(std::string_view text, int maxDepth) {
  // With maxDepth 2, "[[[" is refused at its third bracket. Stray closers can take the count below
  // zero; such text can pass here and is left to the parser to reject.
  int depth = 0;
  bool inString = false;
  bool escape = false;
  for (char c : text) {
    if (inString) {
      // The character after a backslash is skipped, so an escaped quote doesn't end the string and
      // a bracket after it isn't counted.
      if (escape) {
        escape = false;
      } else if (c == '\\') {
        escape = true;
      } else if (c == '"') {
        inString = false;
      }
      continue;
    }
    if (c == '"') {
      inString = true;
    } else if (c == '{' || c == '[') {
      if (++depth > maxDepth) return false;
    } else if (c == '}' || c == ']') {
      --depth;
    }
  }
  return true;
}

// Lengths are bytes, not characters, and maxArray also caps the members of an object. Recursion is
// bounded because DepthWithin has already refused deep text.
bool WithinSizes(const Json& v, const JsonLimits& limits) {
  if (v.is_string()) return v.get_ref<const std::string&>().size() <= limits.maxString;
  if (v.is_array()) {
    if (v.size() > limits.maxArray) return false;
    for (const auto& e : v)
      if (!WithinSizes(e, limits)) return false;
    return true;
  }
  if (v.is_object()) {
    if (v.size() > limits.maxArray) return false;
    for (auto it = v.begin(); it != v.end(); ++it) {
      if (it.key().size() > limits.maxString) return false;
      if (!WithinSizes(it.value(), limits)) return false;
    }
  }
  return true;
}

// Matched by exact spelling and case, hence both password and Password; another spelling needs its
// own entry.
constexpr std::array<std::string_view, 11> kSecretKeys = {
    "password", "Password", "AccessToken", "accessToken", "token",
    "clientSecret", "receipt", "gptApiKey", "stampSheet", "Authorization", "Ticket"};

}  // namespace

std::optional<Json> ParseLimited(std::string_view text, const JsonLimits& limits,
                                 std::string* why) {
  auto fail = [&](const char* reason) -> std::optional<Json> {
    if (why) *why = reason;
    return std::nullopt;
  };
  if (text.size() > limits.maxBytes) return fail("body too large");
  if (!DepthWithin(text, limits.maxDepth)) return fail("nesting too deep");
  // The keys of each open object, so a key named twice is caught while parsing: which copy
  // "wins" would otherwise be up to whoever reads the text.
  std::vector<std::set<std::string>> openObjects;
  bool duplicate = false;
  // Each object has its own set, so {"a":{"a":1}} passes and {"a":1,"a":2} is refused. Returning
  // true throughout keeps every value; a duplicate is only noted here and refused after the parse.
  auto watch = [&](int, Json::parse_event_t event, Json& parsed) {
    switch (event) {
      case Json::parse_event_t::object_start: openObjects.emplace_back(); break;
      case Json::parse_event_t::object_end: openObjects.pop_back(); break;
      case Json::parse_event_t::key:
        duplicate |= !openObjects.back().insert(parsed.get<std::string>()).second;
        break;
      default: break;
    }
    return true;
  };
  // The last argument turns exceptions off, so broken text comes back as a discarded value.
  Json parsed = Json::parse(text.begin(), text.end(), watch, false);
  if (parsed.is_discarded()) return fail("not JSON");
  if (duplicate) return fail("duplicate key");
  if (!WithinSizes(parsed, limits)) return fail("string or array too long");
  return parsed;
}

std::optional<Json> ParseJson(std::string_view text) {
  Json parsed = Json::parse(text.begin(), text.end(), nullptr, false);
  if (parsed.is_discarded()) return std::nullopt;
  return parsed;
}

// Bytes that aren't valid UTF-8 are written as the replacement character; the library's default
// handler would throw on them.
std::string Dump(const Json& value) {
  return value.dump(-1, ' ', false, Json::error_handler_t::replace);
}

// Letters and digits are ASCII only, and the length runs from 1 to 128 bytes: "a.b-1" passes,
// "a/b" and the empty name don't.
bool IsValidName(std::string_view name) {
  if (name.empty() || name.size() > 128) return false;
  for (char c : name) {
    bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
              c == '_' || c == '.' || c == '-';
    if (!ok) return false;
  }
  return true;
}

// Builds a masked copy and leaves the input as it is. A secret key hides its whole value, even an
// object or array, while other values are searched at every depth.
Json Redact(const Json& value) {
  if (value.is_object()) {
    Json out = Json::object();
    for (auto it = value.begin(); it != value.end(); ++it) {
      bool secret = false;
      for (auto k : kSecretKeys)
        if (it.key() == k) secret = true;
      out[it.key()] = secret ? Json("***") : Redact(it.value());
    }
    return out;
  }
  if (value.is_array()) {
    Json out = Json::array();
    for (const auto& e : value) out.push_back(Redact(e));
    return out;
  }
  return value;
}

std::optional<std::string> GetString(const Json& obj, std::string_view key) {
  if (!obj.is_object()) return std::nullopt;
  auto it = obj.find(key);
  if (it == obj.end() || !it->is_string()) return std::nullopt;
  return it->get<std::string>();
}

// A whole number written with a fraction, such as 5.0, is parsed as a float and so gives nothing,
// as does the text "5".
std::optional<long long> GetInt(const Json& obj, std::string_view key) {
  if (!obj.is_object()) return std::nullopt;
  auto it = obj.find(key);
  if (it == obj.end() || !it->is_number_integer()) return std::nullopt;
  return it->get<long long>();
}

std::optional<bool> GetBool(const Json& obj, std::string_view key) {
  if (!obj.is_object()) return std::nullopt;
  auto it = obj.find(key);
  if (it == obj.end() || !it->is_boolean()) return std::nullopt;
  return it->get<bool>();
}

}  // namespace svc::backend
