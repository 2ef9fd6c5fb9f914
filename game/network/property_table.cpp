/*
 * Keeps entries in one flat list scanned from the front; the constructor and Merge both write
 * through Set, and so through operator[], whose search before appending keeps keys unique.
 */
#include "game/network/property_table.h"

#include <algorithm>

namespace Project::Networking {

PropertyTable::PropertyTable(const svc::net::PropertyList& entries) {
  for (const auto& [key, value] : entries) Set(key, value);
}

Value& PropertyTable::operator[](std::string_view key) {
  for (auto& [k, v] : entries_)
    if (k == key) return v;
  entries_.emplace_back(std::string(key), Value());
  return entries_.back().second;
}

const Value* PropertyTable::Find(std::string_view key) const {
  for (const auto& [k, v] : entries_)
    if (k == key) return &v;
  // A stored null still yields a non-null pointer, so ContainsKey is true for it.
  return nullptr;
}

bool PropertyTable::Remove(std::string_view key) {
  auto it = std::find_if(entries_.begin(), entries_.end(), [&](const auto& e) { return e.first == key; });
  if (it == entries_.end()) return false;
  entries_.erase(it);
  return true;
}

void PropertyTable::Merge(const PropertyTable& other) {
  // Merging {B=3,C=4} into {A=1,B=2} gives {A=1,B=3,C=4}.
  for (const auto& [k, v] : other.entries_) Set(k, v);
}

}  // namespace Project::Networking
