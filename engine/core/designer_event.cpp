/*
 * Loads, saves and runs the call lists that scene files attach to events. Reading passes each JSON
 * call through ReadCall and ReadArgument, which check it against ComponentRegistry and the
 * operation table that AddOperation fills. A loaded call keeps only names, a target Ref and an
 * argument, so Run looks up the type, operation and component again at each firing. Write produces
 * the same JSON shape that Read accepts.
 */
#include "engine/core/designer_event.h"

#include <map>

#include "engine/core/log.h"
#include "engine/core/scene_object.h"

namespace engine {
namespace {

// Built on first use, because registrars in other translation units call AddOperation during
// static initialization, in no fixed order between units.
std::map<std::type_index, std::vector<ComponentOperation>>& Operations() {
  static std::map<std::type_index, std::vector<ComponentOperation>> ops;
  return ops;
}

const char* KindName(CallArgument::Kind k) {
  switch (k) {
    case CallArgument::Kind::None: return "no";
    case CallArgument::Kind::Int: return "an int";
    case CallArgument::Kind::Float: return "a float";
    case CallArgument::Kind::Text: return "a text";
    case CallArgument::Kind::Bool: return "a bool";
    case CallArgument::Kind::Object: return "an object reference";
  }
  return "an unknown";
}

// The component a call names on its target: the first of exactly that registered type.
Component* FindTarget(SceneObject* o, std::type_index type) {
  for (auto& c : o->components()) {
    const Component& component = *c;
    // typeid on a reference gives the object's dynamic type, so a component of a derived class
    // does not match. ComponentOperations::Find is just as exact: operations are kept per
    // registered type.
    if (std::type_index(typeid(component)) == type) return c.get();
  }
  return nullptr;
}

// The operation decides how the JSON is read; only the member of out that matches op.argument is
// filled.
bool ReadArgument(FieldVisitor& v, const Json& j, const ComponentOperation& op, CallArgument& out) {
  out.kind = op.argument;
  switch (op.argument) {
    case CallArgument::Kind::None:
      v.Error("operation '" + op.name + "' takes no argument");
      return false;
    case CallArgument::Kind::Int: return FieldCodec<int>::Read(v, j, out.intValue);
    case CallArgument::Kind::Float: return FieldCodec<float>::Read(v, j, out.floatValue);
    case CallArgument::Kind::Text: return FieldCodec<std::string>::Read(v, j, out.text);
    case CallArgument::Kind::Bool: return FieldCodec<bool>::Read(v, j, out.boolValue);
    case CallArgument::Kind::Object: {
      Ref<Object> raw;
      if (!FieldCodec<Ref<Object>>::Read(v, j, raw)) return false;
      // resolveObject turns the referenced object into what the parameter takes, such as a
      // component on it, and gives null if there is none. A reference that reads as null skips
      // this step and is stored as null without an error.
      Object* resolved = raw ? op.resolveObject(raw.get()) : nullptr;
      if (raw && !resolved) {
        v.Error("reference " + j.dump() + " holds nothing operation '" + op.name + "' takes");
        return false;
      }
      out.object = resolved;
      return true;
    }
  }
  return false;
}

Json WriteArgument(FieldVisitor& v, const CallArgument& a) {
  switch (a.kind) {
    case CallArgument::Kind::Int: return a.intValue;
    case CallArgument::Kind::Float: return a.floatValue;
    case CallArgument::Kind::Text: return a.text;
    case CallArgument::Kind::Bool: return a.boolValue;
    case CallArgument::Kind::Object: return FieldCodec<Ref<Object>>::Write(v, a.object);
    case CallArgument::Kind::None: break;
  }
  return nullptr;
}

bool ReadCall(FieldVisitor& v, const Json& j, CallArgument::Kind eventArgument, DesignerCall& out) {
  if (!j.is_object()) return v.TypeError("call {target, component, operation, argument}", j), false;
  // Unknown keys are refused because a misspelt "argument" would otherwise look like a call
  // without one, and the event's value could be passed in its place.
  for (auto it = j.begin(); it != j.end(); ++it) {
    const std::string& key = it.key();
    if (key != "target" && key != "component" && key != "operation" && key != "argument") {
      v.Error("unknown key '" + key + "' in a call");
      return false;
    }
  }
  auto field = [&](const char* key) -> const Json* {
    auto it = j.find(key);
    if (it != j.end()) return &*it;
    v.Error(std::string("a call needs '") + key + "'");
    return nullptr;
  };
  const Json* target = field("target");
  const Json* component = field("component");
  const Json* operation = field("operation");
  // All three lookups run before this test, so a call that lacks two keys reports both.
  if (!target || !component || !operation) return false;
  std::size_t mark = v.PushPath("target");
  bool good = FieldCodec<Ref<SceneObject>>::Read(v, *target, out.target);
  if (good && !out.target) v.Error("a call needs a target object"), good = false;
  v.PopPath(mark);
  if (!good) return false;
  if (!FieldCodec<std::string>::Read(v, *component, out.component) ||
      !FieldCodec<std::string>::Read(v, *operation, out.operation))
    return false;
  const ComponentType* type = ComponentRegistry::Find(out.component);
  if (!type) {
    v.Error("unknown component type '" + out.component + "'");
    return false;
  }
  const ComponentOperation* op = ComponentOperations::Find(type->type, out.operation);
  if (!op) {
    v.Error("component " + out.component + " has no operation '" + out.operation + "' that files may call");
    return false;
  }
  // A given argument takes precedence over the event's value: passesEventValue keeps its default
  // of false, and the event's kind is not consulted.
  if (auto it = j.find("argument"); it != j.end()) {
    mark = v.PushPath("argument");
    good = ReadArgument(v, *it, *op, out.argument);
    v.PopPath(mark);
    return good;
  }
  out.argument = {};
  out.passesEventValue = op->argument != CallArgument::Kind::None;
  // Kinds must match exactly, with no conversion: a Float operation on an Int event is refused,
  // and so is one on an event that passes None. EventArgumentKind never yields Object, so an
  // operation that takes an object needs its argument in the file.
  if (out.passesEventValue && op->argument != eventArgument) {
    v.Error("operation '" + out.operation + "' takes " + KindName(op->argument) + " argument and this event passes " +
            KindName(eventArgument));
    return false;
  }
  return true;
}

}  // namespace

namespace detail {
void AddOperation(std::type_index type, ComponentOperation op) {
  auto& list = Operations()[type];
  for (auto& existing : list) {
    // Registering a name again for the same type replaces the operation in place, so a name occurs
    // once per list.
    if (existing.name == op.name) {
      existing = std::move(op);
      return;
    }
  }
  list.push_back(std::move(op));
}
}  // namespace detail

// The result points into a vector that a later AddOperation for the same type may reallocate. Use
// it at once, as ReadCall and Run do, and don't store it.
const ComponentOperation* ComponentOperations::Find(std::type_index type, std::string_view name) {
  auto it = Operations().find(type);
  if (it == Operations().end()) return nullptr;
  for (auto& op : it->second)
    if (op.name == name) return &op;
  return nullptr;
}

void DesignerCalls::Run(const std::vector<DesignerCall>& calls, const CallArgument& eventValue) {
  for (const DesignerCall& call : calls) {
    // Resolved anew for each call, since an earlier call in the list may have destroyed this
    // target or removed its component.
    SceneObject* target = call.target.get();
    const ComponentType* type = ComponentRegistry::Find(call.component);
    const ComponentOperation* op = type ? ComponentOperations::Find(type->type, call.operation) : nullptr;
    Component* c = target && op ? FindTarget(target, type->type) : nullptr;
    if (!c) {
      Log::Warning("DesignerEvent > " + call.component + "." + call.operation + ": " +
                   (target ? "no such component on " + target->name() : std::string("the target is gone")));
      continue;
    }
    // The argument's kind was matched to the operation at load, so invoke reads the member that
    // was filled.
    op->invoke(c, call.passesEventValue ? eventValue : call.argument);
  }
}

bool FieldCodec<DesignerCalls>::Read(FieldVisitor& v, const Json& j, DesignerCalls& out) {
  if (!j.is_array()) return v.TypeError("array of calls", j), false;
  std::vector<DesignerCall> calls;
  bool good = true;
  for (std::size_t i = 0; i < j.size(); ++i) {
    std::size_t mark = v.PushIndex(i);
    DesignerCall call;
    if (ReadCall(v, j[i], out.eventArgument, call)) calls.push_back(std::move(call));
    else good = false;
    v.PopPath(mark);
  }
  // All or nothing: a bad call doesn't stop the loop, so errors in later calls are reported too,
  // but out.calls is replaced only when every call was good. An empty array is good and clears the
  // list.
  if (good) out.calls = std::move(calls);
  return good;
}

Json FieldCodec<DesignerCalls>::Write(FieldVisitor& v, const DesignerCalls& value) {
  Json a = Json::array();
  for (std::size_t i = 0; i < value.calls.size(); ++i) {
    const DesignerCall& call = value.calls[i];
    if (!call.target) continue;  // its target is gone: a copy has nothing to call
    std::size_t mark = v.PushIndex(i);
    Json c = Json::object();
    c["target"] = FieldCodec<Ref<SceneObject>>::Write(v, call.target);
    c["component"] = call.component;
    c["operation"] = call.operation;
    // The key is left out when the event's value is passed, so that reading the result sets
    // passesEventValue again. It is also left out for kind None, because ReadArgument refuses any
    // argument, even null, for an operation that takes none.
    if (!call.passesEventValue && call.argument.kind != CallArgument::Kind::None) c["argument"] = WriteArgument(v, call.argument);
    a.push_back(std::move(c));
    v.PopPath(mark);
  }
  return a;
}

}  // namespace engine
