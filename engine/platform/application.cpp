/*
 * Holds process-wide application state and announces changes to it through events. Flags are
 * atomics that can be read without a lock, while the platform and version texts are copied in and
 * out under one mutex. Quitting takes two steps: Quit only raises a request flag for others to
 * poll, and NotifyQuit later runs the quitting handlers and saves preferences.
 */
#include "engine/platform/application.h"

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>

#include "engine/core/log.h"
#include "engine/core/resources.h"
#include "engine/platform/atomic_file.h"
#include "engine/platform/preferences.h"

namespace engine {
namespace {

struct AppState {
  std::atomic<bool> focused{true};
  std::atomic<bool> paused{false};
  std::atomic<bool> quitRequested{false};
  std::atomic<bool> quitting{false};
  std::mutex mutex;  // guards the texts
  std::string platform = "Linux";
  std::optional<std::string> version;
};

AppState& State() {
  static AppState state;
  return state;
}

// Falls back to "1.0.0" when the file can't be read, isn't a JSON object, or has no string at
// app.version; only the malformed case logs a warning.
std::string VersionFromSettings() {
  const auto path = Resources::contentRoot() / "settings.json";
  const FileContent file = AtomicFile::Read(path);
  if (!file.ok()) return "1.0.0";
  // With exceptions turned off, a syntax error yields a discarded value, which is tested next.
  const auto json = nlohmann::json::parse(file.data, nullptr, false);
  if (json.is_discarded() || !json.is_object()) {
    Log::Warning("Application.version > " + path.string() + " is not valid JSON");
    return "1.0.0";
  }
  const auto app = json.find("app");
  if (app == json.end() || !app->is_object()) return "1.0.0";
  const auto version = app->find("version");
  if (version == app->end() || !version->is_string()) return "1.0.0";
  return version->get<std::string>();
}

}  // namespace

bool Application::isFocused() { return State().focused.load(); }
bool Application::isPaused() { return State().paused.load(); }
bool Application::isQuitRequested() { return State().quitRequested.load(); }
bool Application::isQuitting() { return State().quitting.load(); }

void Application::Quit() {
  // exchange returns the old flag, so repeated calls log once.
  if (!State().quitRequested.exchange(true)) Log::Info("Application.Quit > quit requested");
}

void Application::OpenURL(std::string_view url) {
  const std::string link(url);
  Log::Info("Application.OpenURL > " + link);
  urlOpened().Invoke(link);
}

Event<const std::string&>& Application::urlOpened() {
  static Event<const std::string&> event;
  return event;
}

std::string Application::platform() {
  auto& st = State();
  std::lock_guard lock(st.mutex);
  return st.platform;
}

void Application::platform(std::string_view name) {
  auto& st = State();
  std::lock_guard lock(st.mutex);
  st.platform = std::string(name);
}

std::string Application::version() {
  auto& st = State();
  {
    std::lock_guard lock(st.mutex);
    if (st.version) return *st.version;
  }
  // The file is read without holding the mutex, so other callers don't wait on disk.
  std::string loaded = VersionFromSettings();
  std::lock_guard lock(st.mutex);
  // Checked again because another thread may have loaded or set a version meanwhile; that one
  // wins.
  if (!st.version) st.version = std::move(loaded);
  return *st.version;
}

void Application::version(std::string_view value) {
  auto& st = State();
  std::lock_guard lock(st.mutex);
  st.version = std::string(value);
}

Event<bool>& Application::focusChanged() {
  static Event<bool> event;
  return event;
}

Event<bool>& Application::pauseChanged() {
  static Event<bool> event;
  return event;
}

Event<>& Application::quitting() {
  static Event<> event;
  return event;
}

void Application::SetFocus(bool focused) {
  // Handlers run only on a real change: focus starts true, so a first SetFocus(true) is silent.
  if (State().focused.exchange(focused) != focused) focusChanged().Invoke(focused);
}

void Application::SetPaused(bool paused) {
  if (State().paused.exchange(paused) != paused) pauseChanged().Invoke(paused);
}

void Application::NotifyQuit() {
  // The flag is set before the handlers run, so they see isQuitting() as true and a nested call
  // returns here.
  if (State().quitting.exchange(true)) return;
  quitting().Invoke();
  // Saved last, to include preferences the handlers change.
  Preferences::Save();
}

void Application::ResetState() {
  auto& st = State();
  st.focused = true;
  st.paused = false;
  st.quitRequested = false;
  st.quitting = false;
  std::lock_guard lock(st.mutex);
  st.platform = "Linux";
  // Clearing the cache makes the next version() read the settings again.
  st.version.reset();
}

}  // namespace engine
