#pragma once
// Component: a part attached to a SceneObject, owned by it. Engine parts that need lifecycle
// calls derive from Behaviour; plain data parts may derive from Component directly.
// Designer fields are declared once in VisitFields (see fields.h): the same declaration loads
// scene files, copies state for Instantiate and dumps state for debugging.
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/object.h"
#include "engine/core/ref.h"

namespace engine {

class SceneObject;
class Transform;
class FieldVisitor;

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

 protected:
  Component() = default;

 private:
  friend class SceneObject;
  friend struct ComponentAccess;
  SceneObject* gameObject_ = nullptr;
};

}  // namespace engine

// SceneObject completes Component's lookup templates.
#include "engine/core/scene_object.h"
