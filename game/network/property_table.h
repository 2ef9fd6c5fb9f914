#pragma once
// PropertyTable: the game's room and player property table. An ordered set of keys and values
// (bool, int32, int64, string; null removes the key when written), so a write goes out with
// its keys in the order the game built them. Keys are unique: setting a key again replaces its
// value in place.
#include <cstddef>
#include <string>
#include <string_view>

#include "services/net/value.h"

namespace Project::Networking {

using Value = svc::net::Value;

class PropertyTable {
 public:
  PropertyTable() = default;
  // Later duplicates replace earlier ones, keeping the first position.
  explicit PropertyTable(const svc::net::PropertyList& entries);

  // The value of `key`, added as null at the end when missing.
  Value& operator[](std::string_view key);
  void Set(std::string_view key, Value value) { (*this)[key] = std::move(value); }
  const Value* Find(std::string_view key) const;
  bool ContainsKey(std::string_view key) const { return Find(key) != nullptr; }
  bool Remove(std::string_view key);
  // Entries of `other` replace the same keys here (in place) and are appended otherwise.
  void Merge(const PropertyTable& other);
  void Clear() { entries_.clear(); }

  std::size_t Count() const { return entries_.size(); }
  bool empty() const { return entries_.empty(); }
  const svc::net::PropertyList& entries() const { return entries_; }
  auto begin() const { return entries_.begin(); }
  auto end() const { return entries_.end(); }
  // "{C0="Party",C3=0}" for log lines.
  std::string ToString() const { return svc::net::PropertiesToString(entries_); }

  friend bool operator==(const PropertyTable&, const PropertyTable&) = default;

 private:
  svc::net::PropertyList entries_;
};

}  // namespace Project::Networking
