#pragma once
// One field declaration per saved record. A record lists its saved fields once, in declaration
// order, base class first:
//
//   template <class V> void Fields(V& v) { Base::Fields(v); v("playerName", playerName); ... }
//
// and the same list serves writing (JSON members in that order), checking a stored JSON before
// anything is changed, and reading it back over the existing record (members the JSON lacks
// keep their current values). The catalogue's designer data loads through the same list in
// strict mode, where an unknown member is an error naming its path.
#include <cmath>
#include <concepts>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/math/vector3.h"

namespace RecordJson {

using Json = nlohmann::ordered_json;

class Writer;
class Checker;
class Reader;

template <class T>
concept Record = requires(T& t, Writer& w, Checker& c, Reader& r) {
  t.Fields(w);
  t.Fields(c);
  t.Fields(r);
};

// A field type that converts itself (a secret written in protected form, for instance).
template <class T>
concept CustomField = requires(const T& c, T& m, const Json& j, std::string& error) {
  { c.ToJsonValue() } -> std::same_as<Json>;
  { T::CheckJsonValue(j, error) } -> std::same_as<bool>;
  m.AssignJsonValue(j);
};

template <class T> struct IsVector : std::false_type {};
template <class T, class A> struct IsVector<std::vector<T, A>> : std::true_type {};
template <class T> struct IsOptional : std::false_type {};
template <class T> struct IsOptional<std::optional<T>> : std::true_type {};

// The valid numbers of a saved enumeration, where they are known: a stored number outside them
// is damage, like any other wrong value. Specialise next to the enumeration:
//   template <> struct RecordJson::EnumBounds<Mood> { static constexpr int min = 0, max = 2; };
template <class E>
struct EnumBounds {
  static constexpr bool defined = false;
};
template <class E>
concept BoundedEnum = requires {
  { EnumBounds<E>::min };
  { EnumBounds<E>::max };
};

// ---- writing -------------------------------------------------------------------------------

template <class T> Json ToJson(const T& value);

class Writer {
 public:
  explicit Writer(Json& out) : out_(out) {}
  template <class T>
  void operator()(const char* name, const T& value) {
    if constexpr (IsOptional<T>::value) {
      if (value) out_[name] = ToJson(*value);  // absent when empty
    } else {
      out_[name] = ToJson(value);
    }
  }

 private:
  Json& out_;
};

template <class T>
Json ToJson(const T& value) {
  if constexpr (std::is_same_v<T, Json>) {
    return value;
  } else if constexpr (CustomField<T>) {
    return value.ToJsonValue();
  } else if constexpr (std::is_same_v<T, bool>) {
    return Json(value);
  } else if constexpr (std::is_enum_v<T>) {
    return Json(static_cast<std::int64_t>(static_cast<std::underlying_type_t<T>>(value)));
  } else if constexpr (std::is_integral_v<T>) {
    return Json(value);
  } else if constexpr (std::is_floating_point_v<T>) {
    // JSON has no NaN or infinity; a broken number is written as 0 rather than as null.
    return std::isfinite(value) ? Json(static_cast<double>(value)) : Json(0.0);
  } else if constexpr (std::is_same_v<T, std::string>) {
    return Json(value);
  } else if constexpr (std::is_same_v<T, engine::Vector3>) {
    return Json::array({ToJson(value.x), ToJson(value.y), ToJson(value.z)});
  } else if constexpr (IsVector<T>::value) {
    Json arr = Json::array();
    for (const auto& e : value) arr.push_back(ToJson(e));
    return arr;
  } else {
    static_assert(Record<T>, "saved field type has no Fields(visitor)");
    Json obj = Json::object();
    Writer w(obj);
    const_cast<T&>(value).Fields(w);  // Fields only reads through a Writer
    return obj;
  }
}

// ---- checking ------------------------------------------------------------------------------

// Walks a JSON against a record's declaration without changing anything; the first mismatch
// is kept with its path so the caller can log what was wrong and where.
class Checker {
 public:
  Checker(const Json& in, std::string path, bool strict) : in_(in), path_(std::move(path)), strict_(strict) {}

  template <class T>
  void operator()(const char* name, const T&) {
    known_.emplace_back(name);
    if (!ok()) return;
    auto it = in_.find(name);
    if (it == in_.end()) return;
    std::string p = path_.empty() ? std::string(name) : path_ + "." + name;
    if (!Check<T>(*it, p, strict_, error_)) failed_ = true;
  }

