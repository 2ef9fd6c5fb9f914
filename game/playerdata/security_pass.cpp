/*
 * Finds the record password once and keeps it under a mutex for later callers. Get tries the
 * environment variable first, then the settings file, and caches whatever it found until Reload
 * clears it.
 */
#include "game/playerdata/security_pass.h"

#include <cctype>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <optional>
#include <sstream>

#include <nlohmann/json.hpp>

#include "engine/core/log.h"
#include "engine/core/resources.h"

namespace {

std::mutex gMutex;
std::optional<std::string> gCached;

std::string SettingsPath() { return (engine::Resources::contentRoot() / "settings.json").string(); }

std::optional<std::string> FromSettingsFile() {
  std::ifstream in(SettingsPath(), std::ios::binary);
  if (!in) return std::nullopt;
  std::stringstream ss;
  ss << in.rdbuf();
  // Parsing without exceptions turns malformed JSON into a discarded value, handled like a missing
  // setting.
  auto j = nlohmann::json::parse(ss.str(), nullptr, false);
  if (j.is_discarded() || !j.is_object()) return std::nullopt;
  auto pd = j.find("playerdata");
  if (pd == j.end() || !pd->is_object()) return std::nullopt;
  auto sp = pd->find("securityPass");
  if (sp == pd->end() || !sp->is_string()) return std::nullopt;
  return sp->get<std::string>();
}

bool WellFormed(const std::string& pass) {
  if (pass.size() != 10) return false;
  // The unsigned type matters: isalnum is undefined for negative char values.
  for (unsigned char c : pass)
    if (!std::isalnum(c)) return false;
  return true;
}

}  // namespace

const std::string& SecurityPass::Get() {
  std::lock_guard lock(gMutex);
  if (!gCached) {
    std::string pass;
    // A variable that is set but empty counts as unset, so the settings file is still tried.
    if (const char* env = std::getenv(kEnvironmentName); env && *env) {
      pass = env;
    } else if (auto s = FromSettingsFile(); s && !s->empty()) {
      pass = *s;
    }
    // Say only whether it looks right; the password itself never goes to the log.
    if (pass.empty()) {
      engine::Log::Error(std::string("SecurityPass.Get > no record password: set playerdata.securityPass in "
                                     "content/settings.json or ") + kEnvironmentName);
    } else if (!WellFormed(pass)) {
      engine::Log::Warning("SecurityPass.Get > the record password is not 10 letters and digits");
    }
    // An empty result is cached too, so the messages above appear once per load, not on each call.
    gCached = std::move(pass);
  }
  // The reference points into gCached, so it must not be kept across a Reload.
  return *gCached;
}

void SecurityPass::Reload() {
  std::lock_guard lock(gMutex);
  gCached.reset();
}
