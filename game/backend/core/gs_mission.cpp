/*
 * Holds the missions of two namespaces, "master" and "single", and works on records that live in
 * UserGs2, not in the GsMission objects. Initalize reads counter models and groups first, then
 * counters and receipts, because the later answers are matched against the earlier ones. When a
 * counter changes, its handler leads through OnValueChanged to every group, which marks the tasks
 * reached and raises onTaskComplated. A reward goes from RecieveReward to ReceiveRewards, which
 * runs the stamp sheet if needed, and then into the local records. The imports rebuild whole
 * lists, so pointers to tasks, groups or counters must not be kept across a wait.
 */
#include "game/backend/core/gs_mission.h"

#include "engine/core/log.h"
#include "game/backend/core/gs_manager.h"
#include "game/backend/core/gs_schedule.h"
#include "game/backend/core/gs_setting.h"
#include "game/backend/core/gs_utility.h"
#include "game/backend/core/answer_fields.h"
#include "game/backend/core/gs_limit.h"
#include "game/core/date_string.h"
#include "game/playerdata/user_gs2.h"
#include "game/playerdata/user_manager.h"

namespace {

using gs_answer::Int;
using gs_answer::Int64;
using gs_answer::Items;
using gs_answer::Text;

// Does nothing while there is no UserGs2, so callers need no test of their own.
void MarkGs2() {
  if (UserGs2* gs2 = UserGs2::instance()) gs2->SetDirty();
}
// A model without an event name has no time limit and counts as in period. An unknown model, a
// missing schedule or an event the schedule does not hold counts as out of period.
bool CounterModelInPeriod(const GsMission::CounterModel* model) {
  if (!model) return false;
  if (model->challengePeriodEventName.empty()) return true;
  GsSchedule* schedule = GsSchedule::instance();
  const GsSchedule::EventData* e = schedule ? schedule->GetEvent(model->challengePeriodEventName) : nullptr;
  return e && e->InPeriod();
}

}  // namespace

// ---- TaskInfo ----

GsMission::TaskInfo::TaskInfo(std::string ns, TaskModel model, std::string group)
    : groupName(std::move(group)), namespaceName(std::move(ns)), taskModel(std::move(model)) {
  // Actions that GetAcquireItem does not turn into an item are left out, so rewards can be shorter
  // than the action list, or empty.
  for (const auto& a : taskModel.CompleteAcquireActions)
    if (auto gift = Gs2Data::GiftModel::GetAcquireItem(a.Action, a.Request)) rewards.push_back(*gift);
}

GsMission* GsMission::TaskInfo::instance() const { return GetInstance(namespaceName); }

// Reads 0 when the namespace or the counter model is unknown. This read can also change data:
// GetCounter adds an entry for a known model that has none yet, which may move the counter list
// and break pointers into it.
int GsMission::TaskInfo::count() const {
  GsMission* m = instance();
  const MissionCounter* c = m ? m->GetCounter(counterName()) : nullptr;
  return c ? c->value() : 0;
}

// A target of 0 would divide by zero, so it counts as done for any count from 0 up. The result is
// not capped: 15 of 10 gives 1.5.
float GsMission::TaskInfo::progress() const {
  if (targetCount() == 0) return count() >= 0 ? 1.0f : 0.0f;
  return static_cast<float>(count()) / static_cast<float>(targetCount());
}

// The previous task is the one before it in the group's list; PremiseMissionTaskName plays no
// part. The first task, or one whose group is not found, has none.
const GsMission::TaskInfo* GsMission::TaskInfo::prevTask() const {
  GsMission* m = instance();
  const GroupInfo* group = m ? m->GetGroup(groupName) : nullptr;
  if (!group) return nullptr;
  for (std::size_t i = 0; i < group->taskList.size(); ++i)
    if (group->taskList[i].taskName() == taskName()) return i == 0 ? nullptr : &group->taskList[i - 1];
  return nullptr;
}

std::int64_t GsMission::TaskInfo::prevTargetCount() const {
  const TaskInfo* prev = prevTask();
  return prev ? prev->targetCount() : 0;
}

