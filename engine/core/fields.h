#pragma once
// Designer fields. A component (or a plain record) declares its fields once:
//
//   void VisitFields(engine::FieldVisitor& v) override {
//     Behaviour::VisitFields(v);            // base fields first
//     v("speed", speed)("target", target)("waves", waves);
//   }
//
// and that one declaration reads scene and template files, copies state for Instantiate and
// writes JSON (debug dumps, saved records). Supported: bool, integers, float, double,
// std::string, Vector2/3/4, Quaternion, Color, enums (int or name, see EnumNames), std::vector
// of these, Ref<T> (by local id in files), and nested records with their own VisitFields.
// Reading leaves missing fields at their current values; bad values are errors, never skipped.
#include <array>
#include <cstdint>
#include <functional>
#include <limits>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/core/ref.h"
#include "engine/math/color.h"
#include "engine/math/quaternion.h"
#include "engine/math/vector2.h"
#include "engine/math/vector3.h"
#include "engine/math/vector4.h"

namespace engine {

using Json = nlohmann::ordered_json;

class Object;
class SceneObject;
class FieldVisitor;

// Names of an enum's values for files. Specialise with ENGINE_ENUM_NAMES at global scope:
//   ENGINE_ENUM_NAMES(game::Mood, {game::Mood::Calm, "Calm"}, {game::Mood::Angry, "Angry"});
template <class E>
struct EnumNames {
  static constexpr bool defined = false;
};

#define ENGINE_ENUM_NAMES(Enum, ...)                                                   \
  template <>                                                                          \
  struct engine::EnumNames<Enum> {                                                     \
    static constexpr bool defined = true;                                              \
    static constexpr std::pair<Enum, std::string_view> items[] = {__VA_ARGS__};       \
  }

// How Ref fields are written and read: file local ids, Instantiate remapping, debug paths.
class RefCodec {
 public:
  virtual ~RefCodec() = default;
  virtual Json Write(const Object* target) = 0;
  // Sets *out (nullptr for JSON null). Returns false with `error` set when the value names
  // nothing usable.
  virtual bool Read(const Json& value, Object** out, std::string& error) = 0;
};

// Resolves a referenced Object to the T a Ref<T> field wants: the object itself, its component
// of type T, or a component's owner when T is SceneObject. nullptr when it holds no T.
Object* ResolveRefTarget(Object* target, const std::function<void*(Object*)>& cast);

template <class T, class Enable = void>
struct FieldCodec;

class FieldVisitor {
 public:
  enum class Mode { Read, Write };
  // Reads fields from `node` (a JSON object).
  FieldVisitor(Mode mode, const Json* in, Json* out, RefCodec* refs = nullptr);
  static FieldVisitor Reader(const Json& in, RefCodec* refs = nullptr) { return FieldVisitor(Mode::Read, &in, nullptr, refs); }
  static FieldVisitor Writer(Json& out, RefCodec* refs = nullptr) { return FieldVisitor(Mode::Write, nullptr, &out, refs); }

  bool reading() const { return mode_ == Mode::Read; }
  // Lenient readers (saved records from newer versions) ignore keys no declaration visits.
  void strict(bool value) { strict_ = value; }
  bool strict() const { return strict_; }
  bool writing() const { return mode_ == Mode::Write; }
  RefCodec* refs() const { return refs_; }

  template <class T>
  FieldVisitor& operator()(const char* name, T& value) {
    if (reading()) {
      visited_.emplace_back(name);
      auto it = in_->find(name);
      if (it == in_->end()) return *this;
      std::size_t mark = PushPath(name);
      T tmp = value;
      if (FieldCodec<T>::Read(*this, *it, tmp)) value = std::move(tmp);
      PopPath(mark);
    } else {
      std::size_t mark = PushPath(name);
      (*out_)[name] = FieldCodec<T>::Write(*this, value);
      PopPath(mark);
    }
    return *this;
  }

