#pragma once
// The mission service's cached sets (counter models, groups with tasks, the player's counters),
// as kept in the player's backend record, and the counter lookup over that cache.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "game/backend/core/gift_model.h"
#include "game/playerdata/transient_event.h"

class GsMission {
 public:
  struct Scope {
    std::string ResetType;
    int ResetDayOfMonth = 0;
    std::string ResetDayOfWeek;
    int ResetHour = 0;
    template <class V> void Fields(V& v) {
      v("ResetType", ResetType);
      v("ResetDayOfMonth", ResetDayOfMonth);
      v("ResetDayOfWeek", ResetDayOfWeek);
      v("ResetHour", ResetHour);
    }
  };

  struct CounterModel {
    std::string counterName;
    std::optional<Scope> scope;  // absent when the model has no scope
    std::string challengePeriodEventName;
    template <class V> void Fields(V& v) {
      v("counterName", counterName);
      v("scope", scope);
      v("challengePeriodEventName", challengePeriodEventName);
    }
  };

  struct TaskModel {
    std::string Name;
    std::string Metadata;
    std::string CounterName;
    std::string TargetResetType;
    std::int64_t TargetValue = 0;
    std::vector<Gs2Data::ActionRecord> CompleteAcquireActions;
    std::string ChallengePeriodEventId;
    std::string PremiseMissionTaskName;
    template <class V> void Fields(V& v) {
      v("Name", Name);
      v("Metadata", Metadata);
      v("CounterName", CounterName);
      v("TargetResetType", TargetResetType);
      v("TargetValue", TargetValue);
      v("CompleteAcquireActions", CompleteAcquireActions);
      v("ChallengePeriodEventId", ChallengePeriodEventId);
      v("PremiseMissionTaskName", PremiseMissionTaskName);
    }
  };

  struct TaskInfo {
    std::string groupName;
    std::string namespaceName;
    TaskModel taskModel;
    bool isReceived = false;
    bool IsComplatedNotice = false;
    std::vector<Gs2Data::GiftModel> rewards;
    template <class V> void Fields(V& v) {
      v("groupName", groupName);
      v("namespaceName", namespaceName);
      v("taskModel", taskModel);
      v("isReceived", isReceived);
      v("IsComplatedNotice", IsComplatedNotice);
      v("rewards", rewards);
    }
  };

  struct GroupInfo {
    std::string groupName;
    std::vector<TaskInfo> taskList;
    template <class V> void Fields(V& v) {
      v("groupName", groupName);
      v("taskList", taskList);
    }
  };

  struct MissionCounter {
    TransientEvent<MissionCounter*> onValueChanged;
    std::string counterName;
    int _value = 0;
    std::int64_t _expiresAt = -1;  // -1: unknown (treated as expired), 0: never
    template <class V> void Fields(V& v) {
      v("counterName", counterName);
      v("_value", _value);
      v("_expiresAt", _expiresAt);
    }
    int value() const { return _value; }
    void value(int v) {
      _value = v;
      onValueChanged.Invoke(this);
    }
    std::int64_t expiresAt() const { return _expiresAt; }
    void AddValue(int amount) { value(_value + amount); }
  };

  struct MissionData {
    std::vector<CounterModel> counterModelList;
    std::vector<GroupInfo> missionList;
    std::vector<MissionCounter> counterList;
    template <class V> void Fields(V& v) {
      v("counterModelList", counterModelList);
      v("missionList", missionList);
      v("counterList", counterList);
    }
  };

  explicit GsMission(std::string namespaceName) : namespaceName(std::move(namespaceName)) {}

  // The "master" and "single" wrappers over the player's two mission sets.
  static GsMission& instance();
  static GsMission& instanceSingle();

  MissionData* missionData() const;
  // The counter of that name; made with value 0 when its model exists but the player has no
  // counter yet; none when no such model exists.
  MissionCounter* GetCounter(const std::string& counterName) const;

  std::string namespaceName;
};
