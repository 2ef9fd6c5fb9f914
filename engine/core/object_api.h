#pragma once
// Free functions over engine objects: destruction, copying and scene-wide searches.
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "engine/core/scene_object.h"
#include "engine/math/quaternion.h"
#include "engine/math/vector3.h"

namespace engine {

class Template;

// Destroys a scene object (with its tree) or a component at the end of the frame, or `delay`
// scaled seconds later. OnDisable and OnDestroy run then; Refs read none afterwards.
// Destroying a Transform is refused with an error log.
void Destroy(Object* target, float delay = 0.0f);
template <class T>
void Destroy(const Ref<T>& target, float delay = 0.0f) {
  if (T* t = target.get()) Destroy(const_cast<Object*>(detail::AsObject(t)), delay);
}
// Destroys at once. Avoid on the object whose callback is running.
void DestroyImmediate(Object* target);
template <class T>
void DestroyImmediate(const Ref<T>& target) {
  if (T* t = target.get()) DestroyImmediate(const_cast<Object*>(detail::AsObject(t)));
}

// Deep copy of `original`'s tree (the root named "NAME(Clone)"): activity,
// layers, tags, local poses, components with their designer fields; references into the copied
// tree are remapped to the copies, others kept. The copy goes under `parent` (local pose kept)
// or, without a parent, to the active scene at the original's world pose. Awake/OnEnable run
// before it returns when the copy is active.
SceneObject* Instantiate(const SceneObject* original, Transform* parent = nullptr);
SceneObject* Instantiate(const SceneObject* original, Vector3 position, Quaternion rotation,
                         Transform* parent = nullptr);
SceneObject* Instantiate(const Template& original, Transform* parent = nullptr);
SceneObject* Instantiate(const Template& original, Vector3 position, Quaternion rotation,
                         Transform* parent = nullptr);
// Copies the component's object and returns the copy's matching component.
template <class T>
  requires std::is_base_of_v<Component, T>
T* Instantiate(const T* original, Transform* parent = nullptr);
template <class T>
  requires std::is_base_of_v<Component, T>
T* Instantiate(const T* original, Vector3 position, Quaternion rotation, Transform* parent = nullptr);

namespace detail {
// Every live, non-template scene object in search order: the keep-across-loads scene first,
// then loaded scenes in load order, each depth-first in sibling order.
std::vector<SceneObject*> AllObjectsInOrder(bool includeInactive);
// Index of `c` within the copied tree that Instantiate built from `original`.
Component* MatchingComponent(const SceneObject* original, const Component* c, SceneObject* copy);
}  // namespace detail

// First T on an active object, in search order (see detail::AllObjectsInOrder).
template <class T>
T* FindObjectOfType(bool includeInactive = false) {
  for (SceneObject* o : detail::AllObjectsInOrder(includeInactive))
    if (T* t = o->GetComponent<T>()) return t;
  return nullptr;
}
template <class T>
std::vector<T*> FindObjectsOfType(bool includeInactive = false) {
  std::vector<T*> out;
  for (SceneObject* o : detail::AllObjectsInOrder(includeInactive)) o->GetComponents<T>(out);
  return out;
}
// The object's tree as JSON (names, activity, poses, components with their designer fields;
// references as "Path/To/Object" or "Path#Type"), for logs and debugging.
std::string DebugDump(const SceneObject* o);

// First active object with this name (or "Parent/Child" path from a root), in search order.
SceneObject* FindObject(std::string_view nameOrPath);
std::vector<SceneObject*> FindGameObjectsWithTag(std::string_view tag);

template <class T>
  requires std::is_base_of_v<Component, T>
T* Instantiate(const T* original, Transform* parent) {
  if (!original) return nullptr;
  SceneObject* copy = Instantiate(original->gameObject(), parent);
  return copy ? dynamic_cast<T*>(detail::MatchingComponent(original->gameObject(), original, copy)) : nullptr;
}
template <class T>
  requires std::is_base_of_v<Component, T>
T* Instantiate(const T* original, Vector3 position, Quaternion rotation, Transform* parent) {
  if (!original) return nullptr;
  SceneObject* copy = Instantiate(original->gameObject(), position, rotation, parent);
  return copy ? dynamic_cast<T*>(detail::MatchingComponent(original->gameObject(), original, copy)) : nullptr;
}

}  // namespace engine
