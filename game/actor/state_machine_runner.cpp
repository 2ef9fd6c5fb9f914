/*
 * Loads behaviour graphs from JSON and plays them. LoadGraph parses a file, GraphReader checks it
 * and fills a BehaviourGraph, and a cache shares that graph read-only between runners, while
 * variables, operations, current state and its clock stay in each runner. Every frame Update runs
 * the current state's actions and then looks for a transition; TriggerEvent looks for one on a
 * named event. Both go through TryTransitions, Holds and Enter, and Enter looks again, so one call
 * can pass through several states. Operations and conditions get their arguments from Evaluate and
 * answer with a GraphValue.
 */
#include "game/actor/state_machine_runner.h"

#include <cctype>
#include <map>
#include <set>

#include "engine/core/log.h"
#include "engine/core/resources.h"
#include "engine/math/random.h"
#include "engine/time/time.h"
#include "game/core/async_operation_manager.h"

ENGINE_REGISTER_COMPONENT(StateMachineRunner, "StateMachineRunner");

// One call of a state: an operation, its argument expressions and the variable its result goes to.
struct GraphAction {
  std::string op;
  // Kept as raw JSON and evaluated at each run, so "$name" reads the variable's value at that
  // moment.
  std::vector<engine::Json> args;
  // Empty when the result is dropped.
  std::string set;
};

// One condition of a transition: an operation's answer, a variable's value, or time in the state.
struct GraphCondition {
  enum class Kind { Call, Var, After } kind = Kind::Call;
  std::string name;  // operation or variable
  std::vector<engine::Json> args;
  // A file that writes "equals": null gets the same truthiness test as one that leaves the key
  // out.
  engine::Json equals;  // Var: the value to compare with (null: the variable is truthy)
  // An expression like any argument, so the delay may come from a variable; it is evaluated at
  // each check.
  engine::Json seconds;
  bool negate = false;
};

struct GraphTransition {
  std::string to;
  std::string on;  // an event name, or empty
  // All must hold, and they are tested in file order up to the first that fails.
  std::vector<GraphCondition> conditions;
};

struct GraphState {
  std::vector<GraphAction> enter;
  std::vector<GraphAction> update;
  std::vector<GraphTransition> transitions;
};

// Shared by every runner that loads the same name, so nothing that changes during play belongs
// here.
struct BehaviourGraph {
  std::string name;
  std::string start;
  std::map<std::string, GraphState> states;
  // Tried before the current state's own transitions, whatever that state is.
  std::vector<GraphTransition> anyState;
  // Raw values; Load converts them for each runner.
  std::vector<std::pair<std::string, engine::Json>> variables;
};

namespace {
using engine::Json;

// Reads the graph file; every mistake is named with its place, and the graph is refused whole.
class GraphReader {
 public:
  explicit GraphReader(std::string file) : file_(std::move(file)) {}
  // Set by Fail and only meaningful after Read has returned false; reading stops at the first
  // mistake.
  std::string error;

  // On failure g may be half filled, so the caller has to discard it.
  bool Read(const Json& j, BehaviourGraph& g) {
    if (!j.is_object()) return Fail("", "a graph is an object");
    if (!j.contains("start") || !j["start"].is_string()) return Fail("start", "names the first state");
    g.start = j["start"].get<std::string>();
    if (!j.contains("states") || !j["states"].is_object()) return Fail("states", "is an object of states");
    for (auto it = j["states"].begin(); it != j["states"].end(); ++it) {
      GraphState s;
      if (!ReadState(*it, "states." + it.key(), s)) return false;
      g.states.emplace(it.key(), std::move(s));
    }
    if (j.contains("anyState") && !ReadTransitions(j["anyState"], "anyState", g.anyState)) return false;
    if (j.contains("variables")) {
      if (!j["variables"].is_object()) return Fail("variables", "is an object");
      for (auto it = j["variables"].begin(); it != j["variables"].end(); ++it) g.variables.emplace_back(it.key(), *it);
    }
    // Names are checked only once all states are read, because a transition may lead to a state
    // that comes later in the file. Enter can then rely on its target being there.
    if (!g.states.count(g.start)) return Fail("start", "names no state: " + g.start);
    auto check = [&](const std::vector<GraphTransition>& ts, const std::string& where) {
      for (const auto& t : ts)
        if (!g.states.count(t.to)) return Fail(where, "goes to no state: " + t.to);
      return true;
    };
    if (!check(g.anyState, "anyState")) return false;
    for (const auto& [name, s] : g.states)
      if (!check(s.transitions, "states." + name)) return false;
    return true;
  }

