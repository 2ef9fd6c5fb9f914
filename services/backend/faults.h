#pragma once
// Fault injection for tests (svc::backend::Faults): rules match an operation glob
// ("inventory.*", "*"), optionally a user, from the n-th match on, a number of times or with a
// seeded probability. Applied at the dispatcher, so both transports see the same faults.
#include <cstdint>
#include <mutex>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "services/backend/errors.h"
#include "services/backend/json_util.h"

namespace svc::backend {

enum class FaultKind {
  Delay,           // answer later by `seconds` (client clock in-process, server clock on HTTP)
  DropAnswer,      // executed, never answered
  DropRequest,     // not executed, never answered
  NetworkFailure,  // not executed, a network failure
  LostAnswer,      // executed, then a network failure
  ServerFailure,   // not executed, 503
  Declared,        // not executed, the declared error `code`
  JobStatus,       // the next job run consumes its job, rolls back and reports `status`
  PushDelay,       // pushes sent by the request arrive `seconds` later
  PushDrop,        // pushes sent by the request are dropped
  PushDisconnect,  // the push target's connections are closed
};

struct FaultRule {
  std::string operation = "*";
  std::string userId;  // empty: any user
  int fromNth = 1;     // the rule applies from its n-th match on
  int count = -1;      // how many times it applies; -1: always
  double probability = 1.0;
  uint64_t seed = 1;
  FaultKind kind = FaultKind::NetworkFailure;
  double seconds = 0;
  ErrorCode code = ErrorCode::badRequest;
  int status = 500;
};

struct FaultHit {
  FaultKind kind;
  double seconds = 0;
  ErrorCode code = ErrorCode::badRequest;
  int status = 500;
};

bool GlobMatch(std::string_view pattern, std::string_view text);
std::optional<FaultKind> FaultKindFromName(std::string_view name);
// {"operation","userId","fromNth","count","probability","seed","kind","seconds","code","status"}
std::optional<FaultRule> FaultRuleFromJson(const Json& j, std::string* why);

class Faults {
 public:
  int Add(const FaultRule& rule);
  void Clear();
  // Every rule matching this call, counted as a match.
  std::vector<FaultHit> Match(std::string_view operation, std::string_view userId);

 private:
  struct Entry {
    int id;
    FaultRule rule;
    int matches = 0, applied = 0;
    std::mt19937_64 rng;
  };
  std::mutex mutex_;
  std::vector<Entry> rules_;
  int nextId_ = 1;
};

}  // namespace svc::backend
