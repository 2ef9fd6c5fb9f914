/*
 * Fills the two mission pages from the groups held by GsMission and lets the player collect
 * rewards. Awake sets the row templates aside, and Start then builds the activity slots and task
 * rows, connects the tabs and opens the daily page. Click handlers keep task names and look the
 * task up when clicked, so they hold no pointers into the mission lists. A receipt runs as a
 * routine: request the reward, look the task up again, redraw its slot or row, show the rewards
 * one by one, then refresh the badges.
 */
#include "game/screens/progress/mission_menu.h"

#include <algorithm>

#include "engine/core/component_registry.h"
#include "engine/core/log.h"
#include "engine/core/object_api.h"
#include "engine/text/format.h"
#include "engine/ui/button.h"
#include "engine/ui/image.h"
#include "engine/ui/toggle.h"
#include "game/backend/core/gs_manager.h"
#include "game/backend/core/gs_setting.h"
#include "game/core/localization_string.h"
#include "game/playerdata/product_item_obj.h"
#include "game/presentation/do_animation.h"
#include "game/presentation/ui_progress_bar.h"

ENGINE_REGISTER_COMPONENT(MissionMenu, "MissionMenu")

std::function<void(MissionMenu::TaskAction)> MissionMenu::homeTaskAction;

namespace {
constexpr int kActivitySlots = 4;

// A missing group counts as 0, which hides the badge if nothing else adds to it.
int CompletedCount(const char* groupName) {
  const GsMission::GroupInfo* group = GsMission::instance().GetGroup(groupName);
  return group ? group->GetComplatedCount() : 0;
}
}  // namespace

const char* MissionMenu::groupName_dailyActivity() { return GsSetting::missionGroupName_DailyActivity; }
const char* MissionMenu::groupName_dailyMission() { return GsSetting::missionGroupName_DailyMission; }
const char* MissionMenu::groupName_achievements() { return GsSetting::missionGroupName_Achievements; }

// Several counters share one destination, and a counter not listed gives None, which OnMoveTask
// still passes on.
MissionMenu::TaskAction MissionMenu::GetTaskAction(const std::string& counterName) {
  if (counterName == GsSetting::missionCounterName_DailyFoundTreasureCount ||
      counterName == GsSetting::missionCounterName_AchievementsTreasureCount)
    return TaskAction::Park;
  if (counterName == GsSetting::missionCounterName_DailyRouletteCount) return TaskAction::DailyRoulette;
  if (counterName == GsSetting::missionCounterName_DailyBattleMatchCount) return TaskAction::BattleMatch;
  if (counterName == GsSetting::missionCounterName_DailyPointMatchCount ||
      counterName == GsSetting::missionCounterName_AchievementsMatchPlayCount ||
      counterName == GsSetting::missionCounterName_AchievementsTrophyCount)
    return TaskAction::PointMatch;
  return TaskAction::None;
}

void MissionMenu::Awake() {
  // The row templates stay hidden; rows are copies of them.
  for (TabNames tab : {TabNames::Daily, TabNames::Achievements}) {
    // The templates have to be recorded before Start builds the rows: CreateTasks spares these two
    // objects when it empties a page, and AddTask copies them.
    UICollection* page = GetPageUI(tab);
    engine::SceneObject* row = page ? page->Find("taskItem") : nullptr;
    if (!row) continue;
    row->SetActive(false);
    (tab == TabNames::Daily ? dailyTemplate_ : achievementsTemplate_) = engine::Ref<engine::SceneObject>(row);
  }
}

