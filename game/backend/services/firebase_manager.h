#pragma once
// The analytics and push-messaging service. When it starts it checks that the service is
// usable (on a worker task), registers for the device's push token and from then on sends the
// game's analytics events; every event call is static and does nothing until the check
// succeeded. The login waits for the check and hands the push token to the backend.
#include <atomic>
#include <string>

#include "engine/core/event.h"
#include "game/core/singleton_behaviour.h"
#include "game/playerdata/ingame_mode_rules.h"

class FirebaseManager : public SingletonBehaviour<FirebaseManager> {
 public:
  // The check succeeded; events are sent only while it holds. Written by the check's worker.
  static std::atomic<bool> isValid;
  // The service's start-up check is still running (the login waits for it, at most 60 s).
  static inline std::atomic<bool> isInitializing = false;
  // The device's push token; empty when there is none. A device secret: never logged.
  static inline std::string firebaseToken;
  // Every event sent, by name with its parameters as JSON text: what the analytics back end
  // and the tests listen to.
  static engine::Event<const std::string&, const std::string&>& onEventSent();

  void Start() override;
  void Update() override;

  // Sends the event with its parameters (a JSON object's text; empty: a bare event).
  static void LogEvent(const std::string& name, const std::string& parameters);
  static void LogLogin();
  static void LogLevelStart(const std::string& levelName, int level);
  static void LogLevelEnd(const std::string& levelName);
  static void LogScreenView(const std::string& screenName);
  static void LogLevelUp(IngameMode gameMode, int level);
  static void LogPurchase(const std::string& currency, double value);
  static void LogMatchRoom(IngameMode gameMode, const std::string& region);
  // "item_acuired" with transactionContext, amount and name; nothing for an empty context.
  static void LogItemAcquired(const std::string& transactionContext, int amount, const std::string& name);

 private:
  static void OnDependencyStatus(const std::string& status);
};
