#pragma once
// Value: the tagged variant every call argument, event content, stream entry and property is
// carried in. Receivers never trust a kind: typed getters return empty on a mismatch.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace svc::net {

struct Vec3 {
  float x = 0, y = 0, z = 0;
  friend bool operator==(const Vec3&, const Vec3&) = default;
};

struct Quat {
  float x = 0, y = 0, z = 0, w = 1;
  friend bool operator==(const Quat&, const Quat&) = default;
};

// Wire tags; `Any` only appears in declared handler signatures, never on the wire.
enum class ValueKind : uint8_t {
  Null = 0,
  Bool = 1,
  Byte = 2,
  Int16 = 3,
  Int32 = 4,
  Int64 = 5,
  Float = 6,
  Double = 7,
  String = 8,
  Vector3 = 9,
  Quaternion = 10,
  Int32Array = 11,
  FloatArray = 12,
  Array = 13,
  Any = 255,
};

const char* ValueKindName(ValueKind kind);

class Value {
 public:
  using Array = std::vector<Value>;
  // Deepest nesting of value arrays inside one value.
  static constexpr int kMaxDepth = 4;

  Value() = default;
  Value(std::nullptr_t) {}
  Value(bool v) : v_(v) {}
  Value(uint8_t v) : v_(v) {}
  Value(int16_t v) : v_(v) {}
  Value(int32_t v) : v_(v) {}
  Value(int64_t v) : v_(v) {}
  Value(float v) : v_(v) {}
  Value(double v) : v_(v) {}
  Value(std::string v) : v_(std::move(v)) {}
  Value(std::string_view v) : v_(std::string(v)) {}
  Value(const char* v) : v_(std::string(v)) {}
  Value(Vec3 v) : v_(v) {}
  Value(Quat v) : v_(v) {}
  Value(std::vector<int32_t> v) : v_(std::move(v)) {}
  Value(std::vector<float> v) : v_(std::move(v)) {}
  Value(Array v) : v_(std::move(v)) {}

  ValueKind kind() const { return static_cast<ValueKind>(v_.index()); }
  bool isNull() const { return kind() == ValueKind::Null; }
  // True when this value is acceptable where `declared` is expected (Any takes every kind).
  bool Is(ValueKind declared) const { return declared == ValueKind::Any || declared == kind(); }

  std::optional<bool> AsBool() const { return Get<bool>(); }
  std::optional<uint8_t> AsByte() const { return Get<uint8_t>(); }
  std::optional<int16_t> AsInt16() const { return Get<int16_t>(); }
  std::optional<int32_t> AsInt32() const { return Get<int32_t>(); }
  std::optional<int64_t> AsInt64() const { return Get<int64_t>(); }
  std::optional<float> AsFloat() const { return Get<float>(); }
  std::optional<double> AsDouble() const { return Get<double>(); }
  std::optional<Vec3> AsVector3() const { return Get<Vec3>(); }
  std::optional<Quat> AsQuaternion() const { return Get<Quat>(); }
  // Any of the integer kinds, widened.
  std::optional<int64_t> AsInteger() const;

  const std::string* string() const { return std::get_if<std::string>(&v_); }
  const std::vector<int32_t>* int32Array() const { return std::get_if<std::vector<int32_t>>(&v_); }
  const std::vector<float>* floatArray() const { return std::get_if<std::vector<float>>(&v_); }
  const Array* array() const { return std::get_if<Array>(&v_); }

  // Nesting depth of value arrays (0 for a scalar, 1 for a flat array).
  int depth() const;
  // A stable text form for logs and test dispatch logs.
  std::string ToString() const;

  friend bool operator==(const Value& a, const Value& b) { return a.v_ == b.v_; }

 private:
  template <class T>
  std::optional<T> Get() const {
    if (auto* p = std::get_if<T>(&v_)) return *p;
    return std::nullopt;
  }

  // Order matches ValueKind.
  std::variant<std::monostate, bool, uint8_t, int16_t, int32_t, int64_t, float, double, std::string,
               Vec3, Quat, std::vector<int32_t>, std::vector<float>, Array>
      v_;
};

// An ordered set of key writes (a property change carries exactly these keys, in this order).
using PropertyList = std::vector<std::pair<std::string, Value>>;

// Property kinds: bool, int32, int64, string; null (removes the key) only in writes.
bool IsPropertyKind(ValueKind kind);

// A cached property set, keyed by name. Typed getters return empty on a missing key or a kind
// mismatch, so a peer's odd value never reaches game code as the wrong type.
class PropertyMap {
 public:
  const Value* Find(std::string_view key) const;
  bool Has(std::string_view key) const { return Find(key) != nullptr; }
  std::optional<bool> GetBool(std::string_view key) const;
  std::optional<int32_t> GetInt32(std::string_view key) const;
  std::optional<int64_t> GetInt64(std::string_view key) const;
  std::optional<std::string> GetString(std::string_view key) const;

  // Null removes the key.
  void Set(const std::string& key, const Value& value);
  void Apply(const PropertyList& writes);
  void Clear() { map_.clear(); }
  size_t size() const { return map_.size(); }
  bool empty() const { return map_.empty(); }
  // Rough wire size (keys and values), for the per-room and per-player bounds.
  size_t ByteSize() const;
  PropertyList ToList() const;

  auto begin() const { return map_.begin(); }
  auto end() const { return map_.end(); }
  friend bool operator==(const PropertyMap&, const PropertyMap&) = default;

 private:
  std::map<std::string, Value, std::less<>> map_;
};

std::string PropertiesToString(const PropertyList& props);
size_t ValueByteSize(const Value& v);

}  // namespace svc::net