void MissionMenu::Start() {
  if (!systemUI) {
    engine::Log::Error("MissionMenu.Start > no systemUI");
    return;
  }
  if (auto* back = systemUI->Find<engine::Button>("back")) back->onClick.Add(this, [this] { OnBack(); });
  CreateDailyActivitys();
  CreateDailyTasks();
  CreateAchievementsTasks();
  if (auto* tabs = systemUI->Find<UICollection>("tabs")) {
    for (const auto& entry : {std::pair{"daily", TabNames::Daily}, std::pair{"achievements", TabNames::Achievements}}) {
      const TabNames tab = entry.second;
      if (auto* toggle = tabs->Find<engine::Toggle>(entry.first)) {
        toggle->onValueChanged.Add(this, [this, tab](bool on) { OnSelectTab(on, tab); });
      }
    }
    // Set without notifying, so the handler just added does not run; Start makes the switch itself
    // below.
    if (auto* daily = tabs->Find<engine::Toggle>("daily")) daily->SetIsOnWithoutNotify(true);
  }
  UpdateTabs();
  // The screen opens on the daily tab, whatever page the scene left showing.
  if (UICollection* other = GetPageUI(TabNames::Achievements)) other->gameObject()->SetActive(false);
  SwitchTab(TabNames::Daily);
}

void MissionMenu::OnBack() {
  if (unloader) unloader->UnloadScenes();
}

UICollection* MissionMenu::GetPageUI(TabNames tab) const {
  if (!systemUI) return nullptr;
  switch (tab) {
    case TabNames::Daily: return systemUI->Find<UICollection>("dailyPage");
    case TabNames::Achievements: return systemUI->Find<UICollection>("achievementsPage");
  }
  return nullptr;
}

void MissionMenu::SwitchTab(TabNames tab) {
  // Hiding comes before showing, so choosing the tab that is already current leaves its page
  // visible.
  if (UICollection* shown = GetPageUI(currentTab)) shown->gameObject()->SetActive(false);
  if (UICollection* next = GetPageUI(tab)) next->gameObject()->SetActive(true);
  currentTab = tab;
}

void MissionMenu::OnSelectTab(bool isOn, TabNames tab) {
  // The toggle that goes off reports a change too; only the one that goes on switches the page.
  if (isOn) SwitchTab(tab);
}

// ---- badges ----

void MissionMenu::UpdateTabs() {
  UpdateDailyTab();
  UpdateAchievementsTab();
}

void MissionMenu::UpdateDailyTab() {
  // The daily badge adds up both daily groups: 2 from the missions and 1 from the activity steps
  // show as 3.
  SetBadge("daily", CompletedCount(groupName_dailyMission()) + CompletedCount(groupName_dailyActivity()));
}

void MissionMenu::UpdateAchievementsTab() { SetBadge("achievements", CompletedCount(groupName_achievements())); }

void MissionMenu::SetBadge(const char* tabName, int count) {
  UICollection* tabs = systemUI ? systemUI->Find<UICollection>("tabs") : nullptr;
  UICollection* tab = tabs ? tabs->Find<UICollection>(tabName) : nullptr;
  UICollection* badge = tab ? tab->Find<UICollection>("badge") : nullptr;
  if (!badge) return;
  badge->gameObject()->SetActive(count > 0);
  badge->SetText("value", count);
}

// ---- the activity bar ----

UICollection* MissionMenu::ActivitySlot(int slotIndex) const {
  UICollection* activity = systemUI ? systemUI->Find<UICollection>("activity") : nullptr;
  UICollection* tasks = activity ? activity->Find<UICollection>("tasks") : nullptr;
  // Slot indexes start at 0 but the scene names start at 1, so index 0 finds "task1" and index 3
  // finds "task4".
  return tasks ? tasks->Find<UICollection>(engine::text::Format("task{0}", slotIndex + 1)) : nullptr;
}

void MissionMenu::CreateDailyActivitys() {
  UpdateDailyActivityPoint();
  // Set only after the first fill, so that this pass adds the click handlers and later refreshes
  // do not add them a second time.
  activityBuilt_ = true;
}

