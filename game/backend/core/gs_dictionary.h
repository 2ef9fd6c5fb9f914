#pragma once
// The player's one-time flags mirrored from the backend's dictionary.
#include <cstdint>
#include <string>
#include <vector>

class GsDictionary {
 public:
  struct EntryData {
    struct Entry {
      std::string entryName;
      std::int64_t acquiredAt = 0;
      template <class V> void Fields(V& v) {
        v("entryName", entryName);
        v("acquiredAt", acquiredAt);
      }
    };
    std::vector<Entry> entrys;
    template <class V> void Fields(V& v) { v("entrys", entrys); }
    bool IsEntry(const std::string& entryName) const {
      for (const auto& e : entrys)
        if (e.entryName == entryName) return true;
      return false;
    }
  };
};
