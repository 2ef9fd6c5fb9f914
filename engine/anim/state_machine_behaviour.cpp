/*
 * Keeps one process-wide table from type name to factory and builds state behaviours from it by
 * name. Add fills the table, and Create looks a name up, runs the factory and stamps the result
 * with that name.
 */
#include "engine/anim/state_machine_behaviour.h"

#include <map>

#include "engine/core/log.h"

namespace engine {

namespace {

// Built on first use, so registrars in other source files can add to it in whatever order they are
// initialised.
std::map<std::string, StateMachineBehaviourRegistry::Factory, std::less<>>& Factories() {
  static auto* map = new std::map<std::string, StateMachineBehaviourRegistry::Factory, std::less<>>();
  return *map;  // outlives static registrars
}

}  // namespace

bool StateMachineBehaviourRegistry::Add(std::string name, Factory factory) {
  if (name.empty() || !factory) {
    Log::Error("StateMachineBehaviourRegistry.Register > a type needs a name and a factory");
    return false;
  }
  // Assignment replaces, so adding a name again keeps the later factory.
  Factories()[std::move(name)] = std::move(factory);
  return true;
}

bool StateMachineBehaviourRegistry::Has(std::string_view name) { return Factories().find(name) != Factories().end(); }

std::unique_ptr<StateMachineBehaviour> StateMachineBehaviourRegistry::Create(std::string_view name) {
  auto it = Factories().find(name);
  if (it == Factories().end()) return nullptr;
  auto b = it->second();
  if (b) b->typeName_ = it->first;
  return b;
}

std::vector<std::string> StateMachineBehaviourRegistry::Names() {
  std::vector<std::string> out;
  for (auto& [name, f] : Factories()) out.push_back(name);
  return out;
}

}  // namespace engine
