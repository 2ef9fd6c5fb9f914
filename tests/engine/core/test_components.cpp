/*
 * Keeps the single lifecycle trace that the shared test components append to, filters it by step,
 * and registers those components by name.
 */
#include "test_components.h"

namespace coretest {

std::vector<std::string>& Trace() {
  static std::vector<std::string> t;
  return t;
}

std::vector<std::string> TraceOf(std::string_view step) {
  std::vector<std::string> out;
  // The dot must come right before the step, so "Update" matches "A.Update" but not
  // "A.LateUpdate".
  for (auto& e : Trace())
    if (e.size() > step.size() && e.compare(e.size() - step.size(), step.size(), step) == 0 &&
        e[e.size() - step.size() - 1] == '.')
      out.push_back(e);
  return out;
}

}  // namespace coretest

ENGINE_REGISTER_COMPONENT(coretest::Recorder, "Recorder")
ENGINE_REGISTER_COMPONENT(coretest::Everything, "Everything")
ENGINE_REGISTER_COMPONENT(coretest::Linker, "Linker")
ENGINE_REGISTER_COMPONENT(coretest::Keeper, "Keeper")
