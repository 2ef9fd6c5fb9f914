#pragma once
// svc::backend::Control: the test and operator API. Faults, clock, maintenance, the user-data
// version, debug jobs, the draw seed, master-data reload, inspection of a user's state and
// online backup. Over HTTP it is served only with --control, on loopback, behind a token.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "services/backend/faults.h"
#include "services/backend/json_util.h"

namespace svc::backend {

class Service;

struct JournalCheck {
  bool consistent = true;  // every journal sum equals its stored value
  std::vector<std::string> mismatches;
};

class Control {
 public:
  explicit Control(Service& service) : svc_(service) {}

  int AddFault(const FaultRule& rule);
  void ClearFaults();
  // Only for a ManualClock (embedded tests) or a SystemClock (offset).
  bool SetClock(int64_t ms);
  bool AdvanceClock(int64_t ms);
  void SetMaintenance(std::optional<bool> enable);
  void SetUserDataVersion(int64_t version);
  void SetDebugJobs(bool on);
  void SetDrawSeed(std::optional<uint64_t> seed);
  bool Reload(std::string* error);
  bool Backup(const std::string& path, std::string* error);

  // A user's state: wallet, items, counters, experience, forms, dictionary, audit count.
  Json Inspect(const std::string& userId);
  // A digest of everything the user owns, to show that refused requests changed nothing.
  std::string Checksum(const std::string& userId);
  JournalCheck CheckJournal(const std::string& userId);
  int64_t AuditCount(const std::string& userId, const std::string& kind);

  // JSON form for the HTTP endpoint: POST /v1/control/{op}.
  Json Handle(const std::string& op, const Json& body, bool* ok);

 private:
  Service& svc_;
};

}  // namespace svc::backend
