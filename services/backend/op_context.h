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

// Password digests an operation's prepare step made before the write gate: PBKDF2 is slow on
// purpose, and inside the gate it would stall every other write.
struct PasswordWork {
  // The caller's password under the stored salt, or under a decoy salt when nothing is
  // stored, so a miss costs what a wrong password costs.
  std::string proofSalt, proofDigest;
  // A fresh hash: of a new secret (create, takeover) or of the caller's new password.
  std::string secret;  // empty when the hash is of the caller's password
  std::string salt, hash;
  int iterations = 0;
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
  PasswordWork passwords;  // filled by the operation's prepare step, if it has one
  std::optional<int> jobStatusFault;
  bool debugJobs = false;

  OpContext(Service& s, Db& d, const MasterData& m, const Json& body)
      : svc(s), db(d), md(m), args(body) {}
  void Audit(const std::string& kind, const std::string& detail) {
    audits.push_back({userId, kind, detail});
  }
};

using Handler = Json (*)(OpContext&);
// Slow work run before the write gate, outside any transaction; what it finds is only a hint
// the handler checks again inside the transaction.
using Prepare = void (*)(OpContext&);

}  // namespace svc::backend
