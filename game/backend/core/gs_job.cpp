/*
 * Runs backend scripts as queued jobs and copies their results into the local player data. A
 * routine builds entries with CreateJobEntry, which needs the script list loaded by Initalize, and
 * passes them to PushAndRun; RunJobQueue then works through the queue and gives each successful
 * result either to the routine's handler or to ApplyJobResult. Results carry resulting values
 * rather than differences, so items, counters and experience are overwritten, not added to. The
 * queue may also hold jobs pushed elsewhere, which is why a general handler exists beside the
 * specific ones.
 */
#include "game/backend/core/gs_job.h"

#include <algorithm>
#include <bit>

#include "engine/core/log.h"
#include "engine/text/format.h"
#include "engine/time/time.h"
#include "game/backend/core/gs_manager.h"
#include "game/backend/core/gs_setting.h"
#include "game/backend/core/gs_utility.h"
#include "game/backend/core/gs_experience.h"
#include "game/backend/core/gs_limit.h"
#include "game/backend/core/gs_mission.h"
#include "game/playerdata/item_collection.h"
#include "game/playerdata/item_obj.h"
#include "game/playerdata/product_item_obj.h"
#include "game/playerdata/single_level_data.h"
#include "game/playerdata/user_gs2.h"
#include "game/playerdata/user_items.h"
#include "game/playerdata/user_manager.h"

namespace {

// Returns a shared null value for a missing key or a non-object, so lookups can be nested without
// checks. Otherwise the reference points into j, which must outlive it.
const GsJson& Member(const GsJson& j, const char* key) {
  static const GsJson none;
  if (!j.is_object()) return none;
  auto it = j.find(key);
  return it == j.end() ? none : *it;
}

std::string Text(const GsJson& j, const char* key) {
  const GsJson& v = Member(j, key);
  return v.is_string() ? v.get<std::string>() : std::string();
}

// Only integers are taken: a missing key, a string or a fraction reads as 0.
int Int(const GsJson& j, const char* key) {
  const GsJson& v = Member(j, key);
  return v.is_number_integer() ? v.get<int>() : 0;
}

std::int64_t Long(const GsJson& j, const char* key) {
  const GsJson& v = Member(j, key);
  return v.is_number_integer() ? v.get<std::int64_t>() : 0;
}

GsJson Args(std::initializer_list<std::pair<const char*, GsJson>> pairs) {
  GsJson a = GsJson::object();
  for (const auto& [k, v] : pairs) a[k] = v;
  return a;
}

void MarkGs2() {
  if (UserGs2* gs2 = UserGs2::instance()) gs2->SetDirty();
}

void Save() {
  if (UserManager* m = UserManager::instance()) m->Save();
}

// Sets the owned counts of a result's "items" ({itemName, count}); `find` locates the entry.
void SetItemCounts(const GsJson& result, const std::function<ProductItemObj*(const std::string&)>& find) {
  UserItems* items = UserItems::instance();
  const GsJson& list = Member(result, "items");
  if (!items || !list.is_array()) return;
  // The count replaces the owned count: an item held 3 times with a result of 5 ends at 5, not 8.
  // An unknown name is logged and skipped so that the remaining items are still set.
  for (const auto& e : list) {
    const std::string name = Text(e, "itemName");
    ProductItemObj* entry = find(name);
    if (!entry) {
      engine::Log::Warning("GsJob > unknown item in a job result: " + name);
      continue;
    }
    items->SetItem(entry->id, Int(e, "count"), 0, false);
  }
}

// For results applied without knowing which inventory was asked for. "Item" is searched before
// "Toy", so a name present in both resolves to the first.
ProductItemObj* AnyInventoryItem(const std::string& itemName) {
  for (const char* inventory : {"Item", "Toy"})
    if (ProductItemObj* p = ProductItemObj::FindByInventoryItemName(inventory, itemName)) return p;
  return nullptr;
}

// Each prize holds a list of acquire actions, and these are replayed on the local data. A null
// gifts pointer is passed when no caller waits for the list of gifts.
void ApplyPrizes(const GsJson& result, std::vector<Gs2Data::GiftModel>* gifts, const std::string& context) {
  const GsJson& prizes = Member(result, "items");
  if (!prizes.is_array()) return;
  for (const auto& prize : prizes) {
    const GsJson& actions = Member(prize, "acquireActions");
    if (!actions.is_array()) continue;
    for (const auto& a : actions) GsUtility::RunStampActionLocally(Text(a, "action"), Text(a, "request"), gifts, context);
  }
}

void ApplyExp(const GsJson& result) {
  GsExperience::EzStatus* status = GsExperience::instance().GetCurrentSeasonPoint();
  if (!status) return;
  // Experience and rank are taken as the backend computed them, without running the local
  // threshold rules of GsExperience::AddExp.
  GsExperience::SetExp(status, Long(result, "expValue"), Long(result, "rankValue"));
  MarkGs2();
}

}  // namespace