  bool ok() const { return !failed_; }
  const std::string& error() const { return error_; }

  // After Fields: in strict mode a member the record does not declare is an error.
  void FinishStrict() {
    if (!strict_ || failed_) return;
    for (auto it = in_.begin(); it != in_.end(); ++it) {
      bool found = false;
      for (const auto& k : known_)
        if (k == it.key()) { found = true; break; }
      if (!found) {
        failed_ = true;
        error_ = (path_.empty() ? it.key() : path_ + "." + it.key()) + ": unknown field";
        return;
      }
    }
  }

  template <class T>
  static bool Check(const Json& j, const std::string& path, bool strict, std::string& error) {
    auto fail = [&](const char* what) {
      error = path + ": " + what;
      return false;
    };
    if constexpr (std::is_same_v<T, Json>) {
      return true;
    } else if constexpr (CustomField<T>) {
      std::string what;
      if (T::CheckJsonValue(j, what)) return true;
      error = path + ": " + what;
      return false;
    } else if constexpr (IsOptional<T>::value) {
      if (j.is_null()) return true;
      return Check<typename T::value_type>(j, path, strict, error);
    } else if constexpr (std::is_same_v<T, bool>) {
      return j.is_boolean() ? true : fail("expected a boolean");
    } else if constexpr (std::is_enum_v<T>) {
      using U = std::underlying_type_t<T>;
      if (!IntegerFits<U>(j)) return fail("expected an enumeration number");
      if constexpr (BoundedEnum<T>) {
        const std::int64_t n = j.is_number_unsigned() ? static_cast<std::int64_t>(j.get<std::uint64_t>())
                               : j.is_number_integer() ? j.get<std::int64_t>()
                                                       : static_cast<std::int64_t>(j.get<double>());
        if (n < EnumBounds<T>::min || n > EnumBounds<T>::max) return fail("enumeration number out of range");
      }
      return true;
    } else if constexpr (std::is_integral_v<T>) {
      return IntegerFits<T>(j) ? true : fail("expected an integer in range");
    } else if constexpr (std::is_floating_point_v<T>) {
      if (!j.is_number()) return fail("expected a number");
      double d = j.get<double>();
      if (!std::isfinite(d) || std::fabs(d) > static_cast<double>(std::numeric_limits<T>::max()))
        return fail("number out of range");
      return true;
    } else if constexpr (std::is_same_v<T, std::string>) {
      return (j.is_string() || j.is_null()) ? true : fail("expected a string");
    } else if constexpr (std::is_same_v<T, engine::Vector3>) {
      if (!j.is_array() || j.size() != 3) return fail("expected [x, y, z]");
      for (std::size_t i = 0; i < 3; ++i)
        if (!Check<float>(j[i], path + "[" + std::to_string(i) + "]", strict, error)) return false;
      return true;
    } else if constexpr (IsVector<T>::value) {
      if (j.is_null()) return true;
      if (!j.is_array()) return fail("expected an array");
      for (std::size_t i = 0; i < j.size(); ++i)
        if (!Check<typename T::value_type>(j[i], path + "[" + std::to_string(i) + "]", strict, error))
          return false;
      return true;
    } else {
      static_assert(Record<T>, "saved field type has no Fields(visitor)");
      if (j.is_null()) return true;
      if (!j.is_object()) return fail("expected an object");
      T probe{};
      Checker c(j, path, strict);
      probe.Fields(c);
      c.FinishStrict();
      if (!c.ok()) {
        error = c.error();
        return false;
      }
      return true;
    }
  }

  template <class I>
  static bool IntegerFits(const Json& j) {
    if (j.is_number_unsigned()) {
      return j.get<std::uint64_t>() <= static_cast<std::uint64_t>(std::numeric_limits<I>::max());
    }
    if (j.is_number_integer()) {
      std::int64_t v = j.get<std::int64_t>();
      if constexpr (std::is_signed_v<I>) {
        return v >= static_cast<std::int64_t>(std::numeric_limits<I>::min()) &&
               v <= static_cast<std::int64_t>(std::numeric_limits<I>::max());
      } else {
        return v >= 0 && static_cast<std::uint64_t>(v) <= static_cast<std::uint64_t>(std::numeric_limits<I>::max());
      }
    }
    if (j.is_number_float()) {
      // Other writers may spell a whole number as 3.0; take it when it is exact and in range.
      double d = j.get<double>();
      if (!std::isfinite(d) || d != std::trunc(d)) return false;
      return d >= static_cast<double>(std::numeric_limits<I>::min()) &&
             d <= static_cast<double>(std::numeric_limits<I>::max()) && std::fabs(d) < 9.0e15;
    }
    return false;
  }

