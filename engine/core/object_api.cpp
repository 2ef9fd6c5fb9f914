/*
 * Carries out requests to destroy, copy and search for scene objects. Destruction is either
 * immediate or queued in a world, while the copy overloads here end in InstantiateImpl, which
 * copies the tree, fills its fields, sets the pose and only then refreshes activity. Searches walk
 * the current world's scenes through AllObjectsInOrder, so they agree on which object comes first.
 */
#include "engine/core/object_api.h"

#include <optional>
#include <typeinfo>

#include "engine/core/log.h"
#include "engine/core/scene_loader.h"
#include "engine/core/template.h"
#include "engine/core/world.h"

namespace engine {

void Destroy(Object* target, float delay) {
  if (!target || !target->alive()) return;
  if (dynamic_cast<Transform*>(target)) {
    Log::Error("Destroy > a Transform cannot be destroyed; destroy its gameObject instead");
    return;
  }
  // Queued in the target's own world, whose end of frame destroys it.
  detail::World* home = detail::WorldOf(target);
  detail::World& w = home ? *home : detail::RequireWorld();
  if (delay > 0.0f) {
    // Held as a Ref, so a target that dies before its time reads as none. It is not marked here,
    // so a plain Destroy can still take it sooner.
    w.delayedDestroy.push_back({Ref<Object>(target), w.clock.time + delay});
    return;
  }
  // A second request before the end of the frame stops here, which keeps the target in the queue
  // once.
  if (target->destroyRequested()) return;
  ObjectAccess::MarkDestroyRequested(target);
  w.destroyQueue.emplace_back(target);
}

void DestroyImmediate(Object* target) {
  if (!target || !target->alive()) return;
  detail::DestroyNow(target);
}

namespace {

SceneObject* InstantiateImpl(const SceneObject* original, Transform* parent, std::optional<Vector3> position,
                             std::optional<Quaternion> rotation) {
  if (!original || !original->alive()) {
    Log::Error("Instantiate > the original is none");
    return nullptr;
  }
  detail::World& w = detail::RequireWorld();
  detail::SceneData* scene = parent ? detail::SceneOf(parent->gameObject()) : w.TargetScene();
  detail::CopyContext ctx;
  SceneObject* copy = detail::CopyObjectTree(original, scene, parent, ctx);
  // Fields wait until the whole tree exists, because a reference may point at an object copied
  // later.
  detail::FinishCopy(ctx);
  copy->name(original->name() + "(Clone)");
  Transform* t = copy->transform();
  if (position || rotation) {
    if (position) t->position(*position);
    if (rotation) t->rotation(*rotation);
  } else if (!parent) {
    // The original may sit under a parent, where its local pose means something else, so the world
    // pose is carried over.
    t->position(original->transform()->position());
    t->rotation(original->transform()->rotation());
  }
  // Comes last so that callbacks run on activation see the final fields and pose.
  detail::RefreshActive(copy);
  return copy;
}

void Collect(SceneObject* o, bool includeInactive, std::vector<SceneObject*>& out) {
  // An inactive object hides its whole subtree, so the walk can stop here.
  if (!includeInactive && !o->activeInHierarchy()) return;
  out.push_back(o);
  for (Transform* c : o->transform()->children()) Collect(c->gameObject(), includeInactive, out);
}

}  // namespace

SceneObject* Instantiate(const SceneObject* original, Transform* parent) {
  return InstantiateImpl(original, parent, std::nullopt, std::nullopt);
}

SceneObject* Instantiate(const SceneObject* original, Vector3 position, Quaternion rotation, Transform* parent) {
  return InstantiateImpl(original, parent, position, rotation);
}

SceneObject* Instantiate(const Template& original, Transform* parent) {
  return InstantiateImpl(original.root(), parent, std::nullopt, std::nullopt);
}

SceneObject* Instantiate(const Template& original, Vector3 position, Quaternion rotation, Transform* parent) {
  return InstantiateImpl(original.root(), parent, position, rotation);
}

namespace detail {

std::vector<SceneObject*> AllObjectsInOrder(bool includeInactive) {
  std::vector<SceneObject*> out;
  World* w = CurrentWorld();
  if (!w) return out;
  auto walk = [&](SceneData* s) {
    if (!s) return;
    for (SceneObject* r : s->roots) Collect(r, includeInactive, out);
  };
  walk(w->keepScene);
  for (SceneData* s : w->loadedScenes) walk(s);
  return out;
}

// Matches by position among components of the same exact type, since a component of unregistered
// type has no copy and would shift plain indexes. With A, B, A and `c` the second A,
// sameTypeBefore is 1; the copy's first A lowers it to 0 and the second is returned.
Component* MatchingComponent(const SceneObject* original, const Component* c, SceneObject* copy) {
  int sameTypeBefore = 0;
  const std::type_info& wanted = typeid(*c);
  for (auto& oc : original->components()) {
    if (oc.get() == c) break;
    const Component& other = *oc;
    if (typeid(other) == wanted) ++sameTypeBefore;
  }
  for (auto& cc : copy->components()) {
    const Component& candidate = *cc;
    if (typeid(candidate) != wanted) continue;
    if (sameTypeBefore-- == 0) return cc.get();
  }
  return nullptr;
}

}  // namespace detail

SceneObject* FindObject(std::string_view nameOrPath) {
  std::size_t slash = nameOrPath.find('/');
  if (slash == std::string_view::npos) {
    for (SceneObject* o : detail::AllObjectsInOrder(false))
      if (o->name() == nameOrPath) return o;
    return nullptr;
  }
  std::string_view rootName = nameOrPath.substr(0, slash);
  std::string_view rest = nameOrPath.substr(slash + 1);
  // For "Park/Gate/Sign" each active root named Park is asked for "Gate/Sign", so a root without
  // it does not end the search.
  for (SceneObject* o : detail::AllObjectsInOrder(false)) {
    if (o->transform()->parent() || o->name() != rootName) continue;
    Transform* t = o->transform()->Find(rest);
    if (t && t->gameObject()->activeInHierarchy()) return t->gameObject();
  }
  return nullptr;
}

std::string DebugDump(const SceneObject* o) {
  if (!o || !o->alive()) return "null";
  return detail::DumpObject(o).dump(2);
}

std::vector<SceneObject*> FindGameObjectsWithTag(std::string_view tag) {
  std::vector<SceneObject*> out;
  for (SceneObject* o : detail::AllObjectsInOrder(false))
    if (o->tag() == tag) out.push_back(o);
  return out;
}

}  // namespace engine
