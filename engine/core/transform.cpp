/*
 * Stores each pose as local values and derives world values through the parents. World setters
 * convert back to local values, and pose setters end in Moved, which stamps the change and drops
 * cached matrices. Matrices are built on demand, parents first. Reparenting updates parent_, the
 * child or root list and the scene together, restores the world pose if asked, and refreshes
 * activity last.
 */
#include "engine/core/transform.h"

#include <algorithm>

#include "engine/core/component_epoch.h"
#include "engine/core/log.h"
#include "engine/core/world.h"

namespace engine {
namespace detail {
uint64_t g_rectPoseChanges = 0;
uint64_t g_poseChanges = 0;
}  // namespace detail

Transform::~Transform() = default;

// ---- pose -----------------------------------------------------------------------------------

Vector3 Transform::position() const {
  // The parent's scale counts too: under an unrotated parent at x 10 with scale 2, local x 3 gives
  // world x 16.
  return parent_ ? parent_->TransformPoint(localPosition_) : localPosition_;
}

void Transform::position(Vector3 v) {
  localPosition_ = parent_ ? parent_->InverseTransformPoint(v) : v;
  Moved();
}

Quaternion Transform::rotation() const {
  return parent_ ? parent_->rotation() * localRotation_ : localRotation_;
}

void Transform::rotation(Quaternion q) {
  q = q.normalized();
  // Since world = parent * local, local = inverse(parent) * world. Normalizing again keeps
  // rounding errors from building up.
  localRotation_ = parent_ ? (Quaternion::Inverse(parent_->rotation()) * q).normalized() : q;
  Moved();
}

Vector3 Transform::lossyScale() const {
  return parent_ ? Vector3::Scale(parent_->lossyScale(), localScale_) : localScale_;
}

void Transform::SetPositionAndRotation(Vector3 p, Quaternion q) {
  // The order of the two calls is free: each is solved against the parent, not against this
  // transform's other values.
  position(p);
  rotation(q);
}

void Transform::SetLocalPositionAndRotation(Vector3 p, Quaternion q) {
  localPosition(p);
  localRotation(q);
}

Matrix4x4 Transform::localToWorldMatrix() const {
  if (!worldKnown_) {
    Matrix4x4 local = Matrix4x4::TRS(localPosition_, localRotation_, localScale_);
    // Asking the parent makes its matrix known first, which is the rule ForgetWorld depends on to
    // stop early.
    world_ = parent_ ? parent_->localToWorldMatrix() * local : local;
    worldKnown_ = true;
  }
  return world_;
}

void Transform::ForgetWorld() {
  // Once this is false, further moves skip the walk until a matrix is read again.
  worldKnown_ = false;
  for (Transform* c : children_)
    if (c->worldKnown_) c->ForgetWorld();
}

void Transform::Translate(Vector3 translation, Space relativeTo) {
  if (relativeTo == Space::World) position(position() + translation);
  else position(position() + TransformDirection(translation));
}

void Transform::Translate(Vector3 translation, const Transform* relativeTo) {
  position(position() + (relativeTo ? relativeTo->TransformDirection(translation) : translation));
}

void Transform::Rotate(Vector3 eulers, Space relativeTo) {
  Quaternion e = Quaternion::Euler(eulers);
  // Multiplying on the right turns about the object's own axes, on the left about the world's.
  if (relativeTo == Space::Self) localRotation(localRotation_ * e);
  else rotation(e * rotation());
}

void Transform::Rotate(Vector3 axis, float angle, Space relativeTo) {
  Vector3 worldAxis = relativeTo == Space::Self ? TransformDirection(axis) : axis;
  rotation(Quaternion::AngleAxis(angle, worldAxis) * rotation());
}

void Transform::RotateAround(Vector3 point, Vector3 axis, float angle) {
  Quaternion q = Quaternion::AngleAxis(angle, axis);
  // Turns the offset from the point: from x 3 around x 1, half a turn about up takes offset 2 to
  // -2, giving x -1.
  position(point + q * (position() - point));
  rotation(q * rotation());
}

void Transform::LookAt(const Transform* target, Vector3 worldUp) {
  if (target) LookAt(target->position(), worldUp);
}

void Transform::LookAt(Vector3 worldPosition, Vector3 worldUp) {
  Vector3 d = worldPosition - position();
  // Closer than about 1e-6 units there is no usable direction, so the rotation stays.
  if (d.sqrMagnitude() < 1e-12f) return;
  rotation(Quaternion::LookRotation(d, worldUp));
}

// ---- hierarchy ------------------------------------------------------------------------------

Transform* Transform::root() const {
  const Transform* t = this;
  while (t->parent_) t = t->parent_;
  return const_cast<Transform*>(t);
}

Transform* Transform::GetChild(int index) const {
  if (index < 0 || index >= childCount()) {
    Log::Error("Transform.GetChild > " + name() + ": index " + std::to_string(index) + " out of range (" +
               std::to_string(childCount()) + " children)");
    return nullptr;
  }
  return children_[static_cast<std::size_t>(index)];
}

Transform* Transform::Find(std::string_view path) const {
  if (path.empty()) return nullptr;
  const Transform* at = this;
  while (!path.empty()) {
    std::size_t slash = path.find('/');
    std::string_view part = path.substr(0, slash);
    // "Body/Head" gives part "Body" and leaves "Head"; the last part leaves an empty path, which
    // ends the loop. There is no backtracking: with two children named "Body", only the first is
    // searched.
    path = slash == std::string_view::npos ? std::string_view{} : path.substr(slash + 1);
    const Transform* next = nullptr;
    for (Transform* c : at->children_) {
      if (c->gameObject()->name() == part) {
        next = c;
        break;
      }
    }
    if (!next) return nullptr;
    at = next;
  }
  return const_cast<Transform*>(at);
}

bool Transform::IsChildOf(const Transform* p) const {
  for (const Transform* t = this; t; t = t->parent_)
    if (t == p) return true;
  return false;
}

void Transform::DetachChildren() {
  // A copy, because SetParent erases from children_ during the loop.
  auto kids = children_;
  for (Transform* c : kids) c->SetParent(nullptr, true);
}

void Transform::SetParent(Transform* newParent, bool worldPositionStays) {
  SceneObject* self = gameObject();
  if (newParent == parent_) return;
  // IsChildOf is true for the transform itself too. A cycle would make the walks up the parents
  // endless.
  if (newParent && newParent->IsChildOf(this)) {
    Log::Error("Transform.SetParent > " + name() + ": cannot parent an object under itself or its child '" +
               newParent->name() + "'");
    return;
  }
  if (newParent && newParent->gameObject()->isTemplate() != self->isTemplate()) {
    Log::Error("Transform.SetParent > " + name() + ": template parts and scene objects cannot be parented together");
    return;
  }
  // Read before parent_ changes, since these values come from the old parent chain.
  Vector3 wp = position();
  Quaternion wr = rotation();
  Vector3 ws = lossyScale();

  detail::SceneData* scene = detail::SceneOf(self);
  if (parent_) {
    auto& sib = parent_->children_;
    sib.erase(std::find(sib.begin(), sib.end(), this));
  } else if (scene) {
    auto& roots = scene->roots;
    roots.erase(std::find(roots.begin(), roots.end(), self));
  }
  parent_ = newParent;
  // The cached matrices here and below were built on the old parent, so they must go even when the
  // local values stay.
  Moved();
  detail::ObjectTreeChanged();
  if (newParent) {
    newParent->children_.push_back(this);
    detail::SceneData* target = detail::SceneOf(newParent->gameObject());
    if (target != scene) detail::AssignSceneRecursive(self, target);
  } else if (scene) {
    scene->roots.push_back(self);
  }

  if (worldPositionStays) {
    Vector3 ps = newParent ? newParent->lossyScale() : Vector3::one();
    // World scale 6 under parent scale 2 gives local 3; under a parent scale of 0 the 6 is kept,
    // avoiding a division by zero.
    auto div = [](float a, float b) { return b != 0.0f ? a / b : a; };
    localScale_ = {div(ws.x, ps.x), div(ws.y, ps.y), div(ws.z, ps.z)};
    Moved();
    rotation(wr);
    position(wp);
  }
  hasChanged = true;
  // Comes last because activation can run game code, which must find the links, scene and pose
  // finished.
  detail::RefreshActive(self);
}

int Transform::GetSiblingIndex() const {
  const std::vector<Transform*>* list = parent_ ? &parent_->children_ : nullptr;
  if (list) {
    auto it = std::find(list->begin(), list->end(), this);
    return static_cast<int>(it - list->begin());
  }
  detail::SceneData* s = detail::SceneOf(gameObject());
  if (!s) return 0;
  auto it = std::find(s->roots.begin(), s->roots.end(), gameObject());
  return static_cast<int>(it - s->roots.begin());
}

template <class T>
static void MoveTo(std::vector<T>& list, T item, int index) {
  auto it = std::find(list.begin(), list.end(), item);
  if (it == list.end()) return;
  list.erase(it);
  int n = static_cast<int>(list.size());
  // The index counts in the list without the item: moving A to 2 in A B C D gives B C A D.
  index = std::clamp(index, 0, n);
  list.insert(list.begin() + index, item);
}

void Transform::SetSiblingIndex(int index) {
  // Sibling order decides which match a depth-first search finds first, so reordering counts as a
  // tree change.
  detail::ObjectTreeChanged();
  if (parent_) {
    MoveTo(parent_->children_, this, index);
  } else if (detail::SceneData* s = detail::SceneOf(gameObject())) {
    MoveTo(s->roots, gameObject(), index);
  }
}

// MoveTo clamps this oversized index to the end of the list.
void Transform::SetAsLastSibling() { SetSiblingIndex(1 << 30); }

}  // namespace engine
