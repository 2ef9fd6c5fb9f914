#pragma once
// What an operation handler sees: the caller, the database inside the operation's transaction,
// the master snapshot, the clock reading, strict argument readers, and the side effects that
// leave only after commit (pushes, revocations) or are kept even when the operation is
// refused (audit rows, failure counters).
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "services/backend/database.h"
#include "services/backend/errors.h"
#include "services/backend/json_util.h"
#include "services/backend/master_data.h"

namespace svc::backend {

class Service;

// Thrown by handlers for a declared error; caught by the dispatcher, which rolls the
// operation back to its savepoint and answers the code.
struct OpError {
  ErrorCode code;
  std::string why;  // for the service log only; never reaches the answer
};
[[noreturn]] inline void Fail(ErrorCode code, std::string why = {}) {
  throw OpError{code, std::move(why)};
}

// Strict reader of the request body: wrong types and unknown keys are badRequest.
class Args {
 public:
  explicit Args(const Json& body) : body_(body) {}
  bool Has(const char* key) const;
  std::string Str(const char* key);
  std::optional<std::string> OptStr(const char* key);
  std::string Name(const char* key);  // required, a valid name
  std::optional<std::string> OptName(const char* key);
  int64_t Int(const char* key, int64_t lo, int64_t hi);
  std::optional<int64_t> OptInt(const char* key, int64_t lo, int64_t hi);
  bool Bool(const char* key, bool def);
  const Json* Raw(const char* key);  // any JSON value, or null
  void Done();                       // refuses keys nobody read

 private:
  const Json& body_;
  std::vector<std::string> seen_;
};

struct PushOut {
  std::string targetUserId;
  std::string issuer, subject, payload;
};

struct AuditRow {
  std::string userId, kind, detail;
};

struct OpContext {
  Service& svc;
  Db& db;
  const MasterData& md;
  int64_t now = 0;
  std::string service, operation;
  std::string userId;    // acting user; empty for client operations until one is made
  std::string tokenSha;  // the caller's session, when a session operation
  std::string clientId;
  std::string ns;  // the request's namespaceName
  std::string peer;
  Args args;
  std::vector<PushOut> pushes;
  std::vector<AuditRow> audits;
  std::vector<std::function<void(Db&)>> keepWrites;  // written even when refused
  std::vector<std::string> closeUsers;               // push connections to close after commit
  std::vector<std::string> closeSessions;
  bool credentialAnswer = false;
  std::optional<int> jobStatusFault;
  bool debugJobs = false;

  OpContext(Service& s, Db& d, const MasterData& m, const Json& body)
      : svc(s), db(d), md(m), args(body) {}
  void Audit(const std::string& kind, const std::string& detail) {
    audits.push_back({userId, kind, detail});
  }
};

using Handler = Json (*)(OpContext&);

}  // namespace svc::backend
