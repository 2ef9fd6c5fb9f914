/*
 * Gates analytics events behind an asynchronous start-up check. Start registers the handlers and
 * launches the check, and OnDependencyStatus turns its answer into isValid and isInitializing. The
 * event methods build a JSON object and pass it through Send to LogEvent, which hands it to the
 * service and then to onEventSent's listeners. Events logged before the check succeeds are
 * dropped, not queued. The state is static, so callers need no instance.
 */
#include "game/backend/services/firebase_manager.h"

#include <nlohmann/json.hpp>

#include "engine/core/component_registry.h"
#include "engine/core/log.h"
#include "engine/core/resources.h"
#include "game/presentation/scene_loading_manager.h"
#include "services/analytics/analytics.h"

ENGINE_REGISTER_COMPONENT(FirebaseManager, "FirebaseManager");

std::atomic<bool> FirebaseManager::isValid = false;

namespace {

using Params = nlohmann::ordered_json;

void Send(const char* name, const Params& params) {
  if (!FirebaseManager::isValid) return;
  // Bytes that are not valid UTF-8 are replaced; a strict dump would throw on them.
  FirebaseManager::LogEvent(name, params.empty() ? std::string()
                                                 : params.dump(-1, ' ', false, Params::error_handler_t::replace));
}

}  // namespace

engine::Event<const std::string&, const std::string&>& FirebaseManager::onEventSent() {
  // Built on first use, so it can be subscribed to even during static initialisation.
  static engine::Event<const std::string&, const std::string&> event;
  return event;
}

namespace {
// The settings' "analytics" block names the service: "standIn" (the default) or "none".
bool ServiceConfigured() {
  auto settings = engine::Resources::LoadJson("settings");
  // Missing settings count as "standIn"; any other service name switches analytics off.
  if (!settings) return true;
  auto block = settings->find("analytics");
  if (block == settings->end() || !block->is_object()) return true;
  return block->value("service", std::string("standIn")) == "standIn";
}
}  // namespace

void FirebaseManager::Start() {
  if (isValid) return;
  if (!ServiceConfigured()) {
    // Takes the failure path directly: an error is logged and isValid stays false, so events are
    // dropped.
    OnDependencyStatus("unavailable");
    return;
  }
  // Raised before the check starts, as the worker lowers it and could finish first.
  isInitializing = true;
  // The token is this installation's push address: kept for the login, never logged.
  svc::analytics::AnalyticsService::SetTokenHandler([](const std::string& token) { firebaseToken = token; });
  svc::analytics::AnalyticsService::SetMessageHandler([](const svc::analytics::PushMessage& m) {
    engine::Log::Info("Received a new message from: " + m.from);
  });
  svc::analytics::AnalyticsService::CheckAndFixDependenciesAsync(OnDependencyStatus);
}

void FirebaseManager::Update() { svc::analytics::AnalyticsService::Poll(); }

// On the check's worker: only the two flags and the app-open event.
void FirebaseManager::OnDependencyStatus(const std::string& status) {
  if (status == "available") {
    // Set before isInitializing falls, so whoever waits for the check then reads its final result.
    isValid = true;
    isInitializing = false;
    // Goes straight to the service, so onEventSent's listeners are not called on the worker.
    svc::analytics::AnalyticsService::LogEvent("app_open", Params::object());
    return;
  }
  engine::Log::Error("Could not resolve all Firebase dependencies: " + status);
  isInitializing = false;
}

void FirebaseManager::LogEvent(const std::string& name, const std::string& parameters) {
  if (!isValid) return;
  Params params = Params::object();
  if (!parameters.empty()) {
    // Parsed without exceptions: broken text and valid JSON such as [1] both fail the object test
    // and drop the event.
    params = Params::parse(parameters, nullptr, false);
    if (!params.is_object()) {
      engine::Log::Warning("FirebaseManager.LogEvent > parameters are no JSON object: " + name);
      return;
    }
  }
  svc::analytics::AnalyticsService::LogEvent(name, params);
  // Listeners get the text as passed in, so a bare event arrives with an empty string.
  onEventSent().Invoke(name, parameters);
}

void FirebaseManager::LogLogin() { Send("login", Params::object()); }

void FirebaseManager::LogLevelStart(const std::string& levelName, int level) {
  Params p;
  p["level_name"] = levelName;
  p["level"] = level;
  Send("level_start", p);
}

void FirebaseManager::LogLevelEnd(const std::string& levelName) {
  Params p;
  p["level_name"] = levelName;
  Send("level_end", p);
}

void FirebaseManager::LogScreenView(const std::string& screenName) {
  Params p;
  p["screen_name"] = screenName;
  Send("screen_view", p);
}

void FirebaseManager::LogLevelUp(IngameMode gameMode, int level) {
  Params p;
  p["level_name"] = IngameModeRules::GetGameModeTypeName(gameMode);
  p["level"] = level;
  Send("level_up", p);
}

void FirebaseManager::LogPurchase(const std::string& currency, double value) {
  Params p;
  p["currency"] = currency;
  p["value"] = value;
  Send("purchase", p);
}

void FirebaseManager::LogMatchRoom(IngameMode gameMode, const std::string& region) {
  Params p;
  p["gameMode"] = IngameModeRules::GetGameModeTypeName(gameMode);
  p["region"] = region;
  Send("match_room", p);
}

void FirebaseManager::LogItemAcquired(const std::string& transactionContext, int amount, const std::string& name) {
  if (transactionContext.empty()) return;
  Params p;
  p["transactionContext"] = transactionContext;
  p["amount"] = amount;
  p["name"] = name;
  Send("item_acuired", p);
}

namespace {
// The scene switch sits below the analytics: every switch logs its screen through this hook.
const bool kScreenViewHook = [] {
  // Runs as a static initialiser, so no FirebaseManager instance has to exist; until the check
  // succeeds Send drops the screens.
  SceneLoadingManager::logScreenView = &FirebaseManager::LogScreenView;
  return true;
}();
}  // namespace