// Measures progress from the previous task's target instead of from 0. With a previous target of
// 10, a target of 30 and a count of 15 the result is 5 / 20 = 0.25. A count below 10 gives 0, and
// a span of 0 or less gives 1 without dividing. Counts past the target go above 1.
float GsMission::TaskInfo::subProgress() const {
  const std::int64_t prev = prevTargetCount();
  const std::int64_t c = count();
  if (c < prev) return 0.0f;
  const std::int64_t span = targetCount() - prev;
  if (span <= 0) return 1.0f;
  return static_cast<float>(c - prev) / static_cast<float>(span);
}

bool GsMission::TaskInfo::IsChallengePeriod() const {
  if (counterName().empty()) return false;
  return CounterModelInPeriod(GsMission::instance().GetCounterModel(counterName()));
}

// Receives this task's reward on the backend, then brings the local records in line. A task whose
// namespace is unknown is ignored.
engine::Routine GsMission::TaskInfo::RecieveReward() {
  GsMission* owner = instance();
  if (!owner) co_return;
  // The routine may outlive this record (the list is rebuilt by a re-read): keep copies.
  const std::string group = groupName;
  const std::string task = taskName();
  const std::vector<Gs2Data::GiftModel> gifts = rewards;
  const bool isJob = reward() && reward()->type != Gs2Data::GiftType::None;
  busyCount(busyCount() + 1);
  co_await owner->ReceiveRewards(group, task, isJob);
  if (GsBase::isError()) co_return;
  // Found again by name, since a re-read during the wait may have replaced the record. If it is
  // gone there is nothing to mark.
  if (TaskInfo* live = owner->GetTask(group, task)) live->isReceived = true;
  // A receipt the backend already had granted nothing now: the local records hold it already
  // (or get it from the next re-read).
  const bool granted = !owner->lastReceiveDuplicate_;
  if (granted)
    for (const auto& g : gifts) g.AcquireItem("missionReward");
  MarkGs2();
  // Saved after the gifts and the received flag are in the records, so both reach the save
  // together.
  if (UserManager* um = UserManager::instance()) um->Save();
  // front() on an empty list is undefined, hence the test. A duplicate receipt changed no items
  // here and needs no update.
  if (granted && !gifts.empty()) co_await gifts.front().AcquireItemUpdate();
  busyCount(busyCount() - 1);
}

// ---- GroupInfo ----

int GsMission::GroupInfo::GetComplatedCount() const {
  int n = 0;
  // Counts the rewards waiting to be collected, so the number falls again as they are received.
  for (const auto& t : taskList)
    if (t.IsComplated() && !t.isReceived) ++n;
  return n;
}

// Picks the first task in list order whose reward is not received, whether or not it is completed.
// Returns null once all are received.
GsMission::TaskInfo* GsMission::GroupInfo::GetNextRewardTask() {
  for (auto& t : taskList)
    if (!t.isReceived) return &t;
  return nullptr;
}

// The pointers lead into taskList and hold only until that list changes.
std::vector<GsMission::TaskInfo*> GsMission::GroupInfo::GetTasksWithCounter(const std::string& counterName) {
  std::vector<TaskInfo*> out;
  for (auto& t : taskList)
    if (t.counterName() == counterName) out.push_back(&t);
  return out;
}

// Announces each task once, when its counter first reaches the target. With targets 5, 10 and 20
// and a counter that jumps to 12, the first two are announced; a later change to 13 announces
// none.
void GsMission::GroupInfo::OnCounterValueChaned(const MissionCounter& counter,
                                                const std::function<void(TaskInfo&)>& onComplated) {
  bool marked = false;
  for (TaskInfo* t : GetTasksWithCounter(counter.counterName)) {
    if (t->IsComplatedNotice || t->targetCount() > counter.value()) continue;
    // Set before the callback, so a listener that changes the same counter does not get this task
    // announced again.
    t->IsComplatedNotice = true;
    marked = true;
    if (onComplated) onComplated(*t);
  }
  if (marked) MarkGs2();
}

