// Account and gateway operations: accounts, sessions, takeover, the push binding and
// player-to-player notifications.
#include <optional>
#include <string_view>

#include "engine/core/log.h"
#include "services/backend/crypto.h"
#include "services/backend/dispatcher.h"
#include "services/backend/grants.h"
#include "services/backend/op_util.h"
#include "services/backend/service.h"

namespace svc::backend {
namespace {

// One hour, in the milliseconds that ctx.now counts. Authenticate uses it twice, for the stored
// expires_at and for the ExpiresAt it answers, so both must keep using the same constant.
constexpr int64_t kSessionMs = 3600000;

// Serves both as generated account password and as access token. The base64url text itself is the
// secret: that string is hashed and that string is what the client sends back, so never hash the
// raw 32 bytes instead.
std::string NewSecret() { return crypto::B64UrlEncode(crypto::RandomBytes(32)); }

// ---- password work, done by the prepare steps before the write gate ------------------------

// A fresh salted hash of `password` into ctx.passwords.
void HashNew(OpContext& ctx, const std::string& password) {
  PasswordWork& w = ctx.passwords;
  w.salt = crypto::RandomBytes(16);
  // The iteration count is stored in the row beside salt and hash, so changing the option affects
  // new hashes only and older rows still verify with their own count.
  w.iterations = ctx.svc.options().pbkdf2Iterations;
  w.hash = crypto::Pbkdf2Sha256(password, w.salt, w.iterations);
}

// What a digest needs besides the password. Both values must come from the same row, because the
// right password under another salt or count gives a different digest.
struct StoredSalt {
  std::string salt;
  int iterations = 0;
};

// The (salt, iterations) row `sql` selects, read to the end before any digest starts, so no
// read lock is held while one runs.
template <class... A>
std::optional<StoredSalt> ReadSalt(OpContext& ctx, std::string_view sql, const A&... args) {
  Stmt s = ctx.db.Prep(sql);
  s.Args(args...);
  // No row is not an error here: the empty result makes DigestAgainst use a decoy, and the
  // operation itself reports the failure later.
  if (!s.Step()) return std::nullopt;
  return StoredSalt{s.Blob(0), int(s.Int(1))};
}

// Digests `password` under the stored salt, or under a decoy salt when nothing is stored:
// every road costs one digest.
void DigestAgainst(OpContext& ctx, const std::optional<StoredSalt>& stored, const std::string& password) {
  PasswordWork& w = ctx.passwords;
  // The salt is kept next to the digest because the operation reads the row again later, and
  // Proven must be able to tell whether it is still the same salt.
  w.proofSalt = stored ? stored->salt : crypto::RandomBytes(16);
  const int iterations = stored ? stored->iterations : ctx.svc.options().pbkdf2Iterations;
  w.proofDigest = crypto::Pbkdf2Sha256(password, w.proofSalt, iterations);
}

// Whether the prepared digest proves the password of a stored (salt, hash): a salt changed
// since (a rotation) proves nothing.
bool Proven(const OpContext& ctx, const std::string& salt, const std::string& hash) {
  // The empty check makes an operation without a prepared digest fail instead of comparing nothing
  // with a stored hash. The salt check covers the gap between prepare and run: if DoTakeOver
  // rewrites pw_salt after PrepareAuthenticate has read the old one, the login fails even with the
  // password that was right a moment ago.
  const PasswordWork& w = ctx.passwords;
  return !w.proofDigest.empty() && w.proofSalt == salt && crypto::ConstantTimeEquals(w.proofDigest, hash);
}

// Where a failure comes from: lock-outs hold that source only, never the owner elsewhere.
std::string FailKey(const OpContext& ctx, const char* kind, const std::string& subject) {
  // For user "u1" this gives "authfail:u1@" followed by the peer. The kind keeps login and
  // takeover failures in separate counters, even where the subject text is equal.
  return std::string(kind) + ":" + subject + "@" + ctx.peer;
}

// Carries the password in plain text, for the answer of Create and DoTakeOver. The accounts table
// gets only salt and hash, so the client must keep what it receives here.
Json AccountItem(const std::string& user, const std::string& password, int64_t createdAt) {
  Json item = Json::object();
  item["UserId"] = user;
  item["Password"] = password;
  item["CreatedAt"] = createdAt;
  return item;
}

// Mail written by the service itself (welcome mail).
void WriteMail(OpContext& ctx, const std::string& user, const std::string& ns, const Json& metadata,
               const std::vector<Action>& actions, int64_t expiresAt) {
  // Each action is bound to the receiving user now and stored as JSON text, which ReadMessage
  // parses later. An empty action list is stored as an empty array, and such mail is simply marked
  // read when opened.
  Json read = Json::array();
  for (const auto& a : actions) read.push_back(grants::ActionRecord(a.action, grants::UserRequest(a, user)));
  Stmt s = ctx.db.Prep(
      "INSERT INTO inbox_messages(message_id, user_id, ns, metadata, is_read, read_actions, "
      "received_at, read_at, expires_at, sender) VALUES(?, ?, ?, ?, 0, ?, ?, 0, ?, '')");
  s.Args(ctx.svc.NewId(), user, ns, Dump(metadata), Dump(read), ctx.now, expiresAt).Run();
}

// ---- account ----------------------------------------------------------------------------

Json Create(OpContext& ctx) {
  ctx.args.Done();
  std::string quotaKey = "create:" + ctx.peer;
  // The quota counts per peer and hour. With 19 creations recorded this one passes and makes it
  // 20; the next in the same window is refused before any row is written.
  if (QuotaUsed(ctx, quotaKey, kMsPerHour) >= 20) Fail(ErrorCode::limitExceeded, "create quota");
  QuotaAdd(ctx.db, quotaKey, WindowStart(ctx.now, kMsPerHour), 1);

  std::string user = ctx.svc.NewId();
  const PasswordWork& h = ctx.passwords;
  // PrepareSecret has already generated this password and hashed it into the same ctx.passwords,
  // so salt, hash and plain text belong together. Generating a new one here would answer a
  // password that does not match the stored hash.
  const std::string& password = h.secret;
  Stmt s = ctx.db.Prep(
      "INSERT INTO accounts(user_id, pw_salt, pw_hash, pw_iter, created_at) VALUES(?, ?, ?, ?, ?)");
  s.Bind(1, user);
  s.BindBlob(2, h.salt);
  s.BindBlob(3, h.hash);
  s.Bind(4, h.iterations);
  s.Bind(5, ctx.now);
  s.Run();
  // The call arrives without a session, so the new id is put into the context here, before the
  // starter grants and mails are written for it.
  ctx.userId = user;
  for (const auto& g : ctx.md.starterGrants)
    grants::ApplyAcquire(ctx, user, g.action, grants::UserRequest(g, user), 1,
                         grants::GrantKind::Other, "starter", nullptr);
  // A lifetime of zero or less is stored as expires_at 0, which the inbox reads as no expiry.
  // Otherwise seconds become milliseconds: 60 gives ctx.now + 60000.
  for (const auto& m : ctx.md.starterMails)
    WriteMail(ctx, user, "personal", m.metadata, m.readAcquireActions,
              m.expiresInSeconds > 0 ? ctx.now + m.expiresInSeconds * 1000 : 0);
  ctx.credentialAnswer = true;
  return ItemOf(AccountItem(user, password, ctx.now));
}

// Shared by create and doTakeOver, which both hand out a generated password. It fills secret,
// salt, hash and iterations, and leaves the proof fields of ctx.passwords alone.
void PrepareSecret(OpContext& ctx) {
  ctx.passwords.secret = NewSecret();
  HashNew(ctx, ctx.passwords.secret);
}

// Runs the costly digest ahead of Authenticate and decides nothing itself. An unknown user still
// costs a digest, through the decoy, and is refused only when Authenticate finds no row.
void PrepareAuthenticate(OpContext& ctx) {
  std::string user = ctx.args.Str("userId");
  std::string password = ctx.args.Str("password");
  DigestAgainst(ctx, ReadSalt(ctx, "SELECT pw_salt, pw_iter FROM accounts WHERE user_id = ?", user), password);
}

// Checks in order the key id, the sizes, the lock-out and then the digest prepared earlier, and
// opens a session only after all of them. Each refusal uses the same error code, so the code alone
// does not tell an unknown user from a wrong password.
Json Authenticate(OpContext& ctx) {
  std::string keyId = ctx.args.Str("keyId");
  std::string user = ctx.args.Str("userId");
  std::string password = ctx.args.Str("password");
  ctx.args.Done();
  bool keyOk = false;
  // An empty accountKeyIds list leaves keyOk false, so nobody can log in until at least one key id
  // is configured.
  for (const auto& k : ctx.md.backend.accountKeyIds) keyOk |= k == keyId;
  if (!keyOk || user.size() > 64 || password.size() > 128) Fail(ErrorCode::notFound, "login");

  std::string failKey = FailKey(ctx, "authfail", user);
  int64_t window = WindowStart(ctx.now, 10 * kMsPerMinute);
  // Ten recorded failures in the ten-minute window block further attempts, even with the right
  // password. The locked-out refusal bypasses failed(), so it does not raise the count again.
  if (QuotaUsed(ctx, failKey, 10 * kMsPerMinute) >= 10) Fail(ErrorCode::notFound, "locked out");
  auto failed = [&]() {
    // The failure count is queued on ctx.keepWrites because Fail abandons the operation on the
    // next line. The closure copies failKey and window, since it must not depend on locals of a
    // call that has ended.
    ctx.keepWrites.push_back([failKey, window](Db& db) { QuotaAdd(db, failKey, window, 1); });
    Fail(ErrorCode::notFound, "login");
  };
  Stmt s = ctx.db.Prep("SELECT pw_salt, pw_hash FROM accounts WHERE user_id = ?");
  s.Args(user);
  if (!s.Step() || !Proven(ctx, s.Blob(0), s.Blob(1))) failed();

  std::string token = NewSecret();
  Stmt i = ctx.db.Prep(
      "INSERT INTO sessions(token_sha, user_id, expires_at, created_at) VALUES(?, ?, ?, ?)");
  // Only the SHA-256 of the token is stored, while the token itself goes out once in the answer.
  // SignOut finds the row by the same hash, through ctx.tokenSha.
  i.BindBlob(1, crypto::Sha256(token));
  i.Bind(2, user);
  i.Bind(3, ctx.now + kSessionMs);
  i.Bind(4, ctx.now);
  i.Run();
  ctx.userId = user;
  ctx.credentialAnswer = true;
  Json out = Json::object();
  out["AccessToken"] = token;
  out["UserId"] = user;
  out["ExpiresAt"] = ctx.now + kSessionMs;
  return out;
}

Json SignOut(OpContext& ctx) {
  ctx.args.Done();
  Stmt s = ctx.db.Prep("DELETE FROM sessions WHERE token_sha = ?");
  s.BindBlob(1, ctx.tokenSha);
  s.Run();
  // Deleting the row ends the session in the database; this entry additionally queues the session
  // for closing, by the same token hash.
  ctx.closeSessions.push_back(ctx.tokenSha);
  return Json::object();
}

// A room ticket for the caller: what the room service asks of a connection claiming its id.
Json IssueRoomTicket(OpContext& ctx) {
  ctx.args.Done();
  const int64_t expiresAt = ctx.now + kRoomTicketLifeMs;
  Json item = Json::object();
  item["Ticket"] = ctx.svc.MakeRoomTicket(ctx.userId, expiresAt);
  item["UserId"] = ctx.userId;
  item["ExpiresAt"] = expiresAt;
  return ItemOf(item);
}

// Accepts 4 to 64 characters from ASCII letters, digits and the five signs listed. "ab_1" passes,
// while "abc" is too short and a space or an accented letter is refused.
bool ValidIdentifier(const std::string& id) {
  if (id.size() < 4 || id.size() > 64) return false;
  for (char c : id) {
    bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
              c == '.' || c == '_' || c == '@' || c == '+' || c == '-';
    if (!ok) return false;
  }
  return true;
}

Json TakeOverItem(int64_t type, const std::string& identifier, int64_t createdAt) {
  Json item = Json::object();
  item["Type"] = type;
  item["UserIdentifier"] = identifier;
  item["CreatedAt"] = createdAt;
  return item;
}

// Hashes the player's chosen password before AddTakeOver has checked its length. A refused
// password leaves only an unused hash in the context.
void PrepareAddTakeOver(OpContext& ctx) { HashNew(ctx, ctx.args.Str("password")); }

Json AddTakeOver(OpContext& ctx) {
  int64_t type = ctx.args.Int("type", 0, 0);
  std::string identifier = ctx.args.Str("userIdentifier");
  std::string password = ctx.args.Str("password");
  ctx.args.Done();
  if (!ValidIdentifier(identifier) || password.size() < 8 || password.size() > 64)
    Fail(ErrorCode::badRequest, "takeover identifier or password");
  Stmt taken = ctx.db.Prep("SELECT user_id FROM takeover WHERE identifier = ?");
  taken.Args(identifier);
  // An identifier held by another user is refused, but the caller's own is not, so a player can
  // set a new password for the same identifier.
  if (taken.Step() && taken.Text(0) != ctx.userId) Fail(ErrorCode::duplicate, "identifier taken");
  // The old setting goes before the new one is inserted, which leaves the user one row per type.
  // It must come after the checks above, or a refused request would already have removed the
  // setting.
  ctx.db.Prep("DELETE FROM takeover WHERE user_id = ? AND type = ?").Args(ctx.userId, type).Run();
  const PasswordWork& h = ctx.passwords;
  Stmt s = ctx.db.Prep(
      "INSERT INTO takeover(user_id, type, identifier, pw_salt, pw_hash, pw_iter, created_at) "
      "VALUES(?, ?, ?, ?, ?, ?, ?)");
  s.Bind(1, ctx.userId);
  s.Bind(2, type);
  s.Bind(3, identifier);
  s.BindBlob(4, h.salt);
  s.BindBlob(5, h.hash);
  s.Bind(6, h.iterations);
  s.Bind(7, ctx.now);
  s.Run();
  return ItemOf(TakeOverItem(type, identifier, ctx.now));
}

Json DeleteTakeOver(OpContext& ctx) {
  int64_t type = ctx.args.Int("type", 0, 0);
  ctx.args.Done();
  Stmt s = ctx.db.Prep("SELECT identifier, created_at FROM takeover WHERE user_id = ? AND type = ?");
  s.Args(ctx.userId, type);
  if (!s.Step()) Fail(ErrorCode::notFound, "no takeover setting");
  // The item is built before the delete because the answer describes the setting that was removed.
  Json item = TakeOverItem(type, s.Text(0), s.Int(1));
  ctx.db.Prep("DELETE FROM takeover WHERE user_id = ? AND type = ?").Args(ctx.userId, type).Run();
  return ItemOf(item);
}

// Does two digests: one proves the takeover password, the other hashes a new account password.
// They use separate fields of ctx.passwords, so PrepareSecret does not overwrite the proof. The
// new password is prepared even when the proof will fail, and is then not used.
void PrepareDoTakeOver(OpContext& ctx) {
  int64_t type = ctx.args.Int("type", 0, 0);
  std::string identifier = ctx.args.Str("userIdentifier");
  std::string password = ctx.args.Str("password");
  DigestAgainst(ctx, ReadSalt(ctx, "SELECT pw_salt, pw_iter FROM takeover WHERE identifier = ? AND type = ?", identifier, type),
                password);
  PrepareSecret(ctx);
}

// Trades a takeover identifier and password for the account behind it. Success replaces the
// account password with a generated one, so the previous device's stored password stops working,
// and its sessions are ended as well. The takeover setting itself stays and can be used again.
Json DoTakeOver(OpContext& ctx) {
  int64_t type = ctx.args.Int("type", 0, 0);
  std::string identifier = ctx.args.Str("userIdentifier");
  std::string password = ctx.args.Str("password");
  ctx.args.Done();
  // Every failure is the same answer, so identifiers cannot be probed.
  if (identifier.size() > 64 || password.size() > 64) Fail(ErrorCode::unauthorized, "takeover");
  std::string failKey = FailKey(ctx, "takeoverfail", identifier);
  int64_t window = WindowStart(ctx.now, kMsPerHour);
  if (QuotaUsed(ctx, failKey, kMsPerHour) >= 10) Fail(ErrorCode::unauthorized, "locked out");
  auto failed = [&]() {
    ctx.keepWrites.push_back([failKey, window](Db& db) { QuotaAdd(db, failKey, window, 1); });
    Fail(ErrorCode::unauthorized, "takeover");
  };
  Stmt s = ctx.db.Prep("SELECT user_id, pw_salt, pw_hash FROM takeover WHERE identifier = ? AND type = ?");
  s.Args(identifier, type);
  if (!s.Step() || !Proven(ctx, s.Blob(1), s.Blob(2))) failed();
  std::string user = s.Text(0);

  const PasswordWork& h = ctx.passwords;
  const std::string& newPassword = h.secret;
  Stmt u = ctx.db.Prep("UPDATE accounts SET pw_salt = ?, pw_hash = ?, pw_iter = ? WHERE user_id = ?");
  u.BindBlob(1, h.salt);
  u.BindBlob(2, h.hash);
  u.Bind(3, h.iterations);
  u.Bind(4, user);
  u.Run();
  // A new password alone would leave existing sessions valid until they expire, so all rows of the
  // user are deleted and the user is queued for closing.
  ctx.db.Prep("DELETE FROM sessions WHERE user_id = ?").Args(user).Run();
  ctx.closeUsers.push_back(user);
  Stmt c = ctx.db.Prep("SELECT created_at FROM accounts WHERE user_id = ?");
  c.Args(user);
  int64_t created = c.Step() ? c.Int(0) : ctx.now;
  ctx.userId = user;
  ctx.credentialAnswer = true;
  return ItemOf(AccountItem(user, newPassword, created));
}

// ---- gateway ----------------------------------------------------------------------------

Json SetUserId(OpContext& ctx) {
  bool allow = ctx.args.Bool("allowConcurrentAccess", true);
  ctx.args.Done();
  bool duplicate = false;
  // Only a failed Bind that also reports a duplicate becomes an error; any other result answers
  // with the caller's id.
  if (!ctx.svc.push().Bind(ctx.tokenSha, ctx.userId, allow, &duplicate) && duplicate)
    Fail(ErrorCode::duplicate, "user bound elsewhere");
  Json item = Json::object();
  item["UserId"] = ctx.userId;
  return ItemOf(item);
}

Json SetFirebaseToken(OpContext& ctx) {
  std::string token = ctx.args.Str("token");
  ctx.args.Done();
  if (token.empty() || token.size() > 4096) Fail(ErrorCode::badRequest, "push token");
  Stmt s = ctx.db.Prep(
      "INSERT OR REPLACE INTO gateway_tokens(user_id, token_sha, updated_at) VALUES(?, ?, ?)");
  s.Bind(1, ctx.userId);
  s.BindBlob(2, crypto::Sha256(token));
  s.Bind(3, ctx.now);
  s.Run();
  Json item = Json::object();
  item["UserId"] = ctx.userId;
  return ItemOf(item);
}

// Exact, case-sensitive matches. A new subject needs an entry here and, in SendNotification, a
// rule for the relation it requires.
bool IsPushSubject(const std::string& s) {
  return s == "GsFriend:SendRequest" || s == "GsFriend:DeleteRequest" || s == "GsFriend:Accept" ||
         s == "GsInbox:Invite";
}

// Validates the request, stamps the sender, checks the relation and only then queues the push on
// ctx.pushes. The order matters: the relation decides before the target's presence is looked at.
Json SendNotification(OpContext& ctx) {
  std::string target = ctx.args.Str("userId");
  std::string subject = ctx.args.Str("subject");
  std::string payloadText = ctx.args.Str("payload");
  ctx.args.OptStr("sound");
  ctx.args.Bool("enableTransferMobileNotification", false);
  ctx.args.Done();
  if (!IsPushSubject(subject)) Fail(ErrorCode::forbidden, "subject");
  if (payloadText.size() > 2048) Fail(ErrorCode::badRequest, "payload too large");
  auto payload = ParseJson(payloadText);
  if (!payload || !payload->is_object()) Fail(ErrorCode::badRequest, "payload not an object");
  if (target == ctx.userId || target.size() > 64) Fail(ErrorCode::badRequest, "target");
  Json result = Json::object();
  result["Protocol"] = "push";

  // Stamping: the receiver learns who sent it from the service, never from the payload.
  (*payload)["userId"] = ctx.userId;
  if (subject == "GsInbox:Invite") (*payload)["playerName"] = CardName(ctx, ctx.userId);

  // Relation-checked pushes are dropped silently when the relation does not hold.
  bool drop = Blocks(ctx, target, ctx.userId);
  // A request push needs the request to be pending and an accept push needs the friendship to
  // exist. A delete push is the reverse: it is dropped while the request still stands, so the
  // client must delete first and notify afterwards.
  if (subject == "GsFriend:SendRequest") drop |= !Pending(ctx, ctx.userId, target);
  if (subject == "GsFriend:Accept") drop |= !AreFriends(ctx, ctx.userId, target);
  if (subject == "GsFriend:DeleteRequest") drop |= Pending(ctx, ctx.userId, target);
  if (subject == "GsInbox:Invite" && !drop && !AreFriends(ctx, ctx.userId, target)) {
    // Parties invite friends only; a player never hears of another's party otherwise.
    engine::Log::Warning("Backend.Gateway > invitation push from " + ctx.userId + " to " + target +
                         " dropped: not a friend");
    drop = true;
  }
  // Returns the same result as a queued push, before the offline check below, so a dropped push
  // never answers "target offline".
  if (drop) return result;
  if (!UserExists(ctx, target) || !ctx.svc.push().HasBound(target))
    Fail(ErrorCode::offline, "target offline");
  ctx.pushes.push_back({target, "user:" + ctx.userId, subject, Dump(*payload)});
  return result;
}

// Reads the arguments, discards them and answers an empty object.
Json SendMobileNotification(OpContext& ctx) {
  ctx.args.Str("userId");
  ctx.args.Str("subject");
  ctx.args.Str("payload");
  ctx.args.OptStr("sound");
  ctx.args.Done();
  return Json::object();  // no mobile notifications in this stand-in
}

}  // namespace

// Create, Authenticate, AddTakeOver and DoTakeOver depend on the prepare function given last: they
// read ctx.passwords and never fill it. The three Access::Client entries set ctx.userId themselves
// once the account is known.
void RegisterAccountOps(OpRegistry& r) {
  r.Add({"account", "create", Access::Client, true, {kAccountNs}, Create, PrepareSecret});
  r.Add({"account", "authenticate", Access::Client, true, {kAccountNs}, Authenticate, PrepareAuthenticate});
  r.Add({"account", "signOut", Access::Session, true, {kAccountNs}, SignOut});
  r.Add({"account", "issueRoomTicket", Access::Session, false, {kAccountNs}, IssueRoomTicket});
  r.Add({"account", "addTakeOverSetting", Access::Session, true, {kAccountNs}, AddTakeOver, PrepareAddTakeOver});
  r.Add({"account", "deleteTakeOverSetting", Access::Session, true, {kAccountNs}, DeleteTakeOver});
  r.Add({"account", "doTakeOver", Access::Client, true, {kAccountNs}, DoTakeOver, PrepareDoTakeOver});
  r.Add({"gateway", "setUserId", Access::Session, true, {"gateway-0001"}, SetUserId});
  r.Add({"gateway", "setFirebaseToken", Access::Session, true, {"gateway-0001"}, SetFirebaseToken});
  r.Add({"gateway", "sendNotification", Access::Session, true, {"gateway-0001"}, SendNotification});
  r.Add({"gateway", "sendMobileNotificationByUserId", Access::Session, true, {"gateway-0001"},
         SendMobileNotification});
}

}  // namespace svc::backend
