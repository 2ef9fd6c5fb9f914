/*
 * Answers a component's questions about its owner by forwarding to gameObject_, with fallbacks
 * while that is null, and hands out the per-class numbers that classId caches and ComponentAs uses
 * to index its offsets.
 */
#include "engine/core/component.h"

#include <mutex>
#include <typeindex>
#include <unordered_map>

#include "engine/core/component_registry.h"
#include "engine/core/fields.h"
#include "engine/core/transform.h"

namespace engine {

Component::~Component() = default;

Transform* Component::transform() const { return gameObject_ ? gameObject_->transform() : nullptr; }

const std::string& Component::name() const {
  static const std::string empty;
  return gameObject_ ? gameObject_->name() : empty;
}

const std::string& Component::tag() const {
  static const std::string untagged = "Untagged";
  return gameObject_ ? gameObject_->tag() : untagged;
}

bool Component::CompareTag(std::string_view t) const { return tag() == t; }

std::string Component::typeName() const { return ComponentRegistry::NameOf(typeid(*this)); }

void Component::VisitFields(FieldVisitor&) {}

int detail::ComponentClassId(const std::type_info& type) {
  static std::mutex guard;
  static std::unordered_map<std::type_index, int> ids;
  std::lock_guard lock(guard);
  // The size is read before the insertion, so the first class gets 0 and the second 1; a class
  // already in the map keeps its number.
  return ids.try_emplace(std::type_index(type), static_cast<int>(ids.size())).first->second;
}

}  // namespace engine