 private:
  // Returns false so that a caller can report and leave in one statement. A bad second action of
  // state idle gives "behaviours/x.json: states.idle.enter[1]: ...".
  bool Fail(const std::string& path, const std::string& what) {
    error = file_ + (path.empty() ? "" : ": " + path) + ": " + what;
    return false;
  }

  bool ReadActions(const Json& j, const std::string& path, std::vector<GraphAction>& out) {
    if (!j.is_array()) return Fail(path, "is a list of actions");
    for (std::size_t i = 0; i < j.size(); ++i) {
      const Json& a = j[i];
      const std::string at = path + "[" + std::to_string(i) + "]";
      if (!a.is_object() || !a.contains("do") || !a["do"].is_string()) return Fail(at, "an action names its operation in \"do\"");
      GraphAction action;
      action.op = a["do"].get<std::string>();
      if (a.contains("args")) {
        if (!a["args"].is_array()) return Fail(at + ".args", "is a list");
        for (const auto& arg : a["args"]) action.args.push_back(arg);
      }
      if (a.contains("set")) {
        if (!a["set"].is_string()) return Fail(at + ".set", "names a variable");
        action.set = a["set"].get<std::string>();
      }
      out.push_back(std::move(action));
    }
    return true;
  }

  // The first usable key decides, in the order "call", "var", "after"; the others are then
  // ignored. "not" applies to all three kinds.
  bool ReadCondition(const Json& c, const std::string& at, GraphCondition& out) {
    if (!c.is_object()) return Fail(at, "a condition is an object");
    out.negate = c.value("not", false);
    if (c.contains("call") && c["call"].is_string()) {
      out.kind = GraphCondition::Kind::Call;
      out.name = c["call"].get<std::string>();
      if (c.contains("args")) {
        if (!c["args"].is_array()) return Fail(at + ".args", "is a list");
        for (const auto& arg : c["args"]) out.args.push_back(arg);
      }
      return true;
    }
    if (c.contains("var") && c["var"].is_string()) {
      out.kind = GraphCondition::Kind::Var;
      out.name = c["var"].get<std::string>();
      if (c.contains("equals")) out.equals = c["equals"];
      return true;
    }
    if (c.contains("after")) {
      out.kind = GraphCondition::Kind::After;
      out.seconds = c["after"];
      return true;
    }
    return Fail(at, "a condition has \"call\", \"var\" or \"after\"");
  }

  bool ReadTransitions(const Json& j, const std::string& path, std::vector<GraphTransition>& out) {
    if (!j.is_array()) return Fail(path, "is a list of transitions");
    for (std::size_t i = 0; i < j.size(); ++i) {
      const Json& t = j[i];
      // The ".transitions" part is added here, so ReadState passes the bare state path.
      const std::string at = path + ".transitions[" + std::to_string(i) + "]";
      if (!t.is_object() || !t.contains("to") || !t["to"].is_string()) return Fail(at, "a transition names its \"to\"");
      GraphTransition transition;
      transition.to = t["to"].get<std::string>();
      if (t.contains("on")) {
        if (!t["on"].is_string()) return Fail(at + ".on", "names an event");
        transition.on = t["on"].get<std::string>();
      }
      if (t.contains("if")) {
        // "if" takes a single condition or a list; both end up in the same vector.
        const Json& conditions = t["if"];
        if (conditions.is_array()) {
          for (std::size_t k = 0; k < conditions.size(); ++k) {
            GraphCondition c;
            if (!ReadCondition(conditions[k], at + ".if[" + std::to_string(k) + "]", c)) return false;
            transition.conditions.push_back(std::move(c));
          }
        } else {
          GraphCondition c;
          if (!ReadCondition(conditions, at + ".if", c)) return false;
          transition.conditions.push_back(std::move(c));
        }
      }
      // Such a transition would hold at every check and leave the state at once. An empty "on"
      // text or an empty "if" list counts as missing.
      if (transition.on.empty() && transition.conditions.empty())
        return Fail(at, "a transition waits for an event (\"on\") or a condition (\"if\")");
      out.push_back(std::move(transition));
    }
    return true;
  }

  bool ReadState(const Json& j, const std::string& path, GraphState& s) {
    if (!j.is_object()) return Fail(path, "a state is an object");
    // Refusing unknown keys turns a misspelt "updates" into an error instead of actions that
    // silently never run.
    for (auto it = j.begin(); it != j.end(); ++it)
      if (it.key() != "enter" && it.key() != "update" && it.key() != "transitions")
        return Fail(path + "." + it.key(), "is not a state key");
    if (j.contains("enter") && !ReadActions(j["enter"], path + ".enter", s.enter)) return false;
    if (j.contains("update") && !ReadActions(j["update"], path + ".update", s.update)) return false;
    if (j.contains("transitions") && !ReadTransitions(j["transitions"], path, s.transitions)) return false;
    return true;
  }

