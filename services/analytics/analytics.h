#pragma once
// The analytics and push-messaging service, as a scripted stand-in. The dependency check runs
// on a worker thread of its own and reports its status text there ("available" or another);
// events go to <data folder>/analytics/events.jsonl, one JSON object a line
// {"time", "name", "params"}, each line appended whole under a lock and flushed, so a crash
// never leaves half an event. The push registration token (random per data folder, kept in
// analytics/token beside it, never logged) and push messages reach the game through Poll() on
// the main thread. Tests script the check's status, hold it running, and send messages through
// AnalyticsControl.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace svc::analytics {

struct PushMessage {
  std::string from;
  std::string body;
};

class AnalyticsService {
 public:
  // onDone runs on the worker thread with the status text.
  static void CheckAndFixDependenciesAsync(std::function<void(const std::string& status)> onDone);
  static void SetTokenHandler(std::function<void(const std::string& token)> onToken);
  static void SetMessageHandler(std::function<void(const PushMessage&)> onMessage);
  // One event as one line. False (and nothing written) when the file cannot be written.
  static bool LogEvent(const std::string& name, const nlohmann::ordered_json& params);
  // Hands the token (once registered) and queued messages to their handlers.
  static void Poll();
  static std::filesystem::path EventsFile();
};

class AnalyticsControl {
 public:
  // Defaults: status "available", not held, no handlers, nothing queued; waits for a running
  // check to end first.
  static void Reset();
  static void SetDependencyStatus(const std::string& status);
  // While held, a started check does not finish.
  static void HoldCheck(bool hold);
  // Waits for a started check to report (releasing a hold first).
  static void WaitForCheck();
  static void SendMessage(const PushMessage& message);
  static int checkCount();
  // The events written so far, parsed back from the file (tests read what the service got).
  static std::vector<nlohmann::json> ReadEvents();
};

}  // namespace svc::analytics
