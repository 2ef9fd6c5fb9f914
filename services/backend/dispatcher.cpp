/*
 * Turns a request into an answer and lets a repeated write get its stored answer instead of
 * running again. Handle finds the operation, parses the body, authenticates and applies injected
 * faults; Execute then resolves the namespace and calls the operation's handler inside a
 * transaction. Handlers read arguments through Args and refuse by throwing OpError, while pushes
 * and session closings are collected in the OpContext. A write commits its answer to the ledger
 * together with its effects, and Handle sends the pushes after that commit.
 */
#include "services/backend/dispatcher.h"

#include <chrono>
#include <cstdio>
#include <thread>

#include "engine/core/log.h"
#include "services/backend/crypto.h"
#include "services/backend/service.h"

namespace svc::backend {

// ---- registry ---------------------------------------------------------------------------

void OpRegistry::Add(OpSpec spec) {
  // Built before the move below, which may empty the spec's strings. A second spec with the same
  // key replaces the first.
  std::string key = spec.service + "." + spec.operation;
  specs_[key] = std::move(spec);
}

const OpSpec* OpRegistry::Find(const std::string& service, const std::string& operation) const {
  auto it = specs_.find(service + "." + operation);
  return it == specs_.end() ? nullptr : &it->second;
}

std::vector<const OpSpec*> OpRegistry::All() const {
  std::vector<const OpSpec*> out;
  for (const auto& [k, v] : specs_) out.push_back(&v);
  return out;
}

// ---- Args -------------------------------------------------------------------------------

bool Args::Has(const char* key) const { return body_.is_object() && body_.contains(key); }

const Json* Args::Raw(const char* key) {
  // The key is noted even when the body lacks it. Done later refuses body keys that were not
  // noted, so a handler has to read its optional arguments before calling Done.
  seen_.emplace_back(key);
  if (!body_.is_object()) return nullptr;
  auto it = body_.find(key);
  return it == body_.end() ? nullptr : &*it;
}

std::optional<std::string> Args::OptStr(const char* key) {
  const Json* v = Raw(key);
  if (!v || v->is_null()) return std::nullopt;
  if (!v->is_string()) Fail(ErrorCode::badRequest, std::string(key) + " is not a string");
  return v->get<std::string>();
}

std::string Args::Str(const char* key) {
  auto v = OptStr(key);
  if (!v) Fail(ErrorCode::badRequest, std::string(key) + " missing");
  return *v;
}

std::string Args::Name(const char* key) {
  std::string v = Str(key);
  if (!IsValidName(v)) Fail(ErrorCode::badRequest, std::string(key) + " is not a name");
  return v;
}

std::optional<std::string> Args::OptName(const char* key) {
  auto v = OptStr(key);
  if (v && !v->empty() && !IsValidName(*v))
    Fail(ErrorCode::badRequest, std::string(key) + " is not a name");
  return v;
}

std::optional<int64_t> Args::OptInt(const char* key, int64_t lo, int64_t hi) {
  const Json* v = Raw(key);
  if (!v || v->is_null()) return std::nullopt;
  if (!v->is_number_integer()) Fail(ErrorCode::badRequest, std::string(key) + " not an integer");
  int64_t n = 0;
  // JSON integers can exceed int64: 9223372036854775808 arrives as unsigned and would turn
  // negative in the cast, so it is refused first. The bounds lo and hi are both inclusive, and 2.0
  // is refused as not an integer.
  if (v->is_number_unsigned()) {
    uint64_t u = v->get<uint64_t>();
    if (u > uint64_t(INT64_MAX)) Fail(ErrorCode::badRequest, std::string(key) + " out of range");
    n = int64_t(u);
  } else {
    n = v->get<int64_t>();
  }
  if (n < lo || n > hi) Fail(ErrorCode::badRequest, std::string(key) + " out of range");
  return n;
}

int64_t Args::Int(const char* key, int64_t lo, int64_t hi) {
  auto v = OptInt(key, lo, hi);
  if (!v) Fail(ErrorCode::badRequest, std::string(key) + " missing");
  return *v;
}

bool Args::Bool(const char* key, bool def) {
  const Json* v = Raw(key);
  if (!v || v->is_null()) return def;
  if (!v->is_boolean()) Fail(ErrorCode::badRequest, std::string(key) + " not a boolean");
  return v->get<bool>();
}

void Args::Done() {
  if (!body_.is_object()) Fail(ErrorCode::badRequest, "body is not an object");
  for (auto it = body_.begin(); it != body_.end(); ++it) {
    bool known = false;
    for (const auto& s : seen_) known |= s == it.key();
    if (!known) Fail(ErrorCode::badRequest, "unknown argument");
  }
}

// ---- dispatcher -------------------------------------------------------------------------

void LogRequest(int64_t nowMs, std::string_view operation, std::string_view userId,
                std::string_view outcome, int status, std::optional<double> ms) {
  char tail[48];
  if (ms) std::snprintf(tail, sizeof tail, " %d %.2fms", status, *ms);
  else std::snprintf(tail, sizeof tail, " %d", status);
  engine::Log::Info("Backend.Request > " + IsoTime(nowMs) + " " +
                    std::string(operation.size() < 100 ? operation : "?") + " user=" +
                    std::string(userId.empty() ? "-" : userId.substr(0, 64)) + " " + std::string(outcome) + tail);
}

namespace {

Answer Declared(const std::string& service, const std::string& operation, ErrorCode code) {
  Answer a;
  a.kind = AnswerKind::Declared;
  a.status = HttpStatusFor(code);
  a.body = DeclaredErrorBody(service, operation, code);
  return a;
}

Answer ServerAnswer(int status, const char* detail) {
  Answer a;
  a.kind = AnswerKind::Server;
  a.status = status;
  a.detail = detail;
  a.body = Json::object();
  return a;
}

Answer NetworkAnswer(const char* detail) {
  Answer a;
  a.kind = AnswerKind::Network;
  a.status = 0;
  a.detail = detail;
  return a;
}

bool IsRequestId(const std::string& id) {
  if (id.size() != 32) return false;
  for (char c : id)
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F')))
      return false;
  return true;
}

// A to F is enough because the ids used as ledger keys have passed IsRequestId; both spellings of
// an id then reach the same ledger row.
std::string Lower(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'F') c = char(c - 'A' + 'a');
  return s;
}

const char* Outcome(const Answer& a) {
  switch (a.kind) {
    case AnswerKind::Record: return "ok";
    case AnswerKind::Declared: return "declared";
    case AnswerKind::Network: return "network";
    case AnswerKind::Server: return "server";
    case AnswerKind::NoAnswer: return "unanswered";
  }
  return "?";
}

std::string EncodeAnswer(const Answer& a) {
  Json j = Json::object();
  j["s"] = a.status;
  j["b"] = a.body;
  return Dump(j);
}

// Rebuilds a stored answer, whose kind was not saved: status 200 becomes a Record and anything
// else a Declared refusal. It is marked executed, so faults that drop the answer act on a replay
// as on the first run. Text that does not parse to an object gives nothing.
std::optional<Answer> DecodeAnswer(const std::string& text) {
  auto j = ParseJson(text);
  if (!j || !j->is_object()) return std::nullopt;
  Answer a;
  a.status = int(GetInt(*j, "s").value_or(500));
  a.body = (*j)["b"];
  a.kind = a.status == 200 ? AnswerKind::Record : AnswerKind::Declared;
  a.executed = true;
  return a;
}

}  // namespace

