// The friend request and its acceptance over HTTP to the backend server on loopback, with the
// push travelling on the long-poll channel. Real sockets answer in real time, so this runtime
// keeps frames to real time.
#include "services_test_support.h"

#include "services/backend/backend_server.h"

namespace bctest {
namespace {

class FriendHttpTest : public ServicesTest {};

TEST_F(FriendHttpTest, RequestPushAndAcceptOverLoopback) {
  HttpBackend http = StartHttpBackend();
  ASSERT_TRUE(http.server);
  ASSERT_NE(MakeManager(), nullptr);
  ASSERT_TRUE(LoginAndLoad());
  const std::string me = gs2()->userId();
  OtherPlayer other = MakeOtherPlayer(http.service.get());
  ASSERT_TRUE(other.Call("friend", "sendRequest", {{"namespaceName", "master"}, {"targetUserId", me}}).ok());
  ASSERT_TRUE(other.Notify(me, GsFriend::subjectSendRequest, {{"userId", other.userId}}).ok());
  ASSERT_TRUE(WaitForPush([&] { return GsFriend::recvFriendList()->Contains(other.userId); }));
  std::string outcome;
  GsFriend::TextCallback onResult = [&](const std::string& r) { outcome = r; };
  ASSERT_TRUE(Run(friends().Accept(onResult, other.userId), 20.0));
  EXPECT_EQ(outcome, "success");
  EXPECT_TRUE(GsFriend::friendList()->Contains(other.userId));
  auto theirs = other.Call("friend", "describeFriends", {{"namespaceName", "master"}, {"withProfile", false}});
  ASSERT_EQ(theirs.body["Items"].size(), 1u);
  EXPECT_EQ(theirs.body["Items"][0]["UserId"], me);
  DestroyManager();
  GsBackendConnection::Reset();
  http.server->Stop();
}

}  // namespace
}  // namespace bctest
