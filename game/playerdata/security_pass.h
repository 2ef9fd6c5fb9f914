#pragma once
// The record password of the save file. A build setting: content/settings.json
// "playerdata": {"securityPass": "..."}, overridden by the environment variable
// PARKPARTY_SECURITY_PASS. Files only move between builds that share it.
#include <string>

class SecurityPass {
 public:
  static constexpr const char* kEnvironmentName = "PARKPARTY_SECURITY_PASS";

  // Read once, then cached. A value that is not 10 ASCII letters and digits is logged and
  // still used (files must stay readable with what the build was given). Without any, the
  // error is logged and the empty text is used: the build is misconfigured, but nothing stops.
  static const std::string& Get();
  // Forgets the cached value so the next Get reads again. For tests.
  static void Reload();
};