Dispatcher::Dispatcher(Service& service) : svc_(service) {
  RegisterAccountOps(registry_);
  RegisterFriendOps(registry_);
  RegisterInboxOps(registry_);
  RegisterItemOps(registry_);
  RegisterShopOps(registry_);
  RegisterProgressOps(registry_);
  RegisterMiscOps(registry_);
  RegisterJobOps(registry_);
}

Answer Dispatcher::Handle(const Request& req) {
  auto t0 = std::chrono::steady_clock::now();
  std::string userId;
  Answer answer;
  std::string opName = req.service + "." + req.operation;
  // Each return of Handle goes through here, so a request gets one log line. userId and opName are
  // captured by reference and logged with the values they have by then.
  auto finish = [&](Answer a) {
    double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0)
                    .count();
    LogRequest(svc_.clock().NowMs(), opName, userId, Outcome(a), a.status,
               svc_.logDurations() ? std::optional<double>(ms) : std::nullopt);
    return a;
  };

  const OpSpec* spec = registry_.Find(req.service, req.operation);
  if (!spec) {
    opName = "?";
    std::string svcName = IsValidName(req.service) ? req.service : "backend";
    std::string opPart = IsValidName(req.operation) ? req.operation : "unknown";
    return finish(Declared(svcName, opPart, ErrorCode::badRequest));
  }
  std::string why;
  auto body = ParseLimited(req.body.empty() ? std::string_view("{}") : std::string_view(req.body),
                           JsonLimits{}, &why);
  if (!body || !body->is_object()) return finish(Declared(spec->service, spec->operation, ErrorCode::badRequest));
  if (svc_.options().traceBodies)
    engine::Log::Debug("Backend.Trace > " + opName + " " + Dump(Redact(*body)));

  // Authentication.
  std::string tokenSha, clientId;
  // With Either access a token, once sent, decides: a bad one is refused as unauthorized and the
  // client credentials are not tried.
  bool useSession = spec->access == Access::Session ||
                    (spec->access == Access::Either && !req.accessToken.empty());
  if (useSession) {
    auto user = svc_.SessionUser(req.accessToken, &tokenSha);
    if (!user) return finish(Declared(spec->service, spec->operation, ErrorCode::unauthorized));
    userId = *user;
  } else {
    auto md = svc_.master();
    bool ok = false;
    // Clients are configured with the hex SHA-256 of their secret, so the received secret is
    // hashed before comparing. Id and secret must match in the same entry.
    std::string secretSha = crypto::Sha256Hex(req.clientSecret);
    for (const auto& c : md->backend.clients)
      if (c.clientId == req.clientId && crypto::ConstantTimeEquals(c.secretSha256, secretSha))
        ok = true;
    if (!ok) return finish(Declared(spec->service, spec->operation, ErrorCode::unauthorized));
    clientId = req.clientId;
  }
  if (useSession && !svc_.AllowRequest(tokenSha, svc_.clock().NowMs()))
    return finish(ServerAnswer(429, "too many requests"));

  // Faults that act before execution.
  auto hits = svc_.faults().Match(opName, userId);
  std::optional<int> jobStatus;
  bool dropAnswer = false, lostAnswer = false, pushDrop = false, pushDisconnect = false;
  int64_t delayMs = 0, pushDelayMs = 0;
  // Hits are taken in order: the first that returns ends the request before anything is executed,
  // and later ones are not looked at. Delays add up, so two of 1 and 2 seconds give 3000 ms.
  for (const auto& h : hits) {
    switch (h.kind) {
      case FaultKind::NetworkFailure: return finish(NetworkAnswer("network failure"));
      case FaultKind::DropRequest: {
        Answer a;
        a.kind = AnswerKind::NoAnswer;
        a.status = 0;
        return finish(a);
      }
      case FaultKind::ServerFailure: return finish(ServerAnswer(503, "service unavailable"));
      case FaultKind::Declared: return finish(Declared(spec->service, spec->operation, h.code));
      case FaultKind::Delay: delayMs += int64_t(h.seconds * 1000); break;
      case FaultKind::DropAnswer: dropAnswer = true; break;
      case FaultKind::LostAnswer: lostAnswer = true; break;
      case FaultKind::JobStatus: jobStatus = h.status; break;
      case FaultKind::PushDelay: pushDelayMs += int64_t(h.seconds * 1000); break;
      case FaultKind::PushDrop: pushDrop = true; break;
      case FaultKind::PushDisconnect: pushDisconnect = true; break;
    }
  }

  // The id is half of the ledger key, so a write without a well-formed one could not be recognized
  // when repeated.
  if (spec->writes && !IsRequestId(req.requestId))
    return finish(Declared(spec->service, spec->operation, ErrorCode::badRequest));

  std::vector<PushOut> pushes;
  std::vector<std::string> closeUsers, closeSessions;
  answer = Execute(*spec, req, *body, userId, tokenSha, clientId, jobStatus, &pushes, &closeUsers,
                   &closeSessions);
  if (userId.empty() && answer.ok()) {
    if (auto id = GetString(answer.body.value("Item", Json::object()), "UserId")) userId = *id;
  }

  // After commit: revocations, then pushes.
  for (const auto& u : closeUsers) svc_.push().CloseUser(u);
  for (const auto& t : closeSessions) svc_.push().CloseSession(t);
  for (auto& p : pushes) {
    if (pushDisconnect) svc_.push().CloseUserBound(p.targetUserId);
    if (pushDrop || pushDisconnect) continue;
    PushMessage m{p.issuer, p.subject, p.payload, svc_.clock().NowMs(), 0};
    svc_.push().Deliver(p.targetUserId, std::move(m), pushDelayMs);
  }

  // A write is already committed by now, so a client that repeats the same request id can get the
  // stored answer. DropAnswer wins if both are set, and neither path carries delayMs.
  if (answer.executed && (dropAnswer || lostAnswer)) {
    Answer a = dropAnswer ? Answer{} : NetworkAnswer("connection lost");
    if (dropAnswer) {
      a.kind = AnswerKind::NoAnswer;
      a.status = 0;
    }
    a.executed = true;
    return finish(a);
  }
  answer.delayMs = delayMs;
  // Refused writes and replays count as well. The request that reaches 500 does the housekeeping
  // itself, before its answer is returned.
  if (spec->writes && ++writesSinceHousekeeping_ >= 500) {
    writesSinceHousekeeping_ = 0;
    svc_.Housekeep(svc_.clock().NowMs());
  }
  return finish(answer);
}

