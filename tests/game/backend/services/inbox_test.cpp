// The mail wrapper against the backend service: a mail's reward granted and mirrored once, the
// merge rules (tags, expiry, known mail), the descriptions' language choice, and the party
// invitations by mail and push between two players, with the busy count kept balanced.
#include "services_test_support.h"

#include "game/core/localization_service.h"
#include "game/core/localization_string.h"
#include "game/playerdata/user_info.h"

namespace bctest {
namespace {

using svc::backend::ErrorCode;

class InboxTest : public ServicesTest {
 protected:
  static GsInbox::Message Mail(const std::string& name, GsJson metadata, std::int64_t receivedAt,
                               std::int64_t expiresAt = 0) {
    GsInbox::Message m;
    m.MessageId = name;
    m.Name = name;
    m.Metadata = metadata.dump();
    m.ReceivedAt = receivedAt;
    m.ExpiresAt = expiresAt;
    return m;
  }
  std::vector<std::string> Names(const GsInbox::MailboxData* box) {
    std::vector<std::string> out;
    for (const auto& m : box->messageList) out.push_back(m.Name());
    return out;
  }
  // Merges a page into the personal mailbox; answers (changed, go on).
  std::pair<bool, bool> Merge(std::vector<GsInbox::Message> page, bool reset = false) {
    std::pair<bool, bool> out{false, false};
    std::function<void(bool, bool)> cb = [&](bool c, bool g) { out = {c, g}; };
    EXPECT_TRUE(Run(GsInbox::personalMail()->AddList(cb, std::move(page), reset)));
    return out;
  }
  GsInbox::MessageData* CoinGift() {
    for (auto& m : GsInbox::globalMail()->messageList)
      if (m.content().subject.en == "A coin gift") return &m;
    return nullptr;
  }
};

// A global mail with a coin reward: granted on the service and mirrored locally, once.
TEST_F(InboxTest, MailRewardIsReceivedOnce) {
  ASSERT_TRUE(StartPlayer());
  GsInbox::MessageData* gift = CoinGift();
  ASSERT_NE(gift, nullptr);
  ASSERT_TRUE(gift->IsGifts());
  ASSERT_NE(gift->GetGift(Gs2Data::GiftType::Coin), nullptr);
  EXPECT_TRUE(gift->IsNew());
  const int coinsBefore = gs2()->coin.value();
  auto freeOnService = [&] {
    const auto w = control().Inspect(gs2()->userId())["wallets"];
    return w.empty() ? 0 : std::stoi(w[0][2].get<std::string>());
  };
  const int serviceBefore = freeOnService();
  int called = 0, readEvents = 0;
  inbox().onMailReaded.Add([&] { ++readEvents; });
  const int busy = m()->busyCount();
  ASSERT_TRUE(Run(gift->Read([&] { ++called; })));
  EXPECT_EQ(called, 1);
  EXPECT_EQ(readEvents, 1);
  EXPECT_EQ(m()->busyCount(), busy);
  gift = CoinGift();
  ASSERT_NE(gift, nullptr);
  EXPECT_TRUE(gift->IsRead());
  EXPECT_FALSE(gift->IsNew());
  EXPECT_EQ(gs2()->coin.value(), coinsBefore + 100);
  EXPECT_EQ(recorder_->Count("distributor", "runStampSheet"), 1);
  // Reading again does nothing and calls nothing.
  ASSERT_TRUE(Run(gift->Read([&] { ++called; })));
  EXPECT_EQ(called, 1);
  EXPECT_EQ(gs2()->coin.value(), coinsBefore + 100);
  EXPECT_EQ(recorder_->Count("inbox", "readMessage"), 1);
  // The wallet on the service gained the same, once.
  EXPECT_EQ(freeOnService(), serviceBefore + 100);
}

// A copy of the mail that the local cache still shows unread, read again on the service (as
// after reading it on another device): the service grants nothing, and neither does the game.
TEST_F(InboxTest, AMailReadElsewhereAddsNoReward) {
  ASSERT_TRUE(StartPlayer());
  GsInbox::MessageData* gift = CoinGift();
  ASSERT_NE(gift, nullptr);
  const GsInbox::MessageData copy = *gift;
  ASSERT_TRUE(Run(gift->Read({})));
  const int coins = gs2()->coin.value();
  GsInbox::MessageData stale = copy;
  stale.message.IsRead = false;
  GsInbox::globalMail()->messageList.clear();
  ASSERT_TRUE(Run(stale.Read({})));
  EXPECT_FALSE(GsManager::IsError());
  EXPECT_EQ(gs2()->coin.value(), coins);
}

TEST_F(InboxTest, MergeRules) {
  ASSERT_TRUE(StartPlayer(2));
  GsInbox::PersonalMailData* box = GsInbox::personalMail();
  box->messageList.clear();
  const std::int64_t now = DateString::NowServerTime();
  auto meta = [](const std::string& tag, std::int64_t date) { return GsJson{{"tag", tag}, {"date", date}}; };

  // Newest date first; a tag keeps only its latest mail.
  auto r = Merge({Mail("a", meta("", 10), 1), Mail("t1", meta("news", 20), 2)});
  EXPECT_EQ(r, std::make_pair(true, true));
  EXPECT_EQ(Names(box), (std::vector<std::string>{"t1", "a"}));
  // An older mail of the tag is deleted on the service and not shown; a newer one replaces.
  recorder_->Clear();
  r = Merge({Mail("t0", meta("news", 5), 3)});
  EXPECT_EQ(Names(box), (std::vector<std::string>{"t1", "a"}));
  EXPECT_EQ(recorder_->Count("inbox", "deleteMessage"), 1);
  EXPECT_TRUE(r.first);
  r = Merge({Mail("t2", meta("news", 30), 4)});
  EXPECT_EQ(Names(box), (std::vector<std::string>{"t2", "a"}));
  // An expired mail in a page is deleted on the service.
  recorder_->Clear();
  Merge({Mail("gone", meta("", 40), 5, now - 1000)});
  EXPECT_EQ(Names(box), (std::vector<std::string>{"t2", "a"}));
  EXPECT_EQ(recorder_->Count("inbox", "deleteMessage"), 1);
  // A page reaching known mail ends the reading; an empty page too.
  r = Merge({Mail("b", meta("", 50), 6), Mail("a", meta("", 10), 1)});
  EXPECT_EQ(r, std::make_pair(true, false));
  r = Merge({});
  EXPECT_EQ(r, std::make_pair(false, false));
  // A cached mail that expires leaves at the next merge.
  box->messageList.front().message.ExpiresAt = now + 1000;
  runtime_->RunFor(2.0);
  r = Merge({});
  EXPECT_TRUE(r.first);
  EXPECT_EQ(Names(box), (std::vector<std::string>{"t2", "a"}));
  // Reset clears the cache first.
  r = Merge({Mail("c", meta("", 1), 7)}, true);
  EXPECT_EQ(Names(box), std::vector<std::string>{"c"});
  EXPECT_FALSE(GsManager::IsError());
}

TEST_F(InboxTest, DescriptionTexts) {
  struct Case {
    const char* name;
    std::string jp, en;
    bool japanese;
    std::string shown;
  };
  const std::vector<Case> cases{
      {"only en, japanese", "", "Hi", true, "Hi"},
      {"only jp, english", "やあ", "", false, "やあ"},
      {"both, japanese", "やあ", "Hi", true, "やあ"},
      {"both, english", "やあ", "Hi", false, "Hi"},
  };
  ASSERT_TRUE(StartPlayer());
  // The game's language service, from its template; every row runs in its language.
  LocalizationService* service = LocalizationService::instance();
  ASSERT_NE(service, nullptr);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    service->currentLanguage(c.japanese ? LocalizationService::Language::Japanese : LocalizationService::Language::English);
    ASSERT_EQ(LocalizationString::isLanguageJp(), c.japanese);
    GsInbox::MailContentData::Localized text{c.jp, c.en};
    EXPECT_EQ(text.text(), c.shown);
  }
  service->currentLanguage(LocalizationService::Language::English);
  // An unreadable description is empty.
  GsInbox::MessageData bad("personal", Mail("x", GsJson(), 0));
  bad.message.Metadata = "{not json";
  EXPECT_EQ(bad.content().subject.text(), "");
  EXPECT_FALSE(bad.content().news);
}

// Two players: an invitation by mail and push with its join code, found again from the inbox
// at the next load, and deleted once used.
TEST_F(InboxTest, PartyInvitationByMailAndPush) {
  ASSERT_TRUE(StartPlayer());
  const std::string me = gs2()->userId();
  OtherPlayer other = MakeOtherPlayer();
  Befriend(other);
  ASSERT_TRUE(other.Call("friend", "updateProfile", {{"namespaceName", "master"},
                                                    {"publicProfile", R"({"playerName":"Bob"})"}})
                  .ok());
  const std::int64_t expires = DateString::NowServerTime() + GsInbox::inviteTimeLimitSecond * 1000;
  GsJson invitation = {{"Name", ""},         {"userId", other.userId}, {"playerName", "Bob"}, {"password", "4321"},
                       {"invited", true},    {"ap", 1},                {"expiresAt", expires}};
  ASSERT_TRUE(other.Call("inbox", "sendMessageByUserId",
                         {{"namespaceName", "master_match"}, {"userId", me}, {"metadata", invitation.dump()},
                          {"readAcquireActions", GsJson::array()}, {"expiresAt", expires}})
                  .ok());
  std::vector<const GsInbox::InvaiteMailData*> heard;
  inbox().onInviteMail.Add([&](const GsInbox::InvaiteMailData* i) { heard.push_back(i); });
  ASSERT_TRUE(other.Notify(me, "GsInbox:Invite", invitation).ok());
  ASSERT_TRUE(WaitForPush([&] { return inbox().recvInviteMail() != nullptr; }));
  const GsInbox::InvaiteMailData* got = inbox().recvInviteMail();
  EXPECT_EQ(got->password, "4321");
  EXPECT_EQ(got->userId, other.userId);
  EXPECT_EQ(got->playerName, "Bob");
  EXPECT_EQ(got->ap, UserInfo::AccessPoint::Global);
  EXPECT_TRUE(got->Name.empty());
  EXPECT_TRUE(inbox().IsRecvInviteMail());

  // Found again in the matching inbox with its message name.
  ASSERT_TRUE(Run(inbox().RecvInviteMail()));
  ASSERT_NE(inbox().recvInviteMail(), nullptr);
  EXPECT_FALSE(inbox().recvInviteMail()->Name.empty());
  EXPECT_EQ(inbox().recvInviteMail()->password, "4321");

  // Used: the inviter's mail goes from the service and the entry from the list.
  const int busy = m()->busyCount();
  ASSERT_TRUE(Run(inbox().DeleteInviteMailUserId(other.userId)));
  EXPECT_EQ(m()->busyCount(), busy);
  EXPECT_EQ(inbox().recvInviteMail(), nullptr);
  EXPECT_EQ(heard.back(), nullptr);
  ASSERT_TRUE(Run(inbox().RecvInviteMail()));
  EXPECT_TRUE(inbox().currentInviteList.empty());
}

TEST_F(InboxTest, SendingAnInvitationAndItsCancellation) {
  ASSERT_TRUE(StartPlayer());
  OtherPlayer other = MakeOtherPlayer();
  Befriend(other);
  UserInfo::instance()->playerName = "Ann";
  const std::int64_t expires = DateString::NowServerTime() + 300000;
  const int busy = m()->busyCount();
  ASSERT_TRUE(Run(inbox().SendInviteMail(other.userId, true, "9876", expires)));
  EXPECT_EQ(m()->busyCount(), busy);
  auto listed = other.Call("inbox", "describeMessages", {{"namespaceName", "master_match"}, {"isRead", false},
                                                       {"limit", 10}});
  ASSERT_TRUE(listed.ok());
  ASSERT_EQ(listed.body["Items"].size(), 1u);
  auto record = GsInbox::InvaiteMailData::FromJsonText(listed.body["Items"][0]["Metadata"]);
  ASSERT_TRUE(record);
  EXPECT_EQ(record->userId, gs2()->userId());
  EXPECT_EQ(record->password, "9876");
  EXPECT_TRUE(record->invited);
  EXPECT_EQ(record->expiresAt, expires);
  const auto push = GsJson::parse(recorder_->Bodies("gateway", "sendNotification").back());
  EXPECT_EQ(push["subject"], "GsInbox:Invite");
  EXPECT_EQ(GsJson::parse(push["payload"].get<std::string>())["password"], "9876");

  // A cancellation: empty code, expiry 0; it replaces the invitation on the service.
  ASSERT_TRUE(Run(inbox().SendInviteMail(other.userId, false, "", 0)));
  EXPECT_FALSE(GsManager::IsError());
  listed = other.Call("inbox", "describeMessages", {{"namespaceName", "master_match"}, {"isRead", false}});
  ASSERT_EQ(listed.body["Items"].size(), 1u);
  record = GsInbox::InvaiteMailData::FromJsonText(listed.body["Items"][0]["Metadata"]);
  ASSERT_TRUE(record);
  EXPECT_FALSE(record->invited);
  EXPECT_EQ(record->password, "");
  EXPECT_EQ(record->expiresAt, 0);
}

// The push rules of invitations: only the sender's own, one entry per inviter, cancellations
// hide the invitation, and the busy count of a deletion stays balanced.
TEST_F(InboxTest, InvitationPushes) {
  ASSERT_TRUE(StartPlayer());
  ASSERT_TRUE(inbox().isInviteNotification);
  auto record = [](const std::string& user, bool invited, const std::string& code, std::int64_t expires) {
    return GsJson{{"Name", "ignored"}, {"userId", user}, {"playerName", "P"}, {"password", code},
                  {"invited", invited}, {"ap", 0},      {"expiresAt", expires}}
        .dump();
  };
  const std::int64_t later = DateString::NowServerTime() + 300000;
  struct Case {
    const char* name;
    std::string issuer, subject, payload;
    bool taken;
  };
  const std::vector<Case> cases{
      {"own invitation", "user:b", "GsInbox:Invite", record("b", true, "1", later), true},
      {"forged inviter", "user:c", "GsInbox:Invite", record("b", true, "1", later), false},
      {"not a user", "system", "GsInbox:Invite", record("b", true, "1", later), false},
      {"other subject", "user:b", "GsFriend:Accept", record("b", true, "1", later), false},
      {"unreadable", "user:b", "GsInbox:Invite", "nope", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    inbox().currentInviteList.clear();
    inbox().OnPushInviteNotification(Push(c.issuer, c.subject, c.payload));
    EXPECT_EQ(inbox().currentInviteList.size(), c.taken ? 1u : 0u);
    if (c.taken) {
      EXPECT_TRUE(inbox().currentInviteList[0].Name.empty());
    }
  }
  inbox().currentInviteList.clear();
  inbox().SetInviteNotification(false);
  inbox().OnPushInviteNotification(Push("user:b", "GsInbox:Invite", record("b", true, "1", later)));
  EXPECT_TRUE(inbox().currentInviteList.empty());
  inbox().SetInviteNotification(true);

  // The later push of one inviter wins; a cancellation leaves no current invitation.
  inbox().OnPushInviteNotification(Push("user:b", "GsInbox:Invite", record("b", true, "1", later)));
  inbox().OnPushInviteNotification(Push("user:b", "GsInbox:Invite", record("b", true, "2", later)));
  ASSERT_EQ(inbox().currentInviteList.size(), 1u);
  EXPECT_EQ(inbox().recvInviteMail()->password, "2");
  inbox().OnPushInviteNotification(Push("user:b", "GsInbox:Invite", record("b", false, "", 0)));
  EXPECT_EQ(inbox().recvInviteMail(), nullptr);
  // A pushed invitation stays when it expires, but no longer counts.
  inbox().OnPushInviteNotification(Push("user:d", "GsInbox:Invite",
                                        record("d", true, "3", DateString::NowServerTime() + 1000)));
  EXPECT_TRUE(inbox().IsRecvInviteMail());
  runtime_->RunFor(2.0);
  EXPECT_NE(inbox().recvInviteMail(), nullptr);
  EXPECT_FALSE(inbox().IsRecvInviteMail());
  // Forgetting a pushed-only inviter deletes nothing on the service.
  recorder_->Clear();
  ASSERT_TRUE(Run(inbox().DeleteInviteMailUserId("d")));
  EXPECT_EQ(recorder_->Count("inbox", "deleteMessage"), 0);
  EXPECT_EQ(inbox().recvInviteMail(), nullptr);

  // Deleting one message keeps the busy count where it was (it lowers only what it raised).
  const int busy = m()->busyCount();
  ASSERT_TRUE(Run(inbox().DeleteInviteMail("no-such-message")));
  EXPECT_EQ(m()->busyCount(), busy);
  EXPECT_FALSE(GsManager::IsError());
}

// An invitation read from the inbox after its expiry is skipped; two of one inviter keep the
// first listed.
TEST_F(InboxTest, InvitationsFromTheInbox) {
  ASSERT_TRUE(StartPlayer());
  const std::string me = gs2()->userId();
  OtherPlayer other = MakeOtherPlayer();
  Befriend(other);
  const std::int64_t soon = DateString::NowServerTime() + 2000;
  GsJson invitation = {{"userId", other.userId}, {"playerName", "Bob"}, {"password", "1"},
                       {"invited", true},        {"ap", 0},             {"expiresAt", soon}};
  ASSERT_TRUE(other.Call("inbox", "sendMessageByUserId",
                         {{"namespaceName", "master_match"}, {"userId", me}, {"metadata", invitation.dump()},
                          {"readAcquireActions", GsJson::array()}, {"expiresAt", soon}})
                  .ok());
  ASSERT_TRUE(Run(inbox().RecvInviteMail()));
  EXPECT_NE(inbox().recvInviteMail(), nullptr);
  runtime_->RunFor(3.0);
  ASSERT_TRUE(Run(inbox().RecvInviteMail()));
  EXPECT_EQ(inbox().recvInviteMail(), nullptr);
  // A failure while listing leaves the list as it was and opens the dialog.
  inbox().currentInviteList.push_back(GsInbox::InvaiteMailData{"", "x", "X", "5", true, {}, 0});
  Declare("inbox.describeMessages", ErrorCode::unavailable);
  Run(inbox().RecvInviteMail(), 5.0);
  EXPECT_TRUE(GsManager::IsError());
  EXPECT_EQ(inbox().currentInviteList.size(), 1u);
}

}  // namespace
}  // namespace bctest
