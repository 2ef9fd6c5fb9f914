/*
 * Operates a running service for tests and operators. The setters pass straight to Service, while
 * backup and the inspection methods borrow a connection from its pool and talk to SQLite directly.
 * Handle is the JSON entry: it picks a method by operation name, turns the body into arguments and
 * reports failure through its ok flag. Checksum hashes what Inspect returns, so a change to the
 * queries there can change the digests as well.
 */
#include "services/backend/control.h"

#include <sqlite3.h>

#include <map>

#include "services/backend/crypto.h"
#include "services/backend/database.h"
#include "services/backend/service.h"

namespace svc::backend {

int Control::AddFault(const FaultRule& rule) { return svc_.faults().Add(rule); }
void Control::ClearFaults() { svc_.faults().Clear(); }

bool Control::SetClock(int64_t ms) {
  auto clock = svc_.clockPtr();
  if (auto* m = dynamic_cast<ManualClock*>(clock.get())) {
    m->Set(ms);
    return true;
  }
  if (auto* s = dynamic_cast<SystemClock*>(clock.get())) {
    // NowMs includes the offset, so it is cleared first to read the bare system time. With the
    // system at 1000 and a target of 5000 the offset becomes 4000, and time runs on from there.
    s->SetOffset(0);
    s->SetOffset(ms - s->NowMs());
    return true;
  }
  return false;
}

bool Control::AdvanceClock(int64_t ms) {
  auto clock = svc_.clockPtr();
  if (auto* m = dynamic_cast<ManualClock*>(clock.get())) {
    m->Advance(ms);
    return true;
  }
  if (auto* s = dynamic_cast<SystemClock*>(clock.get())) {
    s->SetOffset(s->offset() + ms);
    return true;
  }
  return false;
}

void Control::SetMaintenance(std::optional<bool> enable) { svc_.SetMaintenance(enable); }
void Control::SetUserDataVersion(int64_t version) { svc_.SetUserDataVersion(version); }
void Control::SetDebugJobs(bool on) { svc_.SetDebugJobs(on); }
void Control::SetDrawSeed(std::optional<uint64_t> seed) { svc_.SetDrawSeed(seed); }
bool Control::Reload(std::string* error) { return svc_.Reload(error); }

// Copies the database through SQLite's online backup interface. Failures, DbError included, come
// back as false, with a message when error is non-null.
bool Control::Backup(const std::string& path, std::string* error) {
  try {
    auto lease = svc_.pool().Acquire();
    sqlite3* dest = nullptr;
    if (sqlite3_open(path.c_str(), &dest) != SQLITE_OK) {
      if (error) *error = "cannot open backup file";
      // sqlite3_open may hand back a handle even when it fails, and that handle still has to be
      // closed.
      sqlite3_close(dest);
      return false;
    }
    sqlite3_backup* b = sqlite3_backup_init(dest, "main", lease->raw(), "main");
    // Stays an error if sqlite3_backup_init returns null, so the check below covers that case too.
    int rc = SQLITE_ERROR;
    if (b) {
      // A page count of -1 copies all remaining pages in one call; a full copy ends in
      // SQLITE_DONE, not SQLITE_OK.
      rc = sqlite3_backup_step(b, -1);
      // Finishing releases the backup's hold on dest, which sqlite3_close needs before it can
      // close the connection.
      sqlite3_backup_finish(b);
    }
    sqlite3_close(dest);
    if (rc != SQLITE_DONE) {
      if (error) *error = "backup failed";
      return false;
    }
    return true;
  } catch (const DbError& e) {
    if (error) *error = e.what();
    return false;
  }
}

namespace {

// Returns one array per row with each column read as text, numbers included. The columns argument
// must match the SELECT list, and user fills the single placeholder.
Json Rows(Db& db, std::string_view sql, const std::string& user, int columns) {
  Json rows = Json::array();
  Stmt s = db.Prep(sql);
  s.Args(user);
  while (s.Step()) {
    Json row = Json::array();
    for (int c = 0; c < columns; ++c) row.push_back(s.Text(c));
    rows.push_back(row);
  }
  return rows;
}

}  // namespace

// Each query has an ORDER BY so that equal states list their rows in the same order, which
// Checksum relies on.
Json Control::Inspect(const std::string& userId) {
  Json out = Json::object();
  auto lease = svc_.pool().Acquire();
  Db& db = *lease;
  out["wallets"] = Rows(db, "SELECT slot, paid, free FROM wallets WHERE user_id = ? ORDER BY slot", userId, 3);
  out["items"] = Rows(db,
                      "SELECT inventory, item_name, count, expires_at FROM item_sets WHERE user_id = ? "
                      "ORDER BY inventory, item_name",
                      userId, 4);
  out["limits"] = Rows(db,
                       "SELECT limit_name, counter_name, count, period_start FROM limit_counters "
                       "WHERE user_id = ? ORDER BY limit_name, counter_name",
                       userId, 4);
  out["missions"] = Rows(db,
                         "SELECT ns, counter_name, value, period_start FROM mission_counters WHERE "
                         "user_id = ? ORDER BY ns, counter_name",
                         userId, 4);
  out["received"] = Rows(db,
                         "SELECT ns, group_name, task_name FROM mission_received WHERE user_id = ? "
                         "ORDER BY ns, group_name, task_name",
                         userId, 3);
  out["experience"] = Rows(db,
                           "SELECT experience_name, property_id, exp, rank FROM exp_statuses WHERE "
                           "user_id = ? ORDER BY experience_name, property_id",
                           userId, 4);
  out["forms"] = Rows(db, "SELECT mold, idx, slots FROM forms WHERE user_id = ? ORDER BY mold, idx", userId, 3);
  out["entries"] = Rows(db, "SELECT name FROM dictionary_entries WHERE user_id = ? ORDER BY name", userId, 1);
  out["jobs"] = Rows(db, "SELECT script_id, args, report FROM jobs WHERE user_id = ? ORDER BY seq", userId, 3);
  out["scores"] = Rows(db,
                       "SELECT category, score FROM ranking_scores WHERE user_id = ? ORDER BY category",
                       userId, 2);
  out["messages"] = Rows(db,
                         "SELECT ns, is_read, metadata FROM inbox_messages WHERE user_id = ? "
                         "ORDER BY ns, received_at, message_id",
                         userId, 3);
  out["receipts"] = Rows(db, "SELECT transaction_id, product_id FROM receipts WHERE user_id = ? ORDER BY transaction_id", userId, 2);
  return out;
}

std::string Control::Checksum(const std::string& userId) {
  Json state = Inspect(userId);
  state.erase("jobs");  // queued work is not owned state
  return crypto::Sha256Hex(Dump(state));
}

// Compares the journal's summed deltas with the stored values, in both directions, under keys of
// the form kind/first:second. Deltas of 30 and 10 on the paid balance of slot 1 give 40 at
// wallet/1:paid; if the row holds 50, the mismatch reads "wallet/1:paid journal 40 stored 50".
JournalCheck Control::CheckJournal(const std::string& userId) {
  JournalCheck check;
  auto lease = svc_.pool().Acquire();
  Db& db = *lease;
  std::map<std::string, int64_t> sums, stored;
  {
    // Other kinds are left out because no stored values are gathered for them below, so a non-zero
    // sum would count as a mismatch.
    Stmt s = db.Prep(
        "SELECT kind, key, SUM(delta) FROM journal WHERE user_id = ? AND kind IN "
        "('wallet', 'item', 'limit', 'mission', 'exp') GROUP BY kind, key");
    s.Args(userId);
    while (s.Step()) sums[s.Text(0) + "/" + s.Text(1)] = s.Int(2);
  }
  {
    Stmt s = db.Prep("SELECT slot, paid, free FROM wallets WHERE user_id = ?");
    s.Args(userId);
    while (s.Step()) {
      stored["wallet/" + s.Text(0) + ":paid"] = s.Int(1);
      stored["wallet/" + s.Text(0) + ":free"] = s.Int(2);
    }
  }
  // The first two columns must form the same key text the journal uses, and the third is the
  // value. If the texts differ, one value can be reported twice, once by each loop below.
  auto collect = [&](std::string_view sql, const char* kind) {
    Stmt s = db.Prep(sql);
    s.Args(userId);
    while (s.Step()) stored[std::string(kind) + "/" + s.Text(0) + ":" + s.Text(1)] = s.Int(2);
  };
  collect("SELECT inventory, item_name, count FROM item_sets WHERE user_id = ?", "item");
  collect("SELECT limit_name, counter_name, count FROM limit_counters WHERE user_id = ?", "limit");
  collect("SELECT ns, counter_name, value FROM mission_counters WHERE user_id = ?", "mission");
  collect("SELECT experience_name, property_id, exp FROM exp_statuses WHERE user_id = ?", "exp");
  for (const auto& [key, value] : stored) {
    // A key without journal entries counts as a sum of 0, so a row holding 0 is still consistent.
    int64_t sum = sums.count(key) ? sums[key] : 0;
    if (sum != value) {
      check.consistent = false;
      check.mismatches.push_back(key + " journal " + std::to_string(sum) + " stored " +
                                 std::to_string(value));
    }
  }
  // The loop above cannot see journal keys that have no row. A sum of 0 passes, as when 3 items
  // were gained and spent and no row remains.
  for (const auto& [key, sum] : sums)
    if (!stored.count(key) && sum != 0) {
      check.consistent = false;
      check.mismatches.push_back(key + " journal " + std::to_string(sum) + " without a row");
    }
  return check;
}

int64_t Control::AuditCount(const std::string& userId, const std::string& kind) {
  auto lease = svc_.pool().Acquire();
  Stmt s = lease->Prep("SELECT COUNT(*) FROM audit WHERE user_id = ? AND kind = ?");
  s.Args(userId, kind);
  return s.Step() ? s.Int(0) : 0;
}

Json Control::Handle(const std::string& op, const Json& body, bool* ok) {
  *ok = true;
  Json out = Json::object();
  auto fail = [&](const std::string& why) {
    *ok = false;
    Json e = Json::object();
    e["error"] = why;
    return e;
  };
  if (op == "faults") {
    const Json* rules = body.contains("rules") ? &body["rules"] : nullptr;
    if (!rules || !rules->is_array()) return fail("rules must be an array");
    Json ids = Json::array();
    for (const auto& r : *rules) {
      std::string why;
      auto rule = FaultRuleFromJson(r, &why);
      if (!rule) return fail(why);
      ids.push_back(AddFault(*rule));
    }
    out["ids"] = ids;
    return out;
  }
  if (op == "clearFaults") {
    ClearFaults();
    return out;
  }
  if (op == "clock") {
    auto set = GetInt(body, "setMs");
    auto advance = GetInt(body, "advanceMs");
    // setMs takes precedence: once SetClock succeeds, advanceMs is ignored. The tests are for
    // presence, so a value of 0 is valid.
    bool done = (set && SetClock(*set)) || (advance && AdvanceClock(*advance));
    if (!done) return fail("clock not settable or no value");
    out["nowMs"] = svc_.clock().NowMs();
    return out;
  }
  if (op == "maintenance") {
    // An empty optional is passed on as it is, not turned into false as debugJobs does.
    auto enable = GetBool(body, "enable");
    SetMaintenance(enable);
    return out;
  }
  if (op == "userDataVersion") {
    auto v = GetInt(body, "version");
    if (!v) return fail("version missing");
    SetUserDataVersion(*v);
    return out;
  }
  if (op == "debugJobs") {
    SetDebugJobs(GetBool(body, "enable").value_or(false));
    return out;
  }
  if (op == "drawSeed") {
    auto seed = GetInt(body, "seed");
    // The cast keeps the bit pattern, so a seed of -1 becomes 18446744073709551615. Without a seed
    // an empty optional is passed.
    SetDrawSeed(seed ? std::optional<uint64_t>(uint64_t(*seed)) : std::nullopt);
    return out;
  }
  if (op == "reload") {
    std::string why;
    if (!Reload(&why)) return fail(why);
    return out;
  }
  if (op == "inspect") {
    auto user = GetString(body, "userId");
    if (!user) return fail("userId missing");
    out = Inspect(*user);
    JournalCheck j = CheckJournal(*user);
    out["journalConsistent"] = j.consistent;
    return out;
  }
  if (op == "backup") {
    auto path = GetString(body, "path");
    std::string why;
    if (!path || !Backup(*path, &why)) return fail(path ? why : "path missing");
    return out;
  }
  return fail("unknown control operation");
}

}  // namespace svc::backend
