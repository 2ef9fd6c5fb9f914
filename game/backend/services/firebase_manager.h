#pragma once
// Analytics events of the game. Sends nothing until the analytics service was found usable.
#include <string>

#include "engine/core/event.h"

class FirebaseManager {
 public:
  static bool isValid;
  // Every event sent, by name with its parameters as JSON text: what the analytics back end
  // and the tests listen to.
  static engine::Event<const std::string&, const std::string&>& onEventSent();

  static void LogScreenView(const std::string& screenName);
  // "item_acuired" with transactionContext, amount and name; nothing for an empty context.
  static void LogItemAcquired(const std::string& transactionContext, int amount, const std::string& name);
};
