// Inbox operations: mailboxes per namespace ("master" global copies, "personal" service mail,
// "master_match" invitations), reading with reward sheets, and operator mail receipt.
#include "engine/core/log.h"
#include "services/backend/crypto.h"
#include "services/backend/dispatcher.h"
#include "services/backend/grants.h"
#include "services/backend/op_util.h"
#include "services/backend/service.h"
#include "services/backend/stamp_sheet.h"

namespace svc::backend {
namespace {

// Ten minutes in milliseconds. In SendByUserId it is both the default lifetime of an invitation
// and the longest one a client may ask for.
constexpr int64_t kInviteLifeMs = 600000;

// One row of inbox_messages. The fields stand in the order of the SELECT lists, because
// FindMessage and DescribeMessages fill them by position; moving a field means changing both.
// metadata and readActions hold JSON as text, and expiresAt 0 means the message never expires.
struct MessageRow {
  std::string id, metadata, readActions;
  bool isRead = false;
  int64_t receivedAt = 0, readAt = 0, expiresAt = 0;
};

// Name repeats the message id, and that is what readMessage and deleteMessage look up as
// messageName. Metadata goes out as text but the actions as parsed JSON; if they cannot be parsed,
// an empty array is shown.
Json MessageRecord(const MessageRow& m) {
  Json j = Json::object();
  j["MessageId"] = m.id;
  j["Name"] = m.id;
  j["Metadata"] = m.metadata;
  j["IsRead"] = m.isRead;
  j["ReadAcquireActions"] = ParseJson(m.readActions).value_or(Json::array());
  j["ReceivedAt"] = m.receivedAt;
  j["ReadAt"] = m.readAt;
  j["ExpiresAt"] = m.expiresAt;
  return j;
}

// A message is still valid in the very millisecond of expiresAt: at 5000 it expires when now is
// 5001. The query in DescribeMessages uses the same boundary, and the two must agree.
bool Expired(const MessageRow& m, int64_t now) { return m.expiresAt != 0 && m.expiresAt < now; }

// Matching user and namespace as well as the id confines a caller to their own mailbox. Expiry is
// not checked here: ReadMessage does that itself, while DeleteMessage also removes expired
// messages.
std::optional<MessageRow> FindMessage(OpContext& ctx, const std::string& name) {
  Stmt s = ctx.db.Prep(
      "SELECT message_id, metadata, read_actions, is_read, received_at, read_at, expires_at "
      "FROM inbox_messages WHERE message_id = ? AND user_id = ? AND ns = ?");
  s.Args(name, ctx.userId, ctx.ns);
  if (!s.Step()) return std::nullopt;
  return MessageRow{s.Text(0), s.Text(1), s.Text(2), s.Int(3) != 0, s.Int(4), s.Int(5), s.Int(6)};
}

Json DescribeMessages(OpContext& ctx) {
  std::optional<bool> isRead;
  if (ctx.args.Has("isRead")) isRead = ctx.args.Bool("isRead", false);
  else ctx.args.Raw("isRead");
  int64_t offset = PageOffset(ctx.args.OptStr("pageToken"));
  int64_t limit = ctx.args.OptInt("limit", 1, 1000).value_or(100);
  ctx.args.Done();
  Stmt s = ctx.db.Prep(
      "SELECT message_id, metadata, read_actions, is_read, received_at, read_at, expires_at "
      "FROM inbox_messages WHERE user_id = ?1 AND ns = ?2 AND (?3 < 0 OR is_read = ?3) "
      "AND (expires_at = 0 OR expires_at >= ?4) ORDER BY received_at DESC, message_id DESC "
      "LIMIT ?5 OFFSET ?6");
  // Three states in one number: -1 switches the filter off in the query, 0 selects unread and 1
  // selects read messages.
  int64_t readFilter = isRead ? (*isRead ? 1 : 0) : -1;
  // Asks for one row more than the page holds, which shows whether another page exists without
  // counting. With limit 100, a 101st row sets more and is not returned.
  s.Args(ctx.userId, ctx.ns, readFilter, ctx.now, limit + 1, offset);
  Json items = Json::array();
  bool more = false;
  while (s.Step()) {
    if (int64_t(items.size()) == limit) {
      more = true;
      break;
    }
    items.push_back(MessageRecord(
        {s.Text(0), s.Text(1), s.Text(2), s.Int(3) != 0, s.Int(4), s.Int(5), s.Int(6)}));
  }
  int64_t n = int64_t(items.size());
  // The token is the offset of the next page: offset 100 with 100 items gives "200". On the last
  // page it is empty.
  return ListOf(std::move(items), more ? std::to_string(offset + n) : std::string());
}

// Messages without rewards are marked read at once. A message with rewards is not: the caller gets
// a stamp sheet that carries the actions and the message id, and the item still shows it as
// unread. A message already read returns no sheet, so its rewards are not offered again.
Json ReadMessage(OpContext& ctx) {
  std::string name = ctx.args.Str("messageName");
  ctx.args.Done();
  auto m = FindMessage(ctx, name);
  if (!m || Expired(*m, ctx.now)) Fail(ErrorCode::notFound, "no such message");
  Json out = Json::object();
  auto actions = ParseJson(m->readActions).value_or(Json::array());
  if (m->isRead || actions.empty()) {
    if (!m->isRead) {
      ctx.db.Prep("UPDATE inbox_messages SET is_read = 1, read_at = ? WHERE message_id = ?")
          .Args(ctx.now, m->id)
          .Run();
      m->isRead = true;
      m->readAt = ctx.now;
    }
    out["Item"] = MessageRecord(*m);
    out["StampSheet"] = "";
    out["AutoRunStampSheet"] = true;
    return out;
  }
  std::vector<SheetAction> acquire;
  for (const auto& a : actions) {
    auto action = GetString(a, "Action");
    auto request = GetString(a, "Request");
    auto parsed = request ? ParseJson(*request) : std::nullopt;
    // One unreadable entry fails the whole read, so no sheet goes out with only a part of the
    // rewards.
    if (!action || !parsed) Fail(ErrorCode::notFound, "stored read actions unreadable");
    acquire.push_back({*action, *parsed});
  }
  Json ref = Json::object();
  ref["messageId"] = m->id;
  out["Item"] = MessageRecord(*m);
  out["StampSheet"] = IssueStampSheet(ctx, "inbox.read", 1, {}, std::move(acquire), ref);
  out["AutoRunStampSheet"] = false;
  return out;
}

Json DeleteMessage(OpContext& ctx) {
  std::string name = ctx.args.Str("messageName");
  ctx.args.Done();
  auto m = FindMessage(ctx, name);
  if (!m) Fail(ErrorCode::notFound, "no such message");
  // The id alone is enough here, since FindMessage has already matched user and namespace.
  ctx.db.Prep("DELETE FROM inbox_messages WHERE message_id = ?").Args(m->id).Run();
  return ItemOf(MessageRecord(*m));
}

// Copies each global message in its period into the caller's mailbox once, and answers only with
// the copies made by this call.
Json ReceiveGlobal(OpContext& ctx) {
  ctx.args.Done();
  Json items = Json::array();
  for (const auto& g : ctx.md.globalMessages) {
    if (!InPeriod(g.begin, g.end, ctx.now)) continue;
    // Receipt is recorded apart from the message, so deleting the copy does not make the global
    // message arrive again.
    Stmt seen = ctx.db.Prep("SELECT 1 FROM global_received WHERE user_id = ? AND global_name = ?");
    seen.Args(ctx.userId, g.name);
    if (seen.Step()) continue;
    MessageRow m;
    m.id = ctx.svc.NewId();
    m.metadata = Dump(g.metadata);
    Json read = Json::array();
    for (const auto& a : g.readAcquireActions)
      read.push_back(grants::ActionRecord(a.action, grants::UserRequest(a, ctx.userId)));
    m.readActions = Dump(read);
    m.receivedAt = ctx.now;
    // The lifetime runs from the moment this user receives the copy, not from the start of the
    // period.
    m.expiresAt = g.expiresInSeconds > 0 ? ctx.now + g.expiresInSeconds * 1000 : 0;
    Stmt s = ctx.db.Prep(
        "INSERT INTO inbox_messages(message_id, user_id, ns, metadata, is_read, read_actions, "
        "received_at, read_at, expires_at, sender) VALUES(?, ?, 'master', ?, 0, ?, ?, 0, ?, '')");
    s.Args(m.id, ctx.userId, m.metadata, m.readActions, m.receivedAt, m.expiresAt).Run();
    Stmt r = ctx.db.Prep(
        "INSERT INTO global_received(user_id, global_name, message_id) VALUES(?, ?, ?)");
    r.Args(ctx.userId, g.name, m.id).Run();
    items.push_back(MessageRecord(m));
  }
  return ListOf(std::move(items));
}

// Sends an invitation from one player to another. The sender fields in the metadata are
// overwritten by the service, and at most one unread invitation per sender remains in the target's
// box.
Json SendByUserId(OpContext& ctx) {
  std::string target = ctx.args.Str("userId");
  std::string metadataText = ctx.args.Str("metadata");
  const Json* actions = ctx.args.Raw("readAcquireActions");
  auto expiresAt = ctx.args.OptInt("expiresAt", 0, INT64_MAX);
  ctx.args.Done();
  // Players may not grant each other anything: grants come only from master data.
  if (actions && !actions->is_null() && !(actions->is_array() && actions->empty()))
    Fail(ErrorCode::forbidden, "read actions from a client");
  if (target == ctx.userId || target.empty() || target.size() > 64)
    Fail(ErrorCode::badRequest, "target");
  int64_t expiry = expiresAt.value_or(ctx.now + kInviteLifeMs);
  // The expiry must lie after now and at most ten minutes ahead; now itself is refused, now +
  // 600000 is accepted.
  if (expiry > ctx.now + kInviteLifeMs || expiry <= ctx.now)
    Fail(ErrorCode::badRequest, "invitation expiry");
  if (metadataText.size() > 2048) Fail(ErrorCode::badRequest, "metadata too large");
  auto metadata = ParseJson(metadataText);
  if (!metadata || !metadata->is_object()) Fail(ErrorCode::badRequest, "metadata not an object");
  if (!UserExists(ctx, target)) Fail(ErrorCode::notFound, "no such user");
  (*metadata)["userId"] = ctx.userId;
  if (metadata->contains("playerName")) (*metadata)["playerName"] = CardName(ctx, ctx.userId);

  MessageRow m;
  m.id = ctx.svc.NewId();
  m.metadata = Dump(*metadata);
  m.readActions = "[]";
  m.receivedAt = ctx.now;
  m.expiresAt = expiry;
  // The sender gets a normal-looking record with a fresh id, so the answer does not reveal the
  // block.
  if (Blocks(ctx, target, ctx.userId)) return ItemOf(MessageRecord(m));  // silently not stored
  // Parties invite friends only. A withdrawal still clears what the sender left there (the
  // friendship may have ended since the invitation), and stores nothing.
  const bool friends = AreFriends(ctx, ctx.userId, target);
  // Only a literal boolean false counts as a withdrawal. A missing "invited", or one of another
  // type, is treated as an invitation and needs the friendship.
  const auto invited = metadata->find("invited");
  const bool withdrawal = invited != metadata->end() && invited->is_boolean() && !invited->get<bool>();
  if (!friends && !withdrawal) {
    ctx.Audit("binding", "invitation to a user who is not a friend");
    engine::Log::Warning("Backend.Inbox > invitation from " + ctx.userId + " to " + target +
                         " refused: not a friend");
    Fail(ErrorCode::forbidden, "invitation to a user who is not a friend");
  }
  // Clears the sender's earlier unread messages before a new one is stored; read ones stay. For a
  // former friend the operation ends after this step.
  ctx.db.Prep(
         "DELETE FROM inbox_messages WHERE user_id = ? AND ns = 'master_match' AND sender = ? "
         "AND is_read = 0")
      .Args(target, ctx.userId)
      .Run();
  if (!friends) return ItemOf(MessageRecord(m));
  Stmt s = ctx.db.Prep(
      "INSERT INTO inbox_messages(message_id, user_id, ns, metadata, is_read, read_actions, "
      "received_at, read_at, expires_at, sender) VALUES(?, ?, 'master_match', ?, 0, '[]', ?, 0, ?, ?)");
  s.Args(m.id, target, m.metadata, m.receivedAt, m.expiresAt, ctx.userId).Run();
  return ItemOf(MessageRecord(m));
}

}  // namespace

void RegisterInboxOps(OpRegistry& r) {
  // The first three operations work on whichever box ctx.ns names. The last two are tied to one
  // box each, because their INSERT statements write that namespace as a constant.
  std::vector<std::string> boxes{"master", "personal", "master_match"};
  r.Add({"inbox", "describeMessages", Access::Session, false, boxes, DescribeMessages});
  r.Add({"inbox", "readMessage", Access::Session, true, boxes, ReadMessage});
  r.Add({"inbox", "deleteMessage", Access::Session, true, boxes, DeleteMessage});
  r.Add({"inbox", "receiveGlobalMessage", Access::Session, true, {"master"}, ReceiveGlobal});
  r.Add({"inbox", "sendMessageByUserId", Access::Session, true, {"master_match"}, SendByUserId});
}

}  // namespace svc::backend
