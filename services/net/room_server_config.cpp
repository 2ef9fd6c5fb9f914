/*
 * Turns a parsed JSON settings object into a server configuration, starting from the struct's
 * defaults and overriding one field per recognised key. The first bad key or value ends the read
 * with a message and no result, so a caller never receives a half-applied configuration.
 */
#include "services/net/room_server_config.h"

#include <nlohmann/json.hpp>

namespace svc::net {

std::optional<RoomServerConfig> RoomServerConfig::FromJson(const nlohmann::json& j, std::string* error) {
  auto fail = [&](const std::string& what) -> std::optional<RoomServerConfig> {
    // The message is written only on failure; on success the caller's string keeps its old
    // content.
    if (error) *error = what;
    return std::nullopt;
  };
  if (!j.is_object()) return fail("net settings: expected an object");
  RoomServerConfig c;
  for (auto it = j.begin(); it != j.end(); ++it) {
    const std::string& k = it.key();
    const auto& v = it.value();
    if (k == "applications") {
      if (!v.is_array()) return fail("net.applications: expected an array of strings");
      // A given list replaces the defaults instead of adding to them, so an empty array leaves no
      // entries.
      c.applications.clear();
      for (const auto& a : v) {
        if (!a.is_string()) return fail("net.applications: expected strings");
        c.applications.push_back(a.get<std::string>());
      }
    } else if (k == "regions") {
      if (!v.is_array() || v.empty()) return fail("net.regions: expected a non-empty array");
      c.regions.clear();
      for (const auto& r : v) {
        RegionConfig rc;
        // A plain "jp" keeps probeDelay at 0.0, while {"code": "us", "probeDelay": 0.2} sets both.
        if (r.is_string()) {
          rc.code = r.get<std::string>();
        } else if (r.is_object() && r.contains("code") && r["code"].is_string()) {
          rc.code = r["code"].get<std::string>();
          if (r.contains("probeDelay")) {
            if (!r["probeDelay"].is_number()) return fail("net.regions.probeDelay: expected a number");
            rc.probeDelay = r["probeDelay"].get<double>();
          }
        } else {
          return fail("net.regions: expected codes or {code, probeDelay}");
        }
        // The length counts bytes, so 32 passes and 33 fails.
        if (rc.code.empty() || rc.code.size() > 32) return fail("net.regions: bad region code");
        c.regions.push_back(rc);
      }
    } else if (k == "guardedKey" || k == "guardedOpenValue") {
      if (!v.is_string()) return fail("net." + k + ": expected a string");
      (k == "guardedKey" ? c.guardedKey : c.guardedOpenValue) = v.get<std::string>();
    } else if (k == "sharedPlayerKeys") {
      if (!v.is_array()) return fail("net.sharedPlayerKeys: expected an array");
      c.sharedPlayerKeys.clear();
      for (const auto& a : v) {
        if (!a.is_string()) return fail("net.sharedPlayerKeys: expected strings");
        c.sharedPlayerKeys.push_back(a.get<std::string>());
      }
    } else if (k == "silenceTimeout" || k == "countsInterval") {
      // The type test must come first, because get<double>() throws on a string. Zero passes.
      if (!v.is_number() || v.get<double>() < 0) return fail("net." + k + ": expected a number >= 0");
      (k == "silenceTimeout" ? c.silenceTimeout : c.countsInterval) = v.get<double>();
    } else {
      // Names such as "limits" and "offline" also end here, so those fields can only be set from
      // code.
      return fail("net: unknown key " + k);
    }
  }
  return c;
}

}  // namespace svc::net
