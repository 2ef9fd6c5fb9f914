/*
 * Copies a component by writing its declared fields to JSON and reading them back into the
 * component of the same type on the target. The same IdentityRefs must serve both passes, because
 * the writer fills its table of objects and the reader looks them up there by index.
 */
#include "game/core/component_helper.h"

#include <typeinfo>
#include <vector>

#include "engine/core/component_registry.h"
#include "engine/core/fields.h"
#include "engine/core/log.h"
#include "engine/core/object_api.h"

namespace {

// References travel as indices into a table of the very objects, so a copy points where the
// source points.
class IdentityRefs : public engine::RefCodec {
 public:
  engine::Json Write(const engine::Object* target) override {
    if (!target) return nullptr;
    objects_.push_back(const_cast<engine::Object*>(target));
    // The first reference written gets 0, the next 1. An object referenced twice takes two places,
    // and both lead back to it.
    return static_cast<std::int64_t>(objects_.size() - 1);
  }
  bool Read(const engine::Json& value, engine::Object** out, std::string& error) override {
    if (value.is_null()) {
      *out = nullptr;
      return true;
    }
    if (!value.is_number_integer() || value.get<std::int64_t>() < 0 ||
        value.get<std::size_t>() >= objects_.size()) {
      error = "not a copied reference";
      return false;
    }
    *out = objects_[value.get<std::size_t>()];
    return true;
  }

 private:
  std::vector<engine::Object*> objects_;
};

}  // namespace

engine::Component* Component_Helper::CopyComponent(engine::Component* source, engine::SceneObject* target) {
  if (!source || !target) return nullptr;
  engine::Component* copy = nullptr;
  for (const auto& c : target->components()) {
    const engine::Component& existing = *c;
    // The first match wins; a component of a derived class does not count as a match.
    if (typeid(existing) == typeid(*source)) {
      copy = c.get();
      break;
    }
  }
  if (!copy) copy = target->AddComponent(engine::ComponentRegistry::NameOf(typeid(*source)));
  if (!copy) {
    engine::Log::Error("Component_Helper.CopyComponent > cannot add " + source->typeName());
    return nullptr;
  }
  // Copying onto the source's own object can find the source itself, which already has its own
  // settings.
  if (copy == source) return copy;
  IdentityRefs refs;
  engine::Json fields = engine::Json::object();
  engine::FieldVisitor writer = engine::FieldVisitor::Writer(fields, &refs);
  source->VisitFields(writer);
  engine::FieldVisitor reader = engine::FieldVisitor::Reader(fields, &refs);
  copy->VisitFields(reader);
  for (const auto& e : reader.errors()) engine::Log::Error("Component_Helper.CopyComponent > " + e);
  // After a failed read the component stays on the target, even if it was added above; only the
  // result and the log tell.
  return reader.ok() ? copy : nullptr;
}
