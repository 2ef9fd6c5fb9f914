#pragma once
// The dispatcher's request and answer, shared by both transports and the tests.
#include <cstdint>
#include <string>

#include "services/backend/json_util.h"

namespace svc::backend {

struct Request {
  std::string service, operation;
  std::string requestId;  // 32 hex digits, required by state-changing operations
  std::string accessToken;
  std::string clientId, clientSecret;
  std::string body = "{}";   // JSON text, as received
  std::string peer = "local";  // address for per-address quotas
};

enum class AnswerKind {
  Record,    // 200 and the record
  Declared,  // 4xx and {"errors":[…]}
  Network,   // no answer reached the caller: connection dropped, reset, lost
  Server,    // 5xx or 429: the answer is not a declared error
  NoAnswer,  // the caller never hears back (its own timeout decides)
};

struct Answer {
  AnswerKind kind = AnswerKind::Record;
  int status = 200;
  Json body = Json::object();
  std::string detail;     // fixed words for Network and Server answers
  int64_t delayMs = 0;    // injected delay, added to the due time by the transport
  bool executed = false;  // the operation ran (for logs and tests)

  bool ok() const { return kind == AnswerKind::Record; }
};

}  // namespace svc::backend