// ---- MissionCounter ----

bool GsMission::MissionCounter::IsExpired() const { return _expiresAt == -1 || DateString::IsExpired(_expiresAt); }

const GsMission::CounterModel* GsMission::MissionCounter::counterModel() const {
  return GsMission::instance().GetCounterModel(counterName);
}

bool GsMission::MissionCounter::IsChallengePeriod() const { return CounterModelInPeriod(counterModel()); }

// Works out when the counter next resets, from the first scope of its model. Without a model or
// scope the date is 0, which differs from the -1 that IsExpired takes as expired at once.
void GsMission::MissionCounter::UpdateDate(const CounterModel* model) {
  if (!model || !model->scope) {
    _expiresAt = 0;
    return;
  }
  const Scope& s = *model->scope;
  _expiresAt = GsLimit::ResetExpiresAt(s.ResetType, s.ResetDayOfMonth, s.ResetDayOfWeek, s.ResetHour,
                                       DateString::NowServerTime());
}

// ---- GsMission ----

GsMission& GsMission::instance() {
  // A function-local static is built on first use and lives until the program ends, so handlers
  // may keep a plain pointer to it.
  static GsMission mission("master");
  return mission;
}

GsMission& GsMission::instanceSingle() {
  static GsMission mission("single");
  return mission;
}

// Returns null for a namespace that is neither of the two, and callers must test for it.
GsMission* GsMission::GetInstance(const std::string& ns) {
  if (ns == instance().namespaceName) return &instance();
  if (ns == instanceSingle().namespaceName) return &instanceSingle();
  return nullptr;
}

std::optional<GsMission::ReceiveByUserIdRequest> GsMission::GetReceiveByUserIdRequest(std::string_view action,
                                                                                     const std::string& requestJson) {
  if (action != "Gs2Mission:ReceiveByUserId" || requestJson.empty()) return std::nullopt;
  // With exceptions switched off, malformed text parses to a discarded value. That is no object,
  // so the next line turns it into an empty result.
  auto j = GsJson::parse(requestJson, nullptr, false);
  if (!j.is_object()) return std::nullopt;
  ReceiveByUserIdRequest r;
  r.namespaceName = Text(j, "namespaceName");
  r.missionGroupName = Text(j, "missionGroupName");
  r.missionTaskName = Text(j, "missionTaskName");
  return r;
}

// Chooses the saved record by namespace: "single" has its own, and any other name gets the master
// record. Null until UserGs2 exists, which the accessors below pass on to their callers.
GsMission::MissionData* GsMission::missionData() const {
  UserGs2* gs2 = UserGs2::instance();
  if (!gs2) return nullptr;
  return namespaceName == "single" ? &gs2->singleMission : &gs2->masterMission;
}

std::vector<GsMission::CounterModel>* GsMission::counterModelList() const {
  MissionData* d = missionData();
  return d ? &d->counterModelList : nullptr;
}
std::vector<GsMission::GroupInfo>* GsMission::missionList() const {
  MissionData* d = missionData();
  return d ? &d->missionList : nullptr;
}
std::vector<GsMission::MissionCounter>* GsMission::counterList() const {
  MissionData* d = missionData();
  return d ? &d->counterList : nullptr;
}

const GsMission::CounterModel* GsMission::GetCounterModel(const std::string& counterName) const {
  MissionData* d = missionData();
  if (!d) return nullptr;
  for (const auto& m : d->counterModelList)
    if (m.counterName == counterName) return &m;
  return nullptr;
}

GsMission::GroupInfo* GsMission::GetGroup(const std::string& groupName) const {
  MissionData* d = missionData();
  if (!d) return nullptr;
  for (auto& g : d->missionList)
    if (g.groupName == groupName) return &g;
  return nullptr;
}

// Season missions are grouped under the season's name. Without a schedule the lookup uses the
// configured empty season name.
GsMission::GroupInfo* GsMission::GetSeasonGroup() const {
  GsSchedule* schedule = GsSchedule::instance();
  return GetGroup(schedule ? schedule->LastSeasonName() : GsSetting::instance().emptySeasonName);
}

