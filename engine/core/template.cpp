#include "engine/core/template.h"

#include "engine/core/world.h"

namespace engine {

Template::~Template() {
  // The prototype belongs to the Runtime's template scene; free it if that still exists.
  if (SceneObject* r = root_.get()) {
    if (detail::CurrentWorld()) detail::DestroyTreeNow(r);
  }
}

const std::string& Template::name() const {
  static const std::string empty;
  SceneObject* r = root();
  return r ? r->name() : empty;
}

}  // namespace engine
