// What a client of the backend may not claim: another player's room identity (room tickets), a
// ranking score play could not have given, an invitation to someone who is not a friend.
#include <gtest/gtest.h>

#include "services/backend/crypto.h"
#include "services/backend/room_ticket.h"
#include "tests/services/backend/backend_fixture.h"

namespace bktest {
namespace {

using svc::backend::Answer;
using svc::backend::RoomTicketCheck;

class ForgeryTest : public BackendTest {
 protected:
  std::string Ticket(const Player& p) {
    Answer a = Raw("account", "issueRoomTicket", {{"namespaceName", "account"}}, p.token);
    EXPECT_TRUE(a.ok()) << a.body.dump();
    EXPECT_EQ(a.body["Item"]["UserId"], p.userId);
    return a.ok() ? a.body["Item"]["Ticket"].get<std::string>() : std::string();
  }
  Answer Invite(const Player& from, const Player& to, bool invited) {
    Json mail = {{"Name", ""}, {"userId", from.userId}, {"playerName", "x"}, {"password", invited ? "aB3dE5gH" : ""},
                 {"invited", invited}, {"ap", 0}, {"expiresAt", invited ? kStart + 300000 : 0}};
    return Raw("inbox", "sendMessageByUserId",
               {{"namespaceName", "master_match"}, {"userId", to.userId}, {"metadata", mail.dump()}}, from.token);
  }
  size_t Invitations(const Player& p) {
    return Raw("inbox", "describeMessages", {{"namespaceName", "master_match"}, {"isRead", false}, {"limit", 10}}, p.token)
        .body["Items"]
        .size();
  }
  int64_t Score(const Player& p, const char* category) {
    return Raw("ranking", "getRanking", {{"categoryName", category}}, p.token).body["Item"]["Score"].get<int64_t>();
  }
};

// A room server holds only the public key: it admits the ticket's own user until it expires, and
// refuses a forged, re-signed, tampered, expired or borrowed one.
TEST_F(ForgeryTest, RoomTicketsProveOnlyTheirOwnUserUntilTheyExpire) {
  Player ann = NewPlayer(), bob = NewPlayer();
  const std::string ticket = Ticket(ann);
  const std::string key = service_->roomTicketPublicKey();
  ASSERT_EQ(key.size(), 32u);
  const int64_t now = clock_->NowMs();
  const std::string head = ticket.substr(0, ticket.rfind('.'));
  const std::string claims = *svc::backend::crypto::B64UrlDecode(head.substr(4));
  std::string bobClaims = claims;
  bobClaims.replace(bobClaims.find(ann.userId), ann.userId.size(), bob.userId);
  const auto stranger = svc::backend::crypto::Ed25519Generate();
  struct Case {
    const char* what;
    std::string ticket, userId;
    int64_t at;
    RoomTicketCheck expected;
  } cases[] = {
      {"its own user", ticket, ann.userId, now, RoomTicketCheck::Ok},
      {"nearly expired", ticket, ann.userId, now + svc::backend::kRoomTicketLifeMs - 1, RoomTicketCheck::Ok},
      {"expired", ticket, ann.userId, now + svc::backend::kRoomTicketLifeMs, RoomTicketCheck::Expired},
      {"another user's", ticket, bob.userId, now, RoomTicketCheck::OtherUser},
      {"none", "", ann.userId, now, RoomTicketCheck::Missing},
      {"not a ticket", "hello", ann.userId, now, RoomTicketCheck::Malformed},
      {"claims rewritten", "rt1." + svc::backend::crypto::B64UrlEncode(bobClaims) + ticket.substr(ticket.rfind('.')),
       bob.userId, now, RoomTicketCheck::BadSignature},
      {"signed by another key", svc::backend::SignRoomTicket(stranger.privateKey, bob.userId, now + 60000), bob.userId,
       now, RoomTicketCheck::BadSignature},
      {"signature cut", head + ".", ann.userId, now, RoomTicketCheck::BadSignature},
  };
  for (const Case& c : cases)
    EXPECT_EQ(svc::backend::CheckRoomTicket(key, c.ticket, c.userId, c.at), c.expected) << c.what;
  // The service checks on its own clock.
  EXPECT_EQ(service_->CheckRoomTicket(ticket, ann.userId), RoomTicketCheck::Ok);
  clock_->Advance(svc::backend::kRoomTicketLifeMs);
  EXPECT_EQ(service_->CheckRoomTicket(ticket, ann.userId), RoomTicketCheck::Expired);
  EXPECT_EQ(service_->CheckRoomTicket(Ticket(ann), ann.userId), RoomTicketCheck::Ok) << "a new one";
  // Only a session gets one.
  EXPECT_TRUE(IsErrorWith(Raw("account", "issueRoomTicket", {{"namespaceName", "account"}}, "no-such-token"),
                          "unauthorized"));
}

// Many puts add no more than play could in the time they span; honest play (a match every few
// minutes) keeps its whole score.
TEST_F(ForgeryTest, ScoresGrowNoFasterThanPlayCanGive) {
  Player cheat = NewPlayer(), honest = NewPlayer();
  const char* cat = "SeasonPoint_Season2";
  for (int i = 1; i <= 200; ++i) {
    ASSERT_TRUE(Raw("ranking", "putScore", {{"categoryName", cat}, {"score", i * 5000}}, cheat.token).ok());
    clock_->Advance(35);  // 200 puts in 7 s
  }
  // The first put's cap, then what 7 s of play can add.
  EXPECT_LE(Score(cheat, cat), 5000 + 7 * 2500 / 60 + 1);
  EXPECT_GE(service_->control().AuditCount(cheat.userId, "score"), 199);
  Answer top = Raw("ranking", "describeRankings", {{"categoryName", cat}, {"limit", 1}}, cheat.token);
  EXPECT_NE(top.body["Items"][0]["UserId"], cheat.userId) << "no first place from puts alone";

  int64_t total = 0;
  for (int match = 0; match < 3; ++match) {
    total += 1200;
    ASSERT_TRUE(Raw("ranking", "putScore", {{"categoryName", cat}, {"score", total}}, honest.token).ok());
    clock_->Advance(3 * 60000);
  }
  EXPECT_EQ(Score(honest, cat), 3600);
  EXPECT_EQ(service_->control().AuditCount(honest.userId, "score"), 0);
}

// Parties invite friends: an invitation (mail or push) to anyone else is refused; a withdrawal
// still goes, so a friendship ended meanwhile leaves no invitation behind.
TEST_F(ForgeryTest, InvitationsGoToFriendsOnly) {
  Player host = NewPlayer(), friendOf = NewPlayer(), stranger = NewPlayer();
  Befriend(friendOf, host);
  EXPECT_TRUE(Invite(host, friendOf, true).ok());
  EXPECT_EQ(Invitations(friendOf), 1u);
  EXPECT_TRUE(IsErrorWith(Invite(host, stranger, true), "forbidden"));
  EXPECT_EQ(Invitations(stranger), 0u);
  EXPECT_GE(service_->control().AuditCount(host.userId, "binding"), 1);
  // A mail that does not say it withdraws counts as an invitation.
  Answer bare = Raw("inbox", "sendMessageByUserId",
                    {{"namespaceName", "master_match"}, {"userId", stranger.userId}, {"metadata", "{}"}}, host.token);
  EXPECT_TRUE(IsErrorWith(bare, "forbidden"));

  ASSERT_TRUE(Raw("friend", "deleteFriend", {{"namespaceName", "master"}, {"targetUserId", friendOf.userId}}, host.token).ok());
  EXPECT_TRUE(Invite(host, friendOf, false).ok());
  EXPECT_EQ(Invitations(friendOf), 0u) << "the old invitation is cleared, nothing stored";
  EXPECT_TRUE(IsErrorWith(Invite(host, friendOf, true), "forbidden"));
}

}  // namespace
}  // namespace bktest
