// Job queue, client-pushable scripts and the stamp-sheet distributor. Scripts check their
// arguments against jobs.json at push; caps apply at run, where an over-cap job answers 200
// without effect so an honest player never loops into restarts.
#include <bit>

#include "services/backend/crypto.h"
#include "services/backend/dispatcher.h"
#include "services/backend/grants.h"
#include "services/backend/op_util.h"
#include "services/backend/service.h"
#include "services/backend/stamp_sheet.h"

namespace svc::backend {
namespace {

// The first limit is per call, the second per user across all waiting jobs. With 95 jobs queued, a
// push of 5 fits and a push of 6 is refused as a whole.
constexpr int kMaxJobsPerPush = 10;
constexpr int kMaxQueued = 100;

const char* kPushable[] = {"AcquireItem", "ConsumeItems", "AddMissionCounter", "SetMissionCounter",
                           "AddExp",      "DeleteLimitCounter", "DrawLottery", "DeleteAccount"};

bool Pushable(const std::string& script) {
  for (const char* p : kPushable)
    if (script == p) return true;
  return false;
}

// Strict args: exactly these keys.
void ExactKeys(const Json& args, std::initializer_list<const char*> keys) {
  // Keys in a JSON object are unique, so an equal key count plus the presence of every expected
  // key rules out extra ones.
  if (!args.is_object() || args.size() != keys.size()) Fail(ErrorCode::badRequest, "job args");
  for (const char* k : keys)
    if (!args.contains(k)) Fail(ErrorCode::badRequest, "job args");
}

std::string ArgStr(const Json& args, const char* key) {
  auto v = GetString(args, key);
  if (!v) Fail(ErrorCode::badRequest, "job arg");
  return *v;
}

// Both bounds are inclusive. A missing value and one out of range fail in the same way.
int64_t ArgInt(const Json& args, const char* key, int64_t lo, int64_t hi) {
  auto v = GetInt(args, key);
  if (!v || *v < lo || *v > hi) Fail(ErrorCode::badRequest, "job arg");
  return *v;
}

// An unknown namespace and an unknown counter give the same error. The reference points into the
// master data and is not a copy.
const CounterModel& MissionCounter(OpContext& ctx, const std::string& ns, const std::string& name) {
  const MissionNamespace* mn = ctx.md.FindMission(ns);
  const CounterModel* c = mn ? mn->FindCounter(name) : nullptr;
  if (!c) Fail(ErrorCode::badRequest, "counter");
  return *c;
}

// Used both by CheckJob at push and by RunScript at run, so a job accepted while the season was
// open can still come to nothing if it runs too late. An event that exists but is not of type
// "season" counts as closed.
bool SeasonOpen(OpContext& ctx, const std::string& season) {
  const EventModel* e = ctx.md.FindEvent(season);
  if (!e || e->type != "season") return false;
  if (InPeriod(e->begin, e->end, ctx.now)) return true;
  // Results of a match that ended with the season still count for a few minutes.
  return e->end != 0 && e->begin != 0 && e->end < ctx.now && ctx.now - e->end < ctx.md.jobs.expGraceMs;
}

// Validates a pushed job; returns the args in canonical text.
std::string CheckJob(OpContext& ctx, const std::string& script, const Json& args) {
  // The user is checked ahead of the script branches, so it applies to every script. RunScript
  // works on ctx.userId and does not read this argument again.
  std::string user = ArgStr(args, "userId");
  if (user != ctx.userId) {
    ctx.Audit("binding", "job args name another user");
    Fail(ErrorCode::forbidden, "job for another user");
  }
  const JobRules& rules = ctx.md.jobs;
  if (script == "AcquireItem") {
    ExactKeys(args, {"namespaceName", "userId", "itemName", "acquireCount"});
    if (ArgStr(args, "namespaceName") != "master") Fail(ErrorCode::badRequest, "namespace");
    const GrantRule* r = rules.Find(rules.acquireItem, "", ArgStr(args, "itemName"));
    if (!r) Fail(ErrorCode::badRequest, "item has no grant rule");
    // A rule with maxPerJob 0 and debugMaxPerJob 50 can be used by debug jobs only: they may ask
    // for 1 to 50, while for others max stays 0 and the push is forbidden.
    int64_t max = ctx.debugJobs ? std::max(r->maxPerJob, r->debugMaxPerJob) : r->maxPerJob;
    if (max < 1) Fail(ErrorCode::forbidden, "debug grant");
    ArgInt(args, "acquireCount", 1, max);
  } else if (script == "ConsumeItems") {
    ExactKeys(args, {"namespaceName", "userId", "inventoryName", "items"});
    std::string inv = ArgStr(args, "inventoryName");
    bool ok = false;
    // The inventory has to be on the list that jobs may consume from and also exist in the master
    // data; either one alone is not enough.
    for (const auto& i : rules.consumeInventories) ok |= i == inv;
    const InventoryModel* im = ctx.md.FindInventory(inv);
    if (!ok || !im) Fail(ErrorCode::badRequest, "inventory");
    const Json& items = args["items"];
    // An empty list is accepted and makes a job that does nothing. The same item may appear more
    // than once; RunScript then handles the entries one after the other.
    if (!items.is_array() || items.size() > 100) Fail(ErrorCode::badRequest, "items");
    for (const auto& it : items) {
      ExactKeys(it, {"itemName", "count"});
      if (!im->Find(ArgStr(it, "itemName"))) Fail(ErrorCode::badRequest, "item");
      ArgInt(it, "count", 1, grants::kItemMax);
    }
  } else if (script == "AddMissionCounter") {
    ExactKeys(args, {"namespaceName", "userId", "counterName", "value"});
    std::string ns = ArgStr(args, "namespaceName");
    const GrantRule* r = rules.Find(rules.addMissionCounter, ns, ArgStr(args, "counterName"));
    // The namespace of the rule is compared again after Find, so a rule that belongs to another
    // namespace cannot authorise this counter.
    if (!r || r->namespaceName != ns) Fail(ErrorCode::badRequest, "counter has no add rule");
    ArgInt(args, "value", 1, r->maxPerJob);
  } else if (script == "SetMissionCounter") {
    ExactKeys(args, {"namespaceName", "userId", "counterName", "value"});
    std::string ns = ArgStr(args, "namespaceName");
    const GrantRule* r = rules.Find(rules.setMissionCounter, ns, ArgStr(args, "counterName"));
    if (!r || r->namespaceName != ns) Fail(ErrorCode::badRequest, "counter has no set rule");
    // Zero is allowed here, unlike for AddMissionCounter. It is harmless because RunScript never
    // sets a target below the current value.
    ArgInt(args, "value", 0, r->max);
  } else if (script == "AddExp") {
    ExactKeys(args, {"namespaceName", "userId", "experienceName", "propertyId", "expValue", "counterValue"});
    if (ArgStr(args, "experienceName") != rules.expName) Fail(ErrorCode::badRequest, "experience");
    if (!SeasonOpen(ctx, ArgStr(args, "propertyId"))) Fail(ErrorCode::badRequest, "season");
    ArgInt(args, "expValue", 1, rules.expMaxPerJob);
    ArgInt(args, "counterValue", INT64_MIN / 4, INT64_MAX / 4);
  } else if (script == "DeleteLimitCounter") {
    ExactKeys(args, {"namespaceName", "userId", "limitName", "counterName"});
    // Checked again in RunScript, because the job may run in a later request than the one that
    // pushed it.
    if (!ctx.debugJobs) Fail(ErrorCode::forbidden, "debug job");
    const LimitModel* lm = ctx.md.FindLimit(ArgStr(args, "limitName"));
    std::string c = ArgStr(args, "counterName");
    if (!lm || std::find(lm->counters.begin(), lm->counters.end(), c) == lm->counters.end())
      Fail(ErrorCode::badRequest, "limit counter");
  } else if (script == "DrawLottery") {
    ExactKeys(args, {"namespaceName", "userId", "lotteryName", "count"});
    const GrantRule* r = rules.Find(rules.drawLottery, "", ArgStr(args, "lotteryName"));
    if (!r) Fail(ErrorCode::badRequest, "lottery not drawable by jobs");
    ArgInt(args, "count", 1, r->maxPerJob);
  } else if (script == "DeleteAccount") {
    ExactKeys(args, {"namespaceName", "userId"});
    if (ArgStr(args, "namespaceName") != ctx.md.backend.accountNamespace)
      Fail(ErrorCode::badRequest, "account namespace");
  } else {
    Fail(ErrorCode::forbidden, "not a client script");
  }
  // This text, not the client's original string, is stored in the queue, returned in the job
  // record and parsed again by RunJob.
  return Dump(args);
}

// Shared by push and run so that a job looks the same in both answers. The retry count is fixed at
// 0, since RunJob removes a job on its first run.
Json JobRecord(const std::string& id, const std::string& scriptId, const std::string& args,
               int64_t maxTry) {
  Json j = Json::object();
  j["JobId"] = id;
  j["ScriptId"] = scriptId;
  j["Args"] = args;
  j["CurrentRetryCount"] = 0;
  j["MaxTryCount"] = maxTry;
  return j;
}

// Queues jobs without running any of them; the client has to call run for each one. The size
// limits are checked for the whole batch before the first insert, while script names and arguments
// are checked job by job inside the loop.
Json PushByUserId(OpContext& ctx) {
  auto named = ctx.args.OptStr("userId");
  const Json* jobs = ctx.args.Raw("jobs");
  ctx.args.Done();
  RequireSelf(ctx, named, "pushByUserId");
  if (!jobs || !jobs->is_array() || jobs->empty()) Fail(ErrorCode::badRequest, "jobs");
  if (jobs->size() > kMaxJobsPerPush) Fail(ErrorCode::limitExceeded, "too many jobs");
  Stmt q = ctx.db.Prep("SELECT COUNT(*) FROM jobs WHERE user_id = ?");
  q.Args(ctx.userId);
  int64_t queued = q.Step() ? q.Int(0) : 0;
  // The size of the new batch is included, so the queue cannot pass kMaxQueued through a push.
  if (queued + int64_t(jobs->size()) > kMaxQueued) Fail(ErrorCode::limitExceeded, "queue full");
  Json items = Json::array();
  for (const auto& job : *jobs) {
    auto sid = GetString(job, "scriptId");
    auto argsText = GetString(job, "args");
    if (!job.is_object() || !sid || !argsText) Fail(ErrorCode::badRequest, "job");
    for (auto it = job.begin(); it != job.end(); ++it)
      if (it.key() != "scriptId" && it.key() != "args" && it.key() != "maxTryCount")
        Fail(ErrorCode::badRequest, "job key");
    // When there is no colon, rfind returns npos and adding 1 wraps to 0, so the whole string
    // becomes the script name. The next check rebuilds the full id from that name and compares it,
    // which rejects bare names and ids with a different prefix.
    std::string script = sid->substr(sid->rfind(':') + 1);
    if (*sid != ResourceId("master", "script", script) || !Pushable(script))
      Fail(ErrorCode::forbidden, "script");
    JsonLimits limits;
    // The size limit applies to the args text of a single job, before it is parsed in full and
    // handed to CheckJob.
    limits.maxBytes = 64 * 1024;
    auto args = ParseLimited(*argsText, limits);
    if (!args || !args->is_object()) Fail(ErrorCode::badRequest, "args");
    std::string canonical = CheckJob(ctx, script, *args);
    std::string id = ctx.svc.NewId();
    Stmt s = ctx.db.Prep(
        "INSERT INTO jobs(job_id, user_id, script_id, args, max_try, created_at) VALUES(?, ?, ?, ?, 1, ?)");
    // The literal 1 for max_try in the statement has to agree with the 1 passed to JobRecord
    // below, or the client would be told a different limit from the one stored.
    s.Args(id, ctx.userId, *sid, canonical, ctx.now).Run();
    items.push_back(JobRecord(id, *sid, canonical, 1));
  }
  Json out = ListOf(std::move(items));
  out["AutoRun"] = false;
  return out;
}

// ---- scripts ----------------------------------------------------------------------------

// Cap bookkeeping: true when `amount` more still fits under `cap` in the window; records it.
bool TakeCap(OpContext& ctx, const std::string& key, int64_t windowStart, int64_t amount,
             int64_t cap) {
  // A cap of zero or less means unlimited, and nothing is recorded. With a cap of 10 and 7 used,
  // an amount of 3 is accepted and brings the total to 10. An amount of 4 is refused without being
  // recorded, so a later 3 still fits.
  if (cap <= 0) return true;
  Stmt s = ctx.db.Prep("SELECT used FROM quota WHERE key = ? AND window_start = ?");
  s.Args(key, windowStart);
  int64_t used = s.Step() ? s.Int(0) : 0;
  if (used + amount > cap) return false;
  QuotaAdd(ctx.db, key, windowStart, amount);
  return true;
}

// The start of the day is part of the quota lookup, so a daily cap needs no reset: a new day has
// no row yet and TakeCap starts from 0.
int64_t Day(OpContext& ctx) { return WindowStart(ctx.now, kMsPerDay); }

Json CounterResult(const std::string& ns, const std::string& name, int64_t value) {
  Json r = Json::object();
  r["namespaceName"] = ns;
  r["counterName"] = name;
  r["counterValue"] = value;
  return r;
}

Json ItemsResult(Json items) {
  Json r = Json::object();
  r["items"] = std::move(items);
  return r;
}

// Erases the user's own rows but keeps journal, audit and receipts under a replacement id. That id
// is derived from a hash of the user id, so the rows kept in the three tables can still be matched
// with each other. A new table that holds user data must be added here too.
void DeleteUser(OpContext& ctx, const std::string& user) {
  std::string anon = "deleted:" + crypto::Sha256Hex(user).substr(0, 16);
  // The numbered parameter ?1 lets one bound value serve both columns in the friend and block
  // tables, so rows where the user is the other party go as well. Ranking rows marked is_npc are
  // left in place.
  static constexpr std::string_view kDeletes[] = {
      "DELETE FROM accounts WHERE user_id = ?1",
      "DELETE FROM takeover WHERE user_id = ?1",
      "DELETE FROM sessions WHERE user_id = ?1",
      "DELETE FROM gateway_tokens WHERE user_id = ?1",
      "DELETE FROM friend_requests WHERE from_user = ?1 OR to_user = ?1",
      "DELETE FROM friends WHERE user_id = ?1 OR friend_id = ?1",
      "DELETE FROM blocks WHERE user_id = ?1 OR target_id = ?1",
      "DELETE FROM profiles WHERE user_id = ?1",
      "DELETE FROM inbox_messages WHERE user_id = ?1",
      "DELETE FROM global_received WHERE user_id = ?1",
      "DELETE FROM item_sets WHERE user_id = ?1",
      "DELETE FROM wallets WHERE user_id = ?1",
      "DELETE FROM limit_counters WHERE user_id = ?1",
      "DELETE FROM mission_counters WHERE user_id = ?1",
      "DELETE FROM mission_received WHERE user_id = ?1",
      "DELETE FROM exp_statuses WHERE user_id = ?1",
      "DELETE FROM ranking_scores WHERE user_id = ?1 AND is_npc = 0",
      "DELETE FROM dictionary_entries WHERE user_id = ?1",
      "DELETE FROM forms WHERE user_id = ?1",
      "DELETE FROM jobs WHERE user_id = ?1",
      "DELETE FROM stamp_sheets WHERE user_id = ?1",
      "DELETE FROM version_accepts WHERE user_id = ?1",
      "DELETE FROM ledger WHERE principal = ?1",
  };
  for (auto sql : kDeletes) ctx.db.Prep(sql).Args(user).Run();
  ctx.db.Prep("UPDATE journal SET user_id = ?2 WHERE user_id = ?1").Args(user, anon).Run();
  ctx.db.Prep("UPDATE audit SET user_id = ?2 WHERE user_id = ?1").Args(user, anon).Run();
  ctx.db.Prep("UPDATE receipts SET user_id = ?2 WHERE user_id = ?1").Args(user, anon).Run();
  // The user is only noted here. RunJob empties this list when it rolls back after an OpError or a
  // forced status, so an undone deletion does not leave the user on it.
  ctx.closeUsers.push_back(user);
}

// Models and rules are looked up again instead of relying on the checks made at push, since the
// job may have waited in the queue. A job over its cap returns the current values as a normal
// result, while a real error throws and RunJob undoes whatever the script had written.
Json RunScript(OpContext& ctx, const std::string& script, const Json& args) {
  const JobRules& rules = ctx.md.jobs;
  const std::string& user = ctx.userId;
  std::string ref = "job:" + script;
  if (script == "AcquireItem") {
    std::string name = args["itemName"].get<std::string>();
    int64_t count = args["acquireCount"].get<int64_t>();
    const GrantRule* r = rules.Find(rules.acquireItem, "", name);
    const InventoryModel* inv = ctx.md.FindInventory("Item");
    const ItemModel* m = inv ? inv->Find(name) : nullptr;
    if (!r || !m) Fail(ErrorCode::badRequest, "item");
    // A count above maxPerJob is only possible for debug jobs. With maxPerJob 5, a debug job for
    // 20 skips TakeCap altogether, so it neither obeys nor uses up the daily cap.
    bool debugGrant = count > r->maxPerJob;
    if (debugGrant && !ctx.debugJobs) Fail(ErrorCode::forbidden, "debug grant");
    // Read before the cap check so that a refused job can still report the unchanged count.
    grants::ItemState st = grants::GetItem(ctx, user, inv->name, m->name);
    if (debugGrant || TakeCap(ctx, "job:AcquireItem:" + name + ":" + user, Day(ctx), count, r->perDay))
      st = grants::GrantItem(ctx, user, *inv, *m, count, grants::GrantKind::Other, ref);
    Json it = Json::object();
    it["itemName"] = name;
    it["count"] = st.count;
    return ItemsResult(Json::array({it}));
  }
  if (script == "ConsumeItems") {
    const InventoryModel* inv = ctx.md.FindInventory(args["inventoryName"].get<std::string>());
    if (!inv) Fail(ErrorCode::badRequest, "inventory");
    Json items = Json::array();
    // Entries are processed in list order. If a later item is unknown, Fail throws and the
    // savepoint in RunJob also takes back the entries already consumed.
    for (const auto& e : args["items"]) {
      const ItemModel* m = inv->Find(e["itemName"].get<std::string>());
      if (!m) Fail(ErrorCode::badRequest, "item");
      grants::ItemState st =
          grants::ConsumeUpTo(ctx, user, *inv, *m, e["count"].get<int64_t>(), ref);
      Json it = Json::object();
      it["itemName"] = m->name;
      it["count"] = st.count;
      items.push_back(it);
    }
    return ItemsResult(std::move(items));
  }
  if (script == "AddMissionCounter") {
    std::string ns = args["namespaceName"].get<std::string>();
    std::string name = args["counterName"].get<std::string>();
    int64_t value = args["value"].get<int64_t>();
    const CounterModel& c = MissionCounter(ctx, ns, name);
    const GrantRule* r = rules.Find(rules.addMissionCounter, ns, name);
    if (!r) Fail(ErrorCode::badRequest, "counter");
    bool ok = true;
    // The period quota adds a suffix to this key. Without it, a period and a day that begin at the
    // same moment would share one quota row and count every amount twice.
    std::string key = "job:AddMissionCounter:" + ns + ":" + name + ":" + user;
    if (r->perPeriod > 0) ok &= TakeCap(ctx, key + ":period", PeriodStart(c.reset, ctx.now), value, r->perPeriod);
    // Reached only if the period cap allowed the amount, so a job refused there leaves the daily
    // quota untouched.
    if (ok && r->perDay > 0) ok &= TakeCap(ctx, key, Day(ctx), value, r->perDay);
    int64_t v = ok ? grants::MissionAdd(ctx, user, ns, c, value, ref)
                   : grants::MissionValue(ctx, user, ns, c);
    return CounterResult(ns, name, v);
  }
  if (script == "SetMissionCounter") {
    std::string ns = args["namespaceName"].get<std::string>();
    std::string name = args["counterName"].get<std::string>();
    int64_t value = args["value"].get<int64_t>();
    const CounterModel& c = MissionCounter(ctx, ns, name);
    const GrantRule* r = rules.Find(rules.setMissionCounter, ns, name);
    if (!r) Fail(ErrorCode::badRequest, "counter");
    int64_t old = grants::MissionValue(ctx, user, ns, c);
    int64_t target = old;
    if (r->mode == "bits") {
      // In bits mode the value is a set of flags that can be added but not cleared. With old 1,
      // value 6 and max 3, the mask leaves 2 and the target becomes 3.
      target = old | (value & r->max);
    } else {
      int64_t capped = std::min(value, r->max);
      if (!r->starsOf.empty()) {
        // A stage's star total can never exceed the stars its levels hold.
        int stage = std::atoi(r->starsOf.c_str() + 5);
        int64_t stars = 0;
        for (int level = (stage - 1) * 15 + 1; level <= stage * 15; ++level) {
          const MissionNamespace* mn = ctx.md.FindMission(ns);
          const CounterModel* lc = mn ? mn->FindCounter("level" + std::to_string(level)) : nullptr;
          // The lowest three bits of a level counter each stand for one star, so a value of 5 adds
          // 2 stars and a stage can reach 45. Levels without a counter in the master data add
          // nothing.
          if (lc) stars += std::popcount(uint64_t(grants::MissionValue(ctx, user, ns, *lc) & 7));
        }
        capped = std::min(capped, stars);
      }
      // Keeps the counter from going down. With old 30, a requested 40, max 45 and 33 stars held,
      // the target is 33; with only 28 stars held it stays at 30.
      target = std::max(old, capped);
    }
    int64_t v = grants::MissionRaiseTo(ctx, user, ns, c, target, ref);
    return CounterResult(ns, name, v);
  }
  if (script == "AddExp") {
    const ExperienceModel* model = ctx.md.FindExperience(args["experienceName"].get<std::string>());
    std::string season = args["propertyId"].get<std::string>();
    int64_t value = args["expValue"].get<int64_t>();
    if (!model) Fail(ErrorCode::badRequest, "experience");
    grants::ExpStatus st = grants::GetExp(ctx, user, *model, season);
    // The season is tested first, so a job that arrives after the season has closed does not use
    // up any of the daily experience cap. In both refused cases st still holds the status read
    // above.
    if (SeasonOpen(ctx, season) &&
        TakeCap(ctx, "job:AddExp:" + user, Day(ctx), value, rules.expPerDay)) {
      st = grants::AddExp(ctx, user, *model, season, value, ref);
      // Copies the new rank into a mission counter named after the experience model and the
      // season, joined by an underscore. When the master data has no such counter, the step is
      // skipped and the experience still counts.
      if (const MissionNamespace* mn = ctx.md.FindMission("master"))
        if (const CounterModel* c = mn->FindCounter(model->name + "_" + season))
          grants::MissionRaiseTo(ctx, user, "master", *c, st.rank, ref);
    }
    Json r = Json::object();
    r["rankValue"] = st.rank;
    r["expValue"] = st.exp;
    return r;
  }
  if (script == "DeleteLimitCounter") {
    if (!ctx.debugJobs) Fail(ErrorCode::forbidden, "debug job");
    const LimitModel* lm = ctx.md.FindLimit(args["limitName"].get<std::string>());
    if (!lm) Fail(ErrorCode::badRequest, "limit");
    grants::ResetLimitCounter(ctx, user, *lm, args["counterName"].get<std::string>(), ref);
    return Json::object();
  }
  if (script == "DrawLottery") {
    std::string name = args["lotteryName"].get<std::string>();
    int64_t count = args["count"].get<int64_t>();
    const LotteryModel* l = ctx.md.FindLottery(name);
    const GrantRule* r = rules.Find(rules.drawLottery, "", name);
    if (!l || !r) Fail(ErrorCode::badRequest, "lottery");
    // Over the cap the answer is an empty item list, which has the same shape as a draw without
    // prizes, and nothing is drawn.
    if (!TakeCap(ctx, "job:DrawLottery:" + name + ":" + user, Day(ctx), count, r->perDay))
      return ItemsResult(Json::array());
    return grants::Draw(ctx, user, *l, count, ref);
  }
  if (script == "DeleteAccount") {
    DeleteUser(ctx, user);
    return Json::object();
  }
  Fail(ErrorCode::badRequest, "unknown script");
}

// Maps a script error to the StatusCode inside the job result; the run call itself still returns
// normally. Clashes with the current state or a limit become 409, faulty requests 400, and codes
// not listed here 500.
int StatusFor(ErrorCode code) {
  switch (code) {
    case ErrorCode::conflict:
    case ErrorCode::duplicate:
    case ErrorCode::insufficient:
    case ErrorCode::limitExceeded:
      return 409;
    case ErrorCode::badRequest:
    case ErrorCode::notFound:
    case ErrorCode::forbidden:
      return 400;
    default:
      return 500;
  }
}

// Runs one job per call, the one with the lowest seq for this user. The client repeats the call
// until IsLastJob is true.
Json RunJob(OpContext& ctx) {
  ctx.args.Done();
  Stmt s = ctx.db.Prep(
      "SELECT seq, job_id, script_id, args, max_try, report, stored_status, stored_result "
      "FROM jobs WHERE user_id = ? ORDER BY seq LIMIT 1");
  s.Args(ctx.userId);
  Json out = Json::object();
  if (!s.Step()) {
    // With an empty queue the answer holds only this flag, without Item or Result.
    out["IsLastJob"] = true;
    return out;
  }
  int64_t seq = s.Int(0);
  // The columns are copied into local strings before the row is deleted, as they are needed later
  // for the script and for the answer.
  std::string jobId = s.Text(1), scriptId = s.Text(2), argsText = s.Text(3);
  int64_t maxTry = s.Int(4);
  bool report = s.Int(5) != 0;
  int64_t storedStatus = s.Int(6);
  std::string storedResult = s.Text(7);
  ctx.db.Prep("DELETE FROM jobs WHERE seq = ?").Args(seq).Run();  // consumed whatever happens

  int64_t status = 200;
  std::string resultText;
  // A report row already carries its status and result, so they are passed on and no script runs.
  if (report) {
    status = storedStatus;
    resultText = storedResult;
  } else {
    std::string script = scriptId.substr(scriptId.rfind(':') + 1);
    auto args = ParseJson(argsText);
    // The savepoint opens after the job row was deleted. Rolling back to it undoes the work of the
    // script but does not put the job back in the queue.
    ctx.db.Exec("SAVEPOINT script");
    try {
      if (!args) Fail(ErrorCode::badRequest, "stored args");
      Json result = RunScript(ctx, script, *args);
      // A forced status discards everything the script did, including quota use and users noted
      // for closing, and answers with an empty object in place of the real result.
      if (ctx.jobStatusFault) {
        status = *ctx.jobStatusFault;
        ctx.db.Exec("ROLLBACK TO script");
        ctx.closeUsers.clear();
        resultText = "{}";
      } else {
        resultText = Dump(result);
      }
      ctx.db.Exec("RELEASE script");
    } catch (const OpError& e) {
      // In SQLite, ROLLBACK TO undoes the changes but leaves the savepoint open, so RELEASE has to
      // follow to close it.
      ctx.db.Exec("ROLLBACK TO script");
      ctx.db.Exec("RELEASE script");
      ctx.closeUsers.clear();
      status = StatusFor(e.code);
      Json err = Json::object();
      err["error"] = ErrorCodeName(e.code);
      resultText = Dump(err);
    } catch (const nlohmann::json::exception&) {
      // Reached when a stored argument has a type that get cannot convert, for example text where
      // a number is expected. The job then ends as a 400 result instead of failing the whole call.
      ctx.db.Exec("ROLLBACK TO script");
      ctx.db.Exec("RELEASE script");
      status = 400;
      resultText = "{\"error\":\"badRequest\"}";
    }
  }
  // Counted after the script has run, so the answer reflects what it did to the queue. After
  // DeleteAccount the user's jobs are gone and the flag is true.
  Stmt left = ctx.db.Prep("SELECT COUNT(*) FROM jobs WHERE user_id = ?");
  left.Args(ctx.userId);
  bool last = !(left.Step() && left.Int(0) > 0);
  Json result = Json::object();
  result["TryNumber"] = 1;
  result["StatusCode"] = status;
  result["Result"] = resultText;
  out["Item"] = JobRecord(jobId, scriptId, argsText, maxTry);
  out["Result"] = result;
  out["IsLastJob"] = last;
  return out;
}

Json RunStamp(OpContext& ctx) {
  std::string sheet = ctx.args.Str("stampSheet");
  std::string keyId = ctx.args.Str("keyId");
  ctx.args.Done();
  return RunStampSheet(ctx, sheet, keyId);
}

}  // namespace

// All three need a session, because the handlers act on ctx.userId and RunJob takes no arguments
// that could name a user.
void RegisterJobOps(OpRegistry& r) {
  r.Add({"jobQueue", "pushByUserId", Access::Session, true, {"master"}, PushByUserId});
  r.Add({"jobQueue", "run", Access::Session, true, {"master"}, RunJob});
  r.Add({"distributor", "runStampSheet", Access::Session, true, {"master"}, RunStamp});
}

}  // namespace svc::backend