Answer Dispatcher::Execute(const OpSpec& spec, const Request& req, const Json& body,
                           const std::string& userId, const std::string& tokenSha,
                           const std::string& clientId, std::optional<int> jobStatus,
                           std::vector<PushOut>* pushes, std::vector<std::string>* closeUsers,
                           std::vector<std::string>* closeSessions) {
  auto md = svc_.master();
  // Namespace check comes first: an unknown namespace is notFound for every operation.
  std::string ns;
  {
    auto it = body.find("namespaceName");
    if (it != body.end()) {
      if (!it->is_string()) return Declared(spec.service, spec.operation, ErrorCode::badRequest);
      ns = it->get<std::string>();
    } else {
      // With no namespaceName the operation's first namespace is used, so spec.namespaces must not
      // be empty. kAccountNs is a placeholder that the configured account namespace replaces, here
      // and in the check below.
      ns = spec.namespaces.front() == kAccountNs ? md->backend.accountNamespace
                                                  : spec.namespaces.front();
    }
    bool known = false;
    for (const auto& n : spec.namespaces)
      known |= (n == kAccountNs ? md->backend.accountNamespace : n) == ns;
    if (!known) return Declared(spec.service, spec.operation, ErrorCode::notFound);
  }
  // The prefix keeps a client's ledger rows apart from those of a user whose id has the same text.
  std::string principal = userId.empty() ? "client:" + clientId : userId;
  std::string requestId = Lower(req.requestId);
  // Covers operation and body, so reusing an id for a different call is found below and answered
  // as a conflict.
  std::string requestSha = crypto::Sha256(spec.service + "." + spec.operation + "\n" + Dump(body));

  // Each attempt takes a new lease, transaction and context, so pushes, audits and kept writes
  // gathered by a failed one are dropped with it.
  for (int attempt = 0;; ++attempt) {
    try {
      auto lease = svc_.pool().Acquire();
      Db& db = *lease;
      int64_t now = svc_.clock().NowMs();
      OpContext ctx(svc_, db, *md, body);
      ctx.now = now;
      ctx.service = spec.service;
      ctx.operation = spec.operation;
      ctx.userId = userId;
      ctx.tokenSha = tokenSha;
      ctx.clientId = clientId;
      ctx.ns = ns;
      ctx.peer = req.peer;
      ctx.jobStatusFault = jobStatus;
      ctx.debugJobs = svc_.debugJobs();
      ctx.args.Raw("namespaceName");  // read by the dispatcher

      if (!spec.writes) {
        // Reads run on one snapshot and leave no ledger row, so a repeat simply runs again.
        Transaction tx(db, false);
        Answer a;
        try {
          a.body = spec.handler(ctx);
          a.executed = true;
        } catch (const OpError& e) {
          a = Declared(spec.service, spec.operation, e.code);
        }
        tx.Commit();
        return a;
      }

      if (spec.prepare) {
        // Outside any transaction: its reads are single statements, so the digests it makes
        // hold neither the gate nor a snapshot.
        try {
          spec.prepare(ctx);
        } catch (const OpError&) {
          // The handler meets the same fault and answers it.
        }
      }
      // Writes queue here, one at a time. Declared before tx, the gate is released after the
      // commit or rollback. The clock is read again because the wait may have been long, and
      // ledger ages and audit times are taken from this value.
      std::lock_guard gate(svc_.writeGate());
      ctx.now = now = svc_.clock().NowMs();
      Transaction tx(db, true);
      {
        Stmt s = db.Prep(
            "SELECT request_sha, answer, sealed, created_at FROM ledger "
            "WHERE principal = ? AND request_id = ?");
        s.Args(principal, requestId);
        if (s.Step()) {
          std::string sha = s.Blob(0);
          std::string stored = s.Blob(1);
          bool sealed = s.Int(2) != 0;
          int64_t created = s.Int(3);
          // An answer holding credentials is replayed for ten minutes, that exact age included;
          // after it the operation runs again and its new row replaces this one. Unsealed answers
          // do not go stale here.
          bool stale = sealed && now - created > 10 * kMsPerMinute;
          if (!stale) {
            if (!crypto::ConstantTimeEquals(sha, requestSha)) {
              tx.Commit();
              return Declared(spec.service, spec.operation, ErrorCode::conflict);
            }
            std::optional<std::string> text =
                sealed ? crypto::AesGcmOpen(svc_.sealKey(), stored) : std::optional(stored);
            // The operation was settled earlier, so an answer that cannot be opened or parsed
            // gives 503 and not a second run. Returning from here also leaves the pushes list
            // empty, so a replay notifies nobody twice.
            std::optional<Answer> replay = text ? DecodeAnswer(*text) : std::nullopt;
            tx.Commit();
            if (replay) return *replay;
            return ServerAnswer(503, "service unavailable");
          }
        }
      }
      Answer a;
      // The savepoint lets a refusal undo the handler's writes while the outer transaction still
      // records that refusal in the ledger, so a repeat gets the same error.
      db.Exec("SAVEPOINT op");
      try {
        a.body = spec.handler(ctx);
        db.Exec("RELEASE op");
        a.executed = true;
      } catch (const OpError& e) {
        // ROLLBACK TO undoes the work but leaves the savepoint in place; RELEASE then removes it.
        db.Exec("ROLLBACK TO op");
        db.Exec("RELEASE op");
        a = Declared(spec.service, spec.operation, e.code);
        a.executed = true;
        ctx.pushes.clear();
        ctx.closeUsers.clear();
        ctx.closeSessions.clear();
        if (!e.why.empty())
          engine::Log::Debug("Backend.Refused > " + spec.service + "." + spec.operation + " " +
                             ErrorCodeName(e.code) + ": " + e.why);
      }
      // These run outside the savepoint, so they persist even when the handler refused, as do the
      // audit rows.
      for (auto& w : ctx.keepWrites) w(db);
      for (const auto& row : ctx.audits) {
        Stmt s = db.Prep(
            "INSERT INTO audit(at, user_id, kind, operation, detail) VALUES(?, ?, ?, ?, ?)");
        s.Args(now, row.userId, row.kind, spec.service + "." + spec.operation, row.detail).Run();
      }
      {
        std::string encoded = EncodeAnswer(a);
        // Only successful credential answers are sealed; the sealed column tells a replay whether
        // to open the blob first.
        bool seal = ctx.credentialAnswer && a.ok();
        Stmt s = db.Prep(
            "INSERT OR REPLACE INTO ledger(principal, request_id, operation, request_sha, answer, "
            "sealed, created_at) VALUES(?, ?, ?, ?, ?, ?, ?)");
        s.Args(principal, requestId, spec.service + "." + spec.operation);
        // Bound by hand as blobs, since Args would bind these strings as text.
        s.BindBlob(4, requestSha);
        s.BindBlob(5, seal ? crypto::AesGcmSeal(svc_.sealKey(), encoded) : encoded);
        s.Bind(6, seal);
        s.Bind(7, now);
        s.Run();
      }
      // Nothing is handed to Handle until the commit holds; if it throws, no push goes out.
      tx.Commit();
      *pushes = std::move(ctx.pushes);
      *closeUsers = std::move(ctx.closeUsers);
      *closeSessions = std::move(ctx.closeSessions);
      return a;
    } catch (const DbError& e) {
      // Attempts 0 to 2 are repeated when busy and attempt 3 gives up, four tries in all.
      // Unwinding has already ended the failed attempt's transaction and released its gate and
      // lease.
      if (e.busy() && attempt < 3) continue;
      engine::Log::Warning(std::string("Backend.Storage > ") + spec.service + "." +
                           spec.operation + " failed: " + (e.busy() ? "busy" : e.what()));
      return ServerAnswer(503, "service unavailable");
    } catch (const std::exception& e) {
      engine::Log::Error(std::string("Backend.Internal > ") + spec.service + "." + spec.operation +
                         " failed: " + e.what());
      return ServerAnswer(503, "service unavailable");
    }
  }
}

}  // namespace svc::backend
