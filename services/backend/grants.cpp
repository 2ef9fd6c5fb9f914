/*
 * Reads and changes what a user holds: coins, items, limit and mission counters, experience and
 * mission receipts. Callers use the typed functions directly, or hand an action name and a JSON
 * request to ApplyAcquire or ApplyConsume, which resolve the master data, scale amounts by units
 * and call those same functions. Changes of amounts are journalled under the caller's ref. Fail
 * does not return, and nothing here opens a transaction or undoes earlier writes, so a caller that
 * chains steps must run them in one transaction to keep them all or none.
 */
#include "services/backend/grants.h"

#include <algorithm>
#include <charconv>

#include "services/backend/crypto.h"
#include "services/backend/periods.h"
#include "services/backend/service.h"

namespace svc::backend::grants {
namespace {

// A zero delta leaves no row, so callers can log both halves of a split, or a reset of an empty
// counter, without testing first.
void Journal(OpContext& ctx, const std::string& user, const char* kind, const std::string& key,
             int64_t delta, const std::string& ref) {
  if (delta == 0) return;
  Stmt s = ctx.db.Prep(
      "INSERT INTO journal(user_id, kind, key, delta, at, ref) VALUES(?, ?, ?, ?, ?, ?)");
  s.Args(user, std::string_view(kind), key, delta, ctx.now, ref).Run();
}

// Makes sure a row exists, so that in Deposit an update that changes nothing can only mean a full
// wallet. OR IGNORE relies on a unique key over user and slot to leave existing balances alone.
void EnsureWallet(OpContext& ctx, const std::string& user, int slot) {
  Stmt s = ctx.db.Prep(
      "INSERT OR IGNORE INTO wallets(user_id, slot, paid, free, updated_at) VALUES(?, ?, 0, 0, ?)");
  s.Args(user, slot, ctx.now).Run();
}

}  // namespace

// Takes a JSON integer or a string that is an integer from end to end: "12" gives 12 and "-3"
// gives -3, while "12a", " 12", an empty string, 1.5 and a string too large for 64 bits give
// nothing. Negative values pass, so range checks stay with the callers.
std::optional<int64_t> ReqInt(const Json& request, const char* key) {
  if (!request.is_object()) return std::nullopt;
  auto it = request.find(key);
  if (it == request.end()) return std::nullopt;
  if (it->is_number_integer()) return it->get<int64_t>();
  if (it->is_string()) {
    const auto& s = it->get_ref<const std::string&>();
    int64_t v = 0;
    auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    if (ec == std::errc() && p == s.data() + s.size() && !s.empty()) return v;
  }
  return std::nullopt;
}

// ---- wallet -----------------------------------------------------------------------------

Wallet GetWallet(OpContext& ctx, const std::string& user, int slot) {
  Stmt s = ctx.db.Prep("SELECT paid, free, updated_at FROM wallets WHERE user_id = ? AND slot = ?");
  s.Args(user, slot);
  Wallet w;
  // Reading creates no row; a user without one gets a default Wallet.
  if (s.Step()) w = {s.Int(0), s.Int(1), s.Int(2)};
  return w;
}

Wallet Deposit(OpContext& ctx, const std::string& user, int slot, int64_t count, bool paid,
               const std::string& ref) {
  // Bounding count first also keeps the additions in the SQL far from overflow.
  if (count < 0 || count > kWalletMax) Fail(ErrorCode::badRequest, "deposit out of range");
  EnsureWallet(ctx, user, slot);
  Stmt s = ctx.db.Prep(
      paid ? "UPDATE wallets SET paid = paid + ?1, updated_at = ?2 WHERE user_id = ?3 AND slot = "
             "?4 AND paid + ?1 <= 99999999"
           : "UPDATE wallets SET free = free + ?1, updated_at = ?2 WHERE user_id = ?3 AND slot = "
             "?4 AND free + ?1 <= 99999999");
  s.Args(count, ctx.now, user, slot).Run();
  // The WHERE clause refuses a deposit that would pass the cap: with 99999990 held, 9 fits, while
  // 10 changes no row and ends here. Paid and free coins are capped separately, and the cap is a
  // literal in the SQL that does not follow kWalletMax. The change count belongs to the last
  // statement, so no other write may come in between.
  if (ctx.db.Changes() != 1) Fail(ErrorCode::limitExceeded, "wallet full");
  Journal(ctx, user, "wallet", std::to_string(slot) + (paid ? ":paid" : ":free"), count, ref);
  return GetWallet(ctx, user, slot);
}

Wallet Withdraw(OpContext& ctx, const std::string& user, int slot, int64_t count, bool paidOnly,
                const std::string& ref) {
  if (count < 0 || count > kWalletMax) Fail(ErrorCode::badRequest, "withdraw out of range");
  Wallet w = GetWallet(ctx, user, slot);
  // Free coins go first and paid coins cover the rest: with 30 free and 50 paid, a count of 40
  // takes 30 and 10. With paidOnly the same 40 all come from paid, and free coins do not help.
  int64_t fromFree = paidOnly ? 0 : std::min(w.free, count);
  int64_t fromPaid = count - fromFree;
  if (fromPaid > w.paid) Fail(ErrorCode::insufficient, "not enough coins");
  // The balances are tested again inside the update, so neither can drop below zero even if the
  // values read above are out of date.
  Stmt s = ctx.db.Prep(
      "UPDATE wallets SET free = free - ?1, paid = paid - ?2, updated_at = ?3 "
      "WHERE user_id = ?4 AND slot = ?5 AND free >= ?1 AND paid >= ?2");
  s.Args(fromFree, fromPaid, ctx.now, user, slot).Run();
  if (ctx.db.Changes() != 1) Fail(ErrorCode::insufficient, "not enough coins");
  // Each pocket is logged under its own key, matching the keys Deposit uses; a pocket that gave
  // nothing leaves no row.
  Journal(ctx, user, "wallet", std::to_string(slot) + ":free", -fromFree, ref);
  Journal(ctx, user, "wallet", std::to_string(slot) + ":paid", -fromPaid, ref);
  return GetWallet(ctx, user, slot);
}

// ---- items ------------------------------------------------------------------------------

namespace {

struct ItemRow {
  bool exists = false;
  int64_t count = 0, expiresAt = 0;
  std::string id;
};

// Returns the row as stored, expired or not, so callers have to test Live themselves. A missing
// row has exists false and an empty id.
ItemRow ReadItem(OpContext& ctx, const std::string& user, const std::string& inv,
                 const std::string& item) {
  Stmt s = ctx.db.Prep(
      "SELECT count, expires_at, item_set_id FROM item_sets "
      "WHERE user_id = ? AND inventory = ? AND item_name = ?");
  s.Args(user, inv, item);
  ItemRow r;
  if (s.Step()) r = {true, s.Int(0), s.Int(1), s.Text(2)};
  return r;
}

// An expiry of 0 means none. A stack that expires exactly at now is already gone.
bool Live(const ItemRow& r, int64_t now) { return r.expiresAt == 0 || r.expiresAt > now; }

// An expired row counts as nothing; it is emptied before it is written again.
ItemRow ReviveItem(OpContext& ctx, const std::string& user, const std::string& inv,
                   const std::string& item, const std::string& ref) {
  ItemRow r = ReadItem(ctx, user, inv, item);
  if (!r.exists) {
    // The id is made once, with the row. Expiry and consumption empty the row but do not delete
    // it, so the id stays the same through later grants.
    r.id = ResourceId("master", "itemSet", crypto::RandomHex(12));
    Stmt s = ctx.db.Prep(
        "INSERT INTO item_sets(user_id, inventory, item_name, count, expires_at, item_set_id, "
        "updated_at) VALUES(?, ?, ?, 0, 0, ?, ?)");
    s.Args(user, inv, item, r.id, ctx.now).Run();
    r.exists = true;
  } else if (!Live(r, ctx.now)) {
    Stmt s = ctx.db.Prep(
        "UPDATE item_sets SET count = 0, expires_at = 0, updated_at = ? "
        "WHERE user_id = ? AND inventory = ? AND item_name = ?");
    s.Args(ctx.now, user, inv, item).Run();
    // The lost count is logged as a change of its own, so the deltas under this key still add up
    // to the stored count.
    Journal(ctx, user, "item", inv + ":" + item, -r.count, ref + ":expired");
    // The copy must match the emptied row, because GrantItem works out room and expiry from it.
    r.count = 0;
    r.expiresAt = 0;
  }
  return r;
}

}  // namespace

ItemState GetItem(OpContext& ctx, const std::string& user, const std::string& inventory,
                  const std::string& item) {
  ItemRow r = ReadItem(ctx, user, inventory, item);
  // An expired stack is reported as empty but left in the table; ReviveItem clears it at the next
  // grant.
  if (!r.exists || !Live(r, ctx.now)) return {0, 0, r.id};
  return {r.count, r.expiresAt, r.id};
}

// Adds items within two ceilings, the model's stacking limit and then kItemMax. What does not fit
// is either refused or cut off and logged as "surplus", depending on kind and model. The returned
// count is the new total, so a caller cannot read from it alone how much was cut.
ItemState GrantItem(OpContext& ctx, const std::string& user, const InventoryModel& inv,
                    const ItemModel& item, int64_t count, GrantKind kind, const std::string& ref) {
  if (count < 0 || count > kItemMax) Fail(ErrorCode::badRequest, "grant out of range");
  // Has to run first: the UPDATE below needs a row, and an expired count must not take up room.
  ItemRow r = ReviveItem(ctx, user, inv.name, item.name, ref);
  int64_t add = count;
  if (r.count + add > item.stackingLimit) {
    // A shop purchase fails as a whole rather than lose part of what was bought. This test comes
    // before allowMultipleStacks, so the stacking limit binds shop grants of those items too.
    if (kind == GrantKind::Shop) Fail(ErrorCode::limitExceeded, "stacking limit");
    if (!item.allowMultipleStacks) {
      // With a limit of 100, 95 held and 10 granted, room is 5 and the other 5 are logged as
      // surplus. The max keeps room at 0 when the count is already above the limit, for example
      // where an earlier grant was allowed several stacks.
      int64_t room = std::max<int64_t>(0, item.stackingLimit - r.count);
      Journal(ctx, user, "surplus", inv.name + ":" + item.name, add - room, ref);
      add = room;
    }
  }
  // Items that may form several stacks skip the limit above but still stop here.
  if (r.count + add > kItemMax) {
    Journal(ctx, user, "surplus", inv.name + ":" + item.name, r.count + add - kItemMax, ref);
    add = kItemMax - r.count;
  }
  int64_t expires = r.expiresAt;
  // Times are in milliseconds, the model's lifetime in seconds. The later of a held stack's expiry
  // and a fresh one wins: at now 1000 with a lifetime of 60 seconds, a stack due at 90000 keeps
  // 90000, while an empty one gets 61000. A grant cut to nothing leaves the expiry unchanged.
  if (item.expiresInSeconds > 0 && add > 0)
    expires = std::max(r.count > 0 ? r.expiresAt : 0, ctx.now + item.expiresInSeconds * 1000);
  Stmt s = ctx.db.Prep(
      "UPDATE item_sets SET count = count + ?1, expires_at = ?2, updated_at = ?3 "
      "WHERE user_id = ?4 AND inventory = ?5 AND item_name = ?6 AND count + ?1 <= 99999999");
  s.Args(add, expires, ctx.now, user, inv.name, item.name).Run();
  if (ctx.db.Changes() != 1) Fail(ErrorCode::limitExceeded, "item count limit");
  Journal(ctx, user, "item", inv.name + ":" + item.name, add, ref);
  return {r.count + add, expires, r.id};
}

ItemState ConsumeItem(OpContext& ctx, const std::string& user, const InventoryModel& inv,
                      const ItemModel& item, int64_t count, const std::string& ref) {
  if (count < 0 || count > kItemMax) Fail(ErrorCode::badRequest, "consume out of range");
  ItemRow r = ReadItem(ctx, user, inv.name, item.name);
  // An expired stack cannot be spent, although its row may still show a count.
  if (!r.exists || !Live(r, ctx.now) || r.count < count)
    Fail(ErrorCode::insufficient, "not enough items");
  Stmt s = ctx.db.Prep(
      "UPDATE item_sets SET count = count - ?1, updated_at = ?2 "
      "WHERE user_id = ?3 AND inventory = ?4 AND item_name = ?5 AND count >= ?1");
  s.Args(count, ctx.now, user, inv.name, item.name).Run();
  if (ctx.db.Changes() != 1) Fail(ErrorCode::insufficient, "not enough items");
  Journal(ctx, user, "item", inv.name + ":" + item.name, -count, ref);
  // A stack used up keeps its row and expiry; GrantItem disregards that old expiry when the count
  // is 0.
  return {r.count - count, r.expiresAt, r.id};
}

// Takes what is there instead of failing: with 3 held and a count of 5, it consumes 3. If there is
// nothing to take, or count is not positive, neither the row nor the journal is touched.
ItemState ConsumeUpTo(OpContext& ctx, const std::string& user, const InventoryModel& inv,
                      const ItemModel& item, int64_t count, const std::string& ref) {
  ItemState cur = GetItem(ctx, user, inv.name, item.name);
  int64_t take = std::min(cur.count, count);
  if (take <= 0) return cur;
  return ConsumeItem(ctx, user, inv, item, take, ref);
}

// ---- limit counters ---------------------------------------------------------------------

int64_t LimitCount(OpContext& ctx, const std::string& user, const LimitModel& limit,
                   const std::string& counter) {
  Stmt s = ctx.db.Prep(
      "SELECT count, period_start FROM limit_counters "
      "WHERE user_id = ? AND limit_name = ? AND counter_name = ?");
  s.Args(user, limit.name, counter);
  if (!s.Step()) return 0;
  // A count from another period reads as 0 without being rewritten; PrepareLimitRow does that at
  // the next write.
  return s.Int(1) == PeriodStart(limit.reset, ctx.now) ? s.Int(0) : 0;
}

namespace {
// Leaves a row that belongs to the current period, which must happen before any update, because
// the UPDATE in CountUp does not look at period_start and would add to an old count. A counter
// left at 7 from an earlier period becomes 0 and is logged as -7 under ref plus ":reset".
void PrepareLimitRow(OpContext& ctx, const std::string& user, const LimitModel& limit,
                     const std::string& counter, const std::string& ref) {
  int64_t period = PeriodStart(limit.reset, ctx.now);
  Stmt s = ctx.db.Prep(
      "SELECT count, period_start FROM limit_counters "
      "WHERE user_id = ? AND limit_name = ? AND counter_name = ?");
  s.Args(user, limit.name, counter);
  std::string key = limit.name + ":" + counter;
  if (!s.Step()) {
    Stmt i = ctx.db.Prep(
        "INSERT INTO limit_counters(user_id, limit_name, counter_name, count, period_start, "
        "created_at, updated_at) VALUES(?, ?, ?, 0, ?, ?, ?)");
    i.Args(user, limit.name, counter, period, ctx.now, ctx.now).Run();
    return;
  }
  if (s.Int(1) != period) {
    int64_t old = s.Int(0);
    Stmt u = ctx.db.Prep(
        "UPDATE limit_counters SET count = 0, period_start = ?, created_at = ?, updated_at = ? "
        "WHERE user_id = ? AND limit_name = ? AND counter_name = ?");
    u.Args(period, ctx.now, ctx.now, user, limit.name, counter).Run();
    Journal(ctx, user, "limit", key, -old, ref + ":reset");
  }
}
}  // namespace

int64_t CountUp(OpContext& ctx, const std::string& user, const LimitModel& limit,
                const std::string& counter, int64_t value, int64_t maxValue,
                const std::string& ref) {
  if (value < 0 || value > kItemMax) Fail(ErrorCode::badRequest, "count-up out of range");
  PrepareLimitRow(ctx, user, limit, counter, ref);
  // The maximum comes from the caller, not from the limit model, and the step is all or nothing:
  // at 4 with a maximum of 5, a value of 1 passes, while 2 changes no row and fails.
  Stmt s = ctx.db.Prep(
      "UPDATE limit_counters SET count = count + ?1, updated_at = ?2 "
      "WHERE user_id = ?3 AND limit_name = ?4 AND counter_name = ?5 AND count + ?1 <= ?6");
  s.Args(value, ctx.now, user, limit.name, counter, maxValue).Run();
  if (ctx.db.Changes() != 1) Fail(ErrorCode::limitExceeded, "limit reached");
  Journal(ctx, user, "limit", limit.name + ":" + counter, value, ref);
  return LimitCount(ctx, user, limit, counter);
}

void ResetLimitCounter(OpContext& ctx, const std::string& user, const LimitModel& limit,
                       const std::string& counter, const std::string& ref) {
  // Rolling over first logs a count left from an earlier period under ":reset", so old holds just
  // this period's count and nothing is logged twice.
  PrepareLimitRow(ctx, user, limit, counter, ref);
  int64_t old = LimitCount(ctx, user, limit, counter);
  Stmt u = ctx.db.Prep(
      "UPDATE limit_counters SET count = 0, updated_at = ? "
      "WHERE user_id = ? AND limit_name = ? AND counter_name = ?");
  u.Args(ctx.now, user, limit.name, counter).Run();
  Journal(ctx, user, "limit", limit.name + ":" + counter, -old, ref);
}

// ---- mission counters -------------------------------------------------------------------

int64_t MissionValue(OpContext& ctx, const std::string& user, const std::string& ns,
                     const CounterModel& counter) {
  Stmt s = ctx.db.Prep(
      "SELECT value, period_start FROM mission_counters "
      "WHERE user_id = ? AND ns = ? AND counter_name = ?");
  s.Args(user, ns, counter.name);
  if (!s.Step()) return 0;
  // As with the limit counters, a value from another period reads as 0 and stays in the table
  // until the next write.
  return s.Int(1) == PeriodStart(counter.reset, ctx.now) ? s.Int(0) : 0;
}

namespace {
// The mission form of PrepareLimitRow, keyed by namespace as well. MissionAdd depends on it, since
// its UPDATE does not test the period.
void PrepareMissionRow(OpContext& ctx, const std::string& user, const std::string& ns,
                       const CounterModel& counter, const std::string& ref) {
  int64_t period = PeriodStart(counter.reset, ctx.now);
  Stmt s = ctx.db.Prep(
      "SELECT value, period_start FROM mission_counters "
      "WHERE user_id = ? AND ns = ? AND counter_name = ?");
  s.Args(user, ns, counter.name);
  if (!s.Step()) {
    Stmt i = ctx.db.Prep(
        "INSERT INTO mission_counters(user_id, ns, counter_name, value, period_start, updated_at) "
        "VALUES(?, ?, ?, 0, ?, ?)");
    i.Args(user, ns, counter.name, period, ctx.now).Run();
    return;
  }
  if (s.Int(1) != period) {
    int64_t old = s.Int(0);
    Stmt u = ctx.db.Prep(
        "UPDATE mission_counters SET value = 0, period_start = ?, updated_at = ? "
        "WHERE user_id = ? AND ns = ? AND counter_name = ?");
    u.Args(period, ctx.now, user, ns, counter.name).Run();
    Journal(ctx, user, "mission", ns + ":" + counter.name, -old, ref + ":reset");
  }
}
}  // namespace

int64_t MissionAdd(OpContext& ctx, const std::string& user, const std::string& ns,
                   const CounterModel& counter, int64_t value, const std::string& ref) {
  if (value < 0 || value > kItemMax) Fail(ErrorCode::badRequest, "counter value out of range");
  PrepareMissionRow(ctx, user, ns, counter, ref);
  Stmt s = ctx.db.Prep(
      "UPDATE mission_counters SET value = min(value + ?1, 999999999), updated_at = ?2 "
      "WHERE user_id = ?3 AND ns = ?4 AND counter_name = ?5");
  // The update clamps at 999999999 instead of failing, so the real gain is measured around it:
  // adding 20 to 999999990 logs 9. Reading before has to follow PrepareMissionRow and precede the
  // update.
  int64_t before = MissionValue(ctx, user, ns, counter);
  s.Args(value, ctx.now, user, ns, counter.name).Run();
  int64_t after = MissionValue(ctx, user, ns, counter);
  Journal(ctx, user, "mission", ns + ":" + counter.name, after - before, ref);
  return after;
}

// Does not lower a counter: at 3, raising to 5 adds 2, while raising to 2 returns 3 and writes
// nothing. Going through MissionAdd brings the roll-over, the clamp and the journal row, and its
// range check then applies to the difference, not to the target.
int64_t MissionRaiseTo(OpContext& ctx, const std::string& user, const std::string& ns,
                       const CounterModel& counter, int64_t value, const std::string& ref) {
  int64_t cur = MissionValue(ctx, user, ns, counter);
  if (value <= cur) return cur;
  return MissionAdd(ctx, user, ns, counter, value - cur, ref);
}

// ---- experience -------------------------------------------------------------------------

int64_t RankFor(const ExperienceModel& model, int64_t total, int64_t cap) {
  // thresholds[k] is the total needed to leave rank k + 1. With thresholds 100 and 300 and a cap
  // of 3, a total of 250 gives rank 2 and 300 gives rank 3; with a cap of 2 both stay at rank 2. A
  // threshold below 1 ends the climb, and the result is at least 1 even for a cap of 0.
  int64_t n = int64_t(model.thresholds.size());
  int64_t bound = std::min(n, cap - 1);
  int64_t k = 0;
  while (k < bound && model.thresholds[std::size_t(k)] >= 1 &&
         total >= model.thresholds[std::size_t(k)])
    ++k;
  return 1 + k;
}

ExpStatus GetExp(OpContext& ctx, const std::string& user, const ExperienceModel& model,
                 const std::string& propertyId) {
  Stmt s = ctx.db.Prep(
      "SELECT exp, rank, rank_cap FROM exp_statuses "
      "WHERE user_id = ? AND experience_name = ? AND property_id = ?");
  s.Args(user, model.name, propertyId);
  if (s.Step()) return {s.Int(0), s.Int(1), s.Int(2)};
  // Without a row the model's defaults are the status. Nothing is stored until AddExp runs.
  return {model.defaultExperience, RankFor(model, model.defaultExperience, model.defaultRankCap),
          model.defaultRankCap};
}

ExpStatus AddExp(OpContext& ctx, const std::string& user, const ExperienceModel& model,
                 const std::string& propertyId, int64_t value, const std::string& ref) {
  if (value < 0 || value > kItemMax) Fail(ErrorCode::badRequest, "experience out of range");
  ExpStatus st = GetExp(ctx, user, model, propertyId);
  // GetExp does not tell a stored status from the defaults, so the row is looked up again for the
  // journal. With a default of 50 and a first gain of 10, the total is 60 and the journal gets 60;
  // the next gain of 10 logs 10.
  bool stored = false;
  {
    Stmt e = ctx.db.Prep(
        "SELECT 1 FROM exp_statuses WHERE user_id = ? AND experience_name = ? AND property_id = ?");
    e.Args(user, model.name, propertyId);
    stored = e.Step();
  }
  // Clamps instead of failing, and the journal delta below is taken from the clamped total.
  int64_t total = std::min<int64_t>(st.exp + value, 999999999999);
  ExpStatus out{total, RankFor(model, total, st.rankCap), st.rankCap};
  // On conflict the stored rank_cap and created_at stay as they are. The rank is worked out anew
  // from the total, so changed thresholds reach an existing status at its next gain.
  Stmt s = ctx.db.Prep(
      "INSERT INTO exp_statuses(user_id, experience_name, property_id, exp, rank, rank_cap, "
      "created_at, updated_at) VALUES(?1, ?2, ?3, ?4, ?5, ?6, ?7, ?7) "
      "ON CONFLICT(user_id, experience_name, property_id) DO UPDATE SET exp = excluded.exp, "
      "rank = excluded.rank, updated_at = excluded.updated_at");
  s.Args(user, model.name, propertyId, out.exp, out.rank, out.rankCap, ctx.now).Run();
  // A new status starts from the model's default, which the journal records too.
  Journal(ctx, user, "exp", model.name + ":" + propertyId, total - (stored ? st.exp : 0), ref);
  return out;
}

std::string CurrentSeason(const MasterData& md, int64_t now) {
  // If seasons overlap, the first in master data order wins. An empty name means no season is
  // running, which RunInternalScript tests for.
  for (const auto& e : md.events)
    if (e.type == "season" && InPeriod(e.begin, e.end, now)) return e.name;
  return {};
}

// ---- actions ----------------------------------------------------------------------------

Json ActionRecord(const std::string& action, const Json& request) {
  Json a = Json::object();
  a["Action"] = action;
  a["Request"] = Dump(request);
  return a;
}

Json UserRequest(const Action& a, const std::string& user) {
  // Works on a copy, so the action passed in can serve the next user unchanged.
  Json request = a.request;
  if (a.action == "Gs2JobQueue:PushByUserId" && request.contains("jobs")) {
    for (Json& job : request["jobs"]) {
      // Args that are already text are left alone. Object args get the player's id, but just where
      // a "userId" key is present, and are then turned into JSON text, because ApplyAcquire reads
      // them as a string and parses it.
      if (!job.is_object() || !job.contains("args") || !job["args"].is_object()) continue;
      Json args = job["args"];
      if (args.contains("userId")) args["userId"] = user;
      job["args"] = Dump(args);
    }
  }
  return request;
}

namespace {

int SlotOf(const Json& request) {
  auto slot = ReqInt(request, "slot");
  // Slot 2 is the one accepted value; a missing or unreadable slot fails in the same way.
  if (!slot || *slot != 2) Fail(ErrorCode::badRequest, "wallet slot");
  return 2;
}

const InventoryModel& InventoryOf(OpContext& ctx, const Json& request) {
  auto inv = GetString(request, "inventoryName");
  const InventoryModel* m = inv ? ctx.md.FindInventory(*inv) : nullptr;
  // A missing name and an unknown one give the same error.
  if (!m) Fail(ErrorCode::notFound, "inventory");
  return *m;
}

const ItemModel& ItemOf(const InventoryModel& inv, const Json& request) {
  auto item = GetString(request, "itemName");
  const ItemModel* m = item ? inv.Find(*item) : nullptr;
  if (!m) Fail(ErrorCode::notFound, "item");
  return *m;
}

int64_t Times(int64_t a, int64_t units) {
  // Dividing keeps the test itself from overflowing: for 3 units, a is refused once it exceeds
  // kItemMax / 3. Zero units skip the division and give 0.
  if (a < 0 || units < 0 || (units > 0 && a > kItemMax / units))
    Fail(ErrorCode::limitExceeded, "amount out of range");
  return a * units;
}

Json WalletResult(int slot, const Wallet& w) {
  Json r = Json::object();
  r["slot"] = slot;
  r["paid"] = w.paid;
  r["free"] = w.free;
  return r;
}

// The namespace defaults to "master" and is handed back through ns, because MissionAdd keys its
// rows by it.
const CounterModel& MissionCounterOf(OpContext& ctx, const Json& request, std::string* ns) {
  *ns = GetString(request, "namespaceName").value_or("master");
  const MissionNamespace* mn = ctx.md.FindMission(*ns);
  auto name = GetString(request, "counterName");
  const CounterModel* c = (mn && name) ? mn->FindCounter(*name) : nullptr;
  if (!c) Fail(ErrorCode::notFound, "mission counter");
  return *c;
}

}  // namespace

Json RunInternalScript(OpContext& ctx, const std::string& user, const std::string& script,
                       const Json& args, const std::string& ref) {
  if (script == "MoneyDepositByUserId") {
    int slot = SlotOf(args);
    auto price = ReqInt(args, "price");
    auto count = ReqInt(args, "count");
    if (!price || !count) Fail(ErrorCode::badRequest, "deposit args");
    // The price is used just for its sign: above 0 the coins count as paid, otherwise as free.
    Wallet w = Deposit(ctx, user, slot, *count, *price > 0, ref);
    return WalletResult(slot, w);
  }
  if (script == "AddExpCounter") {
    auto name = GetString(args, "experienceName");
    auto value = ReqInt(args, "expValue");
    const ExperienceModel* model = name ? ctx.md.FindExperience(*name) : nullptr;
    if (!model || !value) Fail(ErrorCode::badRequest, "experience args");
    std::string season = CurrentSeason(ctx.md, ctx.now);
    Json r = Json::object();
    // Between seasons the gain is dropped and zeros are returned instead of an error, so the grant
    // that ran this script can still go through.
    if (season.empty()) {
      r["rankValue"] = 0;
      r["expValue"] = 0;
      return r;
    }
    // The season name is the property id, so each season has its own experience and starts from
    // the model's defaults.
    ExpStatus st = AddExp(ctx, user, *model, season, *value, ref);
    // A mission counter can follow the rank: model "pass" in season "s1" looks for the counter
    // "pass_s1". Having none is fine. RaiseTo means that gains within one rank leave the counter
    // as it is.
    if (const MissionNamespace* mn = ctx.md.FindMission("master"))
      if (const CounterModel* c = mn->FindCounter(model->name + "_" + season))
        MissionRaiseTo(ctx, user, "master", *c, st.rank, ref);
    r["rankValue"] = st.rank;
    r["expValue"] = st.exp;
    return r;
  }
  Fail(ErrorCode::badRequest, "unknown internal script");
}

Json Draw(OpContext& ctx, const std::string& user, const LotteryModel& lottery, int64_t count,
          const std::string& ref) {
  const PrizeTable* table = ctx.md.FindPrizeTable(lottery.prizeTable);
  if (!table || table->totalWeight <= 0) Fail(ErrorCode::notFound, "prize table");
  // A count of 0 is allowed and gives an empty list.
  if (count < 0 || count > 1000) Fail(ErrorCode::badRequest, "draw count");
  Json items = Json::array();
  for (int64_t i = 0; i < count; ++i) {
    uint64_t roll = ctx.svc.DrawBelow(uint64_t(table->totalWeight));
    // Stands if the weights add up to less than totalWeight and the loop ends without a pick.
    const Prize* picked = &table->prizes.back();
    uint64_t acc = 0;
    for (const auto& p : table->prizes) {
      acc += uint64_t(p.weight);
      // Picks the first prize whose running sum exceeds the roll. With weights 70, 25 and 5, a
      // roll of 69 takes the first prize, 70 the second and 95 the third. A weight of 0 cannot be
      // picked here.
      if (roll < acc) {
        picked = &p;
        break;
      }
    }
    Json actions = Json::array();
    for (const auto& a : picked->acquireActions) {
      Json request = UserRequest(a, user);
      // GrantKind::Other lets a prize over the stacking limit be cut down instead of failing the
      // whole draw. The null argument means that jobs pushed by a prize still run but are not
      // reported to the caller.
      ApplyAcquire(ctx, user, a.action, request, 1, GrantKind::Other, ref, nullptr);
      Json rec = Json::object();
      rec["action"] = a.action;
      rec["request"] = Dump(request);
      actions.push_back(rec);
    }
    Json item = Json::object();
    item["prizeId"] = picked->prizeId;
    item["acquireActions"] = actions;
    items.push_back(item);
  }
  Json r = Json::object();
  r["items"] = items;
  return r;
}

// Runs one acquire action and returns its result as JSON. units scales the amount, so 3 units of
// acquireCount 10 become one grant of 30; for pushed jobs the whole list runs units times instead.
// kind matters for the item action alone, and pushed may be null when the caller has no use for
// the job results.
Json ApplyAcquire(OpContext& ctx, const std::string& user, const std::string& action,
                  const Json& request, int64_t units, GrantKind kind, const std::string& ref,
                  std::vector<PushedJob>* pushed) {
  if (action == "Gs2Money:DepositByUserId") {
    int slot = SlotOf(request);
    auto price = ReqInt(request, "price");
    auto count = ReqInt(request, "count");
    if (!price || !count) Fail(ErrorCode::badRequest, "deposit request");
    Wallet w = Deposit(ctx, user, slot, Times(*count, units), *price > 0, ref);
    return WalletResult(slot, w);
  }
  if (action == "Gs2Inventory:AcquireItemSetByUserId") {
    const InventoryModel& inv = InventoryOf(ctx, request);
    const ItemModel& item = ItemOf(inv, request);
    auto count = ReqInt(request, "acquireCount");
    if (!count) Fail(ErrorCode::badRequest, "acquire count");
    ItemState st = GrantItem(ctx, user, inv, item, Times(*count, units), kind, ref);
    Json r = Json::object();
    r["inventoryName"] = inv.name;
    r["itemName"] = item.name;
    r["count"] = st.count;
    r["expiresAt"] = st.expiresAt;
    return r;
  }
  if (action == "Gs2Mission:IncreaseCounterByUserId") {
    std::string ns;
    const CounterModel& c = MissionCounterOf(ctx, request, &ns);
    auto value = ReqInt(request, "value");
    if (!value) Fail(ErrorCode::badRequest, "counter value");
    int64_t v = MissionAdd(ctx, user, ns, c, Times(*value, units), ref);
    Json r = Json::object();
    r["namespaceName"] = ns;
    r["counterName"] = c.name;
    r["counterValue"] = v;
    return r;
  }
  if (action == "Gs2JobQueue:PushByUserId") {
    Json items = Json::array();
    // The conditional yields a temporary that the const reference keeps alive to the end of the
    // block. A request without jobs gives an empty result.
    const Json& jobs = request.contains("jobs") ? request["jobs"] : Json::array();
    for (int64_t u = 0; u < units; ++u) {
      for (const Json& job : jobs) {
        auto sid = GetString(job, "scriptId");
        auto argsText = GetString(job, "args");
        auto args = argsText ? ParseJson(*argsText) : std::nullopt;
        if (!sid || !args) Fail(ErrorCode::badRequest, "push job");
        // Keeps what follows the last colon. Without a colon, rfind returns npos and adding 1
        // wraps to 0, so the whole text is the script name.
        std::string script = sid->substr(sid->rfind(':') + 1);
        // The job runs at once, inside this call, so a failing script fails the acquire as well.
        Json result = RunInternalScript(ctx, user, script, *args, ref);
        Json rec = Json::object();
        rec["scriptId"] = *sid;
        rec["args"] = *argsText;
        items.push_back(rec);
        if (pushed) pushed->push_back({*sid, *argsText, result});
      }
    }
    Json r = Json::object();
    r["items"] = items;
    return r;
  }
  if (action == "Gs2Lottery:DrawByUserId") {
    auto name = GetString(request, "lotteryName");
    const LotteryModel* l = name ? ctx.md.FindLottery(*name) : nullptr;
    auto count = ReqInt(request, "count");
    if (!l || !count) Fail(ErrorCode::notFound, "lottery");
    // Two units of count 10 become a single Draw of 20, and the limit in Draw applies to that
    // product.
    return Draw(ctx, user, *l, Times(*count, units), ref);
  }
  Fail(ErrorCode::badRequest, "unknown acquire action");
}

// The paying side of an exchange: takes coins or items, or uses up a limit. Amounts are scaled by
// units before the single update, so the balance has to cover all units or nothing is taken.
Json ApplyConsume(OpContext& ctx, const std::string& user, const std::string& action,
                  const Json& request, int64_t units, const std::string& ref) {
  if (action == "Gs2Money:WithdrawByUserId") {
    int slot = SlotOf(request);
    auto count = ReqInt(request, "count");
    if (!count) Fail(ErrorCode::badRequest, "withdraw request");
    // Without the flag, free coins may be spent first.
    bool paidOnly = GetBool(request, "paidOnly").value_or(false);
    Wallet w = Withdraw(ctx, user, slot, Times(*count, units), paidOnly, ref);
    return WalletResult(slot, w);
  }
  if (action == "Gs2Inventory:ConsumeItemSetByUserId") {
    const InventoryModel& inv = InventoryOf(ctx, request);
    const ItemModel& item = ItemOf(inv, request);
    auto count = ReqInt(request, "consumeCount");
    if (!count) Fail(ErrorCode::badRequest, "consume count");
    ItemState st = ConsumeItem(ctx, user, inv, item, Times(*count, units), ref);
    Json r = Json::object();
    r["inventoryName"] = inv.name;
    r["itemName"] = item.name;
    r["count"] = st.count;
    return r;
  }
  if (action == "Gs2Limit:CountUpByUserId") {
    auto limitName = GetString(request, "limitName");
    auto counter = GetString(request, "counterName");
    const LimitModel* lm = limitName ? ctx.md.FindLimit(*limitName) : nullptr;
    auto value = ReqInt(request, "countUpValue");
    auto maxValue = ReqInt(request, "maxValue");
    if (!lm || !counter || !value || !maxValue) Fail(ErrorCode::notFound, "limit");
    // The step is scaled but the maximum is not: 3 units with countUpValue 1 and maxValue 5 need a
    // current count of 2 or less.
    int64_t c = CountUp(ctx, user, *lm, *counter, Times(*value, units), *maxValue, ref);
    Json r = Json::object();
    r["limitName"] = lm->name;
    r["counterName"] = *counter;
    r["count"] = c;
    return r;
  }
  Fail(ErrorCode::badRequest, "unknown consume action");
}

// ---- mission receive --------------------------------------------------------------------

bool TaskReceived(OpContext& ctx, const std::string& user, const MissionNamespace& ns,
                  const MissionGroup& group, const TaskModel& task) {
  Stmt s = ctx.db.Prep(
      "SELECT period_start FROM mission_received "
      "WHERE user_id = ? AND ns = ? AND group_name = ? AND task_name = ?");
  s.Args(user, ns.name, group.name, task.name);
  // A receipt holds for the period stamped on it. Once the group's period moves on, the old row no
  // longer matches and the task can be received again without any clean-up.
  return s.Step() && s.Int(0) == PeriodStart(group.reset, ctx.now);
}

void CheckReceivable(OpContext& ctx, const std::string& user, const MissionNamespace& ns,
                     const MissionGroup& group, const TaskModel& task) {
  // Tested first, so a repeated claim reports duplicate even when the challenge period is over.
  // This function changes nothing, so MarkReceived must follow in the same transaction or a second
  // claim would pass too.
  if (TaskReceived(ctx, user, ns, group, task)) Fail(ErrorCode::duplicate, "received");
  const CounterModel* counter = ns.FindCounter(task.counterName);
  if (!counter) Fail(ErrorCode::unavailable, "no counter");
  if (!ctx.md.EventInPeriod(task.challengePeriodEvent, ctx.now))
    Fail(ErrorCode::unavailable, "out of the challenge period");
  // MissionValue gives 0 once the counter's period has passed, so the target must be reached
  // within the counter's current period.
  if (MissionValue(ctx, user, ns.name, *counter) < task.targetValue)
    Fail(ErrorCode::unavailable, "target not reached");
  if (!task.premiseTask.empty()) {
    const TaskModel* premise = group.Find(task.premiseTask);
    // The premise has to be received, not merely reached, and in the group's current period. A
    // premise name that the group does not know blocks the task.
    if (!premise || !TaskReceived(ctx, user, ns, group, *premise))
      Fail(ErrorCode::unavailable, "premise not received");
  }
}

void MarkReceived(OpContext& ctx, const std::string& user, const MissionNamespace& ns,
                  const MissionGroup& group, const TaskModel& task) {
  // Replaces a receipt from an earlier period. It makes no test of its own, so CheckReceivable has
  // to run before it.
  Stmt s = ctx.db.Prep(
      "INSERT OR REPLACE INTO mission_received(user_id, ns, group_name, task_name, period_start) "
      "VALUES(?, ?, ?, ?, ?)");
  s.Args(user, ns.name, group.name, task.name, PeriodStart(group.reset, ctx.now)).Run();
}

}  // namespace svc::backend::grants
