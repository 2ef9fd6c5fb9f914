#pragma once
// The limit service's models with the player's counters, as cached in the player's backend
// record, and the lookups over that cache.
#include <cstdint>
#include <string>
#include <vector>

#include "game/playerdata/transient_event.h"

class GsLimit {
 public:
  static constexpr const char* LimitName_dailyReset = "dailyReset";

  struct LimitModel {
    std::string LimitModelId;
    std::string Name;
    std::string Metadata;
    std::string ResetType;
    int ResetDayOfMonth = 0;
    std::string ResetDayOfWeek;
    int ResetHour = 0;
    template <class V> void Fields(V& v) {
      v("LimitModelId", LimitModelId);
      v("Name", Name);
      v("Metadata", Metadata);
      v("ResetType", ResetType);
      v("ResetDayOfMonth", ResetDayOfMonth);
      v("ResetDayOfWeek", ResetDayOfWeek);
      v("ResetHour", ResetHour);
    }
  };

  struct EzCounter {
    TransientEvent<> onChangeCounter;
    std::string name;
    int count = 0;
    template <class V> void Fields(V& v) {
      v("name", name);
      v("count", count);
    }
  };

  struct CounterData {
    LimitModel limitModel;
    std::vector<EzCounter> counters;
    std::int64_t _expiresAt = -1;
    template <class V> void Fields(V& v) {
      v("limitModel", limitModel);
      v("counters", counters);
      v("_expiresAt", _expiresAt);
    }
    const std::string& limitName() const { return limitModel.Name; }
    EzCounter* GetCounter(const std::string& counterName);
  };

  // A count-up request of a purchase or exchange (limit, counter, optional maximum).
  struct CountUpRequest {
    std::string limitName;
    std::string counterName;
    int countUpValue = 0;
    bool hasMaxValue = false;
    int maxValue = 0;
  };
  static bool ParseCountUpRequest(const std::string& requestJson, CountUpRequest& out);

  static GsLimit& instance();
  CounterData* GetCounterData(const std::string& limitName);
  // The counter, created with count 0 when the limit is known but the counter is not.
  EzCounter* GetCounter(const std::string& limitName, const std::string& counterName);
};
