/*
 * Keeps a text and its hash in step: each Set overload replaces both members, so neither stays
 * behind from an earlier value.
 */
#include "game/core/string_hash.h"

#include "engine/core/name_hash.h"

int StringHash::GetHash(std::string_view key) { return key.empty() ? 0 : engine::NameHash(key); }

void StringHash::Set(std::string_view text) {
  _stringValue.assign(text);
  _hash = GetHash(text);
}

void StringHash::Set(int hash) {
  _stringValue.clear();
  _hash = hash;
}

void StringHash::Set(const StringHash& other) {
  _stringValue = other._stringValue;
  _hash = other._hash;
}
