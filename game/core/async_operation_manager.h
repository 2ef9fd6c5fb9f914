#pragma once
// AsyncOperationManager: runs routines under text ids, so that other code (visual-scripting
// nodes, park staff) can ask whether an operation is still running and chain a callback to its
// end. A scene manager of the scenes that use it.
#include <functional>
#include <map>
#include <string>

#include "engine/time/routine.h"
#include "game/core/singleton_behaviour.h"

class AsyncOperationManager : public SingletonBehaviour<AsyncOperationManager> {
 public:
  using Callback = std::function<void(const std::string&)>;

  std::map<std::string, Callback> operationCompleteCallbacks;

  // Runs `routine` (after `delay` seconds when positive) under a new id; when it ends and the
  // id is still registered, the callback gets the id and the id is dropped.
  std::string StartAsyncOperation(engine::Routine routine, Callback callback, float delay = 0.0f);
  bool IsOperationRunning(const std::string& id) const;
  // Chains a callback after the stored one; ignored for ids that are not running.
  void RegisterCallback(const std::string& id, Callback callback);

 private:
  engine::Routine RunOperation(std::string id, engine::Routine routine, float delay);
};