  std::string file_;
};

// Entries are added by LoadGraph and never replaced or removed. That keeps references into a graph
// valid even when an action makes its runner load another one while the first is still being
// walked.
std::map<std::string, std::shared_ptr<const BehaviourGraph>>& GraphCache() {
  static std::map<std::string, std::shared_ptr<const BehaviourGraph>> cache;
  return cache;
}

// Only good graphs are cached: a missing or refused file is read again, and logged again, at each
// call.
std::shared_ptr<const BehaviourGraph> LoadGraph(const std::string& name) {
  auto& cache = GraphCache();
  if (auto it = cache.find(name); it != cache.end()) return it->second;
  // Used in messages; LoadText takes the path without the extension.
  const std::string file = "behaviours/" + name + ".json";
  auto text = engine::Resources::LoadText("behaviours/" + name);
  if (!text) {
    engine::Log::Error("StateMachineRunner.Load > no behaviour graph " + file);
    return nullptr;
  }
  // With exceptions turned off, malformed text comes back as a discarded value instead of
  // throwing.
  Json j = Json::parse(*text, nullptr, false);
  if (j.is_discarded()) {
    engine::Log::Error("StateMachineRunner.Load > " + file + " is not JSON");
    return nullptr;
  }
  auto graph = std::make_shared<BehaviourGraph>();
  graph->name = name;
  GraphReader reader(file);
  if (!reader.Read(j, *graph)) {
    engine::Log::Error("StateMachineRunner.Load > " + reader.error);
    return nullptr;
  }
  cache[name] = graph;
  return graph;
}

// A variable's initial value from the file: {"weights": [...]}, {"range": [min, max]},
// {"vec": [x, y, z]}, or a plain bool, number or text.
GraphValue Literal(const Json& j) {
  if (j.is_boolean()) return j.get<bool>();
  if (j.is_number()) return static_cast<float>(j.get<double>());
  if (j.is_string()) return j.get<std::string>();
  if (j.is_object()) {
    if (j.contains("weights") && j["weights"].is_array()) {
      std::vector<NameWeight> list;
      for (const auto& w : j["weights"])
        if (w.is_object()) list.push_back({w.value("value", std::string()), w.value("weight", 0.0f)});
      return list;
    }
    if (j.contains("range") && j["range"].is_array() && j["range"].size() == 2)
      return RangeFloat(j["range"][0].get<float>(), j["range"][1].get<float>());
    if (j.contains("vec") && j["vec"].is_array() && j["vec"].size() == 3)
      return engine::Vector3{j["vec"][0].get<float>(), j["vec"][1].get<float>(), j["vec"][2].get<float>()};
  }
  return std::monostate{};
}

// None, false, 0, empty text, a dead reference and an empty object list are false. Everything else
// is true, including the text "false", a zero vector and an empty weight list.
bool Truthy(const GraphValue& v) {
  if (auto* b = std::get_if<bool>(&v)) return *b;
  if (auto* f = std::get_if<float>(&v)) return *f != 0.0f;
  if (auto* s = std::get_if<std::string>(&v)) return !s->empty();
  if (auto* r = std::get_if<engine::Ref<engine::Object>>(&v)) return static_cast<bool>(*r);
  if (auto* list = std::get_if<GraphObjects>(&v)) return !list->empty();
  return !std::holds_alternative<std::monostate>(v);
}

// Values of different types are never equal, so the text "1" does not match the number 1. Floats
// are compared exactly, and two nones are equal.
bool Equal(const GraphValue& a, const GraphValue& b) {
  if (a.index() != b.index()) return false;
  if (auto* r = std::get_if<engine::Ref<engine::Object>>(&a)) return *r == std::get<engine::Ref<engine::Object>>(b);
  if (auto* f = std::get_if<float>(&a)) return *f == std::get<float>(b);
  if (auto* s = std::get_if<std::string>(&a)) return *s == std::get<std::string>(b);
  if (auto* x = std::get_if<bool>(&a)) return *x == std::get<bool>(b);
  // Reached with equal types that have no comparison above; of these only none equals itself,
  // while vectors, ranges and lists give false.
  return std::holds_alternative<std::monostate>(a);
}
}  // namespace

// ---- StateMachineRunner -------------------------------------------------------------------------

