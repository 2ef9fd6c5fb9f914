// The friend wrapper against the backend service: two players' requests, acceptance and block
// with their pushes, the handled answers of every operation, the pushes' sender check, the
// list rules (caps, played players, new marks, hashes) and the player card with its cache.
#include "services_test_support.h"

#include "game/playerdata/record_fields.h"
#include "game/playerdata/user_info.h"
#include "game/playerdata/user_items.h"

namespace bctest {
namespace {

using svc::backend::ErrorCode;

class FriendTest : public ServicesTest {
 protected:
  std::vector<std::string> Ids(const GsFriend::FriendData* list) {
    std::vector<std::string> out;
    if (list)
      for (const auto& id : list->ids) out.push_back(id.value());
    return out;
  }
  static bool Holds(const GsFriend::FriendData* list, const std::string& id) { return list && list->Contains(id); }
  std::vector<std::string> FriendsOnService(const OtherPlayer& p) {
    std::vector<std::string> out;
    auto a = p.Call("friend", "describeFriends", {{"namespaceName", "master"}, {"withProfile", false}});
    for (const auto& f : a.body["Items"]) out.push_back(f["UserId"]);
    return out;
  }
};

// Two players on one backend: a request by push, its acceptance (pushed back), then a block.
TEST_F(FriendTest, TwoPlayersRequestAcceptAndBlock) {
  ASSERT_TRUE(StartPlayer());
  const std::string me = gs2()->userId();
  OtherPlayer other = MakeOtherPlayer();
  ASSERT_TRUE(other.Call("friend", "sendRequest", {{"namespaceName", "master"}, {"targetUserId", me}}).ok());
  ASSERT_TRUE(other.Notify(me, GsFriend::subjectSendRequest, {{"userId", other.userId}}).ok());
  ASSERT_TRUE(WaitForPush([&] { return Holds(GsFriend::recvFriendList(), other.userId); }));
  EXPECT_TRUE(Logged("Add Recv Request:" + other.userId));
  EXPECT_TRUE(GsFriend::recvFriendList()->IsNew());

  std::vector<std::string> outcomes;
  GsFriend::TextCallback onResult = [&](const std::string& r) { outcomes.push_back(r); };
  const int busy = m()->busyCount();
  ASSERT_TRUE(Run(friends().Accept(onResult, other.userId)));
  EXPECT_EQ(outcomes, std::vector<std::string>{"success"});
  EXPECT_EQ(m()->busyCount(), busy);
  EXPECT_FALSE(Holds(GsFriend::recvFriendList(), other.userId));
  EXPECT_TRUE(Holds(GsFriend::friendList(), other.userId));
  EXPECT_EQ(FriendsOnService(other), std::vector<std::string>{me});
  // The acceptance was pushed to the other player (offline here: only logged, no error).
  ASSERT_EQ(recorder_->Count("gateway", "sendNotification"), 1);
  const auto push = GsJson::parse(recorder_->Bodies("gateway", "sendNotification")[0]);
  EXPECT_EQ(push["subject"], "GsFriend:Accept");
  EXPECT_EQ(GsJson::parse(push["payload"].get<std::string>()), (GsJson{{"userId", me}}));
  EXPECT_FALSE(GsManager::IsError());

  ASSERT_TRUE(Run(friends().RegisterBlackList(other.userId)));
  EXPECT_TRUE(GsFriend::IsBlackUser(other.userId));
  auto black = other.Call("friend", "getBlackList", {{"namespaceName", "master"}});
  ASSERT_TRUE(black.ok());
  // A re-read of the friend list drops the blocked player even though the service lists him.
  GsFriend::friendList()->updateDate = 0;
  ASSERT_TRUE(Run(friends().ListFriends({})));
  EXPECT_EQ(FriendsOnService(other), std::vector<std::string>{me});
  EXPECT_FALSE(Holds(GsFriend::friendList(), other.userId));
  ASSERT_TRUE(Run(friends().UnregisterBlackList(other.userId)));
  EXPECT_FALSE(GsFriend::IsBlackUser(other.userId));
  EXPECT_EQ(m()->busyCount(), busy);
}

TEST_F(FriendTest, SendRequestAndCancelReachTheService) {
  ASSERT_TRUE(StartPlayer());
  OtherPlayer other = MakeOtherPlayer();
  std::vector<std::string> outcomes;
  GsFriend::TextCallback onResult = [&](const std::string& r) { outcomes.push_back(r); };
  ASSERT_TRUE(Run(friends().SendRequest(onResult, other.userId)));
  ASSERT_TRUE(Run(friends().SendRequest(onResult, other.userId)));
  EXPECT_EQ(outcomes, (std::vector<std::string>{"success", "duplicate"}));
  EXPECT_EQ(Ids(GsFriend::sendFriendList()), std::vector<std::string>{other.userId});
  auto received = other.Call("friend", "describeReceiveRequests", {{"namespaceName", "master"}});
  ASSERT_EQ(received.body["Items"].size(), 1u);
  ASSERT_TRUE(Run(friends().DeleteRequest(other.userId)));
  EXPECT_TRUE(Ids(GsFriend::sendFriendList()).empty());
  // Cancelling again: the service no longer knows it; nothing changes and no dialog.
  ASSERT_TRUE(Run(friends().DeleteRequest(other.userId)));
  EXPECT_FALSE(GsManager::IsError());
  const auto subjects = recorder_->Bodies("gateway", "sendNotification");
  ASSERT_EQ(subjects.size(), 2u);
  EXPECT_EQ(GsJson::parse(subjects[0])["subject"], "GsFriend:SendRequest");
  EXPECT_EQ(GsJson::parse(subjects[1])["subject"], "GsFriend:DeleteRequest");
}

// Each operation's handled answers, declared by the service: the list change (if any), the
// callback, and whether the error dialog opened.
TEST_F(FriendTest, HandledAnswersOfEveryOperation) {
  struct Case {
    const char* name;
    const char* op;
    ErrorCode code;
    std::function<engine::Routine(GsFriend&, GsFriend::TextCallback, std::string)> run;
    // Before: the other player listed in these lists ("recv", "friend", "send", "black").
    std::vector<std::string> before;
    std::vector<std::string> after;
    std::string callback;  // "" = not called
    bool dialog;
  };
  auto sendRequest = [](GsFriend& f, GsFriend::TextCallback cb, std::string id) { return f.SendRequest(cb, id); };
  auto accept = [](GsFriend& f, GsFriend::TextCallback cb, std::string id) { return f.Accept(cb, id); };
  auto reject = [](GsFriend& f, GsFriend::TextCallback, std::string id) { return f.Reject(id); };
  auto deleteRequest = [](GsFriend& f, GsFriend::TextCallback, std::string id) { return f.DeleteRequest(id); };
  auto deleteFriend = [](GsFriend& f, GsFriend::TextCallback, std::string id) { return f.DeleteFriend(id); };
  auto block = [](GsFriend& f, GsFriend::TextCallback, std::string id) { return f.RegisterBlackList(id); };
  auto unblock = [](GsFriend& f, GsFriend::TextCallback, std::string id) { return f.UnregisterBlackList(id); };
  const std::vector<Case> cases{
      {"request duplicate", "friend.sendRequest", ErrorCode::duplicate, sendRequest, {}, {}, "duplicate", false},
      {"request notFound", "friend.sendRequest", ErrorCode::notFound, sendRequest, {}, {}, "", true},
      {"accept duplicate", "friend.accept", ErrorCode::duplicate, accept, {"recv"}, {"recv"}, "duplicate", false},
      {"accept notFound", "friend.accept", ErrorCode::notFound, accept, {"recv"}, {}, "notFound", false},
      {"reject notFound", "friend.reject", ErrorCode::notFound, reject, {"recv"}, {}, "", false},
      {"reject duplicate", "friend.reject", ErrorCode::duplicate, reject, {"recv"}, {}, "", false},
      {"cancel notFound", "friend.deleteRequest", ErrorCode::notFound, deleteRequest, {"send"}, {"send"}, "", false},
      {"cancel duplicate", "friend.deleteRequest", ErrorCode::duplicate, deleteRequest, {"send"}, {"send"}, "", true},
      {"unfriend notFound", "friend.deleteFriend", ErrorCode::notFound, deleteFriend, {"friend"}, {}, "", false},
      {"block duplicate", "friend.registerBlackList", ErrorCode::duplicate, block, {}, {}, "", false},
      {"block notFound", "friend.registerBlackList", ErrorCode::notFound, block, {}, {}, "", false},
      {"unblock notFound", "friend.unregisterBlackList", ErrorCode::notFound, unblock, {"black"}, {}, "", false},
      {"unblock duplicate", "friend.unregisterBlackList", ErrorCode::duplicate, unblock, {"black"}, {"black"}, "",
       true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh game each case (a dialog case leaves the error pending); the account stays.
    DestroyManager();
    UserManager::Destroy();
    recorder_->Clear();
    ASSERT_NE(MakeManager(), nullptr);
    ASSERT_TRUE(LoginAndLoad());
    recorder_->Clear();
    const std::string other = "other-user";
    auto lists = [] {
      return std::vector<std::pair<std::string, GsFriend::FriendData*>>{{"recv", GsFriend::recvFriendList()},
                                                                         {"friend", GsFriend::friendList()},
                                                                         {"send", GsFriend::sendFriendList()},
                                                                         {"black", GsFriend::blackPlayers()}};
    };
    for (auto& [name, list] : lists()) {
      list->ids.clear();
      if (std::find(c.before.begin(), c.before.end(), name) != c.before.end()) list->Add(other);
    }
    Declare(c.op, c.code);
    std::string callback;
    GsFriend::TextCallback onResult = [&](const std::string& r) { callback = r; };
    Run(c.run(friends(), onResult, other), 5.0);
    std::vector<std::string> after;
    for (auto& [name, list] : lists())
      if (list->Contains(other)) after.push_back(name);
    EXPECT_EQ(after, c.after);
    EXPECT_EQ(callback, c.callback);
    EXPECT_EQ(GsManager::IsError(), c.dialog);
    EXPECT_EQ(recorder_->Count("gateway", "sendNotification"), 0);
    control().ClearFaults();
  }
}

// Pushes: only a user's push whose payload names its (service-stamped) sender changes a list.
TEST_F(FriendTest, PushesAreTakenOnlyFromTheirSender) {
  struct Case {
    const char* name;
    bool switchOn;
    std::string issuer, subject, payload;
    std::vector<std::string> recv, friends;
  };
  const std::string b = "user-b";
  const std::string from = "user:" + b;
  const std::string payload = GsJson{{"userId", b}}.dump();
  const std::vector<Case> cases{
      {"request", true, from, "GsFriend:SendRequest", payload, {b}, {}},
      {"accept with more text", true, from, "GsFriend:Accept:again", payload, {}, {b}},
      {"switch off", false, from, "GsFriend:SendRequest", payload, {}, {}},
      {"not a user", true, "system", "GsFriend:SendRequest", payload, {}, {}},
      {"forged user id", true, "user:user-c", "GsFriend:SendRequest", payload, {}, {}},
      {"not json", true, from, "GsFriend:SendRequest", "not json", {}, {}},
      {"no user id", true, from, "GsFriend:SendRequest", "{}", {}, {}},
      {"empty payload", true, from, "GsFriend:SendRequest", "", {}, {}},
      {"other subject", true, from, "GsInbox:Invite", payload, {}, {}},
  };
  ASSERT_TRUE(StartPlayer());
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    GsFriend::recvFriendList()->ids.clear();
    GsFriend::friendList()->ids.clear();
    friends().SetNotification(c.switchOn);
    friends().OnPushNotification(Push(c.issuer, c.subject, c.payload));
    EXPECT_EQ(Ids(GsFriend::recvFriendList()), c.recv);
    EXPECT_EQ(Ids(GsFriend::friendList()), c.friends);
  }
  // A cancellation removes the received request; the acceptance leaves the sent list alone.
  friends().SetNotification(true);
  GsFriend::recvFriendList()->Add(b);
  GsFriend::sendFriendList()->Add(b);
  friends().OnPushNotification(Push(from, "GsFriend:DeleteRequest", payload));
  friends().OnPushNotification(Push(from, "GsFriend:Accept", payload));
  EXPECT_TRUE(Ids(GsFriend::recvFriendList()).empty());
  EXPECT_EQ(Ids(GsFriend::sendFriendList()), std::vector<std::string>{b});
}

TEST_F(FriendTest, ListRules) {
  ASSERT_TRUE(StartPlayer());
  GsFriend::FriendData* f = GsFriend::friendList();
  GsFriend::FriendData* s = GsFriend::sendFriendList();
  GsFriend::FriendData* black = GsFriend::blackPlayers();
  // Caps: 119 is under, 120 is at the cap (friends and sent requests together).
  for (int i = 0; i < 100; ++i) f->Add("f" + std::to_string(i));
  for (int i = 0; i < 19; ++i) s->Add("s" + std::to_string(i));
  EXPECT_FALSE(GsFriend::IsFriendCap());
  s->Add("s19");
  EXPECT_TRUE(GsFriend::IsFriendCap());
  for (int i = 0; i < 119; ++i) black->Add("b" + std::to_string(i));
  EXPECT_FALSE(GsFriend::IsBlackCap());
  black->Add("b119");
  EXPECT_TRUE(GsFriend::IsBlackCap());

  // A re-read: blocked ids are kicked; only ids not listed before are new.
  f->ids.clear();
  f->Add("old");
  GsFriend::SetNewCash("old", false);
  int raised = 0;
  f->onUpdateList.Add([&] { ++raised; });
  f->UpdateList({"old", "b0", "fresh"}, true);
  EXPECT_EQ(Ids(f), (std::vector<std::string>{"old", "fresh"}));
  EXPECT_FALSE(GsFriend::GetCashProfile("old")->isNew);
  EXPECT_TRUE(GsFriend::GetCashProfile("fresh")->isNew);
  EXPECT_EQ(raised, 1);
  EXPECT_TRUE(f->IsNew());
  f->ResetNew();
  EXPECT_FALSE(f->IsNew());
  EXPECT_EQ(raised, 2);
  EXPECT_FALSE(f->IsExpired());
  EXPECT_FALSE(f->IsReloadExpired());
  EXPECT_NEAR(f->nextReloadSeconds(), 30.0, 1.0);
  runtime_->RunFor(31.0);
  EXPECT_TRUE(f->IsReloadExpired());

  // Hashes are the text hash of each id.
  f->ids = {GsFriend::UserId{"abc"}};
  EXPECT_EQ(f->idsHash(), std::vector<int>{UserGs2::GetTextHash("abc")});

  // Played players: a known one moves to the front, the 101st pushes the oldest out.
  GsFriend::PublicProfile card;
  card.playerName = "Met";
  for (int i = 0; i < 100; ++i) friends().AddPlayedPlayer("p" + std::to_string(i), std::nullopt);
  friends().AddPlayedPlayer("p0", card);
  EXPECT_EQ(GsFriend::playedPlayers()->ids.front().value(), "p0");
  EXPECT_EQ(GsFriend::GetCashProfile("p0")->profile.playerName, "Met");
  EXPECT_GT(GsFriend::GetCashProfile("p0")->profile.lastDate, 0);
  friends().AddPlayedPlayer("p100", std::nullopt);
  EXPECT_EQ(GsFriend::playedPlayers()->ids.size(), 100u);
  EXPECT_FALSE(GsFriend::playedPlayers()->Contains("p1"));
  friends().DeletePlayedPlayer("p100");
  EXPECT_FALSE(GsFriend::playedPlayers()->Contains("p100"));

  // Sorted by the cards' last dates, newest first; equal dates keep list order.
  GsFriend::PublicProfile a, c;
  a.lastDate = 10;
  c.lastDate = 30;
  GsFriend::SetCashProfile("x", a);
  GsFriend::SetCashProfile("z", c);
  f->ids = {GsFriend::UserId{"x"}, GsFriend::UserId{"y"}, GsFriend::UserId{"z"}, GsFriend::UserId{"w"}};
  std::vector<std::string> sorted;
  for (const auto& id : f->GetSortedIds()) sorted.push_back(id.value());
  EXPECT_EQ(sorted, (std::vector<std::string>{"z", "x", "y", "w"}));
}

// The player card: its JSON keeps the table's keys and order and reads back equal; the upload
// runs once a run unless marked dirty; cards from another installation restore the look.
TEST_F(FriendTest, PlayerCard) {
  ASSERT_TRUE(StartPlayer());
  GsFriend::PublicProfile card;
  card.identifyID = "ABCDEFGH";
  card.playerName = "Ann";
  card.flag = "jp";
  card.level = 7;
  card.lastDate = 123;
  card.skinId = "skin0001";
  card.acces = {"acce0001"};
  card.emotes = {"emot0001", "emot0002"};
  const std::string json = GsFriend::PublicProfileToJson(card);
  EXPECT_EQ(json,
            R"({"identifyID":"ABCDEFGH","playerName":"Ann","flag":"jp","level":7,"lastDate":123,)"
            R"("skinId":"skin0001","acces":["acce0001"],"emotes":["emot0001","emot0002"]})");
  auto back = GsFriend::PublicProfileJsonToObj(json);
  ASSERT_TRUE(back);
  EXPECT_EQ(GsFriend::PublicProfileToJson(*back), json);
  EXPECT_FALSE(GsFriend::PublicProfileJsonToObj(""));
  EXPECT_FALSE(GsFriend::PublicProfileJsonToObj("[1]"));
  GsFriend::PublicProfile future;
  future.lastDate = DateString::NowServerTime() + 100000;
  EXPECT_EQ(future.lastSpan().count(), 0);

  recorder_->Clear();
  ASSERT_TRUE(Run(friends().UpdateMyProfile()));
  ASSERT_TRUE(Run(friends().UpdateMyProfile()));
  EXPECT_EQ(recorder_->Count("friend", "updateProfile"), 1);
  friends().SetMyProfileDirty();
  ASSERT_TRUE(Run(friends().UpdateMyProfile()));
  EXPECT_EQ(recorder_->Count("friend", "updateProfile"), 2);
  std::optional<GsFriend::PublicProfile> mine;
  ASSERT_TRUE(Run(friends().GetMyProfile([&](const GsFriend::PublicProfile& p) { mine = p; })));
  ASSERT_TRUE(mine);
  EXPECT_EQ(mine->identifyID, gs2()->identifyID);
  EXPECT_EQ(mine->playerName, UserInfo::instance()->playerName);
  // Another player's card, read without the login.
  GsJson publicCard;
  ASSERT_TRUE(Run(friends().GetPublicProfile([&](const GsJson& r) { publicCard = r; }, gs2()->userId())));
  EXPECT_EQ(publicCard["UserId"], gs2()->userId());

  // A card written by another installation: takeover flag, forced re-read, look restored but
  // not the accessories.
  UserItems::instance()->equipAcces({"keep0001"});
  const auto accesBefore = UserItems::instance()->equipAccesList();
  gs2()->userDataVersion = 5;
  GsFriend::OnMyProfileLoaded(card);
  EXPECT_TRUE(gs2()->isTakeover);
  EXPECT_EQ(gs2()->userDataVersion, 0);
  EXPECT_EQ(UserInfo::instance()->playerName, "Ann");
  EXPECT_EQ(UserInfo::instance()->nationalFlag, "jp");
  EXPECT_EQ(UserItems::instance()->currentSkinId, "skin0001");
  EXPECT_EQ(UserItems::instance()->equipEmotes[0], "emot0001");
  EXPECT_EQ(UserItems::instance()->equipEmotes[1], "emot0002");
  EXPECT_EQ(UserItems::instance()->equipEmotes[2], "");
  EXPECT_TRUE(Logged("引き継ぎ処理開始..."));
}

TEST_F(FriendTest, ProfileCacheLifetimes) {
  ASSERT_TRUE(StartPlayer());
  GsFriend::UserProfile* fresh = GsFriend::GetCashProfile("nobody");
  ASSERT_NE(fresh, nullptr);
  EXPECT_FALSE(fresh->profile.IsValid());
  EXPECT_TRUE(fresh->IsExpired());
  GsFriend::PublicProfile npc;
  npc.identifyID = GsFriend::PublicProfile::NPC_IDENTIFY_ID;
  GsFriend::SetCashProfile("npc", npc);
  EXPECT_TRUE(GsFriend::GetCashProfile("npc")->IsNpc());
  const std::int64_t day = 86400000;
  const std::int64_t now = DateString::NowServerTime();
  GsFriend::GetCashProfile("d29")->updateDate = now - 29 * day;
  GsFriend::GetCashProfile("d31")->updateDate = now - 31 * day;
  GsFriend::DeleteOldCashProfiles();
  std::vector<std::string> left;
  for (const auto& p : *GsFriend::cashedProfile()) left.push_back(p.userId);
  EXPECT_NE(std::find(left.begin(), left.end(), "d29"), left.end());
  EXPECT_EQ(std::find(left.begin(), left.end(), "d31"), left.end());
  GsFriend::DeleteCashProfile("d29");
  EXPECT_EQ(GsFriend::cashedProfile()->size(), left.size() - 1);
}

// The load of a returning player reads the received requests and friends, and the black list
// once; the sent requests are left for the friend screen. The push switch is on at its end.
TEST_F(FriendTest, LoadReadsTheListsAndTurnsPushesOn) {
  ASSERT_TRUE(StartPlayer());
  EXPECT_TRUE(friends().isNotification);
  const std::string me = gs2()->userId();
  OtherPlayer other = MakeOtherPlayer();
  ASSERT_TRUE(other.Call("friend", "sendRequest", {{"namespaceName", "master"}, {"targetUserId", me}}).ok());
  // The service's user data changed: the next load forces the reads.
  control().SetUserDataVersion(gs2()->userDataVersion + 1);
  RestartGame();
  EXPECT_FALSE(m()->friend_->isNotification);
  ASSERT_TRUE(LoginAndLoad());
  EXPECT_EQ(Ids(GsFriend::recvFriendList()), std::vector<std::string>{other.userId});
  EXPECT_EQ(recorder_->Count("friend", "describeReceiveRequests"), 1);
  EXPECT_EQ(recorder_->Count("friend", "describeFriends"), 1);
  EXPECT_EQ(recorder_->Count("friend", "getBlackList"), 1);
  EXPECT_EQ(recorder_->Count("friend", "describeSendRequests"), 0);
  EXPECT_TRUE(m()->friend_->isNotification);
  std::vector<std::string> sent;
  ASSERT_TRUE(Run(m()->friend_->ListSendRequests([&](GsFriend::FriendData& d) {
    for (const auto& id : d.ids) sent.push_back(id.value());
  })));
  EXPECT_TRUE(sent.empty());
  EXPECT_EQ(recorder_->Count("friend", "describeSendRequests"), 1);
}

}  // namespace
}  // namespace bctest
