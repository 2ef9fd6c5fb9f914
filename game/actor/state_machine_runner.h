#pragma once
// StateMachineRunner: plays a behaviour graph from content/behaviours/NAME.json on its object.
// A graph has object variables, states with entry and per-frame actions, and transitions on
// named custom events (fired with argument arrays), on variables and on the answers of the
// object's vocabulary (the computer-player support registers it). Format: README.md beside this
// file. The graph runs only while the runner is enabled; it enters its first state on its first
// update.
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "engine/core/behaviour.h"
#include "engine/core/fields.h"
#include "engine/core/ref.h"
#include "engine/math/quaternion.h"
#include "engine/math/vector3.h"
#include "game/core/list_helper.h"
#include "game/core/range_float.h"

// A list of scene objects a graph filters and picks from (players, monsters, targets).
using GraphObjects = std::vector<engine::Ref<engine::Object>>;
// One value of a graph variable or argument.
using GraphValue = std::variant<std::monostate, bool, float, std::string, engine::Vector3, engine::Ref<engine::Object>,
                                std::vector<NameWeight>, RangeFloat, engine::Quaternion, GraphObjects>;

struct BehaviourGraph;
struct GraphAction;
struct GraphTransition;

class StateMachineRunner : public engine::Behaviour {
 public:
  // What the graph may call: an operation name to a handler taking the evaluated arguments.
  using Operation = std::function<GraphValue(const std::vector<GraphValue>& args)>;

  // content/behaviours/<graphName>.json
  std::string graphName;

  bool Load(const std::string& name);
  // Reads content/behaviours/<name>.json as Load does (errors logged), without an object to run it.
  static bool GraphLoads(const std::string& name);
  bool isLoaded() const { return graph_ != nullptr; }
  const std::string& currentState() const { return currentState_; }

  void RegisterOperation(const std::string& name, Operation op);
  bool HasOperation(const std::string& name) const { return operations_.count(name) != 0; }
  // Calls an operation as a graph's action does (none, with a log line once, when unknown).
  GraphValue Call(const std::string& op, const std::vector<GraphValue>& args);
  // Fires a custom event; transitions on it are taken at once (the first that matches).
  void TriggerEvent(const std::string& eventName, const std::vector<GraphValue>& args);
  // Object variables.
  void SetVariable(const std::string& key, GraphValue value);
  GraphValue GetVariable(const std::string& key) const;
  bool HasVariable(const std::string& key) const;
  // The arguments of the last event that moved the graph ("$arg0"...).
  const std::vector<GraphValue>& lastEventArgs() const { return lastEventArgs_; }

  void VisitFields(engine::FieldVisitor& v) override;
  void Awake() override;
  void Update() override;

 private:
  void Enter(const std::string& state);
  void RunActions(const std::vector<GraphAction>& actions);
  GraphValue Evaluate(const engine::Json& arg) const;
  bool Holds(const GraphTransition& t, const std::string* eventName);
  bool TryTransitions(const std::string* eventName);

  std::shared_ptr<const BehaviourGraph> graph_;
  std::map<std::string, GraphValue> variables_;
  std::map<std::string, Operation> operations_;
  std::string currentState_;
  float stateTime_ = 0.0f;
  bool entered_ = false;
  std::vector<GraphValue> lastEventArgs_;
  int depth_ = 0;  // guards against transitions that loop without end in one frame
};
