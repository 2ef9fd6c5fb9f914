/*
 * Sends each log entry to stderr and to registered sinks, and lets LogCapture gather entries in
 * memory. One shared hub holds the sinks and console settings under a single mutex. Write copies
 * what it needs under that lock, then prints and calls the sinks after releasing it. A LogCapture
 * adds its sink on construction, removes it on destruction and guards its entries with a lock of
 * its own.
 */
#include "engine/core/log.h"

#include <cstdio>
#include <map>
#include <memory>
#include <mutex>

namespace engine {
namespace {

struct LogHub {
  std::mutex mutex;
  std::map<int, Log::Sink> sinks;
  int next = 1;
  LogLevel consoleLevel = LogLevel::Warning;
  bool consoleEnabled = true;
};

// A function-local static is built on first use, so logging works even from another file's static
// initialisers.
LogHub& Hub() {
  static LogHub hub;
  return hub;
}

const char* LevelName(LogLevel level) {
  switch (level) {
    case LogLevel::Debug: return "debug";
    case LogLevel::Info: return "info";
    case LogLevel::Warning: return "warning";
    case LogLevel::Error: return "error";
  }
  return "?";
}

}  // namespace

void Log::Write(LogLevel level, std::string_view text) {
  LogEntry entry{level, std::string(text)};
  std::vector<Sink> sinks;
  bool print = false;
  {
    auto& hub = Hub();
    std::lock_guard lock(hub.mutex);
    sinks.reserve(hub.sinks.size());
    // Copying the sinks lets one of them log or call AddSink or RemoveSink without deadlocking on
    // this non-recursive mutex. The price is that a sink may still be called shortly after its
    // removal.
    for (auto& [token, sink] : hub.sinks) sinks.push_back(sink);
    // Relies on the enum's rising values: at level Warning (2), an Error (3) prints and an Info
    // (1) does not.
    print = hub.consoleEnabled && level >= hub.consoleLevel;
  }
  if (print) std::fprintf(stderr, "[%s] %s\n", LevelName(level), entry.text.c_str());
  for (auto& sink : sinks) sink(entry);
}

int Log::AddSink(Sink sink) {
  auto& hub = Hub();
  std::lock_guard lock(hub.mutex);
  int token = hub.next++;
  hub.sinks.emplace(token, std::move(sink));
  return token;
}

void Log::RemoveSink(int token) {
  auto& hub = Hub();
  std::lock_guard lock(hub.mutex);
  hub.sinks.erase(token);
}

void Log::SetConsoleLevel(LogLevel level) {
  auto& hub = Hub();
  std::lock_guard lock(hub.mutex);
  hub.consoleLevel = level;
}

LogLevel Log::ConsoleLevel() {
  auto& hub = Hub();
  std::lock_guard lock(hub.mutex);
  return hub.consoleLevel;
}

void Log::SetConsoleEnabled(bool enabled) {
  auto& hub = Hub();
  std::lock_guard lock(hub.mutex);
  hub.consoleEnabled = enabled;
}

struct LogCapture::State {
  mutable std::mutex mutex;
  std::vector<LogEntry> entries;
};

LogCapture::LogCapture() : state_(std::make_shared<State>()) {
  // A Write already under way may call this sink after the capture is destroyed. The weak pointer
  // then fails to lock and the entry is dropped; if it locks, the state stays alive until the push
  // is done.
  std::weak_ptr<State> weak = state_;
  token_ = Log::AddSink([weak](const LogEntry& entry) {
    auto state = weak.lock();
    if (!state) return;
    std::lock_guard lock(state->mutex);
    state->entries.push_back(entry);
  });
}

LogCapture::~LogCapture() {
  Log::RemoveSink(token_);
}

std::vector<LogEntry> LogCapture::entries() const {
  std::lock_guard lock(state_->mutex);
  return state_->entries;
}

bool LogCapture::Contains(std::string_view part) const { return Count(part) > 0; }

// Counts entries, not occurrences: "a" in the text "a a" adds 1. An empty part matches every
// entry.
std::size_t LogCapture::Count(std::string_view part) const {
  std::lock_guard lock(state_->mutex);
  std::size_t n = 0;
  for (auto& e : state_->entries)
    if (e.text.find(part) != std::string::npos) ++n;
  return n;
}

std::size_t LogCapture::CountAtLeast(LogLevel level) const {
  std::lock_guard lock(state_->mutex);
  std::size_t n = 0;
  for (auto& e : state_->entries)
    if (e.level >= level) ++n;
  return n;
}

void LogCapture::Clear() {
  std::lock_guard lock(state_->mutex);
  state_->entries.clear();
}

std::string LogCapture::Dump() const {
  std::lock_guard lock(state_->mutex);
  std::string out;
  for (auto& e : state_->entries) {
    out += LevelName(e.level);
    out += ": ";
    out += e.text;
    out += '\n';
  }
  return out;
}

}  // namespace engine
