#pragma once
// Transform_Helper: searches and changes over the scene hierarchy shared by every subsystem.
// Objects whose destruction has been asked for are renamed DESTROYED at once (destruction
// itself waits for the end of the frame), so searches by name skip them in the same frame.
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/fields.h"
#include "engine/core/ref.h"
#include "engine/core/scene_object.h"
#include "engine/core/transform.h"

class Transform_Helper {
 public:
  static const std::string DESTROYED;

  // A designer-set joint of a skeleton, kept both as a node and as its path below a root joint,
  // so either can be restored from the other.
  class AttachJoint {
   public:
    engine::Ref<engine::Transform> joint;
    std::string jointPath;
    bool _isReset = false;

    void Validate(engine::Transform* rootJoint);
    operator engine::Transform*() const { return joint.get(); }  // NOLINT(google-explicit-constructor)
    void VisitFields(engine::FieldVisitor& v) { v("joint", joint)("jointPath", jointPath)("_isReset", _isReset); }
  };

  // The first descendant named `name`: the direct children first, then below each child in turn.
  static engine::Transform* FindChild(const engine::Transform* parent, std::string_view name);
  template <class T>
  static T* FindChild(const engine::Transform* parent, std::string_view name) {
    engine::Transform* t = FindChild(parent, name);
    return t ? t->gameObject()->GetComponent<T>() : nullptr;
  }

  // Renames each direct child DESTROYED and destroys it (only active ones unless includeInactive).
  static void DestroyAllChild(engine::Transform* node, bool includeInactive = false);
  static void DestroyAllChild(engine::Transform* node, const std::vector<engine::Transform*>& excludeChilds);
  // Missing, destroyed, asked to be destroyed, or below an object named DESTROYED.
  static bool IsDestroyed(const engine::Transform* node);
  static bool IsDestroyed(const engine::Ref<engine::Transform>& node) { return IsDestroyed(node.get()); }
  static void SetActiveAllChild(engine::Transform* node, bool active);
  static void SetLayer(engine::Transform* node, int layer);

  // "A/B/C" from just below `parent` down to `child` (from the root, root included, without a
  // parent); none with the warning "Not Found Parent! > NAME" when parent is not an ancestor.
  static std::optional<std::string> Path(const engine::Transform* child, const engine::Transform* parent = nullptr);
  // Like Path with "#" and the sibling index after each name ("A#0/B#2").
  static std::optional<std::string> PathNumber(const engine::Transform* child,
                                               const engine::Transform* parent = nullptr);
  static int GetSiblingIndex(const engine::Transform* node);
  // Reorders the children by `less` (not stable).
  static void Sort(engine::Transform* node,
                   const std::function<bool(engine::Transform*, engine::Transform*)>& less);
  // The node's facing flattened onto the ground plane (unit length, or zero).
  static engine::Vector3 GetHorizontalDirection(const engine::Transform* node);
  static void ValidateAttachJoints(engine::Transform* rootJoint, std::vector<AttachJoint>& joints);
};
