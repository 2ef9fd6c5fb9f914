#pragma once
// The mission service's cached sets (counter models, groups with tasks, the player's counters),
// as kept in the player's backend record, and the counter lookup over that cache.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/event.h"
#include "game/backend/core/gift_model.h"
#include "game/backend/core/gs_base.h"
#include "game/playerdata/transient_event.h"

class GsMission : public GsBase {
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
    TaskInfo() = default;
    // Rewards are the gifts of the model's acquire actions; actions giving none are dropped.
    TaskInfo(std::string namespaceName, TaskModel model, std::string groupName);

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

    GsMission* instance() const;
    const std::string& taskName() const { return taskModel.Name; }
    const std::string& counterName() const { return taskModel.CounterName; }
    std::int64_t targetCount() const { return taskModel.TargetValue; }
    // The counter's value in the owning wrapper; 0 without a counter model of that name.
    int count() const;
    bool IsComplated() const { return count() >= targetCount(); }
    float progress() const;
    // The step before this one in its group; none for the first task or an unknown group.
    const TaskInfo* prevTask() const;
    std::int64_t prevTargetCount() const;
    // The fill of this step between the previous step's target and this one's.
    float subProgress() const;
    const Gs2Data::GiftModel* reward() const { return rewards.empty() ? nullptr : &rewards.front(); }
    Gs2Data::GiftType rewardType() const { return reward() ? reward()->type : Gs2Data::GiftType::None; }
    bool IsChallengePeriod() const;
    engine::Routine RecieveReward();
  };

  struct MissionCounter;

  struct GroupInfo {
    std::string groupName;
    std::vector<TaskInfo> taskList;
    template <class V> void Fields(V& v) {
      v("groupName", groupName);
      v("taskList", taskList);
    }
    // Complete and not yet received: the count behind the notice badges.
    int GetComplatedCount() const;
    TaskInfo* GetNextRewardTask();
    std::vector<TaskInfo*> GetTasksWithCounter(const std::string& counterName);
    // Marks and hands over every task of this counter that just completed, once per task.
    void OnCounterValueChaned(const MissionCounter& counter, const std::function<void(TaskInfo&)>& onComplated);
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
    bool IsExpired() const;
    const CounterModel* counterModel() const;
    bool IsChallengePeriod() const;
    // The end of the model's current reset period; 0 (never) without a scope or for other types.
    void UpdateDate(const CounterModel* model);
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

  // The receipt named by a "Gs2Mission:ReceiveByUserId" action.
  struct ReceiveByUserIdRequest {
    std::string namespaceName;
    std::string missionGroupName;
    std::string missionTaskName;
  };

  explicit GsMission(std::string namespaceName) : namespaceName(std::move(namespaceName)) {}

  engine::Event<TaskInfo&> onTaskComplated;
  engine::Event<TaskInfo&> onTaskReceiveRewards;

  // The "master" and "single" wrappers over the player's two mission sets.
  static GsMission& instance();
  static GsMission& instanceSingle();
  static GsMission* GetInstance(const std::string& namespaceName);
  static std::optional<ReceiveByUserIdRequest> GetReceiveByUserIdRequest(std::string_view action,
                                                                         const std::string& requestJson);

  MissionData* missionData() const;
  std::vector<CounterModel>* counterModelList() const;
  std::vector<GroupInfo>* missionList() const;
  std::vector<MissionCounter>* counterList() const;
  const CounterModel* GetCounterModel(const std::string& counterName) const;
  GroupInfo* GetGroup(const std::string& groupName) const;
  GroupInfo* GetSeasonGroup() const;
  TaskInfo* GetTask(const std::string& groupName, const std::string& taskName) const;
  // The counter of that name; made with value 0 when its model exists but the player has no
  // counter yet; none when no such model exists.
  MissionCounter* GetCounter(const std::string& counterName) const;

  engine::Routine ListCounterModels(std::function<void(const GsJson&)> onResult);
  engine::Routine ListGroupModels(std::function<void(const GsJson&)> onResult);
  engine::Routine ListTaskModels(std::function<void(const GsJson&)> onResult, std::string groupName);
  engine::Routine ListCounters(std::function<void(const GsJson&)> onResult, std::string pageToken, int limit);
  engine::Routine ListCompletes(std::function<void(const GsJson&)> onResult, std::string pageToken, int limit);
  engine::Routine ReceiveRewards(std::string groupName, std::string taskName, bool isJob);
  // The load step: models re-read when the master data or the mission version changed;
  // counters and receipts when the player's data changed or a counter's period ended.
  engine::Routine Initalize();
  engine::Routine UpdateCounters();
  engine::Routine UpdateComplates();
  // Shows one gift and calls its done action when the player closed it.
  using GiftDisplay = std::function<void(const Gs2Data::GiftModel&, std::function<void()> onDone)>;
  // Receives every complete, unreceived task of the group, showing each gift in turn.
  engine::Routine RecieveRewardAll(GroupInfo* group, GiftDisplay giftDlg);

  std::string namespaceName;

 private:
  void OnValueChanged(MissionCounter* counter);
  // Every counter's change handler set to OnValueChanged (the list's counters move when it
  // grows, and a moved counter starts without handlers).
  void SubscribeCounters() const;
  void ImportCounterModels(const GsJson& result);
  void ImportGroupModels(const GsJson& result);
  void ImportCounters(const GsJson& result);
  void ImportCompletes(const GsJson& result);

  bool lastReceiveDuplicate_ = false;
};