void MissionMenu::UpdateDailyActivityPoint() {
  GsMission::GroupInfo* group = GsMission::instance().GetGroup(groupName_dailyActivity());
  if (!group) {
    for (int i = 0; i < kActivitySlots; ++i)
      if (UICollection* slot = ActivitySlot(i)) slot->gameObject()->SetActive(false);
    return;
  }
  // The bar follows the step with the highest target among those that count activity points. With
  // targets of 20, 50 and 100, it shows the progress of the 100 step, so it is full only when the
  // last step is reached.
  const GsMission::TaskInfo* reference = nullptr;
  for (const GsMission::TaskInfo& t : group->taskList) {
    if (t.counterName() != GsSetting::missionCounterName_DailyActivityPoint) continue;
    if (!reference || t.targetCount() >= reference->targetCount()) reference = &t;  // the later wins a tie
  }
  if (UICollection* activity = systemUI->Find<UICollection>("activity")) {
    const GsMission::MissionCounter* points =
        GsMission::instance().GetCounter(GsSetting::missionCounterName_DailyActivityPoint);
    activity->SetText("activityPoint", engine::text::Format("{0}", points ? points->value() : 0));
    if (auto* bar = activity->Find<UIProgressBar>("parcentage")) bar->SetValue(reference ? reference->progress() : 0.0f, true);
  }
  const int shown = static_cast<int>(group->taskList.size());
  if (shown > kActivitySlots)
    engine::Log::Warning(engine::text::Format("MissionMenu.UpdateDailyActivityPoint > {0} steps for {1} slots", shown, kActivitySlots));
  // Steps fill the slots in list order. Three steps leave the fourth slot hidden; of five steps,
  // the fifth is not shown and the warning above is logged.
  for (int i = 0; i < kActivitySlots; ++i) {
    if (i < shown) {
      SetActivity(&group->taskList[static_cast<size_t>(i)], i, !activityBuilt_);
    } else if (UICollection* slot = ActivitySlot(i)) {
      slot->gameObject()->SetActive(false);
    }
  }
}

void MissionMenu::SetActivity(GsMission::TaskInfo* task, int slotIndex, bool addHandler) {
  UICollection* slot = ActivitySlot(slotIndex);
  if (!slot || !task) return;
  slot->gameObject()->SetActive(true);
  // Only a step that is completed and not yet received gets the effect and the moving icon.
  const bool receivable = task->IsComplated() && !task->isReceived;
  if (auto* count = slot->Find<UICollection>("count")) count->SetText("value", engine::text::Format("{0}", task->targetCount()));
  slot->SetActive("done", task->isReceived);
  slot->SetActive("effect", receivable);
  if (engine::SceneObject* icon = slot->Find("icon")) {
    // The rotation is reset on each refresh, so an angle left by an earlier run of the animation
    // does not carry over.
    icon->transform()->localRotation(engine::Quaternion::identity());
    if (auto* anim = icon->GetComponent<DoAnimation>()) {
      if (receivable) anim->Play();
      else anim->Stop(false);
    }
  }
  if (addHandler) {
    if (auto* button = slot->gameObject()->GetComponent<engine::Button>()) {
      // The name is copied into the handler and the task looked up on each click; if it is gone by
      // then, OnActivity gets null and does nothing.
      const std::string taskName = task->taskName();
      button->onClick.Add(this, [this, taskName, slotIndex] {
        OnActivity(GsMission::instance().GetTask(groupName_dailyActivity(), taskName), slotIndex);
      });
    }
  }
}

void MissionMenu::OnActivity(GsMission::TaskInfo* task, int slotIndex) {
  if (!task) return;
  // A step that cannot be received, because it is unfinished or already collected, shows its
  // reward's description instead.
  if (!task->IsComplated() || task->isReceived) {
    if (const Gs2Data::GiftModel* gift = task->reward()) OnItemDescription(*gift);
    return;
  }
  StartRoutine(ReceiveActivity(task->taskName(), slotIndex));
}

// The name is taken by value because the routine goes on after its caller has returned.
engine::Routine MissionMenu::ReceiveActivity(std::string taskName, int slotIndex) {
  GsMission::TaskInfo* task = GsMission::instance().GetTask(groupName_dailyActivity(), taskName);
  if (!task) co_return;
  if (!task->isReceived) {
    co_await task->RecieveReward();
    // On an error the routine ends before any redraw, so the slot stays as it was and can be
    // clicked again.
    if (GsManager::IsError()) co_return;
    // The task is looked up afresh after the wait, since the pointer from before the request may
    // no longer be valid.
    task = GsMission::instance().GetTask(groupName_dailyActivity(), taskName);
    if (!task) co_return;
  }
  // The slot is redrawn before the popups, so it already shows as received while the player reads
  // them. No handler is added, as the slot has its own from the first fill.
  SetActivity(task, slotIndex, false);
  co_await DisplayRewards(task->rewards);
  UpdateDailyTab();
}

