/*
 * Reads JSON into typed values and writes floats back, gathering errors as text instead of
 * throwing them. A codec gets the visitor, which holds the current path, the keys visited so far
 * and the error list; it pushes a path segment, reads the inner value, then pops to the saved
 * mark. The float-based readers here fill temporaries and assign the output after the last check,
 * so a rejected value leaves it untouched. ResolveRefTarget serves the Ref codec, matching a
 * loaded object to the type a field wants.
 */
#include "engine/core/fields.h"

#include <cmath>

#include "engine/core/component.h"
#include "engine/core/component_registry.h"
#include "engine/core/scene_object.h"

namespace engine {

const char* JsonKindName(const Json& j) {
  switch (j.type()) {
    case Json::value_t::null: return "null";
    case Json::value_t::boolean: return "boolean";
    case Json::value_t::number_integer:
    case Json::value_t::number_unsigned: return "integer";
    case Json::value_t::number_float: return "number";
    case Json::value_t::string: return "string";
    case Json::value_t::array: return "array";
    case Json::value_t::object: return "object";
    default: return "value";
  }
}

FieldVisitor::FieldVisitor(Mode mode, const Json* in, Json* out, RefCodec* refs)
    : mode_(mode), in_(in), out_(out), refs_(refs) {}

// Returns the old length, which PopPath cuts back to, so pops must run in reverse order of pushes.
// Pushing "waves" on an empty path returns 0; PushIndex(2) then returns 5 and leaves "waves[2]".
std::size_t FieldVisitor::PushPath(std::string_view segment) {
  std::size_t mark = path_.size();
  if (!path_.empty()) path_ += '.';
  path_ += segment;
  return mark;
}

std::size_t FieldVisitor::PushIndex(std::size_t index) {
  std::size_t mark = path_.size();
  path_ += '[';
  path_ += std::to_string(index);
  path_ += ']';
  return mark;
}

// Only records the message; the calling codec must still return false itself so that the field
// keeps its old value.
void FieldVisitor::Error(std::string_view message) {
  if (path_.empty()) errors_.emplace_back(message);
  else errors_.push_back("field '" + path_ + "': " + std::string(message));
}

void FieldVisitor::TypeError(std::string_view expected, const Json& got) {
  Error("expected " + std::string(expected) + ", got " + JsonKindName(got));
}

// Run this after VisitFields, because visiting is what fills visited_; called earlier, it would
// list declared fields as unknown. A lenient visitor still gets the keys back but records no
// errors, and a writer has no input node, so its list is empty.
std::vector<std::string> FieldVisitor::CheckUnvisited(std::initializer_list<std::string_view> reserved, bool report) {
  std::vector<std::string> unknown;
  if (!in_ || !in_->is_object()) return unknown;
  for (auto it = in_->begin(); it != in_->end(); ++it) {
    const std::string& key = it.key();
    bool known = false;
    for (auto& r : reserved)
      if (r == key) known = true;
    for (auto& v : visited_)
      if (v == key) known = true;
    if (known) continue;
    unknown.push_back(key);
    if (report && strict_) errors_.push_back("unknown field '" + (path_.empty() ? key : path_ + "." + key) + "'");
  }
  return unknown;
}

namespace detail {

// n may be at most 4, the size of tmp, and keys must hold n names in the same order as out.
bool ReadFloats(FieldVisitor& v, const Json& j, float* out, int n, const char* const* keys, const char* expected) {
  float tmp[4];
  // Starting from the current values lets an object name just some components: {"y": 5} over (1,
  // 2, 3) gives (1, 5, 3). An array has no such gaps and must hold exactly n numbers.
  for (int i = 0; i < n; ++i) tmp[i] = out[i];
  if (j.is_array()) {
    if (static_cast<int>(j.size()) != n) {
      v.Error(std::string("expected ") + expected + ", got an array of " + std::to_string(j.size()));
      return false;
    }
    for (int i = 0; i < n; ++i) {
      if (!j[static_cast<std::size_t>(i)].is_number()) {
        v.Error(std::string("expected ") + expected + " of numbers");
        return false;
      }
      tmp[i] = j[static_cast<std::size_t>(i)].get<float>();
    }
  } else if (j.is_object()) {
    for (auto it = j.begin(); it != j.end(); ++it) {
      int found = -1;
      for (int i = 0; i < n; ++i)
        if (it.key() == keys[i]) found = i;
      if (found < 0) {
        v.Error("unknown component '" + it.key() + "' in " + expected);
        return false;
      }
      if (!it->is_number()) {
        v.Error(std::string("expected ") + expected + " of numbers");
        return false;
      }
      tmp[found] = it->get<float>();
    }
  } else {
    v.TypeError(expected, j);
    return false;
  }
  for (int i = 0; i < n; ++i) out[i] = tmp[i];
  return true;
}

Json WriteFloats(const float* in, int n) {
  Json a = Json::array();
  for (int i = 0; i < n; ++i) a.push_back(in[i]);
  return a;
}

std::string TypeLabelOf(const std::type_info& t) { return ComponentRegistry::NameOf(t); }

}  // namespace detail

bool FieldCodec<Quaternion>::Read(FieldVisitor& v, const Json& j, Quaternion& out) {
  if (j.is_object() && j.contains("euler")) {
    if (j.size() != 1) {
      v.Error("a rotation given as {\"euler\": [x, y, z]} takes no other keys");
      return false;
    }
    Vector3 e;
    // With this segment pushed, an error inside the angles reads "rotation.euler" for a field
    // named rotation.
    std::size_t mark = v.PushPath("euler");
    bool good = FieldCodec<Vector3>::Read(v, j["euler"], e);
    v.PopPath(mark);
    if (!good) return false;
    out = Quaternion::Euler(e);
    return true;
  }
  // Three numbers mean Euler angles, so this must come before the four-component read, which would
  // reject an array of 3.
  if (j.is_array() && j.size() == 3) {
    Vector3 e;
    if (!FieldCodec<Vector3>::Read(v, j, e)) return false;
    out = Quaternion::Euler(e);
    return true;
  }
  static const char* const k[] = {"x", "y", "z", "w"};
  float f[4] = {out.x, out.y, out.z, out.w};
  if (!detail::ReadFloats(v, j, f, 4, k, "[x, y, z, w] or Euler [x, y, z]")) return false;
  Quaternion q{f[0], f[1], f[2], f[3]};
  float norm = std::sqrt(Quaternion::Dot(q, q));
  // Negating the comparison makes a NaN length fail too. An object can also end up here by
  // merging: {"w": 0} over (0, 0, 0, 1) leaves all zeros.
  if (!(norm > 1e-6f)) {
    v.Error("quaternion of zero length");
    return false;
  }
  out = q.normalized();
  return true;
}

// A three-number array resets alpha to 1, while an object keeps the components it omits. Over (1,
// 1, 1, 0.5), [0, 0, 0] gives alpha 1, but {"r": 0} gives (0, 1, 1, 0.5).
bool FieldCodec<Color>::Read(FieldVisitor& v, const Json& j, Color& out) {
  if (j.is_string()) {
    auto c = Color::ParseHtmlString(j.get<std::string>());
    if (!c) {
      v.Error("not a colour: '" + j.get<std::string>() + "'");
      return false;
    }
    out = *c;
    return true;
  }
  if (j.is_array() && j.size() == 3) {
    static const char* const k[] = {"r", "g", "b"};
    float f[3] = {out.r, out.g, out.b};
    if (!detail::ReadFloats(v, j, f, 3, k, "[r, g, b]")) return false;
    out = {f[0], f[1], f[2], 1.0f};
    return true;
  }
  static const char* const k[] = {"r", "g", "b", "a"};
  float f[4] = {out.r, out.g, out.b, out.a};
  if (!detail::ReadFloats(v, j, f, 4, k, "[r, g, b, a]")) return false;
  out = {f[0], f[1], f[2], f[3]};
  return true;
}

// The Ref codec's cast stores its typed pointer as a side effect and ignores the object returned
// here, so the search must stop at the first success; one more call could overwrite that pointer.
Object* ResolveRefTarget(Object* target, const std::function<void*(Object*)>& cast) {
  if (!target) return nullptr;
  if (cast(target)) return target;
  if (auto* so = dynamic_cast<SceneObject*>(target)) {
    // With several matching components, the first in components() order wins.
    for (auto& c : so->components())
      if (cast(c.get())) return c.get();
    return nullptr;
  }
  if (auto* comp = dynamic_cast<Component*>(target)) {
    // From a component the search goes up to its owner only; sibling components are not tried.
    if (cast(comp->gameObject())) return comp->gameObject();
  }
  return nullptr;
}

}  // namespace engine
