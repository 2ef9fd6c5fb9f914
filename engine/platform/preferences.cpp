/*
 * Keeps preferences as one JSON object in memory, read from disk on first use and written back by
 * Save. The accessors go through WithPrefs, which takes the lock, loads if needed and runs a small
 * function on the shared state. Changes set a dirty flag, and Save does nothing without it. A
 * getter returns the caller's default when the key is missing or holds an unsuitable type.
 */
#include "engine/platform/preferences.h"

#include <cmath>
#include <filesystem>
#include <mutex>
#include <nlohmann/json.hpp>

#include "engine/core/log.h"
#include "engine/platform/atomic_file.h"
#include "engine/platform/data_folder.h"

namespace engine {
namespace {

using Json = nlohmann::ordered_json;

struct PrefsState {
  std::mutex mutex;
  bool loaded = false;
  bool dirty = false;
  Json values = Json::object();
};

PrefsState& State() {
  static PrefsState state;
  return state;
}

std::filesystem::path PrefsPath() { return DataFolder::File(Preferences::kFileName); }

// The caller must hold the lock. The state is reset before reading, so every early return leaves
// an empty, usable set.
void LoadLocked(PrefsState& st) {
  // Set even if reading then fails, so that a bad file is handled once and not on each access.
  st.loaded = true;
  st.dirty = false;
  st.values = Json::object();
  const auto path = PrefsPath();
  const FileContent file = AtomicFile::Read(path);
  if (file.status == ReadStatus::Missing) return;
  if (file.status == ReadStatus::Failed) {
    Log::Error("Preferences.Load > cannot read " + path.string() + ": " + file.error);
    AtomicFile::SetAside(path);
    return;
  }
  Json parsed = Json::parse(file.data, nullptr, /*allow_exceptions=*/false);
  if (parsed.is_discarded() || !parsed.is_object()) {
    Log::Error("Preferences.Load > " + path.string() + " is not a JSON object; starting empty");
    AtomicFile::SetAside(path);
    return;
  }
  for (auto& [key, value] : parsed.items()) {
    // Booleans, nulls, arrays and objects are left out of memory, so the next save that writes the
    // file drops them.
    if (value.is_string() || value.is_number_integer() || value.is_number_float()) {
      st.values[key] = value;
    } else {
      Log::Warning("Preferences.Load > ignoring \"" + key + "\": not a string or number");
    }
  }
}

// Runs `fn` on the loaded set under the lock.
template <typename Fn>
auto WithPrefs(Fn fn) {
  // `fn` must not call another Preferences method: the mutex is not recursive. Results should be
  // copies, since references into the state would outlive the lock.
  auto& st = State();
  std::lock_guard lock(st.mutex);
  if (!st.loaded) LoadLocked(st);
  return fn(st);
}

}  // namespace

std::string Preferences::GetString(std::string_view key, std::string_view def) {
  return WithPrefs([&](PrefsState& st) {
    const auto it = st.values.find(std::string(key));
    if (it == st.values.end() || !it->is_string()) return std::string(def);
    return it->get<std::string>();
  });
}

void Preferences::SetString(std::string_view key, std::string_view value) {
  WithPrefs([&](PrefsState& st) {
    st.values[std::string(key)] = std::string(value);
    st.dirty = true;
  });
}

int Preferences::GetInt(std::string_view key, int def) {
  return WithPrefs([&](PrefsState& st) {
    const auto it = st.values.find(std::string(key));
    // A stored 3.0 counts as a float, not an integer, and gives the default.
    if (it == st.values.end() || !it->is_number_integer()) return def;
    // An out-of-range number in a hand-edited file reads as the default, not a wrapped value.
    if (it->is_number_unsigned()) {
      const auto v = it->get<std::uint64_t>();
      return v <= static_cast<std::uint64_t>(INT32_MAX) ? static_cast<int>(v) : def;
    }
    const auto v = it->get<std::int64_t>();
    return v >= INT32_MIN && v <= INT32_MAX ? static_cast<int>(v) : def;
  });
}

void Preferences::SetInt(std::string_view key, int value) {
  WithPrefs([&](PrefsState& st) {
    st.values[std::string(key)] = value;
    st.dirty = true;
  });
}

float Preferences::GetFloat(std::string_view key, float def) {
  return WithPrefs([&](PrefsState& st) {
    const auto it = st.values.find(std::string(key));
    // Unlike GetInt this takes any number, so a stored integer 3 reads as 3.0.
    if (it == st.values.end() || !it->is_number()) return def;
    return static_cast<float>(it->get<double>());
  });
}

void Preferences::SetFloat(std::string_view key, float value) {
  WithPrefs([&](PrefsState& st) {
    // JSON has no NaN or infinity; such a value is not stored.
    if (!std::isfinite(value)) {
      Log::Warning("Preferences.SetFloat > \"" + std::string(key) + "\": not a finite number, ignored");
      return;
    }
    // Every finite float is exactly representable as a double, so GetFloat gets the same value
    // back.
    st.values[std::string(key)] = static_cast<double>(value);
    st.dirty = true;
  });
}

bool Preferences::HasKey(std::string_view key) {
  return WithPrefs([&](PrefsState& st) { return st.values.contains(std::string(key)); });
}

void Preferences::DeleteKey(std::string_view key) {
  WithPrefs([&](PrefsState& st) {
    // Deleting an absent key leaves the flag alone and causes no needless write.
    if (st.values.erase(std::string(key)) > 0) st.dirty = true;
  });
}

void Preferences::DeleteAll() {
  WithPrefs([&](PrefsState& st) {
    if (!st.values.empty()) st.dirty = true;
    st.values = Json::object();
  });
}

void Preferences::Save() {
  WithPrefs([&](PrefsState& st) {
    if (!st.dirty) return;
    // The replace handler substitutes invalid UTF-8 in stored strings; the default handler would
    // throw. The flag is cleared only after a successful write.
    if (AtomicFile::Write(PrefsPath(), st.values.dump(2, ' ', false, Json::error_handler_t::replace) + "\n")) {
      st.dirty = false;
    } else {
      Log::Error("Preferences.Save > not saved; changes kept for the next save");
    }
  });
}

void Preferences::Reload() {
  auto& st = State();
  std::lock_guard lock(st.mutex);
  // Called directly because WithPrefs would load twice on first use. Unsaved changes are
  // discarded.
  LoadLocked(st);
}

}  // namespace engine
