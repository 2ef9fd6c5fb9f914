/*
 * Lookups, checks and answer shapes that operation handlers call with their OpContext. The lookups
 * query through ctx.db, so they see the state of the operation's own transaction. Refusals go
 * through Fail, which throws, so code after a failed check does not run. Paging is a round trip:
 * PageOffset decodes the token that NextPageToken produced. Quota use is kept in one row per key
 * and window start, so reads and writes must agree on the window.
 */
#include "services/backend/op_util.h"

#include <charconv>

#include "services/backend/grants.h"

namespace svc::backend {

bool UserExists(OpContext& ctx, const std::string& userId) {
  Stmt s = ctx.db.Prep("SELECT 1 FROM accounts WHERE user_id = ?");
  s.Args(userId);
  return s.Step();
}

std::string CardName(OpContext& ctx, const std::string& userId) {
  Stmt s = ctx.db.Prep("SELECT card_name FROM profiles WHERE user_id = ?");
  s.Args(userId);
  // A missing profile and an empty card name give the same result.
  return s.Step() ? s.Text(0) : std::string();
}

bool Blocks(OpContext& ctx, const std::string& blocker, const std::string& target) {
  Stmt s = ctx.db.Prep("SELECT 1 FROM blocks WHERE user_id = ? AND target_id = ?");
  s.Args(blocker, target);
  return s.Step();
}

// Only the row from a to b is checked, so argument order matters.
bool AreFriends(OpContext& ctx, const std::string& a, const std::string& b) {
  Stmt s = ctx.db.Prep("SELECT 1 FROM friends WHERE user_id = ? AND friend_id = ?");
  s.Args(a, b);
  return s.Step();
}

bool Pending(OpContext& ctx, const std::string& from, const std::string& to) {
  Stmt s = ctx.db.Prep("SELECT 1 FROM friend_requests WHERE from_user = ? AND to_user = ?");
  s.Args(from, to);
  return s.Step();
}

void RequireSelf(OpContext& ctx, const std::optional<std::string>& named, const char* what) {
  if (!named || named->empty() || *named == ctx.userId) return;
  // The audit row must be queued before Fail, which throws.
  ctx.Audit("binding", std::string(what) + " names another user");
  Fail(ErrorCode::forbidden, std::string(what) + " names another user");
}

int64_t PageOffset(const std::optional<std::string>& token) {
  if (!token || token->empty()) return 0;
  int64_t v = 0;
  auto [p, ec] = std::from_chars(token->data(), token->data() + token->size(), v);
  // The end pointer check refuses trailing text such as "12x"; the upper bound keeps later offset
  // sums far from overflow.
  if (ec != std::errc() || p != token->data() + token->size() || v < 0 || v > 100000000)
    Fail(ErrorCode::badRequest, "page token");
  return v;
}

std::string NextPageToken(int64_t offset, int64_t returned, int64_t total) {
  return offset + returned < total ? std::to_string(offset + returned) : std::string();
}

Json PageOf(const std::vector<Json>& rows, int64_t offset, int64_t limit) {
  Json items = Json::array();
  // An offset past the end gives an empty page and an empty token. With 25 rows, offset 20 and
  // limit 10, five items return and no next page.
  for (int64_t i = offset; i < int64_t(rows.size()) && i < offset + limit; ++i) items.push_back(rows[std::size_t(i)]);
  const int64_t n = int64_t(items.size());
  return ListOf(std::move(items), NextPageToken(offset, n, int64_t(rows.size())));
}

int64_t WindowStart(int64_t now, int64_t windowMs) {
  int64_t w = now / windowMs;
  // Division truncates toward zero, so negative times need rounding down: now -1 with window 1000
  // gives -1000, not 0.
  if (now < 0 && now % windowMs != 0) --w;
  return w * windowMs;
}

int64_t QuotaUsed(OpContext& ctx, const std::string& key, int64_t windowMs) {
  Stmt s = ctx.db.Prep("SELECT used FROM quota WHERE key = ? AND window_start = ?");
  s.Args(key, WindowStart(ctx.now, windowMs));
  return s.Step() ? s.Int(0) : 0;
}

// Pass a windowStart from WindowStart with the same window length QuotaUsed gets, or the use is
// not found.
void QuotaAdd(Db& db, const std::string& key, int64_t windowStart, int64_t amount) {
  Stmt s = db.Prep(
      "INSERT INTO quota(key, window_start, used) VALUES(?1, ?2, ?3) "
      "ON CONFLICT(key, window_start) DO UPDATE SET used = used + ?3");
  s.Args(key, windowStart, amount).Run();
}

Json ListOf(Json items) {
  Json j = Json::object();
  j["Items"] = std::move(items);
  return j;
}

Json ListOf(Json items, const std::string& next) {
  Json j = Json::object();
  j["Items"] = std::move(items);
  j["NextPageToken"] = next;
  return j;
}

Json ItemOf(Json item) {
  Json j = Json::object();
  j["Item"] = std::move(item);
  return j;
}

Json ActionsRecord(const std::vector<Action>& actions) {
  Json a = Json::array();
  for (const auto& act : actions)
    a.push_back(grants::ActionRecord(act.action, grants::UserRequest(act, "")));
  return a;
}

std::string EventId(const std::string& eventName) {
  return eventName.empty() ? std::string() : ResourceId("master", "event", eventName);
}

}  // namespace svc::backend
