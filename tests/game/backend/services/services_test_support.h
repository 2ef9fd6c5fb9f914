#pragma once
// The wrappers' tests run the game's backend manager against the in-process service (the
// backend core's fixture) and let a second player act on the same service directly, with his
// own session, so that both ends of a request, a push or an invitation can be checked.
#include <chrono>
#include <functional>
#include <string>
#include <thread>

#include "../core/backend_core_test_support.h"
#include "game/backend/services/gs_friend.h"
#include "game/backend/services/gs_inbox.h"

namespace bctest {

// Another player on the same service, acting through its request handler.
struct OtherPlayer {
  svc::backend::Service* service = nullptr;
  std::string clientId, clientSecret, userId, token;

  svc::backend::Answer Call(const std::string& serviceName, const std::string& op, GsJson body) const {
    svc::backend::Request r;
    r.service = serviceName;
    r.operation = op;
    r.requestId = svc::backend::Client::NewRequestId();
    r.accessToken = token;
    r.clientId = clientId;
    r.clientSecret = clientSecret;
    r.body = body.dump();
    return service->Handle(r);
  }
  // The room ticket the backend gives him, as the game's backend manager fetches one.
  std::string RoomTicket() const {
    auto a = Call("account", "issueRoomTicket", {{"namespaceName", "account"}});
    EXPECT_TRUE(a.ok()) << a.body.dump();
    return a.ok() ? a.body["Item"]["Ticket"].get<std::string>() : std::string();
  }
  // A push to `to` with the given subject and payload, through the gateway.
  svc::backend::Answer Notify(const std::string& to, const std::string& subject, const GsJson& payload) const {
    return Call("gateway", "sendNotification",
                {{"namespaceName", "gateway-0001"}, {"userId", to}, {"subject", subject}, {"payload", payload.dump()},
                 {"sound", ""}, {"enableTransferMobileNotification", false}});
  }
};

class ServicesTest : public BackendCoreTest {
 protected:
  OtherPlayer MakeOtherPlayer(svc::backend::Service* on = nullptr) {
    OtherPlayer p;
    p.service = on ? on : service_;
    p.clientId = m()->setting().clientId;
    p.clientSecret = m()->setting().clientSecret;
    auto created = p.Call("account", "create", {{"namespaceName", "account"}});
    EXPECT_TRUE(created.ok());
    p.userId = created.body["Item"]["UserId"];
    auto session = p.Call("account", "authenticate",
                          {{"namespaceName", "account"}, {"keyId", m()->setting().accountEncryptionKeyId},
                           {"userId", p.userId}, {"password", created.body["Item"]["Password"]}});
    EXPECT_TRUE(session.ok());
    p.token = session.body["AccessToken"];
    return p;
  }

  // He asks, the player accepts: friends on both sides (parties invite friends only).
  void Befriend(const OtherPlayer& p) {
    ASSERT_TRUE(p.Call("friend", "sendRequest", {{"namespaceName", "master"}, {"targetUserId", gs2()->userId()}}).ok());
    GsFriend::TextCallback ignore = [](const std::string&) {};
    ASSERT_TRUE(Run(m()->friend_->Accept(ignore, p.userId)));
    ASSERT_FALSE(GsManager::IsError());
  }

  // A logged-in and loaded player; `loads` > 1 makes him a returning player (not new).
  bool StartPlayer(int loads = 1) {
    if (!MakeManager()) return false;
    if (!LoginAndLoad()) return false;
    for (int i = 1; i < loads; ++i) {
      RestartGame();
      if (!LoginAndLoad()) return false;
    }
    return true;
  }

  // Pushes travel on the client's receive thread in real time: frames go on until `done`.
  bool WaitForPush(const std::function<bool()>& done) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!done() && std::chrono::steady_clock::now() < deadline) {
      runtime_->RunFrames(1);
      std::this_thread::yield();
    }
    return done();
  }

  static svc::backend::PushMessage Push(std::string issuer, std::string subject, std::string payload) {
    svc::backend::PushMessage p;
    p.issuer = std::move(issuer);
    p.subject = std::move(subject);
    p.payload = std::move(payload);
    return p;
  }

  void Declare(const std::string& op, svc::backend::ErrorCode code) {
    auto rule = Fault(op, svc::backend::FaultKind::Declared);
    rule.code = code;
    control().AddFault(rule);
  }

  GsFriend& friends() { return *m()->friend_; }
  GsInbox& inbox() { return *m()->inbox; }
};

}  // namespace bctest