GsMission::TaskInfo* GsMission::GetTask(const std::string& groupName, const std::string& taskName) const {
  GroupInfo* g = GetGroup(groupName);
  if (!g) return nullptr;
  for (auto& t : g->taskList)
    if (t.taskName() == taskName) return &t;
  return nullptr;
}

// Finds the counter, or adds one when the model is known but the backend has sent no counter for
// it yet. An unknown name gives null and adds nothing. Adding may move the list, so pointers from
// earlier calls can become invalid.
GsMission::MissionCounter* GsMission::GetCounter(const std::string& counterName) const {
  MissionData* data = missionData();
  if (!data || !GetCounterModel(counterName)) return nullptr;
  for (auto& c : data->counterList)
    if (c.counterName == counterName) return &c;
  // emplace_back moves the elements when the capacity is used up, and a changed data() address
  // shows that this happened.
  const MissionCounter* before = data->counterList.data();
  data->counterList.emplace_back();
  MissionCounter& added = data->counterList.back();
  added.counterName = counterName;
  // Grown in place only the new counter needs its handler; moved, every counter lost its own.
  if (data->counterList.data() != before) {
    SubscribeCounters();
  } else {
    // The method is const because the list belongs to UserGs2, but the handler has to call the
    // non-const OnValueChanged.
    auto* self = const_cast<GsMission*>(this);
    added.onValueChanged.Add([self](MissionCounter* c) { self->OnValueChanged(c); });
  }
  return &added;
}

// Clears before adding, so repeated calls leave one handler per counter and a change is not
// reported twice. Clear also drops handlers that others added to these counters.
void GsMission::SubscribeCounters() const {
  MissionData* data = missionData();
  if (!data) return;
  auto* self = const_cast<GsMission*>(this);
  for (auto& c : data->counterList) {
    c.onValueChanged.Clear();
    c.onValueChanged.Add([self](MissionCounter* counter) { self->OnValueChanged(counter); });
  }
}

void GsMission::OnValueChanged(MissionCounter* counter) {
  auto* groups = missionList();
  if (!counter || !groups) return;
  // The tasks themselves do not know the event; the groups raise it through this callback. All
  // groups are visited, since one counter can drive tasks in several.
  std::function<void(TaskInfo&)> raise = [this](TaskInfo& t) { onTaskComplated.Invoke(t); };
  for (auto& g : *groups) g.OnCounterValueChaned(*counter, raise);
}

// ---- backend calls ----

engine::Routine GsMission::ListCounterModels(std::function<void(const GsJson&)> onResult) {
  // The starter holds its own copy of the name, so it reads nothing from this object when Send
  // calls it. The other list calls do the same.
  const std::string ns = namespaceName;
  Starter start = [ns](svc::backend::CallOptions o) {
    return gs2()->mission().listCounterModels({{"namespaceName", ns}}, std::move(o));
  };
  co_await Send(start, true, std::move(onResult));
}

engine::Routine GsMission::ListGroupModels(std::function<void(const GsJson&)> onResult) {
  const std::string ns = namespaceName;
  Starter start = [ns](svc::backend::CallOptions o) {
    return gs2()->mission().listMissionGroupModels({{"namespaceName", ns}}, std::move(o));
  };
  co_await Send(start, true, std::move(onResult));
}

engine::Routine GsMission::ListTaskModels(std::function<void(const GsJson&)> onResult, std::string groupName) {
  const std::string ns = namespaceName;
  Starter start = [ns, groupName](svc::backend::CallOptions o) {
    return gs2()->mission().listMissionTaskModels({{"namespaceName", ns}, {"missionGroupName", groupName}},
                                                  std::move(o));
  };
  co_await Send(start, true, std::move(onResult));
}

