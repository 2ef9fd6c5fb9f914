#pragma once
// Transform: position, rotation and scale of a SceneObject relative to its parent, plus the
// ordered list of children. Every object has exactly one (components()[0]). World values are
// computed from the parent chain on demand. Euler angles are degrees (see quaternion.h).
#include <string_view>
#include <vector>

#include "engine/core/component.h"
#include "engine/math/matrix4x4.h"
#include "engine/math/quaternion.h"
#include "engine/math/vector3.h"

namespace engine {
namespace detail {
// How many pose changes rect transforms have had (RectTransform counts its own): the UI tells
// by it that a frame moved no rect.
extern uint64_t g_rectPoseChanges;
// How many pose changes transforms have had, counting each new transform as one.
extern uint64_t g_poseChanges;
}  // namespace detail

enum class Space { World, Self };

class Transform : public Component {
 public:
  Transform() : poseStamp_(++detail::g_poseChanges) {}
  ~Transform() override;

  // Local (relative to the parent).
  Vector3 localPosition() const { return localPosition_; }
  void localPosition(Vector3 v) { localPosition_ = v; Moved(); }
  Quaternion localRotation() const { return localRotation_; }
  void localRotation(Quaternion q) { localRotation_ = q.normalized(); Moved(); }
  Vector3 localScale() const { return localScale_; }
  void localScale(Vector3 v) { localScale_ = v; Moved(); }
  Vector3 localEulerAngles() const { return localRotation_.eulerAngles(); }
  void localEulerAngles(Vector3 degrees) { localRotation(Quaternion::Euler(degrees)); }

  // World.
  Vector3 position() const;
  void position(Vector3 v);
  Quaternion rotation() const;
  void rotation(Quaternion q);
  Vector3 eulerAngles() const { return rotation().eulerAngles(); }
  void eulerAngles(Vector3 degrees) { rotation(Quaternion::Euler(degrees)); }
  // Product of the scales up the chain (exact only without rotated non-uniform parents).
  Vector3 lossyScale() const;
  void SetPositionAndRotation(Vector3 p, Quaternion q);
  void SetLocalPositionAndRotation(Vector3 p, Quaternion q);

  Matrix4x4 localToWorldMatrix() const;
  Matrix4x4 worldToLocalMatrix() const { return localToWorldMatrix().inverse(); }

  Vector3 forward() const { return rotation() * Vector3::forward(); }
  void forward(Vector3 v) { rotation(Quaternion::LookRotation(v)); }
  Vector3 right() const { return rotation() * Vector3::right(); }
  void right(Vector3 v) { rotation(Quaternion::FromToRotation(Vector3::right(), v)); }
  Vector3 up() const { return rotation() * Vector3::up(); }
  void up(Vector3 v) { rotation(Quaternion::FromToRotation(Vector3::up(), v)); }

  // Points carry position, rotation and scale; directions rotation only; vectors rotation and scale.
  Vector3 TransformPoint(Vector3 p) const { return localToWorldMatrix().MultiplyPoint3x4(p); }
  Vector3 InverseTransformPoint(Vector3 p) const { return worldToLocalMatrix().MultiplyPoint3x4(p); }
  Vector3 TransformDirection(Vector3 d) const { return rotation() * d; }
  Vector3 InverseTransformDirection(Vector3 d) const { return Quaternion::Inverse(rotation()) * d; }
  Vector3 TransformVector(Vector3 v) const { return localToWorldMatrix().MultiplyVector(v); }
  Vector3 InverseTransformVector(Vector3 v) const { return worldToLocalMatrix().MultiplyVector(v); }

  void Translate(Vector3 translation, Space relativeTo = Space::Self);
  void Translate(Vector3 translation, const Transform* relativeTo);
  void Rotate(Vector3 eulers, Space relativeTo = Space::Self);
  void Rotate(Vector3 axis, float angle, Space relativeTo = Space::Self);
  void RotateAround(Vector3 point, Vector3 axis, float angle);
  void LookAt(const Transform* target, Vector3 worldUp = Vector3::up());
  void LookAt(Vector3 worldPosition, Vector3 worldUp = Vector3::up());

  // Hierarchy.
  Transform* parent() const { return parent_; }
  // Keeps the world pose when worldPositionStays (default), else keeps the local values. A
  // parent in another scene moves the object to that scene. Parenting under itself or a
  // descendant is refused with an error log.
  void SetParent(Transform* parent, bool worldPositionStays = true);
  void parent(Transform* p) { SetParent(p, true); }
  Transform* root() const;
  int childCount() const { return static_cast<int>(children_.size()); }
  Transform* GetChild(int index) const;
  const std::vector<Transform*>& children() const { return children_; }
  // A direct child by name, or a path of names separated by '/' ("Body/Head"); first match.
  Transform* Find(std::string_view nameOrPath) const;
  bool IsChildOf(const Transform* parent) const;  // true for itself too
  void DetachChildren();

  // Position among the siblings (roots: among the scene's roots).
  int GetSiblingIndex() const;
  void SetSiblingIndex(int index);
  void SetAsFirstSibling() { SetSiblingIndex(0); }
  void SetAsLastSibling();

  // Set by any pose change; the game clears it.
  bool hasChanged = false;
  // detail::g_poseChanges as of this transform's last pose change (or its making): whoever noted
  // the count can tell that the transform has not moved since.
  uint64_t poseStamp() const { return poseStamp_; }

 private:
  friend class SceneObject;
  friend struct TransformAccess;
  void Moved() {
    hasChanged = true;
    poseStamp_ = ++detail::g_poseChanges;
    if (countsPoseChanges_) ++detail::g_rectPoseChanges;
    if (worldKnown_) ForgetWorld();
  }
  // Marks the world matrices of this transform and all below it unknown. A known matrix's
  // parent matrix is known too, so the walk stops at a transform whose matrix is unknown.
  void ForgetWorld();

  Vector3 localPosition_ = Vector3::zero();
  Quaternion localRotation_ = Quaternion::identity();
  Vector3 localScale_ = Vector3::one();
  Transform* parent_ = nullptr;
  std::vector<Transform*> children_;
  mutable Matrix4x4 world_;  // localToWorldMatrix, kept while worldKnown_
  mutable bool worldKnown_ = false;
  uint64_t poseStamp_;

 protected:
  bool countsPoseChanges_ = false;  // set by RectTransform
};

}  // namespace engine