const GsJson& GsJob::JobRunResult::ResultJson() const {
  // Parsed on first use and kept for later calls. Text that does not parse, or parses to something
  // other than an object, is kept as an empty object, so the field readers fall back to their
  // defaults.
  if (!json_) {
    auto parsed = GsUtility::JsonToObject(result);
    json_ = std::make_shared<GsJson>(parsed && parsed->is_object() ? *parsed : GsJson::object());
  }
  return *json_;
}

GsJob* GsJob::instance() {
  GsManager* m = GsManager::hasInstance() ? GsManager::instance() : nullptr;
  return m ? &m->job : nullptr;
}

std::vector<GsJob::ScriptData>* GsJob::scriptList() {
  UserGs2* gs2 = UserGs2::instance();
  return gs2 ? &gs2->scriptList : nullptr;
}

// ---- basic operations -------------------------------------------------------------------------

engine::Routine GsJob::Initalize() {
  if (!isMasterDirty()) co_return;
  engine::Log::Info("GsJob Scriptリスト取得");
  co_await ListScript([](const GsJson& result) {
    std::vector<ScriptData>* list = scriptList();
    if (!list) return;
    // Cleared before the answer is checked, so an answer without an "Items" array leaves the list
    // empty and CreateJobEntry finds no script.
    list->clear();
    const GsJson& items = Member(result, "Items");
    if (items.is_array())
      for (const auto& s : items) list->push_back({Text(s, "Name"), Text(s, "ScriptId")});
  });
}

engine::Routine GsJob::ListScript(std::function<void(const GsJson&)> onResult) {
  co_await Send([](svc::backend::CallOptions o) {
    return gs2Custom()->Script.DescribeScripts(std::move(o), GsSetting::commonNamespaceName);
  }, true, std::move(onResult));
}

// Only places the jobs in the queue. Their results arrive through RunJobQueue, so the answer to
// the push itself is dropped.
engine::Routine GsJob::Push(std::vector<JobEntry> jobs) {
  Starter start = [jobs](svc::backend::CallOptions o) {
    return gs2Custom()->Job.PushByUserId(std::move(o), GsSetting::commonNamespaceName, userId(), jobs);
  };
  co_await Send(start, true, kIgnoreResult);
}

