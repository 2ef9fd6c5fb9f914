#pragma once
// Protected storage for secrets (account and takeover passwords, tokens). Secrets never go into
// ordinary files or the log: they are kept in "credentials.bin" in the data folder, sealed with
// AES-256-GCM under a key derived (HKDF-SHA256) from this installation's random key file
// "credentials.key"; both files are readable by the user only (0600). Logs name keys, never
// values. A store that cannot be opened is logged and set aside, and an empty one begins.
// Thread-safe within the process.
#include <optional>
#include <string>
#include <string_view>

namespace engine {

class CredentialStore {
 public:
  // Keeps `secret` under `key` (any bytes). False (logged) when the store cannot be written.
  static bool Store(std::string_view key, std::string_view secret);
  static std::optional<std::string> Load(std::string_view key);
  // True when the key was present and the store was rewritten without it.
  static bool Delete(std::string_view key);
  static bool Contains(std::string_view key);

  // A secret sealed for this installation as text ("pp1:" + Base64), for a record that must
  // carry its own copy. Unprotect gives nullopt for text that was not made by Protect on this
  // installation or was altered.
  static std::optional<std::string> Protect(std::string_view secret);
  static std::optional<std::string> Unprotect(std::string_view protectedText);
  // The text has the protected form's prefix (it may still fail to unprotect).
  static bool IsProtected(std::string_view text);

  static constexpr std::string_view kStoreFile = "credentials.bin";
  static constexpr std::string_view kKeyFile = "credentials.key";
};

}  // namespace engine
