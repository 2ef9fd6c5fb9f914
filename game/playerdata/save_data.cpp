/*
 * Keeps text pairs in memory and moves them to and from one file on disk. The static facade opens
 * a single store on first use, whose constructor loads the file; reads and changes then touch only
 * the in-memory map until Save writes all of it. Loading runs from raw bytes through Parse into
 * two parallel lists, then into the map, while saving runs the same path backwards. Two flags set
 * along the way steer later saves: one refuses writing altogether, the other keeps the existing
 * backup from being replaced.
 */
#include "game/playerdata/save_data.h"

#include <charconv>
#include <cmath>
#include <cstdio>

#include <nlohmann/json.hpp>

#include "engine/core/log.h"
#include "game/playerdata/save_file_io.h"

namespace {

// Save puts these three bytes in front of the JSON and Parse strips them again, so both must use
// the same constant.
constexpr std::string_view kBom = "\xEF\xBB\xBF";
// The whole save is a few hundred kilobytes at most; anything far beyond is not ours.
constexpr std::size_t kMaxFileBytes = 64u * 1024u * 1024u;

void LogInvalidKey(const char* op) {
  engine::Log::Error(std::string("SaveData.") + op + " > invalid key!!");
}

// to_chars without a precision gives the shortest text that from_chars turns back into the same
// float, so 0.1f is stored as "0.1" and survives any number of saves. It also ignores the locale,
// so the decimal separator is a point everywhere.
std::string FloatText(float value) {
  char buf[64];
  auto r = std::to_chars(buf, buf + sizeof(buf), value);
  return std::string(buf, r.ptr);
}

}  // namespace

// ---- OrderedMap ------------------------------------------------------------------------------

const std::string* SaveData::OrderedMap::Find(const std::string& key) const {
  // The returned pointer aims into entries_, so use it before the map is next changed: adding or
  // removing an entry can move the strings.
  auto it = index_.find(key);
  return it == index_.end() ? nullptr : &entries_[it->second].second;
}

// The two containers must stay in step: index_ holds, for each key, its position in entries_.
// Setting a known key replaces only the value, so the key keeps its original place in the file.
void SaveData::OrderedMap::Set(const std::string& key, std::string value) {
  auto it = index_.find(key);
  if (it != index_.end()) {
    entries_[it->second].second = std::move(value);
    return;
  }
  // The size is taken before the append, which makes it the position the new entry is about to
  // get.
  index_.emplace(key, entries_.size());
  entries_.emplace_back(key, std::move(value));
}

bool SaveData::OrderedMap::Remove(const std::string& key) {
  auto it = index_.find(key);
  if (it == index_.end()) return false;
  std::size_t at = it->second;
  index_.erase(it);
  entries_.erase(entries_.begin() + static_cast<std::ptrdiff_t>(at));
  // Entries behind the removed one have moved down a place, so their stored positions must follow.
  // With a, b, c at 0, 1, 2, removing b erases entry 1 and changes c from 2 to 1. This walks the
  // whole index, so a removal costs time in proportion to the map's size.
  for (auto& [k, i] : index_)
    if (i > at) --i;
  return true;
}

void SaveData::OrderedMap::Clear() {
  entries_.clear();
  index_.clear();
}

// ---- Serialization ---------------------------------------------------------------------------

SaveData::Serialization SaveData::Serialization::FromMap(const OrderedMap& map) {
  // A key and its value are tied together only by having the same index in the two lists.
  Serialization s;
  s.keys.reserve(map.size());
  s.values.reserve(map.size());
  for (const auto& [k, v] : map.entries()) {
    s.keys.push_back(k);
    s.values.push_back(v);
  }
  return s;
}