engine::Routine GsMission::ListCounters(std::function<void(const GsJson&)> onResult, std::string pageToken, int limit) {
  const std::string ns = namespaceName;
  Starter start = [ns, pageToken, limit](svc::backend::CallOptions o) {
    GsJson body = {{"namespaceName", ns}, {"limit", limit}};
    // The token is left out for the first page; a request with one continues from an earlier
    // answer.
    if (!pageToken.empty()) body["pageToken"] = pageToken;
    return gs2()->mission().listCounters(std::move(body), std::move(o));
  };
  co_await Send(start, true, std::move(onResult));
}

engine::Routine GsMission::ListCompletes(std::function<void(const GsJson&)> onResult, std::string pageToken,
                                         int limit) {
  const std::string ns = namespaceName;
  Starter start = [ns, pageToken, limit](svc::backend::CallOptions o) {
    GsJson body = {{"namespaceName", ns}, {"limit", limit}};
    if (!pageToken.empty()) body["pageToken"] = pageToken;
    return gs2()->mission().listCompletes(std::move(body), std::move(o));
  };
  co_await Send(start, true, std::move(onResult));
}

// The names are taken by value, because references could point at a record that a re-read destroys
// while this coroutine waits.
engine::Routine GsMission::ReceiveRewards(std::string groupName, std::string taskName, bool isJob) {
  engine::Log::Info("GsMission.ReceiveRewards 報酬受取");
  const std::string ns = namespaceName;
  auto answer = std::make_shared<GsJson>();
  std::function<void(const GsJson&)> onAnswer = [answer](const GsJson& r) { *answer = r; };
  // Reset before the call, because RecieveReward reads the flag afterwards and must not see the
  // result of an earlier receipt.
  lastReceiveDuplicate_ = false;
  // Received already (on another device, or a lost answer's repetition): nothing to execute.
  std::function<bool(const GsError&)> onFailure = [this](const GsError& e) {
    if (!IsErrorWith(e, "duplicate")) return false;
    engine::Log::Warning("GsMission.ReceiveRewards > already received");
    lastReceiveDuplicate_ = true;
    return true;
  };
  Starter start = [ns, groupName, taskName](svc::backend::CallOptions o) {
    return gs2()->mission().receiveRewards(
        {{"namespaceName", ns}, {"missionGroupName", groupName}, {"missionTaskName", taskName}}, std::move(o));
  };
  co_await Send(start, true, onAnswer, onFailure);
  // A duplicate ends here, so no sheet is executed and onTaskReceiveRewards is not raised.
  if (isError() || lastReceiveDuplicate_) co_return;
  auto autoRun = answer->find("AutoRunStampSheet");
  // A missing flag or one that is not a boolean counts as not run, and the sheet is then executed
  // from here.
  const bool ran = autoRun != answer->end() && autoRun->is_boolean() && autoRun->get<bool>();
  if (!ran) {
    GsUtility* utility = GsUtility::instance();
    if (!utility) co_return;
    const std::string sheet = Text(*answer, "StampSheet");
    std::function<void(const GsUtility::StampExecuteResult&)> noHandler;
    co_await utility->ExecuteStampSheet(sheet, isJob, noHandler);
    if (isError()) co_return;
  }
  // Looked up after the waits, as the lists may have been rebuilt. RecieveReward sets isReceived
  // only after this returns, so listeners should not rely on that flag yet.
  if (TaskInfo* t = GetTask(groupName, taskName)) onTaskReceiveRewards.Invoke(*t);
}

void GsMission::ImportCounterModels(const GsJson& result) {
  auto* list = counterModelList();
  if (!list) return;
  // Cleared before the answer is examined, so an answer without items leaves an empty list and not
  // the old one.
  list->clear();
  const GsJson* items = Items(result);
  if (!items) return;
  for (const auto& m : *items) {
    if (!m.is_object()) continue;
    CounterModel model;
    model.counterName = Text(m, "Name");
    auto scopes = m.find("Scopes");
    // Only the first scope is used. A model without one keeps scope empty, and its counters then
    // get no reset date.
    if (scopes != m.end() && scopes->is_array() && !scopes->empty() && scopes->front().is_object()) {
      const GsJson& s = scopes->front();
      Scope scope;
      scope.ResetType = Text(s, "ResetType");
      scope.ResetDayOfMonth = Int(s, "ResetDayOfMonth");
      scope.ResetDayOfWeek = Text(s, "ResetDayOfWeek");
      scope.ResetHour = Int(s, "ResetHour");
      model.scope = scope;
    }
    // Stored as a name, because CounterModelInPeriod looks events up in the schedule by name.
    model.challengePeriodEventName = GsSchedule::EventIdToName(Text(m, "ChallengePeriodEventId"));
    list->push_back(std::move(model));
  }
}

