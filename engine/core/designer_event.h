#pragma once
// Designer-bound events. A component's event field that files can wire (a button's click, a
// toggle's change, a collection's test event) is a DesignerEvent: an Event whose designer-set
// list of calls runs before its code-added handlers. Each call names a target object (local id),
// a component type on it, an operation and at most one argument:
//
//   "onClick": [{"target": "door", "component": "DoorController", "operation": "Open"},
//               {"target": "door", "component": "DoorController", "operation": "SetSpeed", "argument": 2.5}]
//
// Files may call only the operations a component type registers, once, beside its registration:
//
//   ENGINE_REGISTER_OPERATION(DoorController, "Open", &DoorController::Open);      // void Open()
//   ENGINE_REGISTER_OPERATION(DoorController, "SetSpeed", &DoorController::SetSpeed);  // (float)
//
// An operation takes nothing or one int, float, text, bool or object reference (a pointer or Ref
// to an engine object type). A call that gives no argument to an operation that takes one passes
// the event's own value when the event carries one of that kind (a toggle's bool), and is a load
// error otherwise. Loading checks the type, the operation and the argument; a call whose target
// or component is gone when the event fires is logged and skipped. Declare the field as
//   v("onClick", onClick.calls);
#include <functional>
#include <string>
#include <string_view>
#include <type_traits>
#include <typeindex>
#include <vector>

#include "engine/core/component_registry.h"
#include "engine/core/event.h"
#include "engine/core/fields.h"
#include "engine/core/ref.h"

namespace engine {

class Component;

// The one value a designer-bound call passes.
struct CallArgument {
  enum class Kind { None, Int, Float, Text, Bool, Object };
  Kind kind = Kind::None;
  int intValue = 0;
  float floatValue = 0.0f;
  std::string text;
  bool boolValue = false;
  Ref<Object> object;
};

// An operation files may call on a component type.
struct ComponentOperation {
  std::string name;
  CallArgument::Kind argument = CallArgument::Kind::None;
  // For an object argument: the referenced object as the operation wants it (the object, its
  // component of the parameter's type, ...), or nullptr when it holds none.
  std::function<Object*(Object*)> resolveObject;
  std::function<void(Component*, const CallArgument&)> invoke;
};

namespace detail {

template <class T>
struct ArgumentTraits {
  using D = std::remove_cvref_t<T>;
  static constexpr CallArgument::Kind kind = std::is_same_v<D, bool>                               ? CallArgument::Kind::Bool
                                             : std::is_integral_v<D> || std::is_enum_v<D>          ? CallArgument::Kind::Int
                                             : std::is_floating_point_v<D>                         ? CallArgument::Kind::Float
                                             : std::is_same_v<D, std::string> ||
                                                     std::is_same_v<D, std::string_view>           ? CallArgument::Kind::Text
                                                                                                    : CallArgument::Kind::None;
};
template <class T>
struct ArgumentTraits<T*> {
  using Target = T;
  static constexpr CallArgument::Kind kind = CallArgument::Kind::Object;
};
template <class T>
struct ArgumentTraits<Ref<T>> {
  using Target = T;
  static constexpr CallArgument::Kind kind = CallArgument::Kind::Object;
};

template <class P>
decltype(auto) ArgumentValue(const CallArgument& a) {
  using D = std::remove_cvref_t<P>;
  if constexpr (std::is_same_v<D, bool>) return a.boolValue;
  else if constexpr (std::is_enum_v<D>) return static_cast<D>(a.intValue);
  else if constexpr (std::is_integral_v<D>) return static_cast<D>(a.intValue);
  else if constexpr (std::is_floating_point_v<D>) return static_cast<D>(a.floatValue);
  else if constexpr (std::is_same_v<D, std::string>) return std::string(a.text);
  else if constexpr (std::is_same_v<D, std::string_view>) return std::string_view(a.text);
  else {
    using Target = typename ArgumentTraits<D>::Target;
    Target* t = dynamic_cast<Target*>(a.object.get());
    if constexpr (std::is_pointer_v<D>) return t;
    else return Ref<Target>(t);
  }
}

void AddOperation(std::type_index type, ComponentOperation op);

template <class T, class P>
ComponentOperation MakeOperation(std::string name, std::function<void(T*, const CallArgument&)> call) {
  ComponentOperation op;
  op.name = std::move(name);
  if constexpr (!std::is_void_v<P>) {
    using Traits = ArgumentTraits<std::remove_cvref_t<P>>;
    op.argument = Traits::kind;
    if constexpr (Traits::kind == CallArgument::Kind::Object) {
      using Target = typename Traits::Target;
      op.resolveObject = [](Object* o) {
        return ResolveRefTarget(o, [](Object* x) -> void* { return dynamic_cast<Target*>(x); });
      };
    }
  }
  op.invoke = [call = std::move(call)](Component* c, const CallArgument& a) {
    if (T* t = dynamic_cast<T*>(c)) call(t, a);
  };
  return op;
}

// The kind of value an event with these arguments can pass on (one argument of a call kind).
template <class... Args>
constexpr CallArgument::Kind EventArgumentKind() {
  if constexpr (sizeof...(Args) == 1) {
    constexpr auto k = ArgumentTraits<std::remove_cvref_t<Args>...>::kind;
    return k == CallArgument::Kind::Object ? CallArgument::Kind::None : k;
  } else {
    return CallArgument::Kind::None;
  }
}
template <class T>
CallArgument ToArgument(const T& value) {
  CallArgument a;
  a.kind = ArgumentTraits<T>::kind;
  if constexpr (std::is_same_v<T, bool>) a.boolValue = value;
  else if constexpr (std::is_integral_v<T> || std::is_enum_v<T>) a.intValue = static_cast<int>(value);
  else if constexpr (std::is_floating_point_v<T>) a.floatValue = static_cast<float>(value);
  else if constexpr (std::is_same_v<T, std::string> || std::is_same_v<T, std::string_view>) a.text = std::string(value);
  return a;
}

}  // namespace detail

namespace detail {
// The parameter of an operation's member function (void for none).
template <class M>
struct OperationTraits;
template <class C, class R>
struct OperationTraits<R (C::*)()> {
  using Param = void;
};
template <class C, class R>
struct OperationTraits<R (C::*)() const> {
  using Param = void;
};
template <class C, class R, class P>
struct OperationTraits<R (C::*)(P)> {
  using Param = P;
};
template <class C, class R, class P>
struct OperationTraits<R (C::*)(P) const> {
  using Param = P;
};
}  // namespace detail

class ComponentOperations {
 public:
  // Registers T's member function (of T or a base of it) as the operation `name` of type T.
  template <class T, class M>
  static void Register(std::string name, M method) {
    using P = typename detail::OperationTraits<M>::Param;
    detail::AddOperation(typeid(T), detail::MakeOperation<T, P>(std::move(name), [method](T* t, const CallArgument& a) {
                           if constexpr (std::is_void_v<P>) (t->*method)();
                           else (t->*method)(detail::ArgumentValue<P>(a));
                         }));
  }
  // The operation of that name registered for exactly that type, or nullptr.
  static const ComponentOperation* Find(std::type_index type, std::string_view name);
};

// One call of a designer-bound event.
struct DesignerCall {
  Ref<SceneObject> target;
  std::string component;  // registered component type name
  std::string operation;
  CallArgument argument;  // kind None: none given
  bool passesEventValue = false;  // no argument given: the event's value goes to the operation
};

// The call list of a DesignerEvent: the designer field itself.
class DesignerCalls {
 public:
  std::vector<DesignerCall> calls;
  // What the owning event passes on to calls without an argument of their own.
  CallArgument::Kind eventArgument = CallArgument::Kind::None;

