#pragma once
// TypeData: lookups over enumeration types named in data (by value name or number). The names
// come from the enum's engine::EnumNames declaration (ENGINE_ENUM_NAMES), the same one scene
// files read enum fields with.
#include <optional>
#include <string_view>

#include "engine/core/fields.h"

template <class E>
class TypeData {
  static_assert(std::is_enum_v<E>, "TypeData works over enumeration types");
  static_assert(engine::EnumNames<E>::defined, "declare the enum's names with ENGINE_ENUM_NAMES");

 public:
  // Some value has exactly this name (case-sensitive).
  static bool Contains(std::string_view tagetKey) { return Find(tagetKey).has_value(); }
  static int Count() { return static_cast<int>(std::size(engine::EnumNames<E>::items)); }
  // nullopt for a name E does not have: the caller decides what that means.
  static std::optional<E> ToType(std::string_view targetKey) { return Find(targetKey); }
  static E ToType(std::string_view targetKey, E def) { return Find(targetKey).value_or(def); }
  // Any number is accepted, also one that no declared value has.
  static E ToType(int targetNo) { return static_cast<E>(targetNo); }
  // The name of a value; empty for a number no value has.
  static std::string_view NameOf(E value) {
    for (const auto& [v, name] : engine::EnumNames<E>::items)
      if (v == value) return name;
    return {};
  }

 private:
  static std::optional<E> Find(std::string_view key) {
    for (const auto& [v, name] : engine::EnumNames<E>::items)
      if (name == key) return v;
    return std::nullopt;
  }
};
