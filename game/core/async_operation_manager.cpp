/*
 * Keeps one callback per operation in a map whose keys double as the running marks: starting adds
 * the id, the end of the routine removes it, and queries look for the key.
 */
#include "game/core/async_operation_manager.h"

#include "engine/core/component_registry.h"
#include "game/core/id_generator.h"

ENGINE_REGISTER_COMPONENT(AsyncOperationManager, "AsyncOperationManager");

std::string AsyncOperationManager::StartAsyncOperation(engine::Routine routine, Callback callback, float delay) {
  std::string id = IdGenerator::GenerateUniqueId();
  // Stored before the routine starts, since RunOperation needs to find the id when it ends. An
  // empty callback is stored too, because the entry itself marks the operation as running.
  operationCompleteCallbacks[id] = std::move(callback);
  StartRoutine(RunOperation(id, std::move(routine), delay));
  return id;
}

bool AsyncOperationManager::IsOperationRunning(const std::string& id) const {
  return operationCompleteCallbacks.contains(id);
}

void AsyncOperationManager::RegisterCallback(const std::string& id, Callback callback) {
  auto it = operationCompleteCallbacks.find(id);
  if (it == operationCompleteCallbacks.end() || !callback) return;
  // Chaining nests: with A stored, adding B and then C gives a function that calls A, B and C in
  // that order.
  Callback first = std::move(it->second);
  it->second = [first = std::move(first), next = std::move(callback)](const std::string& opId) {
    if (first) first(opId);
    next(opId);
  };
}

engine::Routine AsyncOperationManager::RunOperation(std::string id, engine::Routine routine, float delay) {
  if (delay > 0.0f) co_await engine::Seconds{delay};
  co_await std::move(routine);
  auto it = operationCompleteCallbacks.find(id);
  if (it == operationCompleteCallbacks.end()) co_return;
  // Dropped before the call, so a callback that ends this manager or starts new operations
  // does not touch a stale entry.
  Callback callback = std::move(it->second);
  operationCompleteCallbacks.erase(it);
  if (callback) callback(id);
}
