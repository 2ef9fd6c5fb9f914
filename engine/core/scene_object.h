#pragma once
// SceneObject: a named node of a scene with a Transform and an ordered list of components it
// owns. Create one with SceneObject::Create; end it with engine::Destroy (object_api.h).
// Lookups by type use dynamic_cast (remembered per class), so interfaces work too.
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "engine/core/behaviour_steps.h"
#include "engine/core/component.h"
#include "engine/core/scene.h"

namespace engine {

class Transform;

namespace detail {
struct SceneData;
struct World;
// Non-template hierarchy access, so the templates below compile before Transform is complete.
const std::vector<Transform*>& ChildrenOf(const SceneObject* o);
SceneObject* ObjectOf(const Transform* t);
SceneObject* ParentObject(const SceneObject* o);
}  // namespace detail

class SceneObject final : public Object {
 public:
  // A new active object in `parent`'s scene (as its last child) or, without a parent, as the
  // last root of the active scene.
  static SceneObject* Create(std::string name = "New Object", Transform* parent = nullptr);
  ~SceneObject() override;

  const std::string& name() const { return name_; }
  void name(std::string n) { name_ = std::move(n); }

  bool activeSelf() const { return activeSelf_; }
  bool activeInHierarchy() const { return activeInHierarchy_; }
  // Activating runs Awake (first time) and OnEnable down the tree; deactivating runs OnDisable
  // and stops the routines of every behaviour below.
  void SetActive(bool value);

  int layer() const { return layer_; }
  void layer(int value);  // 0..31; other values are refused with an error log
  const std::string& tag() const { return tag_; }
  void tag(std::string value) { tag_ = std::move(value); }
  bool CompareTag(std::string_view t) const { return tag_ == t; }

  Transform* transform() const { return transform_; }
  Scene scene() const;
  // True for the parts of a loaded object template (never awoken, never found by searches).
  bool isTemplate() const;

  // Components in order; [0] is the transform.
  const std::vector<std::unique_ptr<Component>>& components() const { return components_; }
  int componentCount() const { return static_cast<int>(components_.size()); }

  template <class T>
  T* GetComponent() const {
    for (auto& c : components_)
      if (auto* t = detail::ComponentAs<T>(c.get())) return t;
    return nullptr;
  }
  template <class T>
  std::vector<T*> GetComponents() const {
    std::vector<T*> out;
    GetComponents<T>(out);
    return out;
  }
  template <class T>
  void GetComponents(std::vector<T*>& out) const {
    for (auto& c : components_)
      if (auto* t = detail::ComponentAs<T>(c.get())) out.push_back(t);
  }
  // Depth-first from this object; inactive objects are skipped unless includeInactive.
  template <class T>
  T* GetComponentInChildren(bool includeInactive = false) const;
  template <class T>
  std::vector<T*> GetComponentsInChildren(bool includeInactive = false) const;
  // This object, then up the parents.
  template <class T>
  T* GetComponentInParent(bool includeInactive = false) const;

  // Adds a new T (Awake and OnEnable run at once on an active object). A Transform subtype
  // replaces the object's transform, keeping pose, parent and children.
  template <class T>
  T* AddComponent();
  // By registered type name; nullptr (and an error log) for an unknown name.
  Component* AddComponent(std::string_view typeName);

  // Engine internals.
  void AttachComponent(std::unique_ptr<Component> c);  // no lifecycle calls
  std::unique_ptr<Component> DetachComponent(Component* c);
  void ReplaceTransform(std::unique_ptr<Transform> t);
  void SetActiveSelfRaw(bool value) { activeSelf_ = value; }

 private:
  friend struct SceneObjectAccess;
  SceneObject() = default;
  static void ActivateNewComponent(Component* c);
  template <class T>
  void CollectInChildren(std::vector<T*>& out, bool includeInactive, bool firstOnly) const;

  std::string name_;
  bool activeSelf_ = true;
  bool activeInHierarchy_ = false;
  int layer_ = 0;
  std::string tag_ = "Untagged";
  Transform* transform_ = nullptr;
  detail::SceneData* scene_ = nullptr;
  bool destroying_ = false;
  std::vector<std::unique_ptr<Component>> components_;
};

}  // namespace engine

#include "engine/core/component_registry.h"
#include "engine/core/transform.h"

namespace engine {

template <class T>
void SceneObject::CollectInChildren(std::vector<T*>& out, bool includeInactive, bool firstOnly) const {
  // Template parts are never active; their own activeSelf stands in for activity.
  if (!includeInactive && !(isTemplate() ? activeSelf_ : activeInHierarchy_)) return;
  for (auto& c : components_) {
    if (auto* t = detail::ComponentAs<T>(c.get())) {
      out.push_back(t);
      if (firstOnly) return;
    }
  }
  for (Transform* child : detail::ChildrenOf(this)) {
    detail::ObjectOf(child)->CollectInChildren(out, includeInactive, firstOnly);
    if (firstOnly && !out.empty()) return;
  }
}

template <class T>
T* SceneObject::GetComponentInChildren(bool includeInactive) const {
  std::vector<T*> out;
  CollectInChildren(out, includeInactive, true);
  return out.empty() ? nullptr : out.front();
}

template <class T>
std::vector<T*> SceneObject::GetComponentsInChildren(bool includeInactive) const {
  std::vector<T*> out;
  CollectInChildren(out, includeInactive, false);
  return out;
}

template <class T>
T* SceneObject::GetComponentInParent(bool includeInactive) const {
  for (const SceneObject* o = this; o; o = detail::ParentObject(o)) {
    if (!includeInactive && !(o->isTemplate() ? o->activeSelf_ : o->activeInHierarchy_)) continue;
    if (T* c = o->GetComponent<T>()) return c;
  }
  return nullptr;
}

template <class T>
T* SceneObject::AddComponent() {
  static_assert(std::is_base_of_v<Component, T>, "AddComponent<T> needs a Component type");
  ComponentRegistry::Ensure<T>();
  if constexpr (std::is_base_of_v<Transform, T>) {
    auto t = detail::NewComponent<T>();
    T* raw = t.get();
    ReplaceTransform(std::move(t));
    return raw;
  } else {
    auto c = detail::NewComponent<T>();
    T* raw = c.get();
    AttachComponent(std::move(c));
    ActivateNewComponent(raw);
    return raw;
  }
}

// Component's forwarding lookups.
template <class T>
T* Component::GetComponent() const {
  return gameObject_->GetComponent<T>();
}
template <class T>
std::vector<T*> Component::GetComponents() const {
  return gameObject_->GetComponents<T>();
}
template <class T>
T* Component::GetComponentInChildren(bool includeInactive) const {
  return gameObject_->GetComponentInChildren<T>(includeInactive);
}
template <class T>
std::vector<T*> Component::GetComponentsInChildren(bool includeInactive) const {
  return gameObject_->GetComponentsInChildren<T>(includeInactive);
}
template <class T>
T* Component::GetComponentInParent(bool includeInactive) const {
  return gameObject_->GetComponentInParent<T>(includeInactive);
}
template <class T>
T* Component::AddComponent() const {
  return gameObject_->AddComponent<T>();
}

}  // namespace engine
