#pragma once
// MissionMenu: the missions overlay. Two tabs of the master mission set as the mission wrapper
// holds it: "daily" (the activity bar and the daily missions) and "achievements". The player
// receives one task's reward at a time, reads a reward's description, or jumps with "play" to
// where a task's counter grows. Its only backend request is the receipt of a reward.
#include <functional>
#include <string>

#include "engine/core/behaviour.h"
#include "engine/core/fields.h"
#include "engine/core/ref.h"
#include "engine/time/routine.h"
#include "game/backend/core/gs_mission.h"
#include "game/presentation/scene_loader.h"
#include "game/presentation/ui_collection.h"
#include "game/screens/shop/gift_dlg.h"

class MissionMenu : public engine::Behaviour {
 public:
  enum class TabNames { Daily = 0, Achievements = 1 };
  enum class TaskAction { None = 0, PointMatch = 1, BattleMatch = 2, DailyRoulette = 3, Park = 4 };

  engine::Ref<UICollection> systemUI;
  engine::Ref<GiftDlg> giftDlg;
  engine::Ref<SceneLoader> unloader;
  TabNames currentTab = TabNames::Daily;

  // The home hub's handler of "play": it starts the mode, opens the roulette or the park.
  static std::function<void(TaskAction)> homeTaskAction;

  static const char* groupName_dailyActivity();
  static const char* groupName_dailyMission();
  static const char* groupName_achievements();
  // The place where a counter grows.
  static TaskAction GetTaskAction(const std::string& counterName);

  void OnBack();
  void SwitchTab(TabNames tab);
  void OnSelectTab(bool isOn, TabNames tab);
  void UpdateTabs();
  void UpdateDailyTab();
  void UpdateAchievementsTab();
  void OnActivity(GsMission::TaskInfo* task, int slotIndex);
  void OnMoveTask(GsMission::TaskInfo* task);
  void OnReceiveTask(GsMission::TaskInfo* task, UICollection* row);
  void OnItemDescription(const Gs2Data::GiftModel& gift);
  UICollection* GetPageUI(TabNames tab) const;

  void Awake() override;
  void Start() override;
  void VisitFields(engine::FieldVisitor& v) override;

 private:
  void CreateDailyActivitys();
  void UpdateDailyActivityPoint();
  void SetActivity(GsMission::TaskInfo* task, int slotIndex, bool addHandler);
  void CreateDailyTasks();
  void CreateAchievementsTasks();
  void CreateTasks(TabNames tab, const char* groupName);
  void AddTask(UICollection* page, GsMission::TaskInfo& task);
  static void UpdateTaskButtons(UICollection* row, const GsMission::TaskInfo& task);
  void SetBadge(const char* tabName, int count);
  engine::Routine ReceiveTask(std::string groupName, std::string taskName, engine::Ref<UICollection> row);
  engine::Routine ReceiveActivity(std::string taskName, int slotIndex);
  engine::Routine DisplayRewards(std::vector<Gs2Data::GiftModel> gifts);
  UICollection* ActivitySlot(int slotIndex) const;

  // Row templates by page, taken from the pages at creation.
  engine::Ref<engine::SceneObject> dailyTemplate_;
  engine::Ref<engine::SceneObject> achievementsTemplate_;
  bool activityBuilt_ = false;
};

ENGINE_ENUM_NAMES(MissionMenu::TabNames, {MissionMenu::TabNames::Daily, "Daily"},
                  {MissionMenu::TabNames::Achievements, "Achievements"});