// Runs one job per pass until the reply says it was the last or an error is set. Scripts named in
// handledScripts go to onJobResult and not to ApplyJobResult, so such a handler must store the
// result itself.
engine::Routine GsJob::RunJobQueue(ResultHandler onJobResult, std::vector<std::string> handledScripts) {
  bool last = false;
  while (!last) {
    const double started = engine::Time::unscaledTimeAsDouble();
    // The optional tells a missing answer from a received one. Without an answer and without an
    // error, last stays false and the run is tried again.
    auto run = std::make_shared<std::optional<GsJson>>();
    std::function<void(const GsJson&)> keep = [run](const GsJson& r) { *run = r; };
    Starter start = [](svc::backend::CallOptions o) {
      return gs2()->jobQueue().run({{"namespaceName", GsSetting::commonNamespaceName}}, std::move(o));
    };
    co_await Send(start, true, keep);
    if (run->has_value()) {
      const GsJson& reply = **run;
      const GsJson& isLast = Member(reply, "IsLastJob");
      last = isLast.is_boolean() && isLast.get<bool>();
      const GsJson& result = Member(reply, "Result");
      if (result.is_object()) {
        // An id without a colon gives an empty name, which ApplyJobResult logs as unknown.
        const std::string name = ScriptIdToName(Text(Member(reply, "Item"), "ScriptId")).value_or(std::string());
        const int status = Int(result, "StatusCode");
        const std::string text = Text(result, "Result");
        engine::Log::Info(engine::text::Format("Job実行 > Name:{0}, StatusCode:{1},\nResult:{2}", name, status, text));
        // A failed script is reported, and its result is not applied. Whether the loop goes on
        // depends on the error check after this block.
        if (status != successStatus) {
          OnAssertError(engine::text::Format("Name:{0} Code:{1} Result:{2}", name, status, text));
        } else if (std::find(handledScripts.begin(), handledScripts.end(), name) != handledScripts.end()) {
          // An empty handler is allowed: the result is then swallowed, as DeleteAccount relies on.
          if (onJobResult) onJobResult(JobRunResult(name, text));
        } else {
          ApplyJobResult(JobRunResult(name, text));
        }
        // A job of this script keeps the loop going even if the reply called it the last one.
        if (name == pushByUserIdScriptName) last = false;
      }
    }
    if (isError()) co_return;
    if (!last) {
      // Spaces the runs about one second apart, counted from the start of the request: a run of
      // 0.3 s is followed by a wait of 0.7 s, one of 1.2 s by none.
      const double wait = 1.0 - (engine::Time::unscaledTimeAsDouble() - started);
      if (wait > 0.0 && wait < 1.0) co_await engine::RealSeconds{wait};
    }
  }
}

// Translates the script name into the backend's id and stores the arguments as JSON text. Yields
// nothing if the list is not loaded or lacks the name; the callers then push no such job.
std::optional<GsJob::JobEntry> GsJob::CreateJobEntry(const std::string& scriptName, const GsJson& args,
                                                    int maxTryCount) {
  if (const std::vector<ScriptData>* list = scriptList())
    for (const auto& s : *list)
      if (s.name == scriptName) return JobEntry{s.scriptId, args.dump(), maxTryCount};
  engine::Log::Warning("GsJob.CreateJobEntry > no script named " + scriptName);
  return std::nullopt;
}

// Addresses the common namespace only. SetSingleLevelAchievement builds its own entries because
// its counters live in another one.
std::optional<GsJob::JobEntry> GsJob::CreateAddMissionCounterJob(const std::string& counterName, int addValue) {
  return CreateJobEntry("AddMissionCounter",
                        Args({{"namespaceName", GsSetting::commonNamespaceName}, {"userId", userId()},
                              {"counterName", counterName}, {"value", addValue}}),
                        1);
}

std::optional<GsJob::JobEntry> GsJob::CreateSetMissionCounterJob(const std::string& counterName, int value) {
  return CreateJobEntry("SetMissionCounter",
                        Args({{"namespaceName", GsSetting::commonNamespaceName}, {"userId", userId()},
                              {"counterName", counterName}, {"value", value}}),
                        1);
}

// Takes the text after the last colon, so "a:b:AddExp" gives "AddExp".
std::optional<std::string> GsJob::ScriptIdToName(const std::string& scriptId) {
  auto colon = scriptId.find_last_of(':');
  if (colon == std::string::npos) return std::nullopt;
  return scriptId.substr(colon + 1);
}

// Yields the request only for this exact action and only when it parses to a JSON object; other
// actions give nothing.
std::optional<GsJson> GsJob::GetPushByUserIdRequest(const std::string& action, const std::string& requestJson) {
  if (action != "Gs2JobQueue:PushByUserId") return std::nullopt;
  auto j = GsUtility::JsonToObject(requestJson);
  if (!j || !j->is_object()) return std::nullopt;
  return j;
}

