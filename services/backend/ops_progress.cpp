// Limit, mission, experience and ranking operations.
#include <algorithm>

#include "engine/core/log.h"
#include "services/backend/dispatcher.h"
#include "services/backend/grants.h"
#include "services/backend/op_util.h"
#include "services/backend/service.h"
#include "services/backend/stamp_sheet.h"

namespace svc::backend {
namespace {

// Writes the reset rule flat into the given object, so limit models, counter scopes and mission
// groups carry the same four keys. A key renamed here changes all three answers.
void PutReset(Json& j, const ResetRule& r) {
  j["ResetType"] = r.resetType;
  j["ResetDayOfMonth"] = r.resetDayOfMonth;
  j["ResetDayOfWeek"] = r.resetDayOfWeek;
  j["ResetHour"] = r.resetHour;
}

// ---- limit ------------------------------------------------------------------------------

Json ListLimitModels(OpContext& ctx) {
  ctx.args.Done();
  Json items = Json::array();
  for (const auto& l : ctx.md.limits) {
    Json j = Json::object();
    j["LimitModelId"] = ResourceId("master", "limit", l.name);
    j["Name"] = l.name;
    j["Metadata"] = Dump(l.metadata);
    PutReset(j, l.reset);
    items.push_back(j);
  }
  return ListOf(std::move(items));
}

// Reads the caller's whole counter set and filters it in code. The period test needs the limit's
// reset rule from master data, which SQL cannot see, so a LIMIT in the query would count rows that
// are dropped afterwards. PageOf therefore gets the filtered rows.
Json ListLimitCounters(OpContext& ctx) {
  auto limitName = ctx.args.OptName("limitName");
  int64_t offset = PageOffset(ctx.args.OptStr("pageToken"));
  int64_t limit = ctx.args.OptInt("limit", 1, 1000).value_or(100);
  ctx.args.Done();
  std::vector<Json> rows;
  Stmt s = ctx.db.Prep(
      "SELECT limit_name, counter_name, count, period_start, created_at, updated_at "
      "FROM limit_counters WHERE user_id = ? ORDER BY limit_name, counter_name");
  s.Args(ctx.userId);
  while (s.Step()) {
    std::string ln = s.Text(0);
    // An empty limitName means the same as a missing one: no filter.
    if (limitName && !limitName->empty() && ln != *limitName) continue;
    const LimitModel* lm = ctx.md.FindLimit(ln);
    // A row belongs to the current period if its stored period_start equals the start worked out
    // now from the limit's rule. Rows from earlier periods stay in the table and are merely not
    // shown, as are rows whose limit has left the master data.
    if (!lm || s.Int(3) != PeriodStart(lm->reset, ctx.now)) continue;  // current period only
    Json j = Json::object();
    j["CounterId"] = ResourceId("master", "counter", ln + "." + s.Text(1));
    j["LimitName"] = ln;
    j["Name"] = s.Text(1);
    j["Count"] = s.Int(2);
    j["CreatedAt"] = s.Int(4);
    j["UpdatedAt"] = s.Int(5);
    rows.push_back(j);
  }
  return PageOf(rows, offset, limit);
}

// ---- mission ----------------------------------------------------------------------------

const MissionNamespace& Mission(OpContext& ctx) {
  // Looks up the namespace the request was routed to. The reference points into ctx.md, so it must
  // not outlive that data. Fail must not return here, as the pointer is dereferenced right after
  // it.
  const MissionNamespace* mn = ctx.md.FindMission(ctx.ns);
  if (!mn) Fail(ErrorCode::notFound, "no such mission namespace");
  return *mn;
}

// Shared by the group and task listings so that a task looks the same in both. The reset type
// comes from the task's counter, not from the task; a null counter is reported as "notReset".
Json TaskRecord(const TaskModel& t, const CounterModel* c) {
  Json j = Json::object();
  j["Name"] = t.name;
  j["Metadata"] = Dump(t.metadata);
  j["CounterName"] = t.counterName;
  j["TargetResetType"] = c ? c->reset.resetType : std::string("notReset");
  j["TargetValue"] = t.targetValue;
  j["CompleteAcquireActions"] = ActionsRecord(t.completeAcquireActions);
  j["ChallengePeriodEventId"] = EventId(t.challengePeriodEvent);
  j["PremiseMissionTaskName"] = t.premiseTask;
  return j;
}

Json ListCounterModels(OpContext& ctx) {
  ctx.args.Done();
  const MissionNamespace& mn = Mission(ctx);
  Json items = Json::array();
  for (const auto& c : mn.counters) {
    Json scope = Json::object();
    PutReset(scope, c.reset);
    Json j = Json::object();
    j["Name"] = c.name;
    j["Metadata"] = Dump(c.metadata);
    // The protocol shape has a list of scopes, while the master data has one reset rule per
    // counter, so the list holds exactly one entry.
    j["Scopes"] = Json::array({scope});
    j["ChallengePeriodEventId"] = EventId(c.challengePeriodEvent);
    items.push_back(j);
  }
  return ListOf(std::move(items));
}

Json ListGroupModels(OpContext& ctx) {
  ctx.args.Done();
  const MissionNamespace& mn = Mission(ctx);
  Json items = Json::array();
  for (const auto& g : mn.groups) {
    Json j = Json::object();
    j["Name"] = g.name;
    j["Metadata"] = Dump(g.metadata);
    PutReset(j, g.reset);
    Json tasks = Json::array();
    // FindCounter may give null for a task whose counter is not defined; TaskRecord accepts that,
    // so one such task does not break the listing.
    for (const auto& t : g.tasks) tasks.push_back(TaskRecord(t, mn.FindCounter(t.counterName)));
    j["Tasks"] = tasks;
    items.push_back(j);
  }
  return ListOf(std::move(items));
}

Json ListTaskModels(OpContext& ctx) {
  std::string group = ctx.args.Name("missionGroupName");
  ctx.args.Done();
  const MissionNamespace& mn = Mission(ctx);
  const MissionGroup* g = mn.FindGroup(group);
  if (!g) Fail(ErrorCode::notFound, "no such group");
  Json items = Json::array();
  for (const auto& t : g->tasks) items.push_back(TaskRecord(t, mn.FindCounter(t.counterName)));
  return ListOf(std::move(items));
}

Json ListMissionCounters(OpContext& ctx) {
  int64_t offset = PageOffset(ctx.args.OptStr("pageToken"));
  int64_t limit = ctx.args.OptInt("limit", 1, 1000).value_or(100);
  ctx.args.Done();
  const MissionNamespace& mn = Mission(ctx);
  std::vector<Json> rows;
  for (const auto& c : mn.counters) {
    // The query only proves that a row exists for this counter. The number itself comes from
    // MissionValue, the same source ListCompletes compares with the target, so both answers agree
    // on progress.
    Stmt s = ctx.db.Prep(
        "SELECT 1 FROM mission_counters WHERE user_id = ? AND ns = ? AND counter_name = ?");
    s.Args(ctx.userId, mn.name, c.name);
    if (!s.Step()) continue;  // untouched counters are not listed
    Json v = Json::object();
    v["ResetType"] = c.reset.resetType;
    v["Value"] = grants::MissionValue(ctx, ctx.userId, mn.name, c);
    Json j = Json::object();
    j["Name"] = c.name;
    j["Values"] = Json::array({v});
    rows.push_back(j);
  }
  return PageOf(rows, offset, limit);
}

// Builds two independent lists per group. Completed is worked out on the spot from the counter
// value, received comes from what was recorded, so a task can be in both, in one or in neither.
// Paging counts groups, not tasks.
Json ListCompletes(OpContext& ctx) {
  int64_t offset = PageOffset(ctx.args.OptStr("pageToken"));
  int64_t limit = ctx.args.OptInt("limit", 1, 1000).value_or(100);
  ctx.args.Done();
  const MissionNamespace& mn = Mission(ctx);
  std::vector<Json> rows;
  for (const auto& g : mn.groups) {
    Json completed = Json::array(), received = Json::array();
    for (const auto& t : g.tasks) {
      const CounterModel* c = mn.FindCounter(t.counterName);
      // Reaching the target exactly is enough: with a target of 10, a value of 9 is incomplete and
      // 10 is complete. A task without a known counter is not reported as completed.
      if (c && grants::MissionValue(ctx, ctx.userId, mn.name, *c) >= t.targetValue)
        completed.push_back(t.name);
      if (grants::TaskReceived(ctx, ctx.userId, mn, g, t)) received.push_back(t.name);
    }
    // Groups with nothing to report are dropped before paging, so they take no place in a page.
    if (completed.empty() && received.empty()) continue;
    Json j = Json::object();
    j["MissionGroupName"] = g.name;
    j["CompletedMissionTaskNames"] = completed;
    j["ReceivedMissionTaskNames"] = received;
    rows.push_back(j);
  }
  return PageOf(rows, offset, limit);
}

// Hands out a task's reward in one of two ways. A task without acquire actions is marked as
// received at once; otherwise a stamp sheet is issued and this method marks nothing itself.
// CheckReceivable comes before both, so a task that may not be received gets neither a mark nor a
// sheet.
Json ReceiveRewards(OpContext& ctx) {
  std::string group = ctx.args.Name("missionGroupName");
  std::string task = ctx.args.Name("missionTaskName");
  ctx.args.Done();
  const MissionNamespace& mn = Mission(ctx);
  const MissionGroup* g = mn.FindGroup(group);
  // A missing group leaves t null as well, so the single test below covers both and makes *g valid
  // from there on.
  const TaskModel* t = g ? g->Find(task) : nullptr;
  if (!t) Fail(ErrorCode::notFound, "no such task");
  grants::CheckReceivable(ctx, ctx.userId, mn, *g, *t);
  Json out = Json::object();
  if (t->completeAcquireActions.empty()) {
    grants::MarkReceived(ctx, ctx.userId, mn, *g, *t);
    // An empty sheet together with AutoRunStampSheet true tells the client that there is nothing
    // left to run.
    out["StampSheet"] = "";
    out["AutoRunStampSheet"] = true;
    return out;
  }
  std::vector<SheetAction> acquire;
  for (const auto& a : t->completeAcquireActions)
    acquire.push_back({a.action, grants::UserRequest(a, ctx.userId)});
  Json ref = Json::object();
  ref["namespaceName"] = mn.name;
  ref["missionGroupName"] = g->name;
  ref["missionTaskName"] = t->name;
  // The sheet has no consume actions and a multiplier of 1, since a task reward is not bought in
  // quantities. The ref names namespace, group and task, which together identify the reward.
  out["StampSheet"] = IssueStampSheet(ctx, "mission.receive", 1, {}, std::move(acquire), ref);
  out["AutoRunStampSheet"] = false;
  return out;
}

// ---- experience -------------------------------------------------------------------------

Json ListExperienceModels(OpContext& ctx) {
  ctx.args.Done();
  Json items = Json::array();
  for (const auto& e : ctx.md.experiences) {
    Json j = Json::object();
    j["Name"] = e.name;
    j["Metadata"] = Dump(e.metadata);
    j["DefaultExperience"] = e.defaultExperience;
    j["DefaultRankCap"] = e.defaultRankCap;
    j["MaxRankCap"] = e.maxRankCap;
    j["RankThresholdValues"] = e.thresholds;
    items.push_back(j);
  }
  return ListOf(std::move(items));
}

// Pages in SQL, unlike the counter listings, because its filter can be expressed there. The query
// asks for one row more than the page holds: with limit 30 and offset 60, a 31st row proves that
// more follow, and the next token becomes "90".
Json ListStatuses(OpContext& ctx) {
  auto name = ctx.args.OptName("experienceName");
  int64_t offset = PageOffset(ctx.args.OptStr("pageToken"));
  int64_t limit = ctx.args.OptInt("limit", 1, 1000).value_or(30);
  ctx.args.Done();
  Stmt s = ctx.db.Prep(
      "SELECT experience_name, property_id, exp, rank, rank_cap FROM exp_statuses "
      "WHERE user_id = ?1 AND (?2 = '' OR experience_name = ?2) "
      "ORDER BY created_at DESC, property_id DESC LIMIT ?3 OFFSET ?4");
  // The empty string stands for "no filter" in the query, so a missing and an empty experienceName
  // both list the statuses of all experiences.
  s.Args(ctx.userId, name.value_or(""), limit + 1, offset);
  Json items = Json::array();
  bool more = false;
  while (s.Step()) {
    // The extra row is a marker and is not returned; the next page starts with it.
    if (int64_t(items.size()) == limit) {
      more = true;
      break;
    }
    Json j = Json::object();
    j["ExperienceName"] = s.Text(0);
    j["PropertyId"] = s.Text(1);
    j["ExperienceValue"] = s.Int(2);
    j["RankValue"] = s.Int(3);
    j["RankCapValue"] = s.Int(4);
    items.push_back(j);
  }
  int64_t n = int64_t(items.size());
  return ListOf(std::move(items), more ? std::to_string(offset + n) : std::string());
}

// ---- ranking ----------------------------------------------------------------------------

const RankingCategory& Category(OpContext& ctx, const std::string& name) {
  // Resolves a category or ends the request with notFound. As with Mission, the reference points
  // into the master data and Fail must not return.
  const RankingCategory* c = ctx.md.FindRanking(name);
  if (!c) Fail(ErrorCode::notFound, "no such category");
  return *c;
}

Json ScoreRecord(const std::string& category, const std::string& user, int64_t score,
                 const std::string& metadata, int64_t createdAt) {
  Json j = Json::object();
  j["CategoryName"] = category;
  j["UserId"] = user;
  j["Score"] = score;
  j["Metadata"] = metadata;
  j["CreatedAt"] = createdAt;
  return j;
}

// Stores the caller's score after clamping it, in this order: not below 0, not above maxScore, not
// more than maxIncrease above the previous score, and not more than the per-minute rate allows
// since the last put. An excessive score is lowered and audited, not refused. A lower score than
// before is accepted and replaces the old one.
Json PutScore(OpContext& ctx) {
  std::string name = ctx.args.Name("categoryName");
  // A quarter of the int64 range leaves headroom, so that adding an allowed increase to a score
  // does not overflow.
  int64_t score = ctx.args.Int("score", INT64_MIN / 4, INT64_MAX / 4);
  std::string metadata = ctx.args.OptStr("metadata").value_or("");
  ctx.args.Done();
  // The size is counted in bytes, not characters; exactly 1024 still passes.
  if (metadata.size() > 1024) Fail(ErrorCode::badRequest, "metadata too large");
  const RankingCategory& cat = Category(ctx, name);
  // Only putting a score depends on the category's event. The ranking reads below do not test it,
  // so the results can still be read once the event is over.
  if (!ctx.md.EventInPeriod(cat.event, ctx.now)) Fail(ErrorCode::notFound, "category ended");
  int64_t stored = score;
  Stmt old = ctx.db.Prep("SELECT score, created_at FROM ranking_scores WHERE category = ? AND user_id = ?");
  old.Args(cat.name, ctx.userId);
  std::optional<int64_t> previous;
  int64_t previousAt = 0;
  if (old.Step()) {
    previous = old.Int(0);
    previousAt = old.Int(1);
  }
  if (stored < 0) stored = 0;
  if (stored > cat.maxScore) stored = cat.maxScore;
  // A first put counts from 0, so maxIncrease also limits the first score. A maxIncrease of 0 or
  // less turns this limit off.
  const int64_t base = previous.value_or(0);
  if (cat.maxIncrease > 0 && stored > base + cat.maxIncrease) stored = base + cat.maxIncrease;
  // Many puts add no more than play could in the time they span: since the last put, at most
  // the category's rate (every put restarts that time, clamped or not).
  if (cat.maxIncreasePerMinute > 0 && previous) {
    // Earned is milliseconds times rate divided by 60000: at 600 per minute, 30000 ms allow 300
    // points, so a previous 1000 can rise to 1300. Where the product could overflow, kPlenty
    // replaces it. A first put has no earlier time to measure from and skips this step.
    constexpr int64_t kMsPerMinute = 60000, kPlenty = INT64_MAX / 4;
    // If the clock has gone back since the last put, elapsed is 0 and the score cannot rise,
    // instead of a negative allowance pulling it down.
    const int64_t elapsed = std::max<int64_t>(ctx.now - previousAt, 0);
    const int64_t earned = elapsed > kPlenty / cat.maxIncreasePerMinute
                               ? kPlenty
                               : elapsed * cat.maxIncreasePerMinute / kMsPerMinute;
    if (stored > base + earned) stored = base + earned;
  }
  // The record keeps both the requested and the stored value. A negative score raised to 0 is
  // logged here too.
  if (stored != score) {
    const std::string what = "score clamped in " + cat.name + " from " + std::to_string(score) + " to " +
                             std::to_string(stored);
    ctx.Audit("score", what);
    engine::Log::Warning("Backend.Ranking > " + ctx.userId + ": " + what);
  }
  // One row per category and user: a repeated put overwrites score, metadata and time, and leaves
  // is_npc as it was. The new created_at also starts the next rate window and moves the user
  // behind others who reached the same score earlier.
  Stmt s = ctx.db.Prep(
      "INSERT INTO ranking_scores(category, user_id, score, metadata, created_at, is_npc) "
      "VALUES(?1, ?2, ?3, ?4, ?5, 0) ON CONFLICT(category, user_id) DO UPDATE SET "
      "score = ?3, metadata = ?4, created_at = ?5");
  s.Args(cat.name, ctx.userId, stored, metadata, ctx.now).Run();
  // The answer holds the stored score, so the client can see that it was clamped.
  return ItemOf(ScoreRecord(cat.name, ctx.userId, stored, metadata, ctx.now));
}

// Rank and Index differ on ties: Rank starts at 1 and is shared, Index starts at 0 and is the
// place in the sorted list. Scores 50, 40, 40, 30 give ranks 1, 2, 2, 4 and indexes 0, 1, 2, 3.
Json RankRecord(int64_t rank, int64_t index, const std::string& user, int64_t score,
                const std::string& metadata, int64_t createdAt) {
  Json j = Json::object();
  j["Rank"] = rank;
  j["Index"] = index;
  j["UserId"] = user;
  j["Score"] = score;
  j["Metadata"] = metadata;
  j["CreatedAt"] = createdAt;
  return j;
}

// Counts strictly higher scores, so callers add 1 to get a rank. The score need not be held by
// anyone.
int64_t Better(OpContext& ctx, const std::string& category, int64_t score) {
  Stmt s = ctx.db.Prep("SELECT COUNT(*) FROM ranking_scores WHERE category = ? AND score > ?");
  s.Args(category, score);
  return s.Step() ? s.Int(0) : 0;
}

// Counts the rows that sort before the given one: higher scores, then earlier times, then smaller
// user ids. This must stay the same order as the ORDER BY in DescribeRankings, or an entry's Index
// would differ between the two answers.
int64_t IndexOf(OpContext& ctx, const std::string& category, int64_t score, int64_t createdAt,
                const std::string& user) {
  Stmt s = ctx.db.Prep(
      "SELECT COUNT(*) FROM ranking_scores WHERE category = ?1 AND (score > ?2 OR (score = ?2 AND "
      "(created_at < ?3 OR (created_at = ?3 AND user_id < ?4))))");
  s.Args(category, score, createdAt, user);
  return s.Step() ? s.Int(0) : 0;
}

Json DescribeRankings(OpContext& ctx) {
  std::string name = ctx.args.Name("categoryName");
  int64_t offset = PageOffset(ctx.args.OptStr("pageToken"));
  int64_t limit = ctx.args.OptInt("limit", 1, 1000).value_or(100);
  ctx.args.Done();
  const RankingCategory& cat = Category(ctx, name);
  Stmt s = ctx.db.Prep(
      "SELECT user_id, score, metadata, created_at FROM ranking_scores WHERE category = ? "
      "ORDER BY score DESC, created_at ASC, user_id ASC LIMIT ? OFFSET ?");
  s.Args(cat.name, limit + 1, offset);
  Json items = Json::array();
  bool more = false;
  // Index starts at the page offset, so it continues across pages. The index > offset test below
  // keeps the first row from using prevRank, which is not set yet; its rank is counted, so a tie
  // cut by a page break still shows the same rank on both pages.
  int64_t index = offset, prevScore = 0, prevRank = 0;
  while (s.Step()) {
    if (int64_t(items.size()) == limit) {
      more = true;
      break;
    }
    int64_t score = s.Int(1);
    // Rank = 1 + the number strictly better; within a page ties share the rank.
    int64_t rank = (index > offset && score == prevScore) ? prevRank : 1 + Better(ctx, cat.name, score);
    items.push_back(RankRecord(rank, index, s.Text(0), score, s.Text(2), s.Int(3)));
    prevScore = score;
    prevRank = rank;
    ++index;
  }
  int64_t n = int64_t(items.size());
  return ListOf(std::move(items), more ? std::to_string(offset + n) : std::string());
}

Json GetRanking(OpContext& ctx) {
  std::string name = ctx.args.Name("categoryName");
  ctx.args.OptStr("scorerUserId");  // the caller's own entry, whatever id is named
  ctx.args.Done();
  const RankingCategory& cat = Category(ctx, name);
  Stmt s = ctx.db.Prep(
      "SELECT score, metadata, created_at FROM ranking_scores WHERE category = ? AND user_id = ?");
  s.Args(cat.name, ctx.userId);
  // A user without a score gets notFound, not a last place.
  if (!s.Step()) Fail(ErrorCode::notFound, "no score");
  int64_t score = s.Int(0);
  return ItemOf(RankRecord(1 + Better(ctx, cat.name, score),
                           IndexOf(ctx, cat.name, score, s.Int(2), ctx.userId), ctx.userId, score,
                           s.Text(1), s.Int(2)));
}

// Shows up to five entries above a score and up to five at or below it, best first. The score is a
// plain parameter: it need not be stored, and no user is involved.
Json DescribeNearRankings(OpContext& ctx) {
  std::string name = ctx.args.Name("categoryName");
  int64_t score = ctx.args.Int("score", INT64_MIN / 4, INT64_MAX / 4);
  ctx.args.Done();
  const RankingCategory& cat = Category(ctx, name);
  std::vector<Json> above, below;
  // Ascending order is needed so that LIMIT keeps the five nearest scores; descending order would
  // keep the top of the whole ranking.
  Stmt a = ctx.db.Prep(
      "SELECT user_id, score, metadata, created_at FROM ranking_scores WHERE category = ? AND "
      "score > ? ORDER BY score ASC, created_at DESC LIMIT 5");
  a.Args(cat.name, score);
  while (a.Step()) above.push_back(RankRecord(0, 0, a.Text(0), a.Int(1), a.Text(2), a.Int(3)));
  Stmt b = ctx.db.Prep(
      "SELECT user_id, score, metadata, created_at FROM ranking_scores WHERE category = ? AND "
      "score <= ? ORDER BY score DESC, created_at ASC LIMIT 5");
  b.Args(cat.name, score);
  while (b.Step()) below.push_back(RankRecord(0, 0, b.Text(0), b.Int(1), b.Text(2), b.Int(3)));
  // Turns the upper half to best first. For score 100 among 130, 105, 100 and 90, the first query
  // yields 105, 130; reversed and followed by 100, 90 the list reads 130, 105, 100, 90.
  std::reverse(above.begin(), above.end());
  Json items = Json::array();
  for (auto* list : {&above, &below})
    for (auto& r : *list) {
      // The zeros passed to RankRecord were placeholders. Rank and Index are now counted over the
      // whole category, not within this short list.
      int64_t sc = r["Score"].get<int64_t>();
      r["Rank"] = 1 + Better(ctx, cat.name, sc);
      r["Index"] = IndexOf(ctx, cat.name, sc, r["CreatedAt"].get<int64_t>(), r["UserId"].get<std::string>());
      items.push_back(r);
    }
  return ListOf(std::move(items));
}

}  // namespace

// Binds operation names to the handlers above. Handlers that read ctx.userId are registered with
// Access::Session, the others with Either or Client; a handler that starts using the user must
// change its access too. The flag is true for the two operations that store something or issue a
// sheet.
void RegisterProgressOps(OpRegistry& r) {
  r.Add({"limit", "listLimitModels", Access::Either, false, {"master"}, ListLimitModels});
  r.Add({"limit", "listCounters", Access::Session, false, {"master"}, ListLimitCounters});
  // Mission operations accept two namespaces; the handlers tell them apart through ctx.ns in
  // Mission().
  std::vector<std::string> missionNs{"master", "single"};
  r.Add({"mission", "listCounterModels", Access::Either, false, missionNs, ListCounterModels});
  r.Add({"mission", "listMissionGroupModels", Access::Either, false, missionNs, ListGroupModels});
  r.Add({"mission", "listMissionTaskModels", Access::Either, false, missionNs, ListTaskModels});
  r.Add({"mission", "listCounters", Access::Session, false, missionNs, ListMissionCounters});
  r.Add({"mission", "listCompletes", Access::Session, false, missionNs, ListCompletes});
  r.Add({"mission", "receiveRewards", Access::Session, true, missionNs, ReceiveRewards});
  r.Add({"experience", "listExperienceModels", Access::Either, false, {"master"}, ListExperienceModels});
  r.Add({"experience", "listStatuses", Access::Session, false, {"master"}, ListStatuses});
  r.Add({"ranking", "putScore", Access::Session, true, {"master"}, PutScore});
  r.Add({"ranking", "describeRankings", Access::Either, false, {"master"}, DescribeRankings});
  r.Add({"ranking", "getRanking", Access::Session, false, {"master"}, GetRanking});
  r.Add({"ranking", "describeNearRankings", Access::Client, false, {"master"}, DescribeNearRankings});
}

}  // namespace svc::backend
