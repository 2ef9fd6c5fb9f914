#pragma once
// StringHash: a text with its cached name hash, the key of named lookups (NamedObject, animator
// parameters). The hash is the engine's name hash, so every client derives the same key; an
// empty text hashes to 0.
#include <cstdint>
#include <string>
#include <string_view>

#include "engine/core/fields.h"

class StringHash {
 public:
  std::string _stringValue;
  int _hash = 0;

  StringHash() = default;
  StringHash(std::string_view text) { Set(text); }  // NOLINT(google-explicit-constructor)
  StringHash(const char* text) { Set(std::string_view(text ? text : "")); }  // NOLINT

  const std::string& value() const { return _stringValue; }
  void value(std::string_view text) { Set(text); }
  int hash() const { return _hash; }
  bool IsEmpty() const { return _hash == 0; }

  void Set(std::string_view text);
  // Only the hash is known; the text becomes empty.
  void Set(int hash);
  void Set(const StringHash& other);

  // Serialised records hold only the text's field value worth keeping: the hash is recomputed
  // from it after reading.
  void OnAfterDeserialize() { _hash = GetHash(_stringValue); }
  void VisitFields(engine::FieldVisitor& v) {
    v("_stringValue", _stringValue)("_hash", _hash);
    if (v.reading()) OnAfterDeserialize();
  }

  static int GetHash(std::string_view key);

  bool Equals(const StringHash& other) const { return _hash == other._hash; }
  int GetHashCode() const { return _hash; }

  friend bool operator==(const StringHash& a, const StringHash& b) { return a._hash == b._hash; }
  friend bool operator==(const StringHash& a, std::string_view text) { return a._hash == GetHash(text); }
  friend bool operator==(const StringHash& a, const char* text) {
    return a == std::string_view(text ? text : "");
  }
};

template <>
struct std::hash<StringHash> {
  std::size_t operator()(const StringHash& s) const noexcept { return static_cast<std::size_t>(s.hash()); }
};
