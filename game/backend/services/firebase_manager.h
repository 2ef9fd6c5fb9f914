#pragma once
// Analytics events of the game. Sends nothing until the analytics service was found usable.
#include <string>

#include "engine/core/event.h"

class FirebaseManager {
 public:
  static bool isValid;
  // The service's start-up check is still running (the login waits for it, at most 60 s).
  static inline bool isInitializing = false;
  // The device's push token; empty when there is none. A device secret: never logged.
  static inline std::string firebaseToken;
  // Every event sent, by name with its parameters as JSON text: what the analytics back end
  // and the tests listen to.
  static engine::Event<const std::string&, const std::string&>& onEventSent();

  static void LogScreenView(const std::string& screenName);
  // "item_acuired" with transactionContext, amount and name; nothing for an empty context.
  static void LogItemAcquired(const std::string& transactionContext, int amount, const std::string& name);
};
