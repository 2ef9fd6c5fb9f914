/*
 * Issues signed sheets that say what a user gives up and what they receive, and later carries them
 * out. IssueStampSheet signs the payload and stores a row with its hash; RunStampSheet checks the
 * signature, the user and that row, then applies the consume actions before the acquire actions
 * and stores the completion. Running a finished sheet again returns the stored completion instead
 * of applying it twice. Work goes through the caller's OpContext, which supplies the database, the
 * user and the time. The code counts on Fail never returning, since the lines after it use the
 * values it guarded.
 */
#include "services/backend/stamp_sheet.h"

#include "services/backend/clock.h"
#include "services/backend/crypto.h"
#include "services/backend/grants.h"
#include "services/backend/receipt.h"
#include "services/backend/service.h"

namespace svc::backend {
namespace {

Json ActionsJson(const std::vector<SheetAction>& list) {
  Json a = Json::array();
  for (const auto& s : list) {
    Json o = Json::object();
    o["action"] = s.action;
    // The request is stored as JSON text inside the JSON, not as a nested object; ReadActions
    // parses it a second time.
    o["request"] = Dump(s.request);
    a.push_back(o);
  }
  return a;
}

// Accepts at most 100 entries, each with exactly the two string fields and a request that parses
// to an object. An empty array is fine. On false, out may already hold the earlier entries, so the
// caller must drop it.
bool ReadActions(const Json& j, std::vector<SheetAction>& out) {
  if (!j.is_array() || j.size() > 100) return false;
  for (const auto& e : j) {
    auto action = GetString(e, "action");
    auto request = GetString(e, "request");
    if (!action || !request || e.size() != 2) return false;
    auto parsed = ParseJson(*request);
    if (!parsed || !parsed->is_object()) return false;
    out.push_back({*action, std::move(*parsed)});
  }
  return true;
}

}  // namespace

// Feeds both the signature and the stored hash. RunStampSheet hashes the decoded payload through
// this function again, so a field added here must also be restored in DecodeStampSheet or its
// sheets fail the hash check.
Json SheetPayloadJson(const SheetPayload& p) {
  Json j = Json::object();
  j["txId"] = p.txId;
  j["userId"] = p.userId;
  j["kind"] = p.kind;
  j["namespaceName"] = p.namespaceName;
  j["keyId"] = p.keyId;
  j["units"] = p.units;
  j["consumeActions"] = ActionsJson(p.consumeActions);
  j["acquireActions"] = ActionsJson(p.acquireActions);
  j["ref"] = p.ref;
  j["issuedAt"] = p.issuedAt;
  j["expiresAt"] = p.expiresAt;
  return j;
}

// Signs the "ss1." prefix together with the encoded payload, so neither can change without
// breaking the MAC.
std::string EncodeStampSheet(const SheetPayload& p, std::string_view key) {
  std::string head = "ss1." + crypto::B64UrlEncode(Dump(SheetPayloadJson(p)));
  return head + "." + crypto::B64UrlEncode(crypto::HmacSha256(key, head));
}

std::optional<SheetPayload> DecodeStampSheet(std::string_view text, std::string_view key) {
  if (text.size() > 200 * 1024 || text.substr(0, 4) != "ss1.") return std::nullopt;
  auto dot = text.rfind('.');
  // The last dot splits off the MAC. An index of 3 means there is only the prefix's own dot, and 4
  // means an empty payload.
  if (dot <= 4) return std::nullopt;
  std::string_view head = text.substr(0, dot);
  auto mac = crypto::B64UrlDecode(text.substr(dot + 1));
  // Comes before decoding and parsing, so only text signed with this key reaches the JSON parser.
  if (!mac || !crypto::ConstantTimeEquals(*mac, crypto::HmacSha256(key, head)))
    return std::nullopt;
  auto raw = crypto::B64UrlDecode(head.substr(4));
  if (!raw) return std::nullopt;
  auto j = ParseLimited(*raw);
  if (!j || !j->is_object()) return std::nullopt;
  SheetPayload p;
  auto txId = GetString(*j, "txId");
  auto userId = GetString(*j, "userId");
  auto kind = GetString(*j, "kind");
  auto ns = GetString(*j, "namespaceName");
  auto keyId = GetString(*j, "keyId");
  auto units = GetInt(*j, "units");
  auto issued = GetInt(*j, "issuedAt");
  auto expires = GetInt(*j, "expiresAt");
  if (!txId || !userId || !kind || !ns || !keyId || !units || !issued || !expires) return std::nullopt;
  // Units must lie in 1 to 100. The reference must be an object, though it may be empty, since
  // KindStep looks up its names there.
  if (*units < 1 || *units > 100 || !j->contains("ref") || !(*j)["ref"].is_object())
    return std::nullopt;
  p.txId = *txId;
  p.userId = *userId;
  p.kind = *kind;
  p.namespaceName = *ns;
  p.keyId = *keyId;
  p.units = *units;
  p.issuedAt = *issued;
  p.expiresAt = *expires;
  p.ref = (*j)["ref"];
  // A missing list reads as null here and fails the array check in ReadActions, so both lists must
  // be present even when empty.
  if (!ReadActions((*j)["consumeActions"], p.consumeActions) ||
      !ReadActions((*j)["acquireActions"], p.acquireActions))
    return std::nullopt;
  return p;
}

// Leaves a row behind as well as returning the text: RunStampSheet refuses a correctly signed
// sheet whose transaction id it cannot find for the user.
std::string IssueStampSheet(OpContext& ctx, const std::string& kind, int64_t units,
                            std::vector<SheetAction> consume, std::vector<SheetAction> acquire,
                            Json ref) {
  SheetPayload p;
  p.txId = crypto::RandomHex(16);
  p.userId = ctx.userId;
  p.kind = kind;
  p.namespaceName = "master";
  p.keyId = ctx.md.backend.stampKeyId;
  p.units = units;
  p.consumeActions = std::move(consume);
  p.acquireActions = std::move(acquire);
  p.ref = std::move(ref);
  p.issuedAt = ctx.now;
  p.expiresAt = ctx.now + kMsPerDay;
  std::string text = EncodeStampSheet(p, ctx.svc.stampKey());
  Stmt s = ctx.db.Prep(
      "INSERT INTO stamp_sheets(tx_id, user_id, kind, payload_sha, issued_at, expires_at) "
      "VALUES(?, ?, ?, ?, ?, ?)");
  s.Args(p.txId, p.userId, p.kind);
  // The hash covers the payload JSON, not the signed text, and is bound as a blob because
  // RunStampSheet reads it back as one.
  s.BindBlob(4, crypto::Sha256(Dump(SheetPayloadJson(p))));
  s.Bind(5, p.issuedAt);
  s.Bind(6, p.expiresAt);
  s.Run();
  return text;
}

// Records work that has already been done: the row carries its result and status 200 from the
// start, with a single try.
void QueueReportJob(OpContext& ctx, const std::string& user, const std::string& scriptId,
                    const std::string& args, const Json& result) {
  Stmt s = ctx.db.Prep(
      "INSERT INTO jobs(job_id, user_id, script_id, args, max_try, created_at, report, "
      "stored_status, stored_result) VALUES(?, ?, ?, ?, 1, ?, 1, 200, ?)");
  s.Args(ctx.svc.NewId(), user, scriptId, args, ctx.now, Dump(result)).Run();
}

namespace {

// The kind's own step; false when the sheet must complete without effect because its work
// was already done by another sheet (a message read, a task received).
bool KindStep(OpContext& ctx, const SheetPayload& p) {
  if (p.kind == "inbox.read") {
    auto id = GetString(p.ref, "messageId");
    if (!id) Fail(ErrorCode::invalidSignature, "sheet ref");
    Stmt s = ctx.db.Prep(
        "SELECT is_read FROM inbox_messages WHERE message_id = ? AND user_id = ?");
    s.Args(*id, p.userId);
    // A message that is gone or already read makes the sheet a no-op rather than an error.
    if (!s.Step() || s.Int(0) != 0) return false;
    Stmt u = ctx.db.Prep("UPDATE inbox_messages SET is_read = 1, read_at = ? WHERE message_id = ?");
    u.Args(ctx.now, *id).Run();
    return true;
  }
  if (p.kind == "mission.receive") {
    auto ns = GetString(p.ref, "namespaceName");
    auto g = GetString(p.ref, "missionGroupName");
    auto t = GetString(p.ref, "missionTaskName");
    const MissionNamespace* mn = ns ? ctx.md.FindMission(*ns) : nullptr;
    const MissionGroup* mg = (mn && g) ? mn->FindGroup(*g) : nullptr;
    const TaskModel* tm = (mg && t) ? mg->Find(*t) : nullptr;
    // Each lookup passes a null on to the next, so a task found here proves that the namespace and
    // group pointers are valid too.
    if (!tm) Fail(ErrorCode::notFound, "mission task");
    // Tested before CheckReceivable, so a second sheet for a task already received completes
    // without effect instead of meeting that check.
    if (grants::TaskReceived(ctx, p.userId, *mn, *mg, *tm)) return false;
    grants::CheckReceivable(ctx, p.userId, *mn, *mg, *tm);
    grants::MarkReceived(ctx, p.userId, *mn, *mg, *tm);
    return true;
  }
  if (p.kind == "showcase.buy") {
    auto sc = GetString(p.ref, "showcaseName");
    auto di = GetString(p.ref, "displayItemId");
    const ShowcaseModel* sm = sc ? ctx.md.FindShowcase(*sc) : nullptr;
    const DisplayItem* item = (sm && di) ? sm->Find(*di) : nullptr;
    if (!item) Fail(ErrorCode::notFound, "display item");
    // The periods are tested at the time of the run, so a sheet issued while the sale was open
    // fails once either the showcase's or the item's period has ended.
    if (!ctx.md.EventInPeriod(sm->salesPeriodEvent, ctx.now) ||
        !ctx.md.EventInPeriod(item->salesPeriodEvent, ctx.now))
      Fail(ErrorCode::unavailable, "out of the sales period");
    return true;
  }
  if (p.kind == "exchange.exchange") {
    auto rn = GetString(p.ref, "rateName");
    // Only confirms that the current master data still has the rate; the exchange itself is done
    // by the sheet's actions.
    if (!rn || !ctx.md.FindRate(*rn)) Fail(ErrorCode::notFound, "rate");
    return true;
  }
  Fail(ErrorCode::invalidSignature, "sheet kind");
}

// AlreadyMine turns the whole sheet into a no-op, while Recorded means a new receipt row was
// inserted.
enum class ReceiptOutcome { Recorded, AlreadyMine };

ReceiptOutcome RecordReceipt(OpContext& ctx, const std::string& user, const Json& request) {
  auto contents = GetString(request, "contentsId");
  auto text = GetString(request, "receipt");
  if (!contents || !text) Fail(ErrorCode::invalidReceipt, "receipt request");
  auto r = ParseReceipt(*text);
  // The receipt's product must match the requested contents, so a receipt for one product cannot
  // pay for another.
  if (!r || !VerifyReceipt(*r, ctx.md) || r->productId != *contents)
    Fail(ErrorCode::invalidReceipt, "receipt check");
  Stmt s = ctx.db.Prep("SELECT user_id FROM receipts WHERE transaction_id = ?");
  s.Args(r->transactionId);
  if (s.Step()) {
    // A transaction id belongs to the first user who recorded it. The same user gets AlreadyMine,
    // and anyone else is audited and refused.
    if (s.Text(0) != user) {
      ctx.Audit("receipt", "transaction recorded by another user");
      Fail(ErrorCode::forbidden, "another user's receipt");
    }
    return ReceiptOutcome::AlreadyMine;
  }
  Stmt i = ctx.db.Prep(
      "INSERT INTO receipts(transaction_id, user_id, product_id, receipt_sha, recorded_at) "
      "VALUES(?, ?, ?, ?, ?)");
  i.Args(r->transactionId, user, r->productId);
  i.BindBlob(4, crypto::Sha256(*text));
  i.Bind(5, ctx.now);
  i.Run();
  return ReceiptOutcome::Recorded;
}

}  // namespace

Json RunStampSheet(OpContext& ctx, const std::string& text, const std::string& keyId) {
  // The caller's key id must match the current master data, and the payload's must match it as
  // well. Changing stampKeyId therefore ends the sheets issued under the old id.
  if (keyId != ctx.md.backend.stampKeyId) Fail(ErrorCode::invalidSignature, "key id");
  auto p = DecodeStampSheet(text, ctx.svc.stampKey());
  if (!p || p->keyId != keyId) Fail(ErrorCode::invalidSignature, "signature");
  // The signature proves that the sheet was issued here, not who presents it, so the user is
  // compared separately.
  if (p->userId != ctx.userId) {
    ctx.Audit("binding", "stamp sheet of another user");
    Fail(ErrorCode::forbidden, "sheet of another user");
  }
  Stmt s = ctx.db.Prep(
      "SELECT payload_sha, run_at, completion, expires_at FROM stamp_sheets WHERE tx_id = ? AND "
      "user_id = ?");
  s.Args(p->txId, p->userId);
  if (!s.Step()) Fail(ErrorCode::notFound, "unknown sheet");
  if (!crypto::ConstantTimeEquals(s.Blob(0), crypto::Sha256(Dump(SheetPayloadJson(*p)))))
    Fail(ErrorCode::invalidSignature, "payload hash");
  // Comes before the expiry check, so a client that lost the answer can ask again later. A sheet
  // run in its first hour still returns its stored completion after 25 hours.
  if (s.Int(1) != 0) {
    auto stored = ParseJson(s.Text(2));
    if (stored) return *stored;
    Fail(ErrorCode::invalidSignature, "stored completion");
  }
  // A sheet still runs at exactly its expiry time and is refused from the next millisecond.
  if (s.Int(3) < ctx.now) Fail(ErrorCode::expired, "sheet expired");

  const std::string& user = p->userId;
  const std::string ref = "sheet:" + p->txId;
  grants::GrantKind kind = (p->kind == "showcase.buy" || p->kind == "exchange.exchange")
                               ? grants::GrantKind::Shop
                               : grants::GrantKind::Other;
  Json completion = Json::object();
  std::string lastAction;
  Json lastResult = Json::object();
  bool effective = true;

  // Lets a no-op undo its partial work while the update of stamp_sheets at the end still stands.
  // If the first of two receipts is new and the second is already recorded, the first one's row is
  // taken back.
  ctx.db.Exec("SAVEPOINT sheet");
  // Receipts first: a receipt already recorded by this user makes the sheet a no-op.
  for (const auto& a : p->consumeActions)
    if (a.action == "Gs2Money:RecordReceipt" &&
        RecordReceipt(ctx, user, a.request) == ReceiptOutcome::AlreadyMine)
      effective = false;
  // Skipped for a repeated receipt, so a purchase already recorded completes quietly even if its
  // sales period is over by now.
  if (effective) effective = KindStep(ctx, *p);
  if (!effective) {
    ctx.db.Exec("ROLLBACK TO sheet");
    // ROLLBACK TO undoes the changes but keeps the savepoint open, so it must still be released.
    ctx.db.Exec("RELEASE sheet");
    const auto& list = p->acquireActions.empty() ? p->consumeActions : p->acquireActions;
    completion["Action"] = list.empty() ? std::string() : list.front().action;
    completion["Result"] = "{}";
  } else {
    for (const auto& a : p->consumeActions) {
      Json result;
      if (a.action == "Gs2Money:RecordReceipt") {
        result = Json::object();
        result["contentsId"] = a.request.value("contentsId", "");
        // The receipt was checked and recorded before this loop; it is parsed again only to report
        // its transaction id.
        auto r = ParseReceipt(a.request.value("receipt", ""));
        result["transactionId"] = r ? r->transactionId : "";
      } else if (a.action == "Gs2Mission:ReceiveByUserId") {
        std::string ns = GetString(a.request, "namespaceName").value_or("master");
        const MissionNamespace* mn = ctx.md.FindMission(ns);
        auto g = GetString(a.request, "missionGroupName");
        auto t = GetString(a.request, "missionTaskName");
        const MissionGroup* mg = (mn && g) ? mn->FindGroup(*g) : nullptr;
        const TaskModel* tm = (mg && t) ? mg->Find(*t) : nullptr;
        if (!tm) Fail(ErrorCode::notFound, "mission task");
        grants::CheckReceivable(ctx, user, *mn, *mg, *tm);
        grants::MarkReceived(ctx, user, *mn, *mg, *tm);
        result = Json::object();
        result["missionGroupName"] = mg->name;
        result["missionTaskName"] = tm->name;
      } else {
        result = grants::ApplyConsume(ctx, user, a.action, a.request, p->units, ref);
      }
      lastAction = a.action;
      lastResult = result;
    }
    std::string firstAction;
    Json firstResult;
    for (std::size_t i = 0; i < p->acquireActions.size(); ++i) {
      const auto& a = p->acquireActions[i];
      std::vector<grants::PushedJob> pushed;
      Json result =
          grants::ApplyAcquire(ctx, user, a.action, a.request, p->units, kind, ref, &pushed);
      if (i == 0) {
        firstAction = a.action;
        firstResult = result;
      }
      // Report jobs let the game's queue run see what the sheet did beyond its first action.
      if (a.action == "Gs2Lottery:DrawByUserId" && i > 0)
        QueueReportJob(ctx, user, ResourceId("master", "script", kReportDraw), Dump(a.request), result);
      // Counter changes are reported at any position, unlike draws, which are left out at position
      // 0 because the completion already carries the first result.
      if (a.action == "Gs2Mission:IncreaseCounterByUserId")
        QueueReportJob(ctx, user, ResourceId("master", "script", kReportCounter), Dump(a.request), result);
      for (const auto& job : pushed) QueueReportJob(ctx, user, job.scriptId, job.args, job.result);
    }
    ctx.db.Exec("RELEASE sheet");
    // With acquire actions B and C the completion names B. With none it names the last consume
    // action, and with both lists empty it holds an empty name and "{}".
    if (!firstAction.empty()) {
      completion["Action"] = firstAction;
      completion["Result"] = Dump(firstResult);
    } else {
      completion["Action"] = lastAction;
      completion["Result"] = Dump(lastResult);
    }
  }
  // Reached by effective and no-op sheets alike, so both count as run and answer a repeat with
  // this same completion.
  Stmt u = ctx.db.Prep("UPDATE stamp_sheets SET run_at = ?, completion = ? WHERE tx_id = ?");
  u.Args(ctx.now, Dump(completion), p->txId).Run();
  return completion;
}

}  // namespace svc::backend