  bool empty() const { return calls.empty(); }
  // Runs each call in order; `eventValue` is the event's own value (kind None without one).
  static void Run(const std::vector<DesignerCall>& calls, const CallArgument& eventValue);
};

template <class... Args>
class DesignerEvent : public Event<Args...> {
 public:
  DesignerEvent() { calls.eventArgument = detail::EventArgumentKind<Args...>(); }

  DesignerCalls calls;

  // The designer's calls, then the handlers added in code. Safe if any of them destroys the
  // event's owner: the calls are copied first and nothing touches the event afterwards.
  void Invoke(Args... args) {
    if (calls.empty()) {
      Event<Args...>::Invoke(args...);
      return;
    }
    auto pending = calls.calls;
    CallArgument value;
    if constexpr (detail::EventArgumentKind<Args...>() != CallArgument::Kind::None) value = detail::ToArgument(args...);
    this->InvokeAfter([&pending, &value] { DesignerCalls::Run(pending, value); }, args...);
  }
  void operator()(Args... args) { Invoke(args...); }
};

template <>
struct FieldCodec<DesignerCalls> {
  static bool Read(FieldVisitor& v, const Json& j, DesignerCalls& out);
  static Json Write(FieldVisitor& v, const DesignerCalls& value);
};

}  // namespace engine

#define ENGINE_REGISTER_OPERATION(Type, Name, Method)                                              \
  namespace {                                                                                      \
  [[maybe_unused]] const bool ENGINE_REG_CONCAT(engine_operation_registered_, __COUNTER__) =       \
      (::engine::ComponentOperations::Register<Type>(Name, Method), true);                          \
  }
