/*
 * Walks the transform hierarchy to find, retire, reorder and describe nodes. Removal marks a child
 * by name before asking for its destruction, and IsDestroyed reads that mark on a node or its
 * ancestors. Paths are built by climbing from the child to the parent and are what AttachJoint
 * stores, so that a lost joint can be found again below the root joint.
 */
#include "game/core/transform_helper.h"

#include <algorithm>

#include "engine/core/log.h"
#include "engine/core/object_api.h"

using engine::Transform;
using engine::Vector3;

const std::string Transform_Helper::DESTROYED = "DESTROYED";

namespace {
// A whole branch is searched before the next one, so the nearest match need not win: with A/B/X
// and C/X below the parent and A before C, X is found under A.
Transform* FindIn(const Transform* parent, std::string_view name) {
  for (Transform* c : parent->children())
    if (c->gameObject()->name() == name) return c;
  for (Transform* c : parent->children())
    if (Transform* found = FindIn(c, name)) return found;
  return nullptr;
}

void Kill(Transform* child) {
  child->gameObject()->name(Transform_Helper::DESTROYED);
  engine::Destroy(child->gameObject());
}

// A child equal to parent gives an empty path, not nullopt; AttachJoint::Validate tests for both.
// Without a parent the climb ends past the root, so the root's name is included.
std::optional<std::string> BuildPath(const Transform* child, const Transform* parent, bool numbered) {
  if (!child) return std::nullopt;
  std::vector<const Transform*> chain;
  const Transform* t = child;
  for (; t && t != parent; t = t->parent()) chain.push_back(t);
  if (parent && t != parent) {
    engine::Log::Warning("Not Found Parent! > " + parent->gameObject()->name());
    return std::nullopt;
  }
  std::string out;
  for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
    if (!out.empty()) out += '/';
    out += (*it)->gameObject()->name();
    if (numbered) out += "#" + std::to_string(Transform_Helper::GetSiblingIndex(*it));
  }
  return out;
}
}  // namespace

Transform* Transform_Helper::FindChild(const Transform* parent, std::string_view name) {
  return parent ? FindIn(parent, name) : nullptr;
}

void Transform_Helper::DestroyAllChild(Transform* node, bool includeInactive) {
  if (!node) return;
  auto children = node->children();  // destruction is deferred, but copy in case a callback reparents
  for (Transform* c : children)
    if (includeInactive || c->gameObject()->activeSelf()) Kill(c);
}

void Transform_Helper::DestroyAllChild(Transform* node, const std::vector<Transform*>& excludeChilds) {
  if (!node) return;
  auto children = node->children();
  for (Transform* c : children)
    if (std::find(excludeChilds.begin(), excludeChilds.end(), c) == excludeChilds.end()) Kill(c);
}

bool Transform_Helper::IsDestroyed(const Transform* node) {
  if (!node || !node->alive() || !node->gameObject() || node->gameObject()->destroyRequested()) return true;
  // Kill renames only the top object of a branch, so the nodes below it are recognised through
  // their ancestors.
  for (const Transform* t = node; t; t = t->parent())
    if (t->gameObject()->name() == DESTROYED) return true;
  return false;
}

void Transform_Helper::SetActiveAllChild(Transform* node, bool active) {
  if (!node) return;
  // Iterates over a copy, in case activation runs code that changes the child list.
  auto children = node->children();
  for (Transform* c : children)
    if (c->gameObject()->activeSelf() != active) c->gameObject()->SetActive(active);
}

void Transform_Helper::SetLayer(Transform* node, int layer) {
  if (!node) return;
  node->gameObject()->layer(layer);
  for (Transform* c : node->children()) SetLayer(c, layer);
}

std::optional<std::string> Transform_Helper::Path(const Transform* child, const Transform* parent) {
  return BuildPath(child, parent, false);
}

std::optional<std::string> Transform_Helper::PathNumber(const Transform* child, const Transform* parent) {
  return BuildPath(child, parent, true);
}

int Transform_Helper::GetSiblingIndex(const Transform* node) {
  if (!node || !node->parent()) return 0;
  return node->GetSiblingIndex();
}

void Transform_Helper::Sort(Transform* node, const std::function<bool(Transform*, Transform*)>& less) {
  if (!node || !less) return;
  std::vector<Transform*> children = node->children();
  std::sort(children.begin(), children.end(), less);
  // Moving each child to the end in sorted order leaves the whole list sorted: C, A, B becomes C,
  // B, A, then C, A, B, then A, B, C.
  for (Transform* c : children) c->SetAsLastSibling();
}

Vector3 Transform_Helper::GetHorizontalDirection(const Transform* node) {
  if (!node) return Vector3::zero();
  Vector3 f = node->forward();
  float c = Vector3::Dot(f, Vector3::up());
  // Within about 26 degrees of vertical, forward has little horizontal part left to give a
  // heading. A node looking straight up has its up axis pointing backwards, hence the minus sign;
  // looking down, up already points ahead.
  if (c > 0.9f) f = -node->up();
  else if (c < -0.9f) f = node->up();
  f.y = 0.0f;
  return f.magnitude() > 1e-5f ? f.normalized() : Vector3::zero();
}

void Transform_Helper::ValidateAttachJoints(Transform* rootJoint, std::vector<AttachJoint>& joints) {
  if (!rootJoint) return;
  for (auto& j : joints) j.Validate(rootJoint);
}

// A joint found below rootJoint takes precedence and refreshes the path; otherwise a stored path
// looks the joint up again. A reset clears both and applies once, since the flag is dropped first.
void Transform_Helper::AttachJoint::Validate(Transform* rootJoint) {
  if (_isReset) {
    _isReset = false;
    joint = nullptr;
    jointPath.clear();
    return;
  }
  if (Transform* j = joint.get()) {
    auto p = Path(j, rootJoint);
    if (p && !p->empty()) {
      jointPath = *p;
      return;
    }
  }
  if (!jointPath.empty() && rootJoint) joint = rootJoint->Find(jointPath);
}
