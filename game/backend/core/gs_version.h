#pragma once
// The backend's data versions: the per-service numbers stored with the player's cache and the
// current ones read at login.
#include <cstdint>

class GsVersion {
 public:
  struct Versions {
    int showcase = 0;
    int lottery = 0;
    int exchange = 0;
    int schedule = 0;
    int inbox = 0;
    int inventory = 0;
    int mission = 0;
    int photonRegion = 0;
    template <class V> void Fields(V& v) {
      v("showcase", showcase);
      v("lottery", lottery);
      v("exchange", exchange);
      v("schedule", schedule);
      v("inbox", inbox);
      v("inventory", inventory);
      v("mission", mission);
      v("photonRegion", photonRegion);
    }
    bool Equals(const Versions* other) const {
      return other && showcase == other->showcase && lottery == other->lottery && exchange == other->exchange &&
             schedule == other->schedule && inbox == other->inbox && inventory == other->inventory &&
             mission == other->mission && photonRegion == other->photonRegion;
    }
  };

  struct VersionData {
    std::int64_t updateDate = 0;
    std::int64_t masterVersion = 0;
    std::int64_t userDataVersion = 0;
    Versions versions;
  };

  // The version service of the running backend manager, or none before it exists.
  static GsVersion* instance();
  static void SetInstance(GsVersion* version);

  VersionData versionData;
};
