#pragma once
// The limit service's models with the player's counters, as cached in the player's backend
// record, and the lookups over that cache.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "game/backend/core/gs_base.h"
#include "game/playerdata/transient_event.h"

class GsLimit : public GsBase {
 public:
  static constexpr const char* LimitName_dailyReset = "dailyReset";
  static constexpr const char* CounterName_freeLotteryCounter = "freeLotteryCounter";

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
    void Add(int amount) {
      count += amount;
      onChangeCounter.Invoke();
    }
    void Reset() {
      count = 0;
      onChangeCounter.Invoke();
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
    std::int64_t expiresAt() const { return _expiresAt; }
    // -1 (never read) counts as expired; 0 never expires.
    bool IsExpired() const;
    EzCounter* GetCounter(const std::string& counterName);
    // The end of the model's current period, from now.
    void UpdateDate();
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

  // The count-up of a "Gs2Limit:CountUpByUserId" action; none for other actions or no request.
  static std::optional<CountUpRequest> GetCountUpRequest(std::string_view action, const std::string& requestJson);
  // "sunday" 0 to "saturday" 6; anything else (a capitalised name too) 0.
  static int WeekToInt(std::string_view weekday);
  // The end of the reset period that contains `nowMs` (server ms, UTC rules): "daily" at
  // resetHour, "weekly" from the week's Sunday plus 7 days plus the weekday, "monthly" the
  // first of the next month plus dayOfMonth days; 0 (never) for any other reset type.
  static std::int64_t ResetExpiresAt(std::string_view resetType, int resetDayOfMonth, std::string_view resetDayOfWeek,
                                     int resetHour, std::int64_t nowMs);

  static GsLimit& instance();
  std::vector<CounterData>* counterDataList() const;
  CounterData* GetCounterData(const std::string& limitName);
  // The counter, created with count 0 when the limit is known but the counter is not.
  EzCounter* GetCounter(const std::string& limitName, const std::string& counterName);
  EzCounter* GetCounter(const CountUpRequest* request);
  EzCounter* GetDailyCounter(const std::string& counterName);

  engine::Routine ListCounterModels(std::function<void(const GsJson&)> onResult);
  engine::Routine ListCounters(std::function<void(const GsJson&)> onResult, std::string limitName, int limit);
  // The load step: models re-read when the master data changed; counters re-read when the
  // player's data changed or a period ended, after which onNextDay is called.
  engine::Routine Initalize(std::function<void()> onNextDay);

 private:
  void ImportModels(const GsJson& result);
  void ImportCounters(const GsJson& result);
};