  // Read errors so far, each "field 'name': ..." (or "unknown field 'x'").
  const std::vector<std::string>& errors() const { return errors_; }
  bool ok() const { return errors_.empty(); }
  // Keys of the read node that no declaration visited, `reserved` keys excepted; each becomes
  // an "unknown field" error when `report` is set. Returns them.
  std::vector<std::string> CheckUnvisited(std::initializer_list<std::string_view> reserved, bool report = true);

  // For codecs.
  void Error(std::string_view message);
  void TypeError(std::string_view expected, const Json& got);
  std::size_t PushPath(std::string_view segment);
  std::size_t PushIndex(std::size_t index);
  void PopPath(std::size_t mark) { path_.resize(mark); }
  const std::string& path() const { return path_; }

  // Visits a nested record at the current path (used by the record codec).
  template <class R>
  bool ReadRecord(const Json& node, R& record) {
    if (!node.is_object()) {
      TypeError("object", node);
      return false;
    }
    auto savedIn = in_;
    auto savedVisited = std::move(visited_);
    visited_.clear();
    in_ = &node;
    std::size_t before = errors_.size();
    record.VisitFields(*this);
    CheckUnvisited({});
    in_ = savedIn;
    visited_ = std::move(savedVisited);
    return errors_.size() == before;
  }
  template <class R>
  Json WriteRecord(R& record) {
    Json node = Json::object();
    auto savedOut = out_;
    out_ = &node;
    record.VisitFields(*this);
    out_ = savedOut;
    return node;
  }