void GsMission::ImportGroupModels(const GsJson& result) {
  auto* list = missionList();
  if (!list) return;
  // The old tasks go with their isReceived and IsComplatedNotice flags. Receipts have to be
  // imported again afterwards, which Initalize does by setting reread.
  list->clear();
  const GsJson* items = Items(result);
  if (!items) return;
  for (const auto& g : *items) {
    if (!g.is_object()) continue;
    GroupInfo group;
    group.groupName = Text(g, "Name");
    auto tasks = g.find("Tasks");
    if (tasks != g.end() && tasks->is_array()) {
      for (const auto& t : *tasks) {
        if (!t.is_object()) continue;
        TaskModel model;
        model.Name = Text(t, "Name");
        model.Metadata = Text(t, "Metadata");
        model.CounterName = Text(t, "CounterName");
        model.TargetResetType = Text(t, "TargetResetType");
        model.TargetValue = Int64(t, "TargetValue");
        auto actions = t.find("CompleteAcquireActions");
        if (actions != t.end() && actions->is_array())
          for (const auto& a : *actions)
            if (a.is_object()) model.CompleteAcquireActions.push_back({Text(a, "Action"), Text(a, "Request")});
        model.ChallengePeriodEventId = Text(t, "ChallengePeriodEventId");
        model.PremiseMissionTaskName = Text(t, "PremiseMissionTaskName");
        // Constructs the TaskInfo in place, and its constructor works out the rewards from the
        // actions collected above.
        group.taskList.emplace_back(namespaceName, std::move(model), group.groupName);
      }
    }
    list->push_back(std::move(group));
  }
}

// Replaces all counters with those of the answer. The counter models must be imported first, since
// the reset dates come from their scopes.
void GsMission::ImportCounters(const GsJson& result) {
  auto* list = counterList();
  if (!list) return;
  list->clear();
  if (const GsJson* items = Items(result)) {
    for (const auto& c : *items) {
      if (!c.is_object()) continue;
      MissionCounter counter;
      counter.counterName = Text(c, "Name");
      auto values = c.find("Values");
      // Takes the first value only. It is written before any handler is attached, so an import
      // announces no completed tasks.
      if (values != c.end() && values->is_array() && !values->empty() && values->front().is_object())
        counter._value = Int(values->front(), "Value");
      counter.UpdateDate(GetCounterModel(counter.counterName));
      list->push_back(std::move(counter));
    }
  }
  // The rebuilt counters have no handlers; without this call their changes would never reach the
  // groups.
  SubscribeCounters();
}

void GsMission::ImportCompletes(const GsJson& result) {
  auto* groups = missionList();
  if (!groups) return;
  // Every flag is cleared first, so groups the answer does not mention end up with nothing
  // received. The groups must already be imported, as receipts for unknown ones are skipped.
  for (auto& g : *groups)
    for (auto& t : g.taskList) t.isReceived = false;
  if (const GsJson* items = Items(result)) {
    for (const auto& c : *items) {
      if (!c.is_object()) continue;
      GroupInfo* g = GetGroup(Text(c, "MissionGroupName"));
      if (!g) continue;
      auto received = c.find("ReceivedMissionTaskNames");
      for (auto& t : g->taskList) {
        t.isReceived = false;
        if (received == c.end() || !received->is_array()) continue;
        // Compares by task name. A received name that matches no task in the group has no effect.
        for (const auto& name : *received)
          if (name.is_string() && name.get_ref<const std::string&>() == t.taskName()) t.isReceived = true;
      }
    }
  }
  MarkGs2();
}

