/*
 * Implements the inspection, text and size functions of Value and the property map built on it.
 * Most of them switch on the kind and then read through the matching getter, which is why those
 * getters are dereferenced without a check. Nested arrays are handled by recursion. The map's
 * setters and getters go through Find, Set or the sorted map itself, so the rule that null means
 * removal lives in one place.
 */
#include "services/net/value.h"

#include <cstdio>

namespace svc::net {

const char* ValueKindName(ValueKind kind) {
  switch (kind) {
    case ValueKind::Null: return "null";
    case ValueKind::Bool: return "bool";
    case ValueKind::Byte: return "byte";
    case ValueKind::Int16: return "int16";
    case ValueKind::Int32: return "int32";
    case ValueKind::Int64: return "int64";
    case ValueKind::Float: return "float";
    case ValueKind::Double: return "double";
    case ValueKind::String: return "string";
    case ValueKind::Vector3: return "Vector3";
    case ValueKind::Quaternion: return "Quaternion";
    case ValueKind::Int32Array: return "int32[]";
    case ValueKind::FloatArray: return "float[]";
    case ValueKind::Array: return "value[]";
    case ValueKind::Any: return "any";
  }
  return "?";
}

// Widens the four integer kinds without loss; a bool, a float or a string gives an empty result
// rather than a conversion.
std::optional<int64_t> Value::AsInteger() const {
  switch (kind()) {
    case ValueKind::Byte: return *AsByte();
    case ValueKind::Int16: return *AsInt16();
    case ValueKind::Int32: return *AsInt32();
    case ValueKind::Int64: return *AsInt64();
    default: return std::nullopt;
  }
}

// One more than the deepest element: [1,[2]] has elements of depth 0 and 1 and so gives 2, and an
// empty array gives 1. Typed int32 and float arrays count as 0.
int Value::depth() const {
  const Array* a = array();
  if (!a) return 0;
  int inner = 0;
  for (const Value& v : *a) inner = std::max(inner, v.depth());
  return inner + 1;
}

namespace {

std::string FloatText(double f) {
  char buf[40];
  // Nine significant digits tell any two floats apart, but close doubles can print alike. The
  // longest results, such as -1.23456789e-308, fit the buffer easily.
  std::snprintf(buf, sizeof buf, "%.9g", f);
  return buf;
}

}  // namespace

std::string Value::ToString() const {
  switch (kind()) {
    case ValueKind::Null: return "null";
    case ValueKind::Bool: return *AsBool() ? "true" : "false";
    // The suffixes keep kinds apart in the text: 5 prints as 5b, 5s, 5 or 5L depending on its
    // integer kind.
    case ValueKind::Byte: return std::to_string(*AsByte()) + "b";
    case ValueKind::Int16: return std::to_string(*AsInt16()) + "s";
    case ValueKind::Int32: return std::to_string(*AsInt32());
    case ValueKind::Int64: return std::to_string(*AsInt64()) + "L";
    case ValueKind::Float: return FloatText(*AsFloat()) + "f";
    case ValueKind::Double: return FloatText(*AsDouble()) + "d";
    case ValueKind::String: return "\"" + *string() + "\"";
    case ValueKind::Vector3: {
      Vec3 v = *AsVector3();
      return "(" + FloatText(v.x) + "," + FloatText(v.y) + "," + FloatText(v.z) + ")";
    }
    case ValueKind::Quaternion: {
      Quat q = *AsQuaternion();
      return "(" + FloatText(q.x) + "," + FloatText(q.y) + "," + FloatText(q.z) + "," +
             FloatText(q.w) + ")";
    }
    case ValueKind::Int32Array: {
      std::string s = "i[";
      for (size_t i = 0; i < int32Array()->size(); ++i)
        s += (i ? "," : "") + std::to_string((*int32Array())[i]);
      return s + "]";
    }
    case ValueKind::FloatArray: {
      std::string s = "f[";
      for (size_t i = 0; i < floatArray()->size(); ++i)
        s += (i ? "," : "") + FloatText((*floatArray())[i]);
      return s + "]";
    }
    case ValueKind::Array: {
      std::string s = "[";
      for (size_t i = 0; i < array()->size(); ++i) s += (i ? "," : "") + (*array())[i].ToString();
      return s + "]";
    }
    case ValueKind::Any: break;
  }
  return "?";
}

bool IsPropertyKind(ValueKind kind) {
  return kind == ValueKind::Null || kind == ValueKind::Bool || kind == ValueKind::Int32 ||
         kind == ValueKind::Int64 || kind == ValueKind::String;
}

// An array costs 3 plus its elements, so [null, 7] with an int32 gives 3 + 1 + 5 = 9. Two elements
// cost 13 in an int32 array and 11 in a float array.
size_t ValueByteSize(const Value& v) {
  switch (v.kind()) {
    case ValueKind::Null: return 1;
    case ValueKind::Bool:
    case ValueKind::Byte: return 2;
    case ValueKind::Int16: return 3;
    case ValueKind::Int32:
    case ValueKind::Float: return 5;
    case ValueKind::Int64:
    case ValueKind::Double: return 9;
    case ValueKind::String: return 3 + v.string()->size();
    case ValueKind::Vector3: return 13;
    case ValueKind::Quaternion: return 17;
    case ValueKind::Int32Array: return 3 + 5 * v.int32Array()->size();
    case ValueKind::FloatArray: return 3 + 4 * v.floatArray()->size();
    case ValueKind::Array: {
      size_t n = 3;
      for (const Value& e : *v.array()) n += ValueByteSize(e);
      return n;
    }
    case ValueKind::Any: break;
  }
  return 1;
}

// The pointer refers into the map and dies when its key is removed or the map is cleared.
const Value* PropertyMap::Find(std::string_view key) const {
  auto it = map_.find(key);
  return it == map_.end() ? nullptr : &it->second;
}

std::optional<bool> PropertyMap::GetBool(std::string_view key) const {
  const Value* v = Find(key);
  return v ? v->AsBool() : std::nullopt;
}

// No widening takes place: a value stored as int64 comes back empty here.
std::optional<int32_t> PropertyMap::GetInt32(std::string_view key) const {
  const Value* v = Find(key);
  return v ? v->AsInt32() : std::nullopt;
}

std::optional<int64_t> PropertyMap::GetInt64(std::string_view key) const {
  const Value* v = Find(key);
  return v ? v->AsInt64() : std::nullopt;
}

std::optional<std::string> PropertyMap::GetString(std::string_view key) const {
  const Value* v = Find(key);
  if (!v || !v->string()) return std::nullopt;
  // Returns a copy, which outlives later changes to the map.
  return *v->string();
}

void PropertyMap::Set(const std::string& key, const Value& value) {
  // Null is never stored, so a key that is found has a real value. Removing a missing key does
  // nothing.
  if (value.isNull()) {
    auto it = map_.find(key);
    if (it != map_.end()) map_.erase(it);
  } else {
    map_.insert_or_assign(key, value);
  }
}

void PropertyMap::Apply(const PropertyList& writes) {
  // Writes run in list order, so the last one for a key wins: a=1 followed by a=null leaves no a.
  for (const auto& [k, v] : writes) Set(k, v);
}

size_t PropertyMap::ByteSize() const {
  size_t n = 0;
  // A key "hp" holding an int32 counts 2 + 1 + 5 = 8.
  for (const auto& [k, v] : map_) n += k.size() + 1 + ValueByteSize(v);
  return n;
}

// The list comes out sorted by key, not in the order of the writes.
PropertyList PropertyMap::ToList() const {
  PropertyList out;
  out.reserve(map_.size());
  for (const auto& [k, v] : map_) out.emplace_back(k, v);
  return out;
}

std::string PropertiesToString(const PropertyList& props) {
  std::string s = "{";
  for (size_t i = 0; i < props.size(); ++i)
    s += (i ? "," : "") + props[i].first + "=" + props[i].second.ToString();
  return s + "}";
}

}  // namespace svc::net