void StateMachineRunner::VisitFields(engine::FieldVisitor& v) {
  engine::Behaviour::VisitFields(v);
  v("graphName", graphName);
}

void StateMachineRunner::Awake() {
  // The runner's own vocabulary; the object's parts add theirs.
  RegisterOperation("Set", [](const std::vector<GraphValue>& a) { return a.empty() ? GraphValue{} : a[0]; });
  // Draws one entry of a weight list and answers its text; anything but a filled list gives empty
  // text, which is falsy.
  RegisterOperation("Lottery", [](const std::vector<GraphValue>& a) -> GraphValue {
    if (a.empty()) return std::string();
    auto* list = std::get_if<std::vector<NameWeight>>(&a[0]);
    if (!list || list->empty()) return std::string();
    return List_Helper::Lottery(*list).value;
  });
  // Takes either one range value or two numbers; anything else gives 0.
  RegisterOperation("RandomRange", [](const std::vector<GraphValue>& a) -> GraphValue {
    if (a.empty()) return 0.0f;
    if (auto* r = std::get_if<RangeFloat>(&a[0])) return r->RandomRange();
    auto* lo = std::get_if<float>(&a[0]);
    auto* hi = a.size() > 1 ? std::get_if<float>(&a[1]) : nullptr;
    return lo && hi ? engine::Random::Range(*lo, *hi) : 0.0f;
  });
  // Without an argument the answer is true, as for a none value.
  RegisterOperation("Not", [](const std::vector<GraphValue>& a) -> GraphValue { return a.empty() || !Truthy(a[0]); });
  // Whether the asynchronous operation of that id (a staff's talk) still runs.
  RegisterOperation("IsOperationRunning", [](const std::vector<GraphValue>& a) -> GraphValue {
    const std::string* id = a.empty() ? nullptr : std::get_if<std::string>(&a[0]);
    // With no manager present the answer is simply false.
    AsyncOperationManager* operations = AsyncOperationManager::hasInstance() ? AsyncOperationManager::instance() : nullptr;
    return id && operations && operations->IsOperationRunning(*id);
  });
  if (!graphName.empty()) Load(graphName);
}

bool StateMachineRunner::Load(const std::string& name) {
  graphName = name;
  graph_ = LoadGraph(name);
  // Clearing this makes the next Update or event enter the new graph's start state, even when the
  // same graph is loaded again.
  entered_ = false;
  currentState_.clear();
  if (!graph_) return false;
  for (const auto& [key, value] : graph_->variables)
    if (!variables_.count(key)) variables_[key] = Literal(value);
  return true;
}

bool StateMachineRunner::GraphLoads(const std::string& name) { return LoadGraph(name) != nullptr; }

// Registering a name again replaces its handler.
void StateMachineRunner::RegisterOperation(const std::string& name, Operation op) { operations_[name] = std::move(op); }

void StateMachineRunner::SetVariable(const std::string& key, GraphValue value) { variables_[key] = std::move(value); }

// An unknown name gives none, just like a variable that holds none; HasVariable tells the two
// apart.
GraphValue StateMachineRunner::GetVariable(const std::string& key) const {
  auto it = variables_.find(key);
  return it == variables_.end() ? GraphValue{} : it->second;
}

bool StateMachineRunner::HasVariable(const std::string& key) const { return variables_.count(key) != 0; }

void StateMachineRunner::Update() {
  if (!graph_) return;
  if (!entered_) {
    // The first frame only enters the start state; its update actions begin with the next Update.
    Enter(graph_->start);
    return;
  }
  // Counted before the actions and conditions run. With frames of 0.5 s, "after": 2 holds on the
  // fourth Update after the one that entered the state.
  stateTime_ += engine::Time::deltaTime();
  auto it = graph_->states.find(currentState_);
  if (it != graph_->states.end()) RunActions(it->second.update);
  // Each Update and each event starts a new chain of entries with the full bound.
  depth_ = 0;
  TryTransitions(nullptr);
}

void StateMachineRunner::TriggerEvent(const std::string& eventName, const std::vector<GraphValue>& args) {
  if (!graph_ || !isActiveAndEnabled()) return;
  // An event may come before the first Update; entering the start state first lets that state's
  // transitions answer it.
  if (!entered_) Enter(graph_->start);
  const auto saved = lastEventArgs_;
  // Set before the search because conditions may read "$arg0". If no transition is taken the old
  // arguments come back, so an ignored event leaves no trace.
  lastEventArgs_ = args;
  depth_ = 0;
  if (!TryTransitions(&eventName)) lastEventArgs_ = saved;
}

