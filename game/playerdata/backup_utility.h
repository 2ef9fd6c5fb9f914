#pragma once
// The record codec of the save store. A record value is built in layers: the record's JSON,
// gzip, Base64, enciphered with the record password into a frame (32-byte salt | 32-byte vector
// | Rijndael-256/CBC/PKCS#7 cipher text, key = PBKDF2-HMAC-SHA1(password, salt, 1000)), and
// Base64 again. Decoding is the exact inverse and reports which layer was damaged.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/log.h"
#include "game/playerdata/record_fields.h"
#include "game/playerdata/save_data.h"

class BackupUtility {
 public:
  using Bytes = std::vector<std::uint8_t>;

  static constexpr std::size_t kSaltSize = 32;
  static constexpr std::size_t kVectorSize = 32;
  static constexpr int kIterations = 1000;

  // A decode that failed says where, for the log line.
  struct Decoded {
    std::optional<std::string> text;
    std::string error;
    explicit operator bool() const { return text.has_value(); }
  };

  enum class LoadStatus { Absent = 0, Loaded = 1, Damaged = 2 };

  // The record password (a setting; see security_pass.h).
  static const std::string& securityPass();

  static std::string Encode(std::string_view json);
  static Decoded Decode(std::string_view value);
  static std::string Encrypt(std::string_view text);
  static Decoded Decrypt(std::string_view value);
  // With an explicit password, for tests and tools.
  static std::string Encrypt(std::string_view text, std::string_view password);
  static Decoded Decrypt(std::string_view value, std::string_view password);
  static std::string Encode(std::string_view json, std::string_view password);
  static Decoded Decode(std::string_view value, std::string_view password);

  static bool HasKey(const std::string& keyName) { return SaveData::ContainsKey(keyName); }

  // Stores the record under the key in memory; the caller saves the store.
  template <RecordJson::Record T>
  static void Save(const std::string& keyName, const T& record) {
    SaveData::SetString(keyName, Encode(RecordJson::ToText(record)));
  }

  // Overwrites the record from the stored value. A value damaged in any layer leaves the record
  // as it was and says so in the log.
  template <RecordJson::Record T>
  static LoadStatus LoadRecord(const std::string& keyName, T& record) {
    auto json = LoadJson(keyName);
    if (!json.text) return json.error.empty() ? LoadStatus::Absent : LoadStatus::Damaged;
    auto parsed = RecordJson::Json::parse(*json.text, nullptr, false);
    if (parsed.is_discarded()) {
      engine::Log::Error("BackupUtility.Load > " + keyName + ": damaged JSON, kept at defaults");
      return LoadStatus::Damaged;
    }
    auto r = RecordJson::Overwrite(record, parsed);
    if (!r.ok) {
      engine::Log::Error("BackupUtility.Load > " + keyName + ": " + r.error + ", kept at defaults");
      return LoadStatus::Damaged;
    }
    return LoadStatus::Loaded;
  }

  // Whether the key was stored (the record is loaded when it was and its value was sound).
  template <RecordJson::Record T>
  static bool Load(const std::string& keyName, T& record) {
    return LoadRecord(keyName, record) != LoadStatus::Absent;
  }

  // The decoded JSON text of a stored value: no text and no error when the key is absent; an
  // error (already logged) when the value is damaged.
  static Decoded LoadJson(const std::string& keyName);

  // gzip of the value's JSON, without cipher, and the inverse.
  template <RecordJson::Record T>
  static Bytes ByteEncode(const T& value);
  template <RecordJson::Record T>
  static bool ByteDecode(const Bytes& bytes, T& value);
};

#include "game/playerdata/gzip_compressor.h"

template <RecordJson::Record T>
BackupUtility::Bytes BackupUtility::ByteEncode(const T& value) {
  return GZipCompressor::Compress(RecordJson::ToText(value));
}

template <RecordJson::Record T>
bool BackupUtility::ByteDecode(const Bytes& bytes, T& value) {
  auto text = GZipCompressor::Decompress(bytes);
  if (!text) return false;
  auto parsed = RecordJson::Json::parse(*text, nullptr, false);
  if (parsed.is_discarded()) return false;
  return RecordJson::Overwrite(value, parsed).ok;
}
