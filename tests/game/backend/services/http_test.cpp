// The friend request and its acceptance over HTTP to the backend server on loopback, with the
// push travelling on the long-poll channel. Real sockets answer in real time, so this runtime
// keeps frames to real time.
#include "services_test_support.h"

#include "services/backend/backend_server.h"

namespace bctest {
namespace {

class FriendHttpTest : public ServicesTest {};

TEST_F(FriendHttpTest, RequestPushAndAcceptOverLoopback) {
  svc::backend::ServiceOptions o;
  o.dataDir = (data_ / "http-server").string();
  o.contentDir = (engine::Resources::contentRoot() / "backend").string();
  o.pbkdf2Iterations = 1000;
  o.sessionRatePerSecond = 0;
  o.synchronousFull = false;
  std::string error;
  auto service = svc::backend::Service::Open(o, &error);
  ASSERT_TRUE(service) << error;
  auto server = svc::backend::BackendHttpServer::Start(*service, {}, &error);
  ASSERT_TRUE(server) << error;
  GsBackendConnection::UseHttp("http://127.0.0.1:" + std::to_string(server->port()));
  runtime_.reset();
  runtime_ = std::make_unique<engine::Runtime>(engine::Runtime::Options{1.0 / 60.0, true});
  ASSERT_NE(MakeManager(), nullptr);
  ASSERT_TRUE(LoginAndLoad());
  const std::string me = gs2()->userId();
  OtherPlayer other = MakeOtherPlayer(service.get());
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
  server->Stop();
}

}  // namespace
}  // namespace bctest
