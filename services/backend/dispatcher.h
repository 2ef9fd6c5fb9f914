#pragma once
// Dispatcher::Handle(Request) -> Answer: authentication, validation, faults, the ledger
// (idempotence by request id), execution in one transaction, and the request log line.
#include <atomic>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "services/backend/op_context.h"
#include "services/backend/request.h"

namespace svc::backend {

class Service;

enum class Access {
  Session,  // an access token; acts for its user
  Client,   // client id and secret only
  Either,   // model listings
};

// Which namespaces an operation accepts; kAccountNs stands for the configured account one.
inline constexpr const char* kAccountNs = "@account";

struct OpSpec {
  std::string service, operation;
  Access access = Access::Session;
  bool writes = false;
  std::vector<std::string> namespaces{"master"};
  Handler handler = nullptr;
  Prepare prepare = nullptr;
};

class OpRegistry {
 public:
  void Add(OpSpec spec);
  const OpSpec* Find(const std::string& service, const std::string& operation) const;
  std::vector<const OpSpec*> All() const;

 private:
  std::map<std::string, OpSpec> specs_;
};

// The operation tables, one per service file.
void RegisterAccountOps(OpRegistry& r);
void RegisterFriendOps(OpRegistry& r);
void RegisterInboxOps(OpRegistry& r);
void RegisterItemOps(OpRegistry& r);      // inventory, money
void RegisterShopOps(OpRegistry& r);      // showcase, exchange, lottery
void RegisterProgressOps(OpRegistry& r);  // limit, mission, experience, ranking
void RegisterMiscOps(OpRegistry& r);      // schedule, version, dictionary, formation, script
void RegisterJobOps(OpRegistry& r);       // jobQueue, distributor

// The service log's one line per request, at info: time, operation, user, outcome, status
// and duration (left out when none); never bodies or headers, so no secret.
void LogRequest(int64_t nowMs, std::string_view operation, std::string_view userId,
                std::string_view outcome, int status, std::optional<double> ms);

class Dispatcher {
 public:
  explicit Dispatcher(Service& service);
  Answer Handle(const Request& request);
  const OpRegistry& registry() const { return registry_; }

 private:
  Answer Execute(const OpSpec& spec, const Request& req, const Json& body,
                 const std::string& userId, const std::string& tokenSha,
                 const std::string& clientId, std::optional<int> jobStatus,
                 std::vector<PushOut>* pushes, std::vector<std::string>* closeUsers,
                 std::vector<std::string>* closeSessions);

  Service& svc_;
  OpRegistry registry_;
  std::atomic<int> writesSinceHousekeeping_{0};
};

}  // namespace svc::backend