// The script id is matched as a part of the item's id, so a shorter piece of the full id is
// enough. A failed job gives nothing even if it carries a result text.
std::optional<GsJson> GsJob::ToBody(const GsJson& runResult, const std::string& scriptId) {
  const GsJson& result = Member(runResult, "Result");
  if (!result.is_object() || Int(result, "StatusCode") != successStatus) return std::nullopt;
  if (Text(Member(runResult, "Item"), "ScriptId").find(scriptId) == std::string::npos) return std::nullopt;
  return GsUtility::JsonToObject(Text(result, "Result"));
}

bool GsJob::IsErrorStatus(const GsJson& runResult) {
  return Int(Member(runResult, "Result"), "StatusCode") != successStatus;
}

// Stores the counter value the backend reports and ignores other scripts, so the routines can pass
// mixed results through it. It marks the record changed but does not save.
void GsJob::OnJobResult(const JobRunResult& jobResult) {
  if (jobResult.scriptName != "AddMissionCounter" && jobResult.scriptName != "SetMissionCounter") return;
  const GsJson& r = jobResult.ResultJson();
  const std::string ns = Text(r, "namespaceName");
  // The namespace in the result decides which mission set is updated, since counters of both sets
  // come back through the same two scripts.
  GsMission& mission = ns == GsSetting::commonNamespaceName ? GsMission::instance() : GsMission::instanceSingle();
  if (GsMission::MissionCounter* c = mission.GetCounter(Text(r, "counterName"))) {
    c->value(Int(r, "counterValue"));
    MarkGs2();
  }
}

// Handles results that the running routine did not claim, for example jobs left in the queue by
// something else. A recognised result is saved at once; an unknown one returns before the save.
void GsJob::ApplyJobResult(const JobRunResult& jobResult) {
  const std::string& name = jobResult.scriptName;
  const GsJson& r = jobResult.ResultJson();
  engine::Log::Info("GsJob.ApplyJobResult > " + name);
  if (name == "AcquireItem") {
    SetItemCounts(r, [](const std::string& n) -> ProductItemObj* { return ItemObj::FindByInventoryItemName(n); });
  } else if (name == "ConsumeItems") {
    SetItemCounts(r, AnyInventoryItem);
  } else if (name == "AddMissionCounter" || name == "SetMissionCounter") {
    OnJobResult(jobResult);
  } else if (name == "AddExp") {
    ApplyExp(r);
  } else if (name == "DrawLottery") {
    ApplyPrizes(r, nullptr, {});
  } else {
    engine::Log::Warning("GsJob.RunJobQueue > a job result no handler knows: " + name);
    return;
  }
  Save();
}

// ---- job routines -----------------------------------------------------------------------------

engine::Routine GsJob::PushAndRun(std::vector<JobEntry> jobs, ResultHandler onJobResult,
                                  std::vector<std::string> handledScripts, std::shared_ptr<bool> ok) {
  *ok = false;
  // The flag was set to false first and becomes true only when both push and run end without an
  // error. It is shared with the calling routine, which reads it after the wait.
  co_await Push(std::move(jobs));
  if (isError()) co_return;
  co_await RunJobQueue(std::move(onJobResult), std::move(handledScripts));
  *ok = !isError();
}

engine::Routine GsJob::AcquireItem(std::string itemName, int acquireCount) {
  auto entry = CreateJobEntry("AcquireItem",
                              Args({{"namespaceName", GsSetting::commonNamespaceName}, {"userId", userId()},
                                    {"itemName", itemName}, {"acquireCount", acquireCount}}),
                              1);
  if (!entry) co_return;
  auto ok = std::make_shared<bool>(false);
  // Raised only after the entry exists, so a missing script cannot leave the count changed. The
  // other routines that raise it keep this order, and lower it only after a successful run.
  busyCount(busyCount() + 1);
  ResultHandler handler = [](const JobRunResult& r) {
    SetItemCounts(r.ResultJson(), [](const std::string& n) -> ProductItemObj* { return ItemObj::FindByInventoryItemName(n); });
  };
  std::vector<JobEntry> jobs{*entry};
  std::vector<std::string> handled{"AcquireItem"};
  co_await PushAndRun(jobs, handler, handled, ok);
  if (!*ok) co_return;
  busyCount(busyCount() - 1);
}

