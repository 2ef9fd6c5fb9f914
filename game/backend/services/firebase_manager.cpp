#include "game/backend/services/firebase_manager.h"

#include <nlohmann/json.hpp>

bool FirebaseManager::isValid = false;

engine::Event<const std::string&, const std::string&>& FirebaseManager::onEventSent() {
  static engine::Event<const std::string&, const std::string&> event;
  return event;
}

void FirebaseManager::LogScreenView(const std::string& screenName) {
  if (!isValid) return;
  nlohmann::ordered_json p;
  p["screen_name"] = screenName;
  onEventSent().Invoke("screen_view", p.dump());
}

void FirebaseManager::LogItemAcquired(const std::string& transactionContext, int amount, const std::string& name) {
  if (transactionContext.empty() || !isValid) return;
  nlohmann::ordered_json p;
  p["transactionContext"] = transactionContext;
  p["amount"] = amount;
  p["name"] = name;
  onEventSent().Invoke("item_acuired", p.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace));
}