std::string SaveData::Serialization::ToJson() const {
  nlohmann::ordered_json j = nlohmann::ordered_json::object();
  j["keys"] = keys;
  j["values"] = values;
  // Replace rather than throw on a value that is not valid UTF-8 (values we write are ASCII).
  return j.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

// The result has three outcomes: the empty flag for blank text, a value for a usable file, or an
// error text with neither. Callers test them in that order, since a blank file also has no value.
SaveData::Serialization::Parsed SaveData::Serialization::Parse(std::string_view text) {
  Parsed out;
  if (text.substr(0, kBom.size()) == kBom) text.remove_prefix(kBom.size());
  bool blank = true;
  for (char c : text)
    if (c != ' ' && c != '\t' && c != '\r' && c != '\n') { blank = false; break; }
  if (blank) {
    out.empty = true;
    return out;
  }
  // With exceptions off, a syntax error comes back as a discarded value, which has to be tested
  // before anything else is asked of it.
  auto j = nlohmann::json::parse(text, nullptr, /*allow_exceptions=*/false);
  if (j.is_discarded()) {
    out.error = "not JSON";
    return out;
  }
  if (!j.is_object()) {
    out.error = "not a JSON object";
    return out;
  }
  if (!j.empty() && (!j.contains("keys") || !j.contains("values"))) {
    // Something else's file, or ours with a damaged member name: not an empty store.
    out.error = "lacks its keys or values";
    return out;
  }
  Serialization s;
  for (const char* member : {"keys", "values"}) {
    auto it = j.find(member);
    // Only a bare {} gets here without the members, because the check above refuses any other
    // object that lacks one. A null member counts as an empty list.
    if (it == j.end() || it->is_null()) continue;
    if (!it->is_array()) {
      out.error = std::string(member) + " is not an array";
      return out;
    }
    auto& list = std::string_view(member) == "keys" ? s.keys : s.values;
    for (const auto& e : *it) {
      if (!e.is_string()) {
        out.error = std::string(member) + " holds a non-text element";
        return out;
      }
      list.push_back(e.get<std::string>());
    }
  }
  out.value = std::move(s);
  return out;
}

// ---- SaveDataBase ----------------------------------------------------------------------------

SaveData::SaveDataBase::SaveDataBase(std::string folder, std::string fileName)
    : path_(std::move(folder)), fileName_(std::move(fileName)) {
  Load();
}

// No value means success, blank files included. Each error return comes before the first Set, so a
// refused file adds nothing to the map.
std::optional<std::string> SaveData::SaveDataBase::ReadInto(const std::string& file, OrderedMap& map) {
  auto bytes = SaveFileIo::ReadAll(file, kMaxFileBytes);
  if (!bytes) return "cannot be read or is too large";
  Serialization::Parsed parsed = Serialization::Parse(*bytes);
  if (parsed.empty) return std::nullopt;
  if (!parsed.value) return parsed.error;
  const auto& s = *parsed.value;
  // Pairs are matched by index up to the shorter list: three keys with two values give two pairs,
  // and the third key is dropped.
  std::size_t n = std::min(s.keys.size(), s.values.size());
  if (s.keys.size() != s.values.size())
    engine::Log::Warning("SaveData.Load > keys and values differ in length; " + std::to_string(n) + " pairs kept");
  for (std::size_t i = 0; i < n; ++i) {
    if (s.keys[i].empty()) {
      engine::Log::Warning("SaveData.Load > empty key at " + std::to_string(i) + " skipped");
      continue;
    }
    if (map.Contains(s.keys[i]))
      engine::Log::Warning("SaveData.Load > duplicate key " + s.keys[i] + "; the later value is kept");
    map.Set(s.keys[i], s.values[i]);
  }
  return std::nullopt;
}

void SaveData::SaveDataBase::Load() {
  saveDictionary_.Clear();
  setAsidePath_.clear();
  writeBlocked_ = false;
  const std::string file = fullPath();
  // Set before reading, because SetAsideFile moves whatever readFrom_ names.
  readFrom_ = file;
  std::string why = "is missing";
  if (SaveFileIo::Exists(file)) {
    std::optional<std::string> error = ReadInto(file, saveDictionary_);
    if (!error) {
      ProtectBackupIfEmpty();
      return;
    }
    // Keep the damaged file for recovery: the next save must not replace the only copy of the
    // player's data.
    saveDictionary_.Clear();
    why = "is unreadable (" + *error + ")";
    engine::Log::Error("SaveData.Load > unreadable save file (" + *error + ")");
    SetAsideFile("the unreadable save file");
    // The damaged file is still in its place, so loading stops with an empty map and Save will
    // refuse.
    if (writeBlocked_) return;
  }
  // The backup holds the save before the last one: a player who loses the file keeps the account.
  const std::string backup = SaveFileIo::BackupPath(file);
  if (SaveFileIo::Exists(backup)) {
    std::optional<std::string> error = ReadInto(backup, saveDictionary_);
    // A readable backup with no entries is treated like no backup: the store starts empty and
    // readFrom_ keeps naming the save file.
    if (!error && saveDictionary_.size() > 0) {
      readFrom_ = backup;
      engine::Log::Warning("SaveData.Load > " + fileName_ + " " + why + "; read its backup " + backup);
      return;
    }
    saveDictionary_.Clear();
    if (error) {
      engine::Log::Error("SaveData.Load > the backup " + backup + " is unreadable too (" + *error + ")");
      SaveFileIo::SetAside(backup);
    }
  }
  ProtectBackupIfEmpty();
}

void SaveData::SaveDataBase::ProtectBackupIfEmpty() {
  // A store that starts from nothing (a new player, a reset) never takes the place of the last
  // backup, which may be all that is left of an earlier account.
  keepBackupAsIs_ = saveDictionary_.size() == 0 && SaveFileIo::Exists(SaveFileIo::BackupPath(fullPath()));
}

// No value has two meanings: there was no file to move, or the move failed. Only the failure sets
// writeBlocked_, which stays set until the next Load.
std::optional<std::string> SaveData::SaveDataBase::SetAsideFile(const std::string& why) {
  const std::string file = readFrom_.empty() ? fullPath() : readFrom_;
  if (!SaveFileIo::Exists(file)) return std::nullopt;
  auto aside = SaveFileIo::SetAside(file);
  if (!aside) {
    writeBlocked_ = true;
    engine::Log::Error("SaveData.SetAside > " + why + "; it could not be moved aside, so it will not be written over");
    return std::nullopt;
  }
  setAsidePath_ = *aside;
  engine::Log::Error("SaveData.SetAside > " + why + "; kept at " + *aside);
  return aside;
}

bool SaveData::SaveDataBase::Save() {
  if (writeBlocked_) {
    engine::Log::Error("SaveData.Save > not written: " + fullPath() + " holds data that could not be kept aside");
    return false;
  }
  std::string text(kBom);
  text += Serialization::FromMap(saveDictionary_).ToJson();
  // A failed write leaves the map as it was, so the caller can try Save again.
  if (!SaveFileIo::WriteAtomic(fullPath(), text, /*keepBackup=*/!keepBackupAsIs_)) {
    engine::Log::Error("SaveData.Save > could not write " + fullPath());
    return false;
  }
  return true;
}

bool SaveData::SaveDataBase::keyCheck(std::string_view key) { return !key.empty(); }

bool SaveData::SaveDataBase::SetString(const std::string& key, std::string value) {
  // The comma operator logs first and then yields the value to return; the other accessors use the
  // same form.
  if (!keyCheck(key)) return LogInvalidKey("SetString"), false;
  saveDictionary_.Set(key, std::move(value));
  return true;
}

std::string SaveData::SaveDataBase::GetString(const std::string& key, const std::string& _default) const {
  if (!keyCheck(key)) return LogInvalidKey("GetString"), _default;
  const std::string* v = saveDictionary_.Find(key);
  return v ? *v : _default;
}

// Unlike GetString, this lets the caller tell an absent key from one stored with an empty text.
std::optional<std::string> SaveData::SaveDataBase::GetJsonString(const std::string& key) const {
  if (!keyCheck(key)) return LogInvalidKey("GetJsonString"), std::nullopt;
  const std::string* v = saveDictionary_.Find(key);
  if (!v) return std::nullopt;
  return *v;
}

// An empty key is simply not contained here, and nothing is logged.
bool SaveData::SaveDataBase::ContainsKey(const std::string& key) const {
  return !key.empty() && saveDictionary_.Contains(key);
}

bool SaveData::SaveDataBase::SetInt(const std::string& key, int value) {
  if (!keyCheck(key)) return LogInvalidKey("SetInt"), false;
  saveDictionary_.Set(key, std::to_string(value));
  return true;
}

// The default covers only an empty or absent key. Stored text must be a whole int from first to
// last character: "12" gives 12, while "12a", "3.5" or a number too large for int gives 0.
int SaveData::SaveDataBase::GetInt(const std::string& key, int _default) const {
  if (!keyCheck(key)) return LogInvalidKey("GetInt"), _default;
  const std::string* v = saveDictionary_.Find(key);
  if (!v) return _default;
  int out = 0;
  auto r = std::from_chars(v->data(), v->data() + v->size(), out);
  if (r.ec != std::errc() || r.ptr != v->data() + v->size()) return 0;  // unparsable reads as 0
  return out;
}

bool SaveData::SaveDataBase::SetFloat(const std::string& key, float value) {
  if (!keyCheck(key)) return LogInvalidKey("SetFloat"), false;
  saveDictionary_.Set(key, FloatText(value));
  return true;
}

float SaveData::SaveDataBase::GetFloat(const std::string& key, float _default) const {
  if (!keyCheck(key)) return LogInvalidKey("GetFloat"), _default;
  const std::string* v = saveDictionary_.Find(key);
  if (!v) return _default;
  float out = 0.0f;
  auto r = std::from_chars(v->data(), v->data() + v->size(), out);
  // from_chars accepts "inf" and "nan" as valid text, so finiteness needs its own test; such
  // values read as 0.
  if (r.ec != std::errc() || r.ptr != v->data() + v->size() || !std::isfinite(out)) return 0.0f;
  return out;
}

// True means the key was valid, not that an entry existed; removing an absent key also succeeds.
bool SaveData::SaveDataBase::Remove(const std::string& key) {
  if (!keyCheck(key)) return LogInvalidKey("Remove"), false;
  saveDictionary_.Remove(key);
  return true;
}

std::vector<std::string> SaveData::SaveDataBase::Keys() const {
  std::vector<std::string> out;
  for (const auto& [k, v] : saveDictionary_.entries()) out.push_back(k);
  return out;
}

// The file on disk keeps its contents until the next Save. The backup rule is worked out again
// because the map has just become empty.
void SaveData::SaveDataBase::Clear() {
  saveDictionary_.Clear();
  ProtectBackupIfEmpty();
}

// ---- facade ----------------------------------------------------------------------------------

std::string SaveData::savedataName;
std::unique_ptr<SaveData::SaveDataBase> SaveData::store_;

// savedataName counts only at the moment of opening: "slot2" gives savedata.slot2.data, and a
// later change has no effect until Destroy has closed the store.
SaveData::SaveDataBase& SaveData::Store() {
  if (!store_) {
    std::string suffix = savedataName.empty() ? std::string() : "." + savedataName;
    // The slash is needed because fullPath joins folder and file name with nothing between them.
    std::string folder = SaveFileIo::DataFolder() + "/";
    std::string file = "savedata" + suffix + ".data";
    store_ = std::make_unique<SaveDataBase>(folder, file);
    engine::Log::Info("SaveData Path: " + folder + file);
  }
  return *store_;
}

// Each of these calls goes through Store(), so whichever comes first, even a getter, opens the
// store and loads the file.
bool SaveData::SetString(const std::string& key, std::string value) { return Store().SetString(key, std::move(value)); }
std::string SaveData::GetString(const std::string& key, const std::string& _default) { return Store().GetString(key, _default); }
bool SaveData::ContainsKey(const std::string& key) { return Store().ContainsKey(key); }
bool SaveData::SetInt(const std::string& key, int value) { return Store().SetInt(key, value); }
int SaveData::GetInt(const std::string& key, int _default) { return Store().GetInt(key, _default); }
bool SaveData::SetFloat(const std::string& key, float value) { return Store().SetFloat(key, value); }
float SaveData::GetFloat(const std::string& key, float _default) { return Store().GetFloat(key, _default); }
bool SaveData::Remove(const std::string& key) { return Store().Remove(key); }
std::vector<std::string> SaveData::Keys() { return Store().Keys(); }
void SaveData::Clear() { Store().Clear(); }
bool SaveData::Save() { return Store().Save(); }
// Closes without saving, so changes since the last Save are lost and references obtained from
// Store() become invalid. The next call opens the store afresh from disk.
void SaveData::Destroy() { store_.reset(); }