// ---- task rows ----

void MissionMenu::CreateDailyTasks() { CreateTasks(TabNames::Daily, groupName_dailyMission()); }
void MissionMenu::CreateAchievementsTasks() { CreateTasks(TabNames::Achievements, groupName_achievements()); }

void MissionMenu::CreateTasks(TabNames tab, const char* groupName) {
  UICollection* page = GetPageUI(tab);
  engine::SceneObject* content = page ? page->Find("content") : nullptr;
  if (!content) return;
  const std::vector<engine::Transform*> rows = content->transform()->children();  // a copy: destroying edits the list
  for (engine::Transform* child : rows)
    if (child->gameObject() != dailyTemplate_.get() && child->gameObject() != achievementsTemplate_.get())
      engine::Destroy(child->gameObject());
  GsMission::GroupInfo* group = GsMission::instance().GetGroup(groupName);
  // The old rows are already gone at this point, so a missing group leaves the page empty.
  if (!group) return;
  // Tasks ready to receive come first, then unfinished ones, then received ones. The stable sort
  // keeps the group's order within each kind: received A, unfinished B and ready C and D come out
  // as C, D, B, A.
  auto key = [](const GsMission::TaskInfo* t) { return t->isReceived ? 0 : (t->IsComplated() ? 20 : 10); };
  std::vector<GsMission::TaskInfo*> ordered;
  for (GsMission::TaskInfo& t : group->taskList) ordered.push_back(&t);
  std::stable_sort(ordered.begin(), ordered.end(), [&](auto* a, auto* b) { return key(a) > key(b); });
  for (GsMission::TaskInfo* t : ordered) AddTask(page, *t);
}

void MissionMenu::AddTask(UICollection* page, GsMission::TaskInfo& task) {
  // The page decides the template: anything other than the daily page uses the achievements row.
  engine::SceneObject* templ = (page == GetPageUI(TabNames::Daily) ? dailyTemplate_ : achievementsTemplate_).get();
  engine::SceneObject* content = page->Find("content");
  if (!templ || !content) return;
  engine::SceneObject* obj = engine::Instantiate(templ, content->transform());
  obj->name(task.taskName());  // rows are found by their task
  obj->SetActive(true);
  auto* row = obj->GetComponent<UICollection>();
  if (!row) return;
  row->SetText("name", LocalizationString::GetText(LocalizeKey::Mission, task.taskName()));
  // A row has room for two rewards. With a single reward the second node is hidden and its button
  // disabled; rewards past the second have no place in the row, but DisplayRewards still shows
  // them on receipt.
  for (size_t i = 0; i < 2; ++i) {
    UICollection* node = row->Find<UICollection>(i == 0 ? "reward1" : "reward2");
    if (!node) continue;
    auto* button = node->gameObject()->GetComponent<engine::Button>();
    if (i >= task.rewards.size()) {
      node->gameObject()->SetActive(false);
      if (button) button->interactable(false);
      continue;
    }
    // Copied so that the click handler keeps its own gift after the task reference is gone.
    const Gs2Data::GiftModel gift = task.rewards[i];
    if (ProductItemObj* product = gift.GetProductObj())
      if (auto* icon = node->Find<engine::Image>("icon")) icon->sprite(engine::Sprite(product->displaySprite()));
    node->SetText("value", gift.count);
    if (button) button->onClick.Add(this, [this, gift] { OnItemDescription(gift); });
  }
  if (UICollection* progress = row->Find<UICollection>("progress")) {
    if (auto* bar = progress->gameObject()->GetComponent<UIProgressBar>()) bar->SetValue(task.progress(), true);
    // The count is capped at the target for display, so 7 of 5 reads "5 / 5".
    progress->SetText("value", engine::text::Format("{0} / {1}", std::min<std::int64_t>(task.count(), task.targetCount()),
                                              task.targetCount()));
  }
  UpdateTaskButtons(row, task);
  if (UICollection* buttons = row->Find<UICollection>("buttons")) {
    const std::string groupName = task.groupName;
    const std::string taskName = task.taskName();
    // The handler holds a reference and not a bare pointer, because the row can be destroyed while
    // the handler or its routine still exists.
    engine::Ref<UICollection> rowRef(row);
    if (auto* play = buttons->Find<engine::Button>("play"))
      play->onClick.Add(this, [this, groupName, taskName] { OnMoveTask(GsMission::instance().GetTask(groupName, taskName)); });
    if (auto* receive = buttons->Find<engine::Button>("receive"))
      receive->onClick.Add(this, [this, groupName, taskName, rowRef] {
        OnReceiveTask(GsMission::instance().GetTask(groupName, taskName), rowRef.get());
      });
  }
}