 private:
  const Json& in_;
  std::string path_;
  bool strict_;
  bool failed_ = false;
  std::string error_;
  std::vector<std::string> known_;
};

// ---- reading -------------------------------------------------------------------------------

// Overwrites fields from a JSON that a Checker has accepted; never fails by itself.
class Reader {
 public:
  explicit Reader(const Json& in) : in_(in) {}
  template <class T>
  void operator()(const char* name, T& value) {
    auto it = in_.find(name);
    if (it == in_.end()) return;
    Assign(*it, value);
  }

  template <class T>
  static void Assign(const Json& j, T& value) {
    if constexpr (std::is_same_v<T, Json>) {
      value = j;
    } else if constexpr (CustomField<T>) {
      value.AssignJsonValue(j);
    } else if constexpr (IsOptional<T>::value) {
      if (j.is_null()) {
        value.reset();
      } else {
        // Not emplace(): for a type nested in a class, clang may have settled its default
        // constructibility while the outer class was still incomplete.
        if (!value) value = typename T::value_type{};
        Assign(j, *value);
      }
    } else if constexpr (std::is_same_v<T, bool>) {
      value = j.get<bool>();
    } else if constexpr (std::is_enum_v<T>) {
      value = static_cast<T>(ReadInteger<std::underlying_type_t<T>>(j));
    } else if constexpr (std::is_integral_v<T>) {
      value = ReadInteger<T>(j);
    } else if constexpr (std::is_floating_point_v<T>) {
      value = static_cast<T>(j.get<double>());
    } else if constexpr (std::is_same_v<T, std::string>) {
      value = j.is_null() ? std::string() : j.get<std::string>();
    } else if constexpr (std::is_same_v<T, engine::Vector3>) {
      value = engine::Vector3(static_cast<float>(j[0].get<double>()), static_cast<float>(j[1].get<double>()),
                              static_cast<float>(j[2].get<double>()));
    } else if constexpr (IsVector<T>::value) {
      value.clear();
      if (j.is_null()) return;
      value.reserve(j.size());
      for (const auto& e : j) {
        typename T::value_type item{};
        Assign(e, item);
        value.push_back(std::move(item));
      }
    } else {
      if (j.is_null()) return;
      Reader r(j);
      value.Fields(r);
    }
  }

  template <class I>
  static I ReadInteger(const Json& j) {
    if (j.is_number_unsigned()) return static_cast<I>(j.get<std::uint64_t>());
    if (j.is_number_integer()) return static_cast<I>(j.get<std::int64_t>());
    return static_cast<I>(static_cast<std::int64_t>(j.get<double>()));
  }

 private:
  const Json& in_;
};

// ---- entry points --------------------------------------------------------------------------

template <Record T>
Json ToObject(const T& record) {
  return ToJson(record);
}

// Texts from players or peers may hold bytes that are not UTF-8; they are written with the
// replacement character rather than failing the whole save.
template <Record T>
std::string ToText(const T& record) {
  return ToObject(record).dump(-1, ' ', false, Json::error_handler_t::replace);
}

struct ReadResult {
  bool ok = true;
  std::string error;  // "path: what" when not ok
};

// Checks the whole JSON first, then overwrites; on any mismatch the record is left untouched.
template <Record T>
ReadResult Overwrite(T& record, const Json& j, bool strict = false) {
  if (!j.is_object()) return {false, "(root): expected an object"};
  {
    Checker c(j, "", strict);
    record.Fields(c);
    c.FinishStrict();
    if (!c.ok()) return {false, c.error()};
  }
  Reader r(j);
  record.Fields(r);
  return {};
}

// The same, over a list of fields that is not a Record type (a polymorphic entry's chain).
template <class Fn>
ReadResult OverwriteWith(const Json& j, bool strict, Fn&& fields) {
  if (!j.is_object()) return {false, "(root): expected an object"};
  {
    Checker c(j, "", strict);
    fields(c);
    c.FinishStrict();
    if (!c.ok()) return {false, c.error()};
  }
  Reader r(j);
  fields(r);
  return {};
}

}  // namespace RecordJson