 private:
  Mode mode_;
  const Json* in_;
  Json* out_;
  RefCodec* refs_;
  std::string path_;
  std::vector<std::string> visited_;
  std::vector<std::string> errors_;
  bool strict_ = true;
};

// Reads a whole record from JSON over its current values; returns the errors ("field 'x': ...").
template <class R>
std::vector<std::string> ReadRecord(const Json& node, R& record, RefCodec* refs = nullptr, bool strict = true) {
  FieldVisitor v = FieldVisitor::Reader(node, refs);
  v.strict(strict);
  v.ReadRecord(node, record);
  return v.errors();
}
template <class R>
Json WriteRecord(R& record, RefCodec* refs = nullptr) {
  Json out = Json::object();
  FieldVisitor v = FieldVisitor::Writer(out, refs);
  return v.WriteRecord(record);
}

const char* JsonKindName(const Json& j);

// ---- codecs ----------------------------------------------------------------------------------

template <>
struct FieldCodec<bool> {
  static bool Read(FieldVisitor& v, const Json& j, bool& out) {
    if (!j.is_boolean()) return v.TypeError("boolean", j), false;
    out = j.get<bool>();
    return true;
  }
  static Json Write(FieldVisitor&, const bool& value) { return value; }
};

template <class T>
struct FieldCodec<T, std::enable_if_t<std::is_integral_v<T> && !std::is_same_v<T, bool>>> {
  static bool Read(FieldVisitor& v, const Json& j, T& out) {
    long double d;
    if (j.is_number_integer() || j.is_number_unsigned()) {
      if (j.is_number_unsigned()) d = static_cast<long double>(j.get<uint64_t>());
      else d = static_cast<long double>(j.get<int64_t>());
    } else if (j.is_number_float()) {
      double f = j.get<double>();
      if (f != static_cast<double>(static_cast<int64_t>(f))) return v.TypeError("integer", j), false;
      d = f;
    } else {
      return v.TypeError("integer", j), false;
    }
    if (d < static_cast<long double>(std::numeric_limits<T>::min()) ||
        d > static_cast<long double>(std::numeric_limits<T>::max())) {
      v.Error("integer out of range");
      return false;
    }
    out = static_cast<T>(d);
    return true;
  }
  static Json Write(FieldVisitor&, const T& value) { return value; }
};

template <class T>
struct FieldCodec<T, std::enable_if_t<std::is_floating_point_v<T>>> {
  static bool Read(FieldVisitor& v, const Json& j, T& out) {
    if (!j.is_number()) return v.TypeError("number", j), false;
    out = static_cast<T>(j.get<double>());
    return true;
  }
  static Json Write(FieldVisitor&, const T& value) { return value; }
};

template <>
struct FieldCodec<std::string> {
  static bool Read(FieldVisitor& v, const Json& j, std::string& out) {
    if (!j.is_string()) return v.TypeError("string", j), false;
    out = j.get<std::string>();
    return true;
  }
  static Json Write(FieldVisitor&, const std::string& value) { return value; }
};

namespace detail {
// Reads n floats from [a, b, ...] or {"x":..,"y":..} (named by `keys`, missing keys keep `out`).
bool ReadFloats(FieldVisitor& v, const Json& j, float* out, int n, const char* const* keys, const char* expected);
Json WriteFloats(const float* in, int n);
}  // namespace detail

template <>
struct FieldCodec<Vector2> {
  static bool Read(FieldVisitor& v, const Json& j, Vector2& out) {
    static const char* const k[] = {"x", "y"};
    float f[2] = {out.x, out.y};
    if (!detail::ReadFloats(v, j, f, 2, k, "[x, y]")) return false;
    out = {f[0], f[1]};
    return true;
  }
  static Json Write(FieldVisitor&, const Vector2& value) {
    float f[2] = {value.x, value.y};
    return detail::WriteFloats(f, 2);
  }
};

template <>
struct FieldCodec<Vector3> {
  static bool Read(FieldVisitor& v, const Json& j, Vector3& out) {
    static const char* const k[] = {"x", "y", "z"};
    float f[3] = {out.x, out.y, out.z};
    if (!detail::ReadFloats(v, j, f, 3, k, "[x, y, z]")) return false;
    out = {f[0], f[1], f[2]};
    return true;
  }
  static Json Write(FieldVisitor&, const Vector3& value) {
    float f[3] = {value.x, value.y, value.z};
    return detail::WriteFloats(f, 3);
  }
};

template <>
struct FieldCodec<Vector4> {
  static bool Read(FieldVisitor& v, const Json& j, Vector4& out) {
    static const char* const k[] = {"x", "y", "z", "w"};
    float f[4] = {out.x, out.y, out.z, out.w};
    if (!detail::ReadFloats(v, j, f, 4, k, "[x, y, z, w]")) return false;
    out = {f[0], f[1], f[2], f[3]};
    return true;
  }
  static Json Write(FieldVisitor&, const Vector4& value) {
    float f[4] = {value.x, value.y, value.z, value.w};
    return detail::WriteFloats(f, 4);
  }
};

// Quaternion: [x, y, z, w], or Euler degrees as [x, y, z] or {"euler": [x, y, z]}.
template <>
struct FieldCodec<Quaternion> {
  static bool Read(FieldVisitor& v, const Json& j, Quaternion& out);
  static Json Write(FieldVisitor&, const Quaternion& value) {
    float f[4] = {value.x, value.y, value.z, value.w};
    return detail::WriteFloats(f, 4);
  }
};

// Color: [r, g, b] / [r, g, b, a] in 0..1, {"r":..}, or an HTML string ("#FF8000", "red").
template <>
struct FieldCodec<Color> {
  static bool Read(FieldVisitor& v, const Json& j, Color& out);
  static Json Write(FieldVisitor&, const Color& value) {
    float f[4] = {value.r, value.g, value.b, value.a};
    return detail::WriteFloats(f, 4);
  }
};

template <class E>
struct FieldCodec<E, std::enable_if_t<std::is_enum_v<E>>> {
  using U = std::underlying_type_t<E>;
  static bool Read(FieldVisitor& v, const Json& j, E& out) {
    if (j.is_string()) {
      if constexpr (EnumNames<E>::defined) {
        auto s = j.get<std::string>();
        for (auto& [value, name] : EnumNames<E>::items)
          if (name == s) return out = value, true;
        v.Error("unknown enum name '" + s + "'");
        return false;
      } else {
        v.Error("this enum takes integers only");
        return false;
      }
    }
    U raw{};
    if (!FieldCodec<U>::Read(v, j, raw)) return false;
    out = static_cast<E>(raw);
    return true;
  }
  static Json Write(FieldVisitor&, const E& value) { return static_cast<U>(value); }
};

template <class T>
struct FieldCodec<std::vector<T>> {
  static bool Read(FieldVisitor& v, const Json& j, std::vector<T>& out) {
    if (!j.is_array()) return v.TypeError("array", j), false;
    std::vector<T> result;
    result.reserve(j.size());
    bool good = true;
    for (std::size_t i = 0; i < j.size(); ++i) {
      std::size_t mark = v.PushIndex(i);
      T item{};
      if (FieldCodec<T>::Read(v, j[i], item)) result.push_back(std::move(item));
      else good = false;
      v.PopPath(mark);
    }
    if (good) out = std::move(result);
    return good;
  }
  static Json Write(FieldVisitor& v, const std::vector<T>& value) {
    Json a = Json::array();
    for (std::size_t i = 0; i < value.size(); ++i) {
      std::size_t mark = v.PushIndex(i);
      T item = value[i];
      a.push_back(FieldCodec<T>::Write(v, item));
      v.PopPath(mark);
    }
    return a;
  }
};

template <class T, std::size_t N>
struct FieldCodec<std::array<T, N>> {
  static bool Read(FieldVisitor& v, const Json& j, std::array<T, N>& out) {
    if (!j.is_array() || j.size() != N) {
      v.Error("expected an array of " + std::to_string(N) + ", got " + JsonKindName(j));
      return false;
    }
    bool good = true;
    for (std::size_t i = 0; i < N; ++i) {
      std::size_t mark = v.PushIndex(i);
      good = FieldCodec<T>::Read(v, j[i], out[i]) && good;
      v.PopPath(mark);
    }
    return good;
  }
  static Json Write(FieldVisitor& v, const std::array<T, N>& value) {
    Json a = Json::array();
    for (auto item : value) a.push_back(FieldCodec<T>::Write(v, item));
    return a;
  }
};

template <class T>
struct FieldCodec<Ref<T>> {
  static bool Read(FieldVisitor& v, const Json& j, Ref<T>& out) {
    if (j.is_null()) return out = nullptr, true;
    if (!v.refs()) {
      v.Error("references cannot be read here");
      return false;
    }
    Object* target = nullptr;
    std::string error;
    if (!v.refs()->Read(j, &target, error)) {
      v.Error(error);
      return false;
    }
    if (!target) return out = nullptr, true;
    T* typed = nullptr;
    ResolveRefTarget(target, [&typed](Object* o) -> void* {
      typed = dynamic_cast<T*>(o);
      return typed;
    });
    if (!typed) {
      v.Error("reference " + j.dump() + " holds no " + TypeLabel());
      return false;
    }
    out = typed;
    return true;
  }
  static Json Write(FieldVisitor& v, const Ref<T>& value) {
    if (!v.refs()) return nullptr;
    return v.refs()->Write(detail::AsObject(value.get()));
  }
  static std::string TypeLabel();
};

template <class T>
concept HasVisitFields = requires(T& t, FieldVisitor& v) { t.VisitFields(v); };

template <class T>
struct FieldCodec<T, std::enable_if_t<HasVisitFields<T> && !std::is_base_of_v<Object, T>>> {
  static bool Read(FieldVisitor& v, const Json& j, T& out) { return v.ReadRecord(j, out); }
  static Json Write(FieldVisitor& v, const T& value) {
    T copy = value;
    return v.WriteRecord(copy);
  }
};

namespace detail {
std::string TypeLabelOf(const std::type_info& t);
}
template <class T>
std::string FieldCodec<Ref<T>>::TypeLabel() {
  return detail::TypeLabelOf(typeid(T));
}

}  // namespace engine