// A task at 3 of 5 shows "play", at 5 of 5 "receive", and once collected "done".
void MissionMenu::UpdateTaskButtons(UICollection* row, const GsMission::TaskInfo& task) {
  UICollection* buttons = row ? row->Find<UICollection>("buttons") : nullptr;
  if (!buttons) return;
  buttons->SetActive("play", !task.IsComplated());
  buttons->SetActive("receive", task.IsComplated() && !task.isReceived);
  buttons->SetActive("done", task.isReceived);
}

void MissionMenu::OnMoveTask(GsMission::TaskInfo* task) {
  if (!task) return;
  const TaskAction action = GetTaskAction(task->counterName());
  // With no handler set the jump is skipped, but the overlay still closes.
  if (homeTaskAction) homeTaskAction(action);
  OnBack();
}

void MissionMenu::OnReceiveTask(GsMission::TaskInfo* task, UICollection* row) {
  if (!task) return;
  StartRoutine(ReceiveTask(task->groupName, task->taskName(), engine::Ref<UICollection>(row)));
}

// Works like ReceiveActivity but for a task row in either group. A task already marked as received
// skips the request and goes straight to its rewards.
engine::Routine MissionMenu::ReceiveTask(std::string groupName, std::string taskName, engine::Ref<UICollection> row) {
  GsMission::TaskInfo* task = GsMission::instance().GetTask(groupName, taskName);
  if (!task) co_return;
  if (!task->isReceived) {
    co_await task->RecieveReward();
    if (GsManager::IsError()) co_return;
    task = GsMission::instance().GetTask(groupName, taskName);
    if (!task) co_return;
  }
  // The row may have been destroyed during the request; the rewards are shown all the same.
  if (row) UpdateTaskButtons(row.get(), *task);
  co_await DisplayRewards(task->rewards);
  if (currentTab == TabNames::Daily) {
    UpdateDailyTab();
    // The points and steps are read again because a daily receipt can change them.
    UpdateDailyActivityPoint();
  } else {
    UpdateAchievementsTab();
  }
}

engine::Routine MissionMenu::DisplayRewards(std::vector<Gs2Data::GiftModel> gifts) {
  // Each popup is awaited before the next opens. The list is taken by value, so the loop does not
  // depend on the task while popups are open.
  for (const Gs2Data::GiftModel& gift : gifts) co_await GiftDlg::DisplayAndWait(giftDlg, gift);
}

void MissionMenu::OnItemDescription(const Gs2Data::GiftModel& gift) {
  if (giftDlg) giftDlg->DisplayDescription(nullptr, gift.GetProductObj(), gift.count);
}

void MissionMenu::VisitFields(engine::FieldVisitor& v) {
  Behaviour::VisitFields(v);
  // currentTab is visited with the other fields, so it may not start as Daily; this is why Start
  // hides the achievements page itself before switching.
  v("systemUI", systemUI)("giftDlg", giftDlg)("unloader", unloader)("currentTab", currentTab);
}
