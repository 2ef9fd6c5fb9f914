/*
 * Keeps named secrets in one encrypted file and also seals single values into text that callers
 * can keep elsewhere. Both uses start from a random installation key file, from which DerivedKey
 * makes a separate key for each. Store and Delete go through Modify, which opens the whole store,
 * changes the entries in memory and writes it all back; Load and Contains open it and only look.
 * One mutex covers each of these operations from reading the key to the end, and the helpers
 * expect it to be held already.
 */
#include "engine/platform/credential_store.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <nlohmann/json.hpp>

#include "engine/core/log.h"
#include "engine/platform/atomic_file.h"
#include "engine/platform/crypto.h"
#include "engine/platform/data_folder.h"

namespace engine {
namespace fs = std::filesystem;
namespace {

using Json = nlohmann::ordered_json;

constexpr std::size_t kKeySize = 32;
constexpr std::string_view kMagic = "PPCS\x01";  // store header, also the sealed data's AAD
// Marks protected text and is also authenticated with the sealed data. Changing it would leave
// existing values unrecognised.
constexpr std::string_view kProtectedPrefix = "pp1:";
// The two info strings make HKDF give different keys from one installation key, so data sealed for
// one use does not open as the other. Changing either makes data already sealed under it
// unreadable.
constexpr std::string_view kStoreInfo = "parkparty credential store v1";
constexpr std::string_view kProtectInfo = "parkparty protected value v1";

std::mutex& StoreMutex() {
  static std::mutex mutex;
  return mutex;
}

// Owner-only access, repaired when someone loosened it.
void TightenMode(const fs::path& file) {
  struct stat st {};
  // Tests the group and other bits: 0644 & 077 is 044, so the file is restricted, while 0600 gives
  // 0 and is left alone.
  if (::stat(file.c_str(), &st) != 0 || (st.st_mode & 077) == 0) return;
  const std::string name = file.filename().string();
  struct stat after {};
  if (::chmod(file.c_str(), 0600) != 0) {
    Log::Error("CredentialStore > " + name + " is readable by others and could not be restricted: " + std::strerror(errno));
  } else if (::stat(file.c_str(), &after) != 0 || (after.st_mode & 077) != 0) {
    Log::Error("CredentialStore > " + name + " is readable by others and keeps its mode (the file system ignores it)");
  } else {
    Log::Warning("CredentialStore > " + name + " was readable by others; restricted it to its owner");
  }
}

// The installation key: read, or made once when absent (create-if-missing, so two processes
// starting together agree on one key). nullopt when it cannot be read or made.
std::optional<Bytes> InstallationKey(bool create) {
  const fs::path path = DataFolder::File(CredentialStore::kKeyFile);
  // The second pass is for losing the race to create the key: it reads the file the other process
  // linked into place.
  for (int attempt = 0; attempt < 2; ++attempt) {
    FileContent file = AtomicFile::Read(path);
    if (file.ok()) {
      if (file.data.size() == kKeySize) {
        TightenMode(path);
        Bytes key(file.data.begin(), file.data.end());
        SecureWipe(file.data);
        return key;
      }
      Log::Error("CredentialStore > the installation key file is damaged; starting a new store");
      SecureWipe(file.data);
      // The store goes aside with the key, since it was sealed under a key that can no longer be
      // derived.
      AtomicFile::SetAside(path);
      AtomicFile::SetAside(DataFolder::File(CredentialStore::kStoreFile));
    } else if (file.status == ReadStatus::Failed) {
      Log::Error("CredentialStore > cannot read the installation key file: " + file.error);
      return std::nullopt;
    }
    // Operations that only read or delete do not create a key; without one there is nothing they
    // could open.
    if (!create) return std::nullopt;
    Bytes key = RandomBytes(kKeySize);
    // The key is written in full under a random name first, so another process never finds a
    // partly written key at the real path.
    const fs::path fresh = path.string() + ".new-" + ToHex(RandomBytes(6));
    if (!AtomicFile::Write(fresh, ToText(key), AtomicWriteOptions{false, 0600})) {
      SecureWipe(key);
      return std::nullopt;
    }
    // link fails when the path exists, so just one of several competing processes gets its key in
    // place.
    const bool won = ::link(fresh.c_str(), path.c_str()) == 0;
    ::unlink(fresh.c_str());
    if (won) return key;
    SecureWipe(key);  // another process made one first: use theirs
  }
  return std::nullopt;
}

std::optional<Bytes> DerivedKey(bool create, std::string_view info) {
  auto key = InstallationKey(create);
  if (!key) return std::nullopt;
  Bytes derived = HkdfSha256(*key, {}, info, kKeySize);
  SecureWipe(*key);
  // A result of any other length is treated as a failure rather than used as a key.
  if (derived.size() != kKeySize) return std::nullopt;
  return derived;
}

struct Opened {
  Json entries = Json::object();  // key -> Base64 of the secret
  bool ok = false;                // false: the store could not be used at all
};

// Reads and opens the store. A missing store is empty; one that fails to open is set aside.
Opened OpenStore(const Bytes& key) {
  Opened out;
  const fs::path path = DataFolder::File(CredentialStore::kStoreFile);
  FileContent file = AtomicFile::Read(path);
  // No file yet counts as a usable, empty store, which lets the first Store call go on.
  if (file.status == ReadStatus::Missing) {
    out.ok = true;
    return out;
  }
  if (file.status == ReadStatus::Failed) {
    Log::Error("CredentialStore > cannot read the store: " + file.error);
    // ok stays false, so Modify does not write a near-empty store over one that merely could not
    // be read.
    return out;
  }
  TightenMode(path);
  std::optional<Bytes> plain;
  if (std::string_view(file.data).starts_with(kMagic)) {
    const auto sealed = AsBytes(file.data).subspan(kMagic.size());
    // The header is passed as additional authenticated data, so opening succeeds only with the
    // same header and key that sealed the store.
    plain = AesGcmOpen(key, sealed, AsBytes(kMagic));
  }
  std::optional<Json> json;
  if (plain) {
    // With exceptions turned off, bad JSON comes back as a discarded value, which the next line
    // checks for.
    Json parsed = Json::parse(plain->begin(), plain->end(), nullptr, false);
    if (!parsed.is_discarded() && parsed.is_object()) json = std::move(parsed);
    SecureWipe(*plain);
  }
  if (!json) {
    Log::Error("CredentialStore > the store cannot be opened (damaged, or from another installation); "
               "setting it aside and starting empty");
    AtomicFile::SetAside(path);
    out.ok = true;
    return out;
  }
  // Entries that are not strings are dropped, so the string conversion in Load cannot throw on a
  // wrong type.
  for (auto& [name, value] : json->items()) {
    if (value.is_string()) out.entries[name] = value;
  }
  out.ok = true;
  return out;
}

bool WriteStore(const Bytes& key, const Json& entries) {
  // The replace handler keeps dump from throwing when an entry name is not valid UTF-8. The values
  // are Base64 and so plain ASCII.
  std::string plain = entries.dump(-1, ' ', false, Json::error_handler_t::replace);
  auto sealed = AesGcmSeal(key, AsBytes(plain), AsBytes(kMagic));
  SecureWipe(plain);
  if (!sealed) {
    Log::Error("CredentialStore > sealing the store failed");
    return false;
  }
  std::string data(kMagic);
  data += ToText(*sealed);
  return AtomicFile::Write(DataFolder::File(CredentialStore::kStoreFile), data, AtomicWriteOptions{false, 0600});
}

// Runs `fn(entries)` on the open store; `fn` returns whether it changed them.
template <typename Fn>
bool Modify(std::string_view op, std::string_view name, bool create, Fn fn) {
  // Held across read, change and write, so two threads storing different names cannot lose each
  // other's entry.
  std::lock_guard lock(StoreMutex());
  auto key = DerivedKey(create, kStoreInfo);
  if (!key) {
    // Silent when create is false: deleting from an installation without a key is an ordinary
    // "nothing there".
    if (create) Log::Error("CredentialStore." + std::string(op) + " > \"" + std::string(name) + "\": no installation key");
    return false;
  }
  Opened store = OpenStore(*key);
  bool result = false;
  // False means either that fn changed nothing, in which case the file is not rewritten, or that
  // saving failed.
  if (store.ok && fn(store.entries)) {
    result = WriteStore(*key, store.entries);
    if (!result) Log::Error("CredentialStore." + std::string(op) + " > \"" + std::string(name) + "\": not saved");
  }
  SecureWipe(*key);
  return result;
}

}  // namespace

bool CredentialStore::Store(std::string_view key, std::string_view secret) {
  return Modify("Store", key, true, [&](Json& entries) {
    // Base64 lets a secret hold any bytes, as JSON strings must be UTF-8. An existing entry of the
    // same name is replaced.
    entries[std::string(key)] = Base64Encode(AsBytes(secret));
    return true;
  });
}

std::optional<std::string> CredentialStore::Load(std::string_view key) {
  std::lock_guard lock(StoreMutex());
  auto k = DerivedKey(false, kStoreInfo);
  if (!k) return std::nullopt;
  Opened store = OpenStore(*k);
  SecureWipe(*k);
  // A store that could not be read has no entries either, so it gives nullopt just like an unknown
  // name.
  const auto it = store.entries.find(std::string(key));
  if (it == store.entries.end()) return std::nullopt;
  auto bytes = Base64Decode(it->get<std::string>());
  if (!bytes) {
    Log::Warning("CredentialStore.Load > \"" + std::string(key) + "\": damaged entry");
    return std::nullopt;
  }
  std::string secret = ToText(*bytes);
  SecureWipe(*bytes);
  return secret;
}

bool CredentialStore::Delete(std::string_view key) {
  // Deleting an unknown name erases 0 entries and returns false without writing the store.
  return Modify("Delete", key, false, [&](Json& entries) { return entries.erase(std::string(key)) > 0; });
}

bool CredentialStore::Contains(std::string_view key) {
  std::lock_guard lock(StoreMutex());
  auto k = DerivedKey(false, kStoreInfo);
  if (!k) return false;
  Opened store = OpenStore(*k);
  SecureWipe(*k);
  return store.entries.contains(std::string(key));
}

std::optional<std::string> CredentialStore::Protect(std::string_view secret) {
  std::lock_guard lock(StoreMutex());
  // Creates the installation key when there is none. The sealed text opens only while that key
  // file stays in place.
  auto key = DerivedKey(true, kProtectInfo);
  if (!key) {
    Log::Error("CredentialStore.Protect > no installation key");
    return std::nullopt;
  }
  auto sealed = AesGcmSeal(*key, AsBytes(secret), AsBytes(kProtectedPrefix));
  SecureWipe(*key);
  if (!sealed) return std::nullopt;
  return std::string(kProtectedPrefix) + Base64Encode(*sealed);
}

std::optional<std::string> CredentialStore::Unprotect(std::string_view protectedText) {
  if (!IsProtected(protectedText)) return std::nullopt;
  // Skips the 4 characters of "pp1:" and decodes the rest.
  auto sealed = Base64Decode(protectedText.substr(kProtectedPrefix.size()));
  if (!sealed) return std::nullopt;
  std::lock_guard lock(StoreMutex());
  auto key = DerivedKey(false, kProtectInfo);
  if (!key) return std::nullopt;
  // Authentication fails for altered text or text from another installation, and the result is
  // then nullopt.
  auto plain = AesGcmOpen(*key, *sealed, AsBytes(kProtectedPrefix));
  SecureWipe(*key);
  if (!plain) return std::nullopt;
  std::string secret = ToText(*plain);
  SecureWipe(*plain);
  return secret;
}

// Looks at the prefix alone; text that passes may still fail to open in Unprotect.
bool CredentialStore::IsProtected(std::string_view text) { return text.starts_with(kProtectedPrefix); }

}  // namespace engine