void StateMachineRunner::Enter(const std::string& state) {
  auto it = graph_->states.find(state);
  if (it == graph_->states.end()) return;
  // State, clock and flag are set before the entry actions run. An action that fires an event is
  // then matched against the new state, and does not enter the start state a second time.
  currentState_ = state;
  stateTime_ = 0.0f;
  entered_ = true;
  RunActions(it->second.enter);
  // States that decide at once (a lottery, a test) move on in the same frame, within a bound.
  if (++depth_ < 16) TryTransitions(nullptr);
}

bool StateMachineRunner::TryTransitions(const std::string* eventName) {
  // Tested again because an action that has just run may have called Load and failed, which leaves
  // no graph.
  if (!graph_) return false;
  auto it = graph_->states.find(currentState_);
  const std::vector<GraphTransition>* lists[] = {&graph_->anyState,
                                                 it != graph_->states.end() ? &it->second.transitions : nullptr};
  for (const auto* list : lists) {
    if (!list) continue;
    for (const GraphTransition& t : *list) {
      if (Holds(t, eventName)) {
        // The search ends here, since Enter has changed the state these lists were chosen for. A
        // transition to the current state is a real entry: its entry actions run again and its
        // clock restarts.
        Enter(t.to);
        return true;
      }
    }
  }
  return false;
}

// A null eventName means a plain check, which considers only transitions without "on"; an event
// considers only those that name it. A "call" condition really runs its operation, so one with
// side effects acts at each check.
bool StateMachineRunner::Holds(const GraphTransition& t, const std::string* eventName) {
  if (t.on.empty() ? eventName != nullptr : (!eventName || *eventName != t.on)) return false;
  for (const GraphCondition& c : t.conditions) {
    bool ok = false;
    switch (c.kind) {
      case GraphCondition::Kind::Call: {
        std::vector<GraphValue> args;
        for (const auto& a : c.args) args.push_back(Evaluate(a));
        ok = Truthy(Call(c.name, args));
        break;
      }
      case GraphCondition::Kind::Var:
        ok = c.equals.is_null() ? Truthy(GetVariable(c.name)) : Equal(GetVariable(c.name), Evaluate(c.equals));
        break;
      case GraphCondition::Kind::After: {
        GraphValue s = Evaluate(c.seconds);
        auto* f = std::get_if<float>(&s);
        // A delay that is not a number never counts as reached, so with "not" it always passes.
        ok = f && stateTime_ >= *f;
        break;
      }
    }
    // Fails when the answer is true and negated, or false and not negated.
    if (ok == c.negate) return false;
  }
  return true;
}

void StateMachineRunner::RunActions(const std::vector<GraphAction>& actions) {
  for (const GraphAction& a : actions) {
    std::vector<GraphValue> args;
    // Evaluated just before its own action, so an action sees the variables set by those before
    // it.
    for (const auto& arg : a.args) args.push_back(Evaluate(arg));
    GraphValue result = Call(a.op, args);
    // A none result is stored as well, so an unknown operation overwrites the variable with none.
    if (!a.set.empty()) SetVariable(a.set, std::move(result));
  }
}

GraphValue StateMachineRunner::Evaluate(const engine::Json& arg) const {
  if (arg.is_string()) {
    const std::string s = arg.get<std::string>();
    // A lone "$" stays plain text.
    if (s.size() > 1 && s[0] == '$') {
      const std::string name = s.substr(1);
      // A digit must follow "arg": "$arg1" is the event's second argument, while "$argument" reads
      // the variable "argument". An index past the end gives none.
      if (name.rfind("arg", 0) == 0 && name.size() > 3 && std::isdigit(static_cast<unsigned char>(name[3]))) {
        std::size_t i = static_cast<std::size_t>(std::stoi(name.substr(3)));
        return i < lastEventArgs_.size() ? lastEventArgs_[i] : GraphValue{};
      }
      return GetVariable(name);
    }
  }
  return Literal(arg);
}

GraphValue StateMachineRunner::Call(const std::string& op, const std::vector<GraphValue>& args) {
  auto it = operations_.find(op);
  if (it == operations_.end()) {
    // Shared by all runners and keyed by graph and operation, so many objects on one graph log a
    // gap once between them.
    static std::set<std::string> reported;  // said once per name, not every frame
    if (reported.insert(graphName + "/" + op).second)
      engine::Log::Warning("StateMachineRunner.Call > unknown operation " + op + " in " + graphName);
    return {};
  }
  auto fn = it->second;  // the call may register or replace operations
  return fn(args);
}
