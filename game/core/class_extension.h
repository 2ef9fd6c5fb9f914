#pragma once
// ClassExtension: deep copies of records through their serialised form, and annotation tests.
// A record is serialisable when it declares its fields with VisitFields (the same declaration
// that saves it); a deep copy writes those fields and reads them into a fresh record, so fields
// that are not declared come back at their defaults, as they would from a save.
#include <optional>
#include <tuple>
#include <type_traits>

#include "engine/core/fields.h"

namespace class_extension_detail {
template <class A, class Tuple>
struct TupleHas;
template <class A, class... Ts>
struct TupleHas<A, std::tuple<Ts...>> : std::bool_constant<(std::is_same_v<A, Ts> || ...)> {};

template <class T>
concept HasAttributes = requires { typename T::Attributes; };
}  // namespace class_extension_detail

class ClassExtension {
 public:
  template <class T>
  static std::optional<T> DeepCopy(const T& src) {
    if constexpr (engine::HasVisitFields<T> && std::is_default_constructible_v<T>) {
      T copy = src;  // VisitFields is not const; the source itself is left untouched
      engine::Json json = engine::WriteRecord(copy);
      T out{};
      if (!engine::ReadRecord(json, out).empty()) return std::nullopt;
      return out;
    } else {
      return std::nullopt;
    }
  }

  // Types carry annotations as `using Attributes = std::tuple<NoteAttribute, ...>;`.
  template <class T, class A>
  static constexpr bool HasAttribute() {
    if constexpr (class_extension_detail::HasAttributes<T>) {
      return class_extension_detail::TupleHas<A, typename T::Attributes>::value;
    } else {
      return false;
    }
  }
};
