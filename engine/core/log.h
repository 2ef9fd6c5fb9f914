#pragma once
// The engine's debug log. The game writes short lines ("Class.Operation > detail"); tests attach a
// LogCapture to read what was said. Safe to call from any thread (push receivers log too).
#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

enum class LogLevel { Debug = 0, Info = 1, Warning = 2, Error = 3 };

struct LogEntry {
  LogLevel level = LogLevel::Info;
  std::string text;
};

class Log {
 public:
  using Sink = std::function<void(const LogEntry&)>;

  static void Debug(std::string_view text) { Write(LogLevel::Debug, text); }
  static void Info(std::string_view text) { Write(LogLevel::Info, text); }
  static void Warning(std::string_view text) { Write(LogLevel::Warning, text); }
  static void Error(std::string_view text) { Write(LogLevel::Error, text); }
  static void Write(LogLevel level, std::string_view text);

  // Sinks see every entry, whatever the console level. Returns a token for RemoveSink.
  static int AddSink(Sink sink);
  static void RemoveSink(int token);

  // The console (stderr) prints entries at or above this level; Warning by default so test
  // output stays quiet. The main job lowers it to print the game's log.
  static void SetConsoleLevel(LogLevel level);
  static LogLevel ConsoleLevel();
  static void SetConsoleEnabled(bool enabled);
};

// Collects every log entry written while it lives. For tests.
class LogCapture {
 public:
  LogCapture();
  ~LogCapture();
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;

  std::vector<LogEntry> entries() const;
  // True when some entry's text contains `part`.
  bool Contains(std::string_view part) const;
  std::size_t Count(std::string_view part) const;
  std::size_t CountAtLeast(LogLevel level) const;
  void Clear();
  std::string Dump() const;

 private:
  struct State;
  std::shared_ptr<State> state_;
  int token_ = 0;
};

}  // namespace engine
