/*
 * Builds objects, attaches or swaps their components and starts the lifecycle steps that follow.
 * Adding a component puts it in the owner's list first and wakes it afterwards, so its Awake
 * already finds it by lookup. Attaching and replacing keep transform_ pointing at the transform in
 * slot 0. Changes to component lists and to activity also raise counters, so a reader can tell by
 * comparing numbers whether something it remembered may be stale.
 */
#include "engine/core/scene_object.h"

#include <algorithm>

#include "engine/core/component_epoch.h"
#include "engine/core/log.h"
#include "engine/core/transform.h"
#include "engine/core/world.h"

namespace engine {

namespace detail {
namespace {
uint64_t g_componentListsEpoch = 0;
uint64_t g_objectTreeEpoch = 0;
}  // namespace
uint64_t ComponentListsEpoch() { return g_componentListsEpoch; }
void ComponentListsChanged() { ++g_componentListsEpoch; }
uint64_t ObjectTreeEpoch() { return g_objectTreeEpoch; }
void ObjectTreeChanged() { ++g_objectTreeEpoch; }
}  // namespace detail

namespace detail {
const std::vector<Transform*>& ChildrenOf(const SceneObject* o) { return o->transform()->children(); }
SceneObject* ObjectOf(const Transform* t) { return t->gameObject(); }
SceneObject* ParentObject(const SceneObject* o) {
  Transform* p = o->transform()->parent();
  return p ? p->gameObject() : nullptr;
}
}  // namespace detail

SceneObject* SceneObject::Create(std::string name, Transform* parent) {
  detail::World& w = detail::RequireWorld();
  SceneObject* o = detail::NewObject(std::move(name), parent ? nullptr : w.TargetScene(), parent);
  // activeInHierarchy_ starts false, so the real state is worked out once the object has its place
  // in the tree.
  detail::RefreshActive(o);
  return o;
}

SceneObject::~SceneObject() = default;

void SceneObject::SetActive(bool value) {
  if (activeSelf_ == value) return;
  activeSelf_ = value;
  detail::ObjectTreeChanged();
  // An object being destroyed records the flag but starts no activation steps.
  if (destroying_) return;
  detail::RefreshActive(this);
}

void SceneObject::layer(int value) {
  if (value < 0 || value > 31) {
    Log::Error("SceneObject.layer > " + name_ + ": layer " + std::to_string(value) + " is outside 0-31");
    return;
  }
  layer_ = value;
}

Scene SceneObject::scene() const { return Scene(scene_ ? scene_->handle : 0); }

bool SceneObject::isTemplate() const { return scene_ && scene_->isAssets; }

Component* SceneObject::AddComponent(std::string_view typeName) {
  const ComponentType* type = ComponentRegistry::Find(typeName);
  if (!type) {
    Log::Error("SceneObject.AddComponent > " + name_ + ": unknown component type '" + std::string(typeName) + "'");
    return nullptr;
  }
  auto c = type->create();
  Component* raw = c.get();
  if (type->isTransform) {
    // Ownership passes to the list while raw stays usable; a transform gets no Awake or OnEnable
    // here.
    ReplaceTransform(std::unique_ptr<Transform>(static_cast<Transform*>(c.release())));
    return raw;
  }
  AttachComponent(std::move(c));
  ActivateNewComponent(raw);
  return raw;
}

void SceneObject::ActivateNewComponent(Component* c) {
  auto* b = dynamic_cast<Behaviour*>(c);
  SceneObject* o = c->gameObject();
  if (!b || !o->activeInHierarchy()) return;
  // Awake runs game code that may destroy this component or deactivate its object. The Ref is
  // tested first, so neither b nor o is touched once the component is gone.
  Ref<Behaviour> ref(b);
  detail::AwakeBehaviour(b);
  if (ref && o->activeInHierarchy() && b->enabled()) detail::EnableBehaviour(b);
}

void SceneObject::AttachComponent(std::unique_ptr<Component> c) {
  ComponentAccess::SetOwner(c.get(), this);
  if (auto* b = dynamic_cast<Behaviour*>(c.get())) detail::RegisterBehaviour(b);
  // The first component attached fills slot 0 and so becomes the transform.
  if (components_.empty()) transform_ = dynamic_cast<Transform*>(c.get());
  components_.push_back(std::move(c));
  detail::ComponentListsChanged();
}

std::unique_ptr<Component> SceneObject::DetachComponent(Component* c) {
  for (auto it = components_.begin(); it != components_.end(); ++it) {
    if (it->get() == c) {
      // Moved out before the erase, so the component survives and the caller owns it; a component
      // of another object gives nullptr.
      auto owned = std::move(*it);
      components_.erase(it);
      detail::ComponentListsChanged();
      return owned;
    }
  }
  return nullptr;
}

void SceneObject::ReplaceTransform(std::unique_ptr<Transform> t) {
  Transform* old = transform_;
  ComponentAccess::SetOwner(t.get(), this);
  if (old) {
    t->localPosition_ = old->localPosition_;
    t->localRotation_ = old->localRotation_;
    t->localScale_ = old->localScale_;
    t->parent_ = old->parent_;
    t->children_ = std::move(old->children_);
    old->children_.clear();
    // The new transform knows no world matrix yet, so none below it may keep one.
    for (Transform* c : t->children_) {
      c->parent_ = t.get();
      c->ForgetWorld();
    }
    // Swapped in place to keep the sibling index. A root needs no swap, as scenes list their roots
    // as objects.
    if (t->parent_) std::replace(t->parent_->children_.begin(), t->parent_->children_.end(), old, t.get());
    old->parent_ = nullptr;
  }
  transform_ = t.get();
  if (components_.empty()) components_.push_back(std::move(t));
  else components_[0] = std::move(t);  // the old transform dies here; its Refs read none
  detail::ComponentListsChanged();
}

}  // namespace engine
