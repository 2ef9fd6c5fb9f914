#pragma once
// GsDictionary: the player's one-time flags (terms agreed, name entered, tutorial seen, first
// challenge or park), kept as entries of the backend's dictionary and mirrored in the player's
// backend record. GsFlagSender records one named flag from a screen and then raises its
// completion event, so that screens can chain their next step on it.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "engine/core/behaviour.h"
#include "engine/core/event.h"
#include "game/backend/core/gs_base.h"

class GsDictionary : public GsBase {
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
    // The list becomes the backend's entries ({"Name", "AcquiredAt"}), in their order.
    void Import(const GsJson& entries);
    engine::Routine AddEntry(std::string entryName);
    engine::Routine AddEntries(std::vector<std::string> entryNames);
  };

  static GsDictionary* instance();
  static EntryData* masterFlags();

  engine::Routine Initalize();
  engine::Routine UpdateMasterFlags();
  engine::Routine ListEntries(std::function<void(const GsJson&)> onResult);
  engine::Routine AddEntries(std::function<void(const GsJson&)> onResult, std::vector<std::string> entryNames);
};

class GsFlagSender : public engine::Behaviour {
 public:
  std::string entryName;
  engine::Event<> onComplated;

  bool IsComplated() const;
  // Raises onComplated at once for a recorded flag (and returns no routine); otherwise starts
  // the recording.
  engine::RoutineHandle SendEntry();
  void OnSendEntry() { SendEntry(); }
  void VisitFields(engine::FieldVisitor& v) override;

 private:
  engine::Routine Record();
};
