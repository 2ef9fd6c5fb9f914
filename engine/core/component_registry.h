#pragma once
// ComponentRegistry: every component type scene files can name. A type registers once with its
// name and a factory; its designer fields come from its VisitFields. AddComponent<T> registers
// an unregistered T under its C++ name, so code-made components can always be copied.
//
//   ENGINE_REGISTER_COMPONENT(ActorController, "ActorController");   // in the type's .cpp
//
// The registrar lives in a static object, so a component only ever created from files must sit in
// a translation unit the program links: every program links the project's libraries whole
// (pp_finalize in cmake/project.cmake), which is the one way types reach the registry.
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <typeindex>
#include <type_traits>
#include <typeinfo>
#include <vector>

#include "engine/core/behaviour_steps.h"

namespace engine {

class Component;

struct ComponentType {
  std::string name;
  std::type_index type = typeid(void);
  std::function<std::unique_ptr<Component>()> create;
  bool isTransform = false;
};

class ComponentRegistry {
 public:
  template <class T>
  static const ComponentType& Register(std::string name) {
    return Add(std::move(name), typeid(T), [] { return std::unique_ptr<Component>(detail::NewComponent<T>()); },
               IsTransformType<T>());
  }
  template <class T>
  static const ComponentType& Ensure() {
    if (const ComponentType* t = Find(typeid(T))) return *t;
    return Register<T>(Demangle(typeid(T).name()));
  }

  static const ComponentType* Find(std::string_view name);
  static const ComponentType* Find(std::type_index type);
  static std::vector<std::string> Names();
  static std::string Demangle(const char* mangled);
  // The registered name of a type, else its demangled C++ name.
  static std::string NameOf(const std::type_info& type);

 private:
  template <class T>
  static bool IsTransformType();
  static const ComponentType& Add(std::string name, std::type_index type,
                                  std::function<std::unique_ptr<Component>()> create, bool isTransform);
};

}  // namespace engine

#define ENGINE_REG_CONCAT2(a, b) a##b
#define ENGINE_REG_CONCAT(a, b) ENGINE_REG_CONCAT2(a, b)
#define ENGINE_REGISTER_COMPONENT(Type, Name)                                              \
  namespace {                                                                              \
  [[maybe_unused]] const bool ENGINE_REG_CONCAT(engine_component_registered_, __COUNTER__) = \
      (::engine::ComponentRegistry::Register<Type>(Name), true);                            \
  }

#include "engine/core/transform.h"

template <class T>
bool engine::ComponentRegistry::IsTransformType() {
  return std::is_base_of_v<engine::Transform, T>;
}
