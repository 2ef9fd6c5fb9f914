#pragma once
// svc::backend::Service: the game backend over one SQLite database. Owns the connection pool,
// the master data snapshot, the clock, the push hub, faults and the server keys. Requests go
// through its Dispatcher (both transports and the tests use the same one); tests and the
// backend-server's --control use its Control.
#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <random>
#include <string>
#include <unordered_map>

#include "services/backend/clock.h"
#include "services/backend/database.h"
#include "services/backend/faults.h"
#include "services/backend/master_data.h"
#include "services/backend/push_hub.h"
#include "services/backend/request.h"
#include "services/backend/room_ticket.h"

namespace svc::backend {

class Dispatcher;
class Control;

struct ServiceOptions {
  std::string dataDir;                       // database at <dataDir>/backend/backend.sqlite3
  std::string contentDir;                    // master data; empty: backend/ under the content root
  std::shared_ptr<Clock> clock;              // default: the system clock
  int pbkdf2Iterations = 100000;             // tests use fewer
  bool synchronousFull = true;
  int sessionRatePerSecond = 30;  // 0: no limit (throughput tests)
  bool debugJobs = false;         // the debug-only job scripts and grants
  bool traceBodies = false;       // debug log of redacted bodies
};

class Service {
 public:
  static std::unique_ptr<Service> Open(const ServiceOptions& options, std::string* error);
  ~Service();
  Service(const Service&) = delete;
  Service& operator=(const Service&) = delete;

  Answer Handle(const Request& request);
  Dispatcher& dispatcher() { return *dispatcher_; }
  Control& control() { return *control_; }
  PushHub& push() { return *push_; }
  Faults& faults() { return faults_; }
  const Clock& clock() const { return *clock_; }
  std::shared_ptr<Clock> clockPtr() const { return clock_; }
  std::shared_ptr<const MasterData> master() const;
  DbPool& pool() { return *pool_; }
  // Write transactions of this process take turns here, so they never spin on SQLite's busy
  // handler; other processes on the same file are still serialised by BEGIN IMMEDIATE.
  std::mutex& writeGate() { return writeGate_; }
  const ServiceOptions& options() const { return options_; }
  const std::string& databasePath() const { return dbPath_; }

  // Push connections for a session (in-process transport and the HTTP connect endpoint).
  std::optional<std::string> OpenPush(const std::string& accessToken);
  // Session token -> user id, or nothing for unknown, expired or revoked tokens.
  std::optional<std::string> SessionUser(const std::string& accessToken, std::string* tokenSha);

  // Chat tickets handed to the game in place of the chat service key (24 h, per user).
  std::string MakeChatTicket(const std::string& userId) const;
  std::optional<std::string> VerifyChatTicket(std::string_view ticket) const;
  // Room tickets (room_ticket.h), signed with a key that stays in the database; room servers
  // get only the public half.
  std::string MakeRoomTicket(const std::string& userId, int64_t expiresAt) const;
  RoomTicketCheck CheckRoomTicket(std::string_view ticket, std::string_view userId) const;
  const std::string& roomTicketPublicKey() const { return roomPublicKey_; }

  // State read by operations.
  const std::string& stampKey() const { return stampKey_; }
  const std::string& sealKey() const { return sealKey_; }
  int64_t MasterVersion() const { return masterVersion_.load(); }
  int64_t ServiceVersion(const std::string& service) const;
  int64_t UserDataVersion() const { return userDataVersion_.load(); }
  bool MaintenanceOverride(bool* enable) const;
  bool debugJobs() const { return debugJobs_.load(); }
  // Whether the request log shows each request's measured time (a run that must repeat its log
  // exactly leaves it out).
  bool logDurations() const { return logDurations_.load(); }
  uint64_t DrawBelow(uint64_t bound);  // uniform in [0, bound)
  bool AllowRequest(const std::string& tokenSha, int64_t now);

  // Control-API state changes.
  void SetDebugJobs(bool on) { debugJobs_.store(on); }
  void SetLogDurations(bool on) { logDurations_.store(on); }
  void SetDrawSeed(std::optional<uint64_t> seed);
  // A new record id (users, mails, jobs, script results) as UUID text: random, or from the id
  // stream SetIdSeed started, so a seeded run names its records alike every time.
  std::string NewId();
  // Seeds the record ids; each seeded start over one database counts as a run of its own, so a
  // seed played again over the same data never repeats an id. None: random ids again.
  void SetIdSeed(std::optional<uint64_t> seed);
  void SetUserDataVersion(int64_t v);
  void SetMaintenance(std::optional<bool> enable);
  bool Reload(std::string* error);
  void Housekeep(int64_t now);  // ledger, job and quota retention

 private:
  explicit Service(const ServiceOptions& options);
  bool Init(std::string* error);
  bool ApplyMaster(std::shared_ptr<const MasterData> md, std::string* error);
  std::string LoadOrCreateKey(Db& db, const char* name, int64_t now);

  ServiceOptions options_;
  std::shared_ptr<Clock> clock_;
  std::string dbPath_;
  std::unique_ptr<DbPool> pool_;
  std::unique_ptr<PushHub> push_;
  std::unique_ptr<Dispatcher> dispatcher_;
  std::unique_ptr<Control> control_;
  Faults faults_;
  std::mutex writeGate_;

  mutable std::mutex masterMutex_;
  std::shared_ptr<const MasterData> master_;
  std::map<std::string, int64_t> serviceVersions_;
  std::atomic<int64_t> masterVersion_{1};
  std::atomic<int64_t> userDataVersion_{1};
  std::atomic<int> maintenanceOverride_{-1};  // -1: as in the master data
  std::atomic<bool> debugJobs_{false};
  std::atomic<bool> logDurations_{true};

  std::string stampKey_, sealKey_, chatKey_, roomKey_, roomPublicKey_;

  std::mutex drawMutex_;
  std::optional<std::mt19937_64> drawRng_;
  std::mutex idMutex_;
  std::optional<std::mt19937_64> idRng_;

  std::mutex rateMutex_;
  struct Bucket {
    int64_t windowStart = 0;
    int count = 0;
  };
  std::unordered_map<std::string, Bucket> rate_;
};

}  // namespace svc::backend