// Asks for a single page of up to 30 counters. ImportCounters replaces the whole list, so feeding
// it a second page would discard the first.
engine::Routine GsMission::UpdateCounters() {
  std::function<void(const GsJson&)> onResult = [this](const GsJson& r) { ImportCounters(r); };
  const std::string firstPage;
  co_await ListCounters(onResult, firstPage, 30);
}

engine::Routine GsMission::UpdateComplates() {
  std::function<void(const GsJson&)> onResult = [this](const GsJson& r) { ImportCompletes(r); };
  const std::string firstPage;
  co_await ListCompletes(onResult, firstPage, 100);
}

// Reads from the backend only what is out of date, then attaches the handlers. Without UserGs2
// there is nowhere to put the data and it returns at once.
engine::Routine GsMission::Initalize() {
  const bool dataDirty = isDataDirty();
  UserGs2* gs2 = UserGs2::instance();
  if (!gs2 || !missionData()) co_return;
  bool reread = dataDirty;
  // New models force the re-read below as well, since rebuilding the groups has cleared their
  // received flags.
  if (isMasterDirty() || gs2->isMissionDirty()) {
    engine::Log::Info("GsMission CounterModel取得");
    counterModelList()->clear();
    std::function<void(const GsJson&)> onModels = [this](const GsJson& r) { ImportCounterModels(r); };
    co_await ListCounterModels(onModels);
    if (isError()) co_return;
    engine::Log::Info("GsMission GroupModel取得");
    missionList()->clear();
    std::function<void(const GsJson&)> onGroups = [this](const GsJson& r) { ImportGroupModels(r); };
    co_await ListGroupModels(onGroups);
    if (isError()) co_return;
    MarkGs2();
    reread = true;
  } else if (!reread) {
    // One expired counter is enough to read all of them again, because its saved value belongs to
    // a period that is over.
    for (const auto& c : *counterList()) reread = reread || c.IsExpired();
  }
  // For a new user neither counters nor receipts are requested, even when the models were just
  // read.
  if (reread && !isNewUser()) {
    engine::Log::Info("GsMission Counter取得");
    co_await UpdateCounters();
    if (isError()) co_return;
    // Marks tasks in the groups, so it needs the group list from above or from the save.
    co_await UpdateComplates();
    if (isError()) co_return;
    MarkGs2();
  }
  // Needed also when nothing was read: counters taken from the save have no handler from this
  // object yet.
  SubscribeCounters();
}

// Receives the completed rewards one after another. The group pointer is used only before the
// first wait. An error stops the run and leaves the remaining tasks unreceived.
engine::Routine GsMission::RecieveRewardAll(GroupInfo* group, GiftDisplay giftDlg) {
  if (!group) co_return;
  // Names, not pointers: a receipt may re-read the lists the group lives in.
  const std::string groupName = group->groupName;
  std::vector<std::string> names;
  for (const auto& t : group->taskList)
    if (!t.isReceived && t.IsComplated()) names.push_back(t.taskName());
  for (const auto& name : names) {
    // Looked up anew on each pass; a task that a re-read has removed is skipped.
    TaskInfo* task = GetTask(groupName, name);
    if (!task) continue;
    // Copied before the wait, because the record may be gone by the time the gifts are shown.
    const std::vector<Gs2Data::GiftModel> gifts = task->rewards;
    co_await task->RecieveReward();
    if (isError()) co_return;
    if (!giftDlg) continue;
    for (const auto& g : gifts) {
      // Each dialog must report that it is closed before the next gift or task follows. Two tasks
      // with two gifts each show four dialogs in turn. The flag is shared, so the dialog's
      // callback does not depend on this loop's variables.
      auto closed = std::make_shared<bool>(false);
      giftDlg(g, [closed] { *closed = true; });
      engine::Until done{[closed] { return *closed; }};
      co_await done;
    }
  }
}