// Sends the pending consumption of one inventory in a single job. The collection is read only
// before the first wait, while the inventory name is copied into the handler that runs later.
engine::Routine GsJob::ConsumeItems(std::string inventoryName, const ItemCollection* collection) {
  UserItems* items = UserItems::instance();
  if (!items || !collection) co_return;
  GsJson list = GsJson::array();
  for (const auto& item : items->items) {
    // Skips expired items, items with nothing to consume and items outside the given collection.
    if (item.IsExpired() || item.consume() < 1 || !collection->HasId(item.id)) continue;
    const auto* entry = collection->Find<ProductItemObj>(item.id);
    list.push_back(Args({{"itemName", entry ? entry->itemName() : std::string()}, {"count", item.consume()}}));
  }
  // With nothing to consume, no job is pushed and the busy count is not touched.
  if (list.empty()) co_return;
  engine::Log::Info("ConsumeItems > " + list.dump());
  auto entry = CreateJobEntry("ConsumeItems",
                              Args({{"namespaceName", GsSetting::commonNamespaceName}, {"userId", userId()},
                                    {"inventoryName", inventoryName}, {"items", list}}),
                              1);
  if (!entry) co_return;
  auto ok = std::make_shared<bool>(false);
  busyCount(busyCount() + 1);
  ResultHandler handler = [inventoryName](const JobRunResult& r) {
    SetItemCounts(r.ResultJson(), [&inventoryName](const std::string& n) {
      return ProductItemObj::FindByInventoryItemName(inventoryName, n);
    });
  };
  std::vector<JobEntry> jobs{*entry};
  std::vector<std::string> handled{"ConsumeItems"};
  co_await PushAndRun(jobs, handler, handled, ok);
  if (!*ok) co_return;
  Save();
  busyCount(busyCount() - 1);
}

engine::Routine GsJob::AddMissionCounter(std::string counterName, int addValue) {
  // A counter that is not known locally is refused before a job is pushed.
  if (!GsMission::instance().GetCounter(counterName)) {
    engine::Log::Warning("Not Found CounterName > " + counterName);
    co_return;
  }
  auto entry = CreateAddMissionCounterJob(counterName, addValue);
  if (!entry) co_return;
  auto ok = std::make_shared<bool>(false);
  std::vector<JobEntry> jobs{*entry};
  std::vector<std::string> handled{"AddMissionCounter", "SetMissionCounter"};
  co_await PushAndRun(jobs, OnJobResult, handled, ok);
}

