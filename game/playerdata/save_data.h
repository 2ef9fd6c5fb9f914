#pragma once
// The save store: a flat, ordered map from text keys to text values, held in memory after first
// use and written back whole on request, as one JSON file {"keys": [...], "values": [...]} with a
// UTF-8 byte-order mark in the data folder. The user manager is its only driver.
//
// A file that cannot be read is moved aside (savedata.data.corrupt-<time>), so nothing written
// later can overwrite it; when it cannot be moved, the store refuses to write. Writes go to a
// temporary file that is synced and renamed over the old one, which is kept as the backup
// (savedata.data.bak). When the file is missing or unreadable the store reads the backup (and
// logs it); when that is unreadable too it is moved aside as well and the store starts empty. A
// store that is empty (a new player, a reset) while a backup exists leaves that backup in place.
//
// An empty or missing key is a caller error: it is logged as "invalid key!!" and the call
// changes nothing (false, or the default).
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

class SaveData {
 public:
  // Insertion-ordered string map: the file lists keys in the order they were first set.
  class OrderedMap {
   public:
    bool Contains(const std::string& key) const { return index_.count(key) != 0; }
    const std::string* Find(const std::string& key) const;
    void Set(const std::string& key, std::string value);
    bool Remove(const std::string& key);
    void Clear();
    std::size_t size() const { return entries_.size(); }
    const std::vector<std::pair<std::string, std::string>>& entries() const { return entries_; }

   private:
    std::vector<std::pair<std::string, std::string>> entries_;
    std::unordered_map<std::string, std::size_t> index_;
  };

  // The file's shape. Generic in the original design; we only ever store text keys and values.
  struct Serialization {
    std::vector<std::string> keys;
    std::vector<std::string> values;
    static Serialization FromMap(const OrderedMap& map);
    std::string ToJson() const;  // {"keys":[...],"values":[...]}, no indentation
    struct Parsed;
    // Empty for a blank text; an error text when the text is not this shape.
    static Parsed Parse(std::string_view text);
  };
  // The open store.
  class SaveDataBase {
   public:
    SaveDataBase(std::string folder, std::string fileName);

    const std::string& path() const { return path_; }
    const std::string& fileName() const { return fileName_; }
    std::string fullPath() const { return path_ + fileName_; }
    const OrderedMap& saveDictionary() const { return saveDictionary_; }

    void Load();
    bool Save();
    static bool keyCheck(std::string_view key);

    bool SetString(const std::string& key, std::string value);
    std::string GetString(const std::string& key, const std::string& _default) const;
    std::optional<std::string> GetJsonString(const std::string& key) const;
    bool ContainsKey(const std::string& key) const;
    bool SetInt(const std::string& key, int value);
    int GetInt(const std::string& key, int _default) const;
    bool SetFloat(const std::string& key, float value);
    float GetFloat(const std::string& key, float _default) const;
    bool Remove(const std::string& key);
    std::vector<std::string> Keys() const;
    void Clear();

    // The file the map was read from: the save file, or its backup when the save was missing or
    // unreadable.
    const std::string& readFrom() const { return readFrom_; }
    // Where the file was last moved aside, if it was.
    const std::string& setAsidePath() const { return setAsidePath_; }
    // Moves the file the map was read from aside for recovery, logging why; the map in memory stays. When the move
    // fails, Save refuses from then on, so the file is never written over. The new path.
    std::optional<std::string> SetAsideFile(const std::string& why);
    bool writeBlocked() const { return writeBlocked_; }

   private:
    // Reads one file into `map`; the reason when it is not a save file.
    static std::optional<std::string> ReadInto(const std::string& file, OrderedMap& map);
    void ProtectBackupIfEmpty();

    std::string path_;
    std::string fileName_;
    OrderedMap saveDictionary_;
    std::string readFrom_;
    std::string setAsidePath_;
    bool writeBlocked_ = false;
    bool keepBackupAsIs_ = false;  // saves replace the file but not its backup
  };

  // Names the store file: savedata.data, or savedata.<name>.data. Read when the store opens.
  static std::string savedataName;

  static bool SetString(const std::string& key, std::string value);
  static std::string GetString(const std::string& key, const std::string& _default = std::string());
  static bool ContainsKey(const std::string& key);
  static bool SetInt(const std::string& key, int value);
  static int GetInt(const std::string& key, int _default = 0);
  static bool SetFloat(const std::string& key, float value);
  static float GetFloat(const std::string& key, float _default = 0.0f);
  static bool Remove(const std::string& key);
  static std::vector<std::string> Keys();
  static void Clear();
  static bool Save();
  static void Destroy();

  // The open store (opening it first). For the user manager and tests.
  static SaveDataBase& Store();
  static bool IsOpen() { return static_cast<bool>(store_); }

 private:
  static std::unique_ptr<SaveDataBase> store_;
};

// Defined here, where Serialization is complete (it holds one).
struct SaveData::Serialization::Parsed {
  bool empty = false;
  std::optional<Serialization> value;
  std::string error;
};
