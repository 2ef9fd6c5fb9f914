#pragma once
// Component: a part attached to a SceneObject, owned by it. Engine parts that need lifecycle
// calls derive from Behaviour; plain data parts may derive from Component directly.
// Designer fields are declared once in VisitFields (see fields.h): the same declaration loads
// scene files, copies state for Instantiate and dumps state for debugging.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <typeinfo>
#include <vector>

#include "engine/core/object.h"
#include "engine/core/ref.h"

namespace engine {

class SceneObject;
class Transform;
class FieldVisitor;

namespace detail {
int ComponentClassId(const std::type_info& type);
}

class Component : public Object {
 public:
  ~Component() override;

  SceneObject* gameObject() const { return gameObject_; }
  Transform* transform() const;
  // The owning object's name (components have no name of their own).
  const std::string& name() const;
  const std::string& tag() const;
  bool CompareTag(std::string_view tag) const;
  // The registered type name ("Transform", "ActorController"), or the C++ name if unregistered.
  std::string typeName() const;

  // Designer fields. Derived classes call their base's VisitFields first, then declare their own.
  virtual void VisitFields(FieldVisitor& v);

  // Lookups on the owning object, as on SceneObject.
  template <class T>
  T* GetComponent() const;
  template <class T>
  std::vector<T*> GetComponents() const;
  template <class T>
  T* GetComponentInChildren(bool includeInactive = false) const;
  template <class T>
  std::vector<T*> GetComponentsInChildren(bool includeInactive = false) const;
  template <class T>
  T* GetComponentInParent(bool includeInactive = false) const;
  template <class T>
  T* AddComponent() const;

  // A small dense number for the component's own class, the same for every component of that
  // class (handed out on first use). Lookups by type remember their answers under it.
  int classId() const {
    if (classId_ < 0) classId_ = detail::ComponentClassId(typeid(*this));
    return classId_;
  }

 protected:
  Component() = default;

 private:
  friend class SceneObject;
  friend struct ComponentAccess;
  SceneObject* gameObject_ = nullptr;
  mutable int classId_ = -1;
};

namespace detail {
// dynamic_cast<T*> with its answer remembered per component class. Lookups by type walk many
// components of other classes, and a cast that fails walks the class's whole tree of bases,
// comparing names; for one complete class a T part always sits at the same offset, so the
// remembered answer is an offset (or "not a T"). Components live on the main thread (see
// object.h), and so does the cache: a thread-local one cost a call to find it on every lookup.
template <class T>
T* ComponentAs(Component* c) {
  if (!c) return nullptr;
  constexpr std::ptrdiff_t kUnknown = PTRDIFF_MIN, kNotA = PTRDIFF_MIN + 1;
  static std::vector<std::ptrdiff_t> offsets;
  const auto id = static_cast<std::size_t>(c->classId());
  if (id >= offsets.size()) offsets.resize(id + 1, kUnknown);
  std::ptrdiff_t& offset = offsets[id];
  if (offset == kUnknown) {
    T* t = dynamic_cast<T*>(c);
    offset = t ? reinterpret_cast<char*>(t) - reinterpret_cast<char*>(c) : kNotA;
    return t;
  }
  return offset == kNotA ? nullptr : reinterpret_cast<T*>(reinterpret_cast<char*>(c) + offset);
}
}  // namespace detail

}  // namespace engine

// SceneObject completes Component's lookup templates.
#include "engine/core/scene_object.h"