engine::Routine GsJob::SetSingleLevelAchievement(int level, int newFlag) {
  GsMission& single = GsMission::instanceSingle();
  const int stage = SingleLevelData::GetStageFromLevel(level);
  const std::string levelName = SingleLevelData::GetLevelCounterName(level);
  const std::string starName = SingleLevelData::GetStageStarCounterName(stage);
  int old = 0;
  if (GsMission::MissionCounter* c = single.GetCounter(levelName)) {
    // Achievement flags only accumulate: with 0b001 stored, a new 0b100 becomes 0b101. If the new
    // flags add nothing, the merged value equals the old one and the check below returns without a
    // job.
    newFlag |= c->value();
    old = c->value();
  }
  if (newFlag <= old) co_return;
  int stars = 0;
  // Walks the levels of one stage, counted from 1. With N levels per stage, stage 2 covers N + 1
  // to 2N.
  for (int l = (stage - 1) * SingleLevelData::maxStageLevelCount + 1; l <= stage * SingleLevelData::maxStageLevelCount;
       ++l) {
    int flags = 0;
    // The local counter of this level still holds the old flags until the job result arrives, so
    // the merged value is used in its place.
    if (l == level) flags = newFlag;
    else if (GsMission::MissionCounter* c = single.GetCounter(SingleLevelData::GetLevelCounterName(l))) flags = c->value();
    // One star for each of the three lowest bits: 0b101 counts as 2, and higher bits are ignored.
    stars += std::popcount(static_cast<unsigned>(flags & 0b111));
  }
  std::vector<JobEntry> jobs;
  auto setJob = [&](const std::string& counter, int value) {
    if (auto e = CreateJobEntry("SetMissionCounter",
                                Args({{"namespaceName", single.namespaceName}, {"userId", userId()},
                                      {"counterName", counter}, {"value", value}}),
                                1))
      jobs.push_back(*e);
  };
  setJob(levelName, newFlag);
  GsMission::MissionCounter* starCounter = single.GetCounter(starName);
  // The stage total is sent only if it would rise, so a larger stored value is not lowered. A
  // missing counter counts as 0.
  if ((starCounter ? starCounter->value() : 0) < stars) setJob(starName, stars);
  if (jobs.empty()) co_return;
  auto ok = std::make_shared<bool>(false);
  std::vector<std::string> handled{"AddMissionCounter", "SetMissionCounter"};
  co_await PushAndRun(std::move(jobs), OnJobResult, handled, ok);
}

// Adds experience to the current season on the backend, then brings the season counter up to the
// new rank. Without a current season or user data it returns before anything is pushed.
engine::Routine GsJob::AddExp(int addExp, std::function<void(std::vector<JobEntry>&)> additionalJobs) {
  GsSchedule* schedule = GsSchedule::instance();
  const std::string season = schedule ? schedule->CurrentSeasonName() : std::string();
  GsExperience::EzStatus* status = season.empty() ? nullptr : GsExperience::instance().GetCurrentSeasonPoint();
  if (!status) co_return;
  GsMission::MissionCounter* counter = GsMission::instance().GetCounter(setting().currentSeasonMissionCounterName());
  addExp = std::min(addExp, MaxExp);
  auto entry = CreateJobEntry("AddExp",
                              Args({{"namespaceName", GsSetting::commonNamespaceName},
                                    {"userId", userId()},
                                    {"experienceName", setting().experienceSeasonPointName},
                                    {"propertyId", season},
                                    {"expValue", addExp},
                                    {"counterValue", counter ? counter->value() : 0}}),
                              1);
  if (!entry) co_return;
  std::vector<JobEntry> jobs{*entry};
  // The caller may append jobs here. They are pushed together with the experience job, which
  // already stands first in the list, and run in the same queue pass.
  if (additionalJobs) additionalJobs(jobs);
  auto ok = std::make_shared<bool>(false);
  busyCount(busyCount() + 1);
  ResultHandler handler = [](const JobRunResult& r) {
    if (r.scriptName == "AddExp") ApplyExp(r.ResultJson());
    OnJobResult(r);
  };
  // The counter scripts are claimed too, because jobs added by the caller may change mission
  // counters; the handler passes them on to OnJobResult.
  std::vector<std::string> handled{"AddExp", "AddMissionCounter", "SetMissionCounter"};
  co_await PushAndRun(std::move(jobs), handler, handled, ok);
  if (!*ok) co_return;
  busyCount(busyCount() - 1);
  // The season counter never stays below the season rank. Looked up again: the run may have
  // made it.
  status = GsExperience::instance().GetCurrentSeasonPoint();
  counter = GsMission::instance().GetCounter(setting().currentSeasonMissionCounterName());
  if (status && counter) {
    // With rank 5 and a counter at 3, the difference of 2 is added locally, without another job. A
    // counter at or above the rank is left alone.
    const std::int64_t diff = status->RankValue - counter->value();
    if (diff >= 1) {
      counter->AddValue(static_cast<int>(diff));
      MarkGs2();
    }
  }
}

