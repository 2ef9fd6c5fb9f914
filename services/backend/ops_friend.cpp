// Friend operations: directed pending requests, friendships (two rows), one-sided blocks and a
// profile per user. Cross-user operations act as the caller and touch only these rows.
#include "services/backend/dispatcher.h"
#include "services/backend/op_util.h"
#include "services/backend/service.h"

namespace svc::backend {
namespace {

// Friends and unanswered sent requests share this one limit, so a player cannot hold 120 friends
// and keep further requests open.
constexpr int64_t kFriendCap = 120;
constexpr int64_t kBlockCap = 120;
// Unlike the two caps above, this one never refuses the caller: SendRequest trims the receiver's
// oldest requests instead.
constexpr int64_t kIncomingCap = 200;

// Reads the one user id an operation takes and closes the argument list, so any other argument
// must be read before this call. It checks only the form of the id; whether the user exists is up
// to the caller.
std::string Target(OpContext& ctx, const char* key) {
  std::string t = ctx.args.Str(key);
  ctx.args.Done();
  if (t == ctx.userId) Fail(ErrorCode::badRequest, "target is the caller");
  if (t.empty() || t.size() > 64) Fail(ErrorCode::badRequest, "target");
  return t;
}

int64_t NextSeq(OpContext& ctx, const char* which) {
  // Per-table ordering numbers; the statements are constants chosen by `which`.
  std::string_view sql;
  if (std::string_view(which) == "friends") sql = "SELECT COALESCE(MAX(seq), 0) + 1 FROM friends";
  else if (std::string_view(which) == "blocks") sql = "SELECT COALESCE(MAX(seq), 0) + 1 FROM blocks";
  else sql = "SELECT COALESCE(MAX(seq), 0) + 1 FROM friend_requests";
  // An empty table gives 0 + 1 = 1. The number follows the highest row still present: after 1, 2,
  // 3 with row 3 deleted, 3 is given again. That is enough for ordering the remaining rows, but
  // seq must not be used as a lasting id.
  Stmt s = ctx.db.Prep(sql);
  return s.Step() ? s.Int(0) : 1;
}

// The first id is the one who sent the request, not necessarily the caller: Reject and Accept pass
// the requester first and the caller second.
Json Pair(const std::string& user, const std::string& target) {
  Json item = Json::object();
  item["UserId"] = user;
  item["TargetUserId"] = target;
  return item;
}

// The query must select a single number and take the user id as its only parameter.
int64_t Count(OpContext& ctx, std::string_view sql, const std::string& user) {
  Stmt s = ctx.db.Prep(sql);
  s.Args(user);
  return s.Step() ? s.Int(0) : 0;
}

// Stores a directed request from the caller. When the target has blocked the caller, the row is
// still written, but hidden, and the answer is the same as for a normal request, so it does not
// reveal the block.
Json SendRequest(OpContext& ctx) {
  std::string target = Target(ctx, "targetUserId");
  if (!UserExists(ctx, target)) Fail(ErrorCode::notFound, "no such user");
  // Only the caller's own direction is checked for a pending request. Two players may therefore
  // have asked each other, and Accept clears both rows.
  if (AreFriends(ctx, ctx.userId, target) || Pending(ctx, ctx.userId, target))
    Fail(ErrorCode::duplicate, "already friends or pending");
  int64_t friends = Count(ctx, "SELECT COUNT(*) FROM friends WHERE user_id = ?", ctx.userId);
  int64_t sent = Count(ctx, "SELECT COUNT(*) FROM friend_requests WHERE from_user = ?", ctx.userId);
  // With 100 friends and 19 sent requests the sum is 119 and this request passes; at 100 and 20 it
  // is refused. Without counting the sent ones, a player could exceed the limit simply by having
  // many requests accepted.
  if (friends + sent >= kFriendCap) Fail(ErrorCode::limitExceeded, "friend cap");
  bool hidden = Blocks(ctx, target, ctx.userId);
  Stmt s = ctx.db.Prep(
      "INSERT INTO friend_requests(from_user, to_user, created_at, seq, hidden) VALUES(?, ?, ?, ?, ?)");
  s.Args(ctx.userId, target, ctx.now, NextSeq(ctx, "requests"), hidden).Run();
  // Oldest incoming requests beyond the cap are dropped.
  Stmt d = ctx.db.Prep(
      "DELETE FROM friend_requests WHERE to_user = ?1 AND from_user IN (SELECT from_user FROM "
      "friend_requests WHERE to_user = ?1 ORDER BY seq DESC LIMIT -1 OFFSET ?2)");
  // Runs after the insert, so the new request counts and, having the highest seq, is among those
  // kept. With 201 rows for the target, the offset skips the newest 200 and the oldest one is
  // deleted. LIMIT -1 means no limit; SQLite needs a LIMIT in order to accept an OFFSET.
  d.Args(target, kIncomingCap).Run();
  return ItemOf(Pair(ctx.userId, target));
}

// Withdraws a request the caller sent. The receiver's side of the same act is Reject, with the two
// ids swapped.
Json DeleteRequest(OpContext& ctx) {
  std::string target = Target(ctx, "targetUserId");
  if (!Pending(ctx, ctx.userId, target)) Fail(ErrorCode::notFound, "no such request");
  ctx.db.Prep("DELETE FROM friend_requests WHERE from_user = ? AND to_user = ?")
      .Args(ctx.userId, target)
      .Run();
  return ItemOf(Pair(ctx.userId, target));
}

// The receiver's view of a request: a hidden one counts as absent. Reject and Accept both use it,
// so guessing the id of a blocked sender answers the same as if nothing had been sent.
bool VisiblePending(OpContext& ctx, const std::string& from, const std::string& to) {
  Stmt s = ctx.db.Prep(
      "SELECT 1 FROM friend_requests WHERE from_user = ? AND to_user = ? AND hidden = 0");
  s.Args(from, to);
  return s.Step();
}

// Removes only the request from that sender to the caller. A request the caller sent in the other
// direction stays pending.
Json Reject(OpContext& ctx) {
  std::string from = Target(ctx, "fromUserId");
  if (!VisiblePending(ctx, from, ctx.userId)) Fail(ErrorCode::notFound, "no such request");
  ctx.db.Prep("DELETE FROM friend_requests WHERE from_user = ? AND to_user = ?")
      .Args(from, ctx.userId)
      .Run();
  return ItemOf(Pair(from, ctx.userId));
}

// Turns a visible request into a friendship of two rows, one seen from each side, and then removes
// the request. Queries about one player's friends can so filter on user_id alone.
Json Accept(OpContext& ctx) {
  std::string from = Target(ctx, "fromUserId");
  if (AreFriends(ctx, ctx.userId, from)) Fail(ErrorCode::duplicate, "already friends");
  if (!VisiblePending(ctx, from, ctx.userId)) Fail(ErrorCode::notFound, "no such request");
  // One number is fetched for both rows: with 7 as the next, the caller's row gets 7 and the other
  // gets 8. If either row already exists, OR IGNORE leaves it with its old date and number.
  int64_t seq = NextSeq(ctx, "friends");
  Stmt s = ctx.db.Prep(
      "INSERT OR IGNORE INTO friends(user_id, friend_id, created_at, seq) VALUES(?, ?, ?, ?)");
  s.Args(ctx.userId, from, ctx.now, seq).Run();
  Stmt t = ctx.db.Prep(
      "INSERT OR IGNORE INTO friends(user_id, friend_id, created_at, seq) VALUES(?, ?, ?, ?)");
  t.Args(from, ctx.userId, ctx.now, seq + 1).Run();
  // Clears both directions, because a request the caller had sent to the same player would
  // otherwise stay pending between two friends and count towards the friend cap.
  Stmt d = ctx.db.Prep(
      "DELETE FROM friend_requests WHERE (from_user = ?1 AND to_user = ?2) OR "
      "(from_user = ?2 AND to_user = ?1)");
  d.Args(from, ctx.userId).Run();
  return ItemOf(Pair(from, ctx.userId));
}

Json DeleteFriend(OpContext& ctx) {
  std::string target = Target(ctx, "targetUserId");
  if (!AreFriends(ctx, ctx.userId, target)) Fail(ErrorCode::notFound, "not friends");
  // Both rows must go in one step; a single remaining row would leave one player still listing the
  // other as a friend.
  Stmt d = ctx.db.Prep(
      "DELETE FROM friends WHERE (user_id = ?1 AND friend_id = ?2) OR (user_id = ?2 AND friend_id = ?1)");
  d.Args(ctx.userId, target).Run();
  return ItemOf(Pair(ctx.userId, target));
}

// The caller's full block list, oldest block first. Both block operations answer with it, so the
// client gets the list as it stands after the change.
Json BlackListItem(OpContext& ctx) {
  Json ids = Json::array();
  Stmt s = ctx.db.Prep("SELECT target_id FROM blocks WHERE user_id = ? ORDER BY seq");
  s.Args(ctx.userId);
  while (s.Step()) ids.push_back(s.Text(0));
  Json item = Json::object();
  item["UserId"] = ctx.userId;
  item["TargetUserIds"] = ids;
  return item;
}

// Blocks in one direction only and leaves an existing friendship in place. Together with
// SendRequest it keeps one rule: requests from a blocked user are hidden, whether they came before
// the block or during it.
Json RegisterBlackList(OpContext& ctx) {
  std::string target = Target(ctx, "targetUserId");
  if (!UserExists(ctx, target)) Fail(ErrorCode::notFound, "no such user");
  if (Blocks(ctx, ctx.userId, target)) Fail(ErrorCode::duplicate, "already blocked");
  if (Count(ctx, "SELECT COUNT(*) FROM blocks WHERE user_id = ?", ctx.userId) >= kBlockCap)
    Fail(ErrorCode::limitExceeded, "block cap");
  Stmt s = ctx.db.Prep("INSERT INTO blocks(user_id, target_id, created_at, seq) VALUES(?, ?, ?, ?)");
  s.Args(ctx.userId, target, ctx.now, NextSeq(ctx, "blocks")).Run();
  // Hides the request instead of deleting it, so that UnregisterBlackList can bring it back and
  // the sender still sees it as sent.
  ctx.db.Prep("UPDATE friend_requests SET hidden = 1 WHERE from_user = ? AND to_user = ?")
      .Args(target, ctx.userId)
      .Run();
  return ItemOf(BlackListItem(ctx));
}

Json UnregisterBlackList(OpContext& ctx) {
  std::string target = Target(ctx, "targetUserId");
  if (!Blocks(ctx, ctx.userId, target)) Fail(ErrorCode::notFound, "not blocked");
  ctx.db.Prep("DELETE FROM blocks WHERE user_id = ? AND target_id = ?").Args(ctx.userId, target).Run();
  // Requests that arrived before or during the block become visible again, and the caller can
  // accept or reject them.
  ctx.db.Prep("UPDATE friend_requests SET hidden = 0 WHERE from_user = ? AND to_user = ?")
      .Args(target, ctx.userId)
      .Run();
  return ItemOf(BlackListItem(ctx));
}

// Pages through friends in the order of their seq. The total is counted separately so that
// NextPageToken can tell whether rows remain after this page.
Json DescribeFriends(OpContext& ctx) {
  bool withProfile = ctx.args.Bool("withProfile", false);
  int64_t offset = PageOffset(ctx.args.OptStr("pageToken"));
  int64_t limit = ctx.args.OptInt("limit", 1, 1000).value_or(1000);
  ctx.args.Done();
  int64_t total = Count(ctx, "SELECT COUNT(*) FROM friends WHERE user_id = ?", ctx.userId);
  // The left join keeps friends who never saved a profile, and COALESCE turns their missing
  // columns into empty text.
  Stmt s = ctx.db.Prep(
      "SELECT f.friend_id, COALESCE(p.public_profile, ''), COALESCE(p.friend_profile, '') "
      "FROM friends f LEFT JOIN profiles p ON p.user_id = f.friend_id "
      "WHERE f.user_id = ? ORDER BY f.seq LIMIT ? OFFSET ?");
  s.Args(ctx.userId, limit, offset);
  Json items = Json::array();
  while (s.Step()) {
    Json f = Json::object();
    f["UserId"] = s.Text(0);
    // Without withProfile the two fields are still present but empty, so the shape of an item does
    // not change.
    f["PublicProfile"] = withProfile ? s.Text(1) : std::string();
    f["FriendProfile"] = withProfile ? s.Text(2) : std::string();
    items.push_back(f);
  }
  int64_t n = int64_t(items.size());
  return ListOf(std::move(items), NextPageToken(offset, n, total));
}

// Hidden requests are listed too. Leaving them out would show the sender that the target has
// blocked them.
Json DescribeSend(OpContext& ctx) {
  ctx.args.Done();
  Stmt s = ctx.db.Prep(
      "SELECT from_user, to_user FROM friend_requests WHERE from_user = ? ORDER BY seq DESC");
  s.Args(ctx.userId);
  Json items = Json::array();
  while (s.Step()) items.push_back(Pair(s.Text(0), s.Text(1)));
  return ListOf(std::move(items));
}

// The counterpart of DescribeSend for the receiver, which leaves out hidden requests. Newest come
// first in both lists.
Json DescribeReceive(OpContext& ctx) {
  ctx.args.Done();
  Stmt s = ctx.db.Prep(
      "SELECT from_user, to_user FROM friend_requests WHERE to_user = ? AND hidden = 0 "
      "ORDER BY seq DESC");
  s.Args(ctx.userId);
  Json items = Json::array();
  while (s.Step()) items.push_back(Pair(s.Text(0), s.Text(1)));
  return ListOf(std::move(items));
}

Json GetBlackList(OpContext& ctx) {
  ctx.args.Done();
  return ListOf(BlackListItem(ctx)["TargetUserIds"]);
}

// A user without a profile row, or an id that does not exist, gives an item with three empty
// strings rather than an error.
Json ProfileItem(OpContext& ctx, const std::string& user) {
  Json item = Json::object();
  item["UserId"] = user;
  Stmt s = ctx.db.Prep(
      "SELECT public_profile, follower_profile, friend_profile FROM profiles WHERE user_id = ?");
  s.Args(user);
  bool found = s.Step();
  item["PublicProfile"] = found ? s.Text(0) : std::string();
  item["FollowerProfile"] = found ? s.Text(1) : std::string();
  item["FriendProfile"] = found ? s.Text(2) : std::string();
  return item;
}

// Saves the public profile and, where given, the other two. The public text is parsed only to
// check that it is an object and to take the name; what is stored is the text as the client sent
// it.
Json UpdateProfile(OpContext& ctx) {
  std::string pub = ctx.args.Str("publicProfile");
  auto follower = ctx.args.OptStr("followerProfile");
  auto friendProfile = ctx.args.OptStr("friendProfile");
  ctx.args.Done();
  if (pub.size() > 4096 || (follower && follower->size() > 4096) ||
      (friendProfile && friendProfile->size() > 4096))
    Fail(ErrorCode::badRequest, "profile too large");
  auto parsed = ParseJson(pub);
  if (!parsed || !parsed->is_object()) Fail(ErrorCode::badRequest, "public profile not an object");
  // Only the name is read, to stamp invitations with the sender's own card name.
  std::string cardName = GetString(*parsed, "playerName").value_or("");
  if (cardName.size() > 256) cardName.resize(256);
  // On an existing row only the public profile and card name change. The optional updates below
  // need this statement to run first, as a plain UPDATE would change nothing for a user who has no
  // row yet.
  Stmt s = ctx.db.Prep(
      "INSERT INTO profiles(user_id, public_profile, card_name) VALUES(?1, ?2, ?3) "
      "ON CONFLICT(user_id) DO UPDATE SET public_profile = ?2, card_name = ?3");
  s.Args(ctx.userId, pub, cardName).Run();
  // An omitted profile keeps its stored value, while an empty string overwrites it.
  if (follower)
    ctx.db.Prep("UPDATE profiles SET follower_profile = ? WHERE user_id = ?").Args(*follower, ctx.userId).Run();
  if (friendProfile)
    ctx.db.Prep("UPDATE profiles SET friend_profile = ? WHERE user_id = ?").Args(*friendProfile, ctx.userId).Run();
  return ItemOf(ProfileItem(ctx, ctx.userId));
}

Json GetProfile(OpContext& ctx) {
  ctx.args.Done();
  return ItemOf(ProfileItem(ctx, ctx.userId));
}

Json GetPublicProfile(OpContext& ctx) {
  std::string user = ctx.args.Str("userId");
  ctx.args.Done();
  // Loads the whole item but copies out only the public part, as the caller may be any client and
  // not a friend.
  Json full = ProfileItem(ctx, user);
  Json item = Json::object();
  item["UserId"] = user;
  item["PublicProfile"] = full["PublicProfile"];
  return ItemOf(item);
}

}  // namespace

// The entries with false are the describe and get operations, which only run SELECTs; the ones
// with true insert, update or delete rows. Keep the flag in step when a read operation starts to
// write.
void RegisterFriendOps(OpRegistry& r) {
  r.Add({"friend", "sendRequest", Access::Session, true, {"master"}, SendRequest});
  r.Add({"friend", "deleteRequest", Access::Session, true, {"master"}, DeleteRequest});
  r.Add({"friend", "reject", Access::Session, true, {"master"}, Reject});
  r.Add({"friend", "accept", Access::Session, true, {"master"}, Accept});
  r.Add({"friend", "deleteFriend", Access::Session, true, {"master"}, DeleteFriend});
  r.Add({"friend", "registerBlackList", Access::Session, true, {"master"}, RegisterBlackList});
  r.Add({"friend", "unregisterBlackList", Access::Session, true, {"master"}, UnregisterBlackList});
  r.Add({"friend", "describeFriends", Access::Session, false, {"master"}, DescribeFriends});
  r.Add({"friend", "describeSendRequests", Access::Session, false, {"master"}, DescribeSend});
  r.Add({"friend", "describeReceiveRequests", Access::Session, false, {"master"}, DescribeReceive});
  r.Add({"friend", "getBlackList", Access::Session, false, {"master"}, GetBlackList});
  r.Add({"friend", "updateProfile", Access::Session, true, {"master"}, UpdateProfile});
  r.Add({"friend", "getProfile", Access::Session, false, {"master"}, GetProfile});
  r.Add({"friend", "getPublicProfile", Access::Client, false, {"master"}, GetPublicProfile});
}

}  // namespace svc::backend
