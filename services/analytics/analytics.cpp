/*
 * Runs the dependency check on a worker thread, appends events to a file, and hands the
 * registration token and push messages to their handlers from Poll. One mutex guards the status,
 * handlers and message queue, another the event file, so a slow write does not hold up the check.
 * Checks run one at a time, because starting one first releases and joins the previous worker.
 * Handlers run with neither lock held, so they may log events or set handlers without deadlock.
 */
#include "services/analytics/analytics.h"

#include <condition_variable>
#include <fstream>
#include <mutex>
#include <optional>
#include <random>
#include <thread>

#include "engine/platform/atomic_file.h"
#include "engine/platform/clock.h"
#include "engine/platform/data_folder.h"

namespace svc::analytics {
namespace {

struct State {
  std::mutex mutex;
  std::condition_variable changed;
  std::string status = "available";
  bool held = false;
  int checks = 0;
  std::thread worker;
  std::function<void(const std::string&)> onToken;
  std::function<void(const PushMessage&)> onMessage;
  bool tokenDelivered = false;
  std::vector<PushMessage> messages;
  std::mutex fileMutex;
  // A finished check's thread is joined at exit rather than left to terminate the program.
  ~State() {
    {
      std::lock_guard lock(mutex);
      // A check still held would wait for ever, and the join below with it.
      held = false;
    }
    changed.notify_all();
    if (worker.joinable()) worker.join();
  }
};

State& S() {
  static State state;
  return state;
}

std::filesystem::path Folder() { return engine::DataFolder::Path() / "analytics"; }

std::string NewToken() {
  std::random_device rd;
  static constexpr char digits[] = "0123456789abcdef";
  std::string t;
  // 64 hex digits carry 256 random bits; 16 divides the generator's range evenly, so no digit is
  // favoured.
  for (int i = 0; i < 64; ++i) t.push_back(digits[rd() % 16]);
  return t;
}

// This installation's token: made once and kept beside the events.
std::optional<std::string> Token() {
  const auto file = Folder() / "token";
  const engine::FileContent kept = engine::AtomicFile::Read(file);
  // A kept token of any other length is replaced by a new one.
  if (kept.ok() && kept.data.size() == 64) return kept.data;
  const std::string token = NewToken();
  std::error_code ec;
  std::filesystem::create_directories(Folder(), ec);
  engine::AtomicWriteOptions secret;
  secret.mode = 0600;
  // A token that could not be saved is not handed out, since the next call would make a different
  // one.
  if (!engine::AtomicFile::Write(file, token, secret)) return std::nullopt;
  return token;
}

void JoinWorker() {
  State& s = S();
  if (s.worker.joinable()) {
    {
      std::lock_guard lock(s.mutex);
      s.held = false;
    }
    s.changed.notify_all();
    // Joined without the mutex, which the worker needs to finish.
    s.worker.join();
  }
}

}  // namespace

void AnalyticsService::CheckAndFixDependenciesAsync(std::function<void(const std::string&)> onDone) {
  // Assigning to a std::thread that is still joinable would terminate the program.
  JoinWorker();
  State& s = S();
  {
    std::lock_guard lock(s.mutex);
    ++s.checks;
  }
  s.worker = std::thread([onDone] {
    State& st = S();
    std::string status;
    {
      std::unique_lock lock(st.mutex);
      st.changed.wait(lock, [&st] { return !st.held; });
      // Read after the hold ends, so a status set during the hold is the one reported.
      status = st.status;
    }
    // Runs on the worker itself, so onDone must not start or wait for a check: the thread would be
    // joining itself.
    if (onDone) onDone(status);
  });
}

void AnalyticsService::SetTokenHandler(std::function<void(const std::string&)> onToken) {
  std::lock_guard lock(S().mutex);
  S().onToken = std::move(onToken);
  // A newly set handler gets the token again at the next Poll.
  S().tokenDelivered = false;
}

void AnalyticsService::SetMessageHandler(std::function<void(const PushMessage&)> onMessage) {
  std::lock_guard lock(S().mutex);
  S().onMessage = std::move(onMessage);
}

std::filesystem::path AnalyticsService::EventsFile() { return Folder() / "events.jsonl"; }

bool AnalyticsService::LogEvent(const std::string& name, const nlohmann::ordered_json& params) {
  nlohmann::ordered_json line;
  line["time"] = engine::Clock::NowUnixMillis();
  line["name"] = name;
  line["params"] = params.is_null() ? nlohmann::ordered_json::object() : params;
  // Broken UTF-8 in a text becomes U+FFFD rather than an exception or a broken line.
  const std::string text = line.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace) + "\n";
  // The line is built before the lock is taken, so the lock covers just the file work.
  std::lock_guard lock(S().fileMutex);
  std::error_code ec;
  std::filesystem::create_directories(Folder(), ec);
  std::ofstream out(EventsFile(), std::ios::app | std::ios::binary);
  if (!out) return false;
  out.write(text.data(), static_cast<std::streamsize>(text.size()));
  // Flushed before the stream state is returned, so a failed write shows in the result.
  out.flush();
  return static_cast<bool>(out);
}

void AnalyticsService::Poll() {
  std::function<void(const std::string&)> onToken;
  std::function<void(const PushMessage&)> onMessage;
  std::vector<PushMessage> messages;
  bool deliverToken = false;
  {
    std::lock_guard lock(S().mutex);
    onToken = S().onToken;
    onMessage = S().onMessage;
    deliverToken = onToken && !S().tokenDelivered;
    if (deliverToken) S().tokenDelivered = true;
    // Without a handler the messages stay queued until one is set.
    if (onMessage) messages.swap(S().messages);
  }
  if (deliverToken)
    if (auto token = Token()) onToken(*token);
  for (const auto& m : messages) onMessage(m);
}

void AnalyticsControl::Reset() {
  // Must come before the lock below, as the worker takes the same mutex. The token and events on
  // disk are kept.
  JoinWorker();
  State& s = S();
  std::lock_guard lock(s.mutex);
  s.status = "available";
  s.held = false;
  s.checks = 0;
  s.onToken = nullptr;
  s.onMessage = nullptr;
  s.tokenDelivered = false;
  s.messages.clear();
}

void AnalyticsControl::SetDependencyStatus(const std::string& status) {
  std::lock_guard lock(S().mutex);
  S().status = status;
}

void AnalyticsControl::HoldCheck(bool hold) {
  {
    std::lock_guard lock(S().mutex);
    S().held = hold;
  }
  // Waiters test the flag again, so waking them when a hold begins does no harm.
  S().changed.notify_all();
}

void AnalyticsControl::WaitForCheck() { JoinWorker(); }

void AnalyticsControl::SendMessage(const PushMessage& message) {
  std::lock_guard lock(S().mutex);
  S().messages.push_back(message);
}

int AnalyticsControl::checkCount() {
  std::lock_guard lock(S().mutex);
  return S().checks;
}

std::vector<nlohmann::json> AnalyticsControl::ReadEvents() {
  std::vector<nlohmann::json> out;
  std::lock_guard lock(S().fileMutex);
  std::ifstream in(AnalyticsService::EventsFile());
  std::string line;
  while (std::getline(in, line)) {
    // Exceptions are off: a line that does not parse is skipped, and a missing file gives an empty
    // list.
    auto j = nlohmann::json::parse(line, nullptr, false);
    if (!j.is_discarded()) out.push_back(std::move(j));
  }
  return out;
}

}  // namespace svc::analytics