engine::Routine GsJob::DeleteLimitCounter(std::string limitName, std::string counterName) {
  auto entry = CreateJobEntry("DeleteLimitCounter",
                              Args({{"namespaceName", GsSetting::commonNamespaceName}, {"userId", userId()},
                                    {"limitName", limitName}, {"counterName", counterName}}),
                              1);
  if (!entry) co_return;
  auto ok = std::make_shared<bool>(false);
  busyCount(busyCount() + 1);
  // Runs only for a successful job, so the local count is not reset when the script fails. A limit
  // or counter unknown locally is skipped.
  ResultHandler handler = [limitName, counterName](const JobRunResult&) {
    if (GsLimit::CounterData* data = GsLimit::instance().GetCounterData(limitName))
      if (GsLimit::EzCounter* c = data->GetCounter(counterName)) {
        c->count = 0;
        // Raised after the count is set to 0, so listeners read the new value.
        c->onChangeCounter.Invoke();
      }
    MarkGs2();
    Save();
  };
  std::vector<JobEntry> jobs{*entry};
  std::vector<std::string> handled{"DeleteLimitCounter"};
  co_await PushAndRun(jobs, handler, handled, ok);
  if (!*ok) co_return;
  busyCount(busyCount() - 1);
}

// Draws from a lottery and hands over the gifts gathered while the prizes are applied locally. The
// callback is not called if the script is missing or the run fails.
engine::Routine GsJob::DrawTresureboxLottery(std::function<void(const std::vector<Gs2Data::GiftModel>&)> onResult,
                                             std::string lotteryName, int count) {
  // Shared with the handler, which fills it during the run; it is read only after the run has
  // ended.
  auto gifts = std::make_shared<std::vector<Gs2Data::GiftModel>>();
  std::vector<JobEntry> jobs;
  if (auto e = CreateJobEntry("DrawLottery",
                              Args({{"namespaceName", GsSetting::commonNamespaceName}, {"userId", userId()},
                                    {"lotteryName", lotteryName}, {"count", count}}),
                              1))
    jobs.push_back(*e);
  if (jobs.empty()) co_return;
  // The daily counter stands for both: if it is not known locally, neither treasure counter is
  // raised.
  if (GsMission::instance().GetCounter(GsSetting::missionCounterName_DailyFoundTreasureCount)) {
    for (const char* counter :
         {GsSetting::missionCounterName_DailyFoundTreasureCount, GsSetting::missionCounterName_AchievementsTreasureCount})
      if (auto e = CreateAddMissionCounterJob(counter, 1)) jobs.push_back(*e);
  }
  auto ok = std::make_shared<bool>(false);
  busyCount(busyCount() + 1);
  ResultHandler handler = [gifts, lotteryName](const JobRunResult& r) {
    if (r.scriptName == "DrawLottery") ApplyPrizes(r.ResultJson(), gifts.get(), lotteryName);
    OnJobResult(r);
  };
  std::vector<std::string> handled{"DrawLottery", "AddMissionCounter", "SetMissionCounter"};
  co_await PushAndRun(std::move(jobs), handler, handled, ok);
  if (!*ok) co_return;
  // The handler claims the lottery result, so ApplyJobResult does not save it; the prizes are
  // saved here before the callback sees them.
  Save();
  busyCount(busyCount() - 1);
  if (onResult) onResult(*gifts);
}

engine::Routine GsJob::DeleteAccount(std::function<void()> onComplated) {
  auto entry = CreateJobEntry("DeleteAccount",
                              Args({{"namespaceName", setting().accountNamespaceName}, {"userId", userId()}}), 1);
  if (!entry) co_return;
  auto ok = std::make_shared<bool>(false);
  busyCount(busyCount() + 1);
  std::vector<JobEntry> jobs{*entry};
  // Claimed with an empty handler, so the result is neither applied nor logged as unknown. The
  // completion callback runs only when push and queue ended without an error.
  std::vector<std::string> handled{"DeleteAccount"};
  ResultHandler none;
  co_await PushAndRun(jobs, none, handled, ok);
  if (!*ok) co_return;
  busyCount(busyCount() - 1);
  if (onComplated) onComplated();
}
