/*
 * Brings up the game backend over one SQLite file and holds the state its requests share. Open
 * calls Init, which loads the master data, opens and migrates the database, reads the server keys
 * and applies the master data, then builds the dispatcher and control on top. Reload repeats the
 * loading and applying steps on the live object. The master snapshot, draw stream, id stream and
 * rate table have separate mutexes, while single flags and version numbers are atomics.
 * ApplyMaster and Housekeep write in the order pool lease, write gate, transaction.
 */
#include "services/backend/service.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "engine/core/log.h"
#include "engine/core/resources.h"
#include "services/backend/control.h"
#include "services/backend/crypto.h"
#include "services/backend/dispatcher.h"

namespace svc::backend {
namespace {

std::string MasterDataFolder(const ServiceOptions& options) {
  return options.contentDir.empty() ? (engine::Resources::contentRoot() / "backend").string() : options.contentDir;
}

}  // namespace

Service::Service(const ServiceOptions& options) : options_(options) {
  clock_ = options.clock ? options.clock : std::make_shared<SystemClock>();
  // Copied into an atomic because SetDebugJobs can change it at run time; options_ keeps the value
  // given at start.
  debugJobs_.store(options.debugJobs);
}

Service::~Service() {
  // push_ is still null when Init failed before creating the hub.
  if (push_) push_->Shutdown();
}

std::unique_ptr<Service> Service::Open(const ServiceOptions& options, std::string* error) {
  // The constructor is private, so std::make_unique cannot reach it. When Init fails, the
  // half-built object is destroyed here and the caller gets null.
  std::unique_ptr<Service> s(new Service(options));
  if (!s->Init(error)) return nullptr;
  return s;
}

bool Service::Init(std::string* error) {
  auto fail = [&](const std::string& why) {
    if (error) *error = why;
    engine::Log::Error("Backend.Open > " + why);
    return false;
  };
  if (options_.dataDir.empty()) return fail("no data folder");
  std::error_code ec;
  std::filesystem::path dir = std::filesystem::path(options_.dataDir) / "backend";
  std::filesystem::create_directories(dir, ec);
  if (ec) return fail("cannot create " + dir.string());
  ::chmod(dir.c_str(), 0700);
  dbPath_ = (dir / "backend.sqlite3").string();

  // Loaded before the pool exists, so invalid content ends the start without the database being
  // opened. The loader takes the error pointer itself, which is why this path does not go through
  // fail.
  auto md = LoadMasterData(MasterDataFolder(options_), error);
  if (!md) {
    engine::Log::Error("Backend.Master > " + (error ? *error : std::string("invalid master data")));
    return false;
  }

  DbOptions dbo;
  dbo.synchronousFull = options_.synchronousFull;
  pool_ = std::make_unique<DbPool>(dbPath_, dbo);
  push_ = std::make_unique<PushHub>(clock_);
  try {
    auto lease = pool_->Acquire();
    // A file with damaged pages would open and then fail every write: refuse it here, by name.
    Stmt check = lease->Prep("PRAGMA quick_check(1)");
    if (check.Step() && check.Text(0) != "ok") return fail("the database " + dbPath_ + " is damaged (" + check.Text(0) + ")");
    // Must come before the key and control_state queries below, which need their tables.
    MigrateSchema(*lease);
    int64_t now = clock_->NowMs();
    // The row names identify the keys across restarts. Under a changed name a new key would be
    // created, and sheets or tickets signed with the old one would stop verifying.
    stampKey_ = LoadOrCreateKey(*lease, "stamp", now);
    sealKey_ = LoadOrCreateKey(*lease, "ledger_seal", now);
    chatKey_ = LoadOrCreateKey(*lease, "chat_ticket", now);
    roomKey_ = LoadOrCreateKey(*lease, "room_ticket", now);  // an Ed25519 seed
    roomPublicKey_ = crypto::Ed25519PublicKey(roomKey_);
    Stmt s = lease->Prep("SELECT value FROM control_state WHERE name = 'userDataVersion'");
    // A version stored by SetUserDataVersion outlives restarts and wins over the master data. A
    // stored text that is not a number makes std::stoll throw, which the catch below turns into a
    // failed start.
    if (s.Step()) userDataVersion_.store(std::stoll(s.Text(0)));
    else userDataVersion_.store(md->backend.userDataVersion);
  } catch (const std::exception& e) {
    return fail("the database " + dbPath_ + ": " + e.what());
  }
  // ApplyMaster takes a lease of its own; the one used above went back at the end of the try
  // block.
  if (!ApplyMaster(md, error)) return false;
  dispatcher_ = std::make_unique<Dispatcher>(*this);
  control_ = std::make_unique<Control>(*this);
  Housekeep(clock_->NowMs());
  return true;
}

// Returns the stored key, or creates one of 32 random bytes. If two processes start together, the
// loser's INSERT OR IGNORE changes nothing and the read-back gives it the winner's key, so both
// sign alike.
std::string Service::LoadOrCreateKey(Db& db, const char* name, int64_t now) {
  {
    Stmt s = db.Prep("SELECT key FROM server_keys WHERE name = ?");
    s.Args(std::string_view(name));
    if (s.Step()) return s.Blob(0);
  }
  std::string key = crypto::RandomBytes(32);
  Stmt s = db.Prep("INSERT OR IGNORE INTO server_keys(name, key, created_at) VALUES(?, ?, ?)");
  s.Bind(1, std::string_view(name));
  s.BindBlob(2, key);
  s.Bind(3, now);
  s.Run();
  // Another process may have won the race; read back what is stored.
  Stmt r = db.Prep("SELECT key FROM server_keys WHERE name = ?");
  r.Args(std::string_view(name));
  return r.Step() ? r.Blob(0) : key;
}

// Writes the versions and NPC rows first and publishes the snapshot after the commit, so a
// database error leaves the previous master data and version numbers in memory.
bool Service::ApplyMaster(std::shared_ptr<const MasterData> md, std::string* error) {
  try {
    auto lease = pool_->Acquire();
    Db& db = *lease;
    // Held until the new snapshot is in place, so two overlapping calls in this process publish in
    // the order they committed.
    std::lock_guard gate(writeGate_);
    Transaction tx(db, true);
    bool anyChange = false;
    std::map<std::string, int64_t> versions;
    // Services whose change the game's wrappers detect by the "versions" numbers; the others
    // only bump the master version, which makes their wrappers re-read.
    static const char* kVersioned[] = {"showcase", "lottery", "exchange", "schedule",
                                       "inbox",    "inventory", "mission"};
    // A service stored at version 4 stays at 4 while its hash matches and moves to 5 when it
    // differs. One without a row starts at 1 and counts as a change.
    for (const auto& [service, sha] : md->contentSha) {
      Stmt s = db.Prep("SELECT content_sha, version FROM master_state WHERE service = ?");
      s.Args(service);
      int64_t version = 1;
      bool changed = true;
      if (s.Step()) {
        version = s.Int(1);
        changed = s.Text(0) != sha;
        if (changed) ++version;
      }
      if (changed) {
        anyChange = true;
        Stmt u = db.Prep(
            "INSERT OR REPLACE INTO master_state(service, content_sha, version) VALUES(?, ?, ?)");
        u.Args(service, sha, version).Run();
      }
      versions[service] = version;
    }
    // Rises by one per call however many services changed: with 7 stored and three new hashes it
    // becomes 8. Without a stored row it starts at 1.
    int64_t masterVersion = 1;
    {
      Stmt s = db.Prep("SELECT version FROM master_state WHERE service = '@master'");
      if (s.Step()) masterVersion = s.Int(0) + (anyChange ? 1 : 0);
      Stmt u = db.Prep(
          "INSERT OR REPLACE INTO master_state(service, content_sha, version) "
          "VALUES('@master', '', ?)");
      u.Args(masterVersion).Run();
    }
    // NPC ranking rows are master data: upserted, player rows untouched.
    for (const auto& cat : md->rankings)
      for (const auto& npc : cat.npcs) {
        // On a conflict the WHERE tests the row already stored, so a player row with the same
        // category and user id keeps its score.
        Stmt u = db.Prep(
            "INSERT INTO ranking_scores(category, user_id, score, metadata, created_at, is_npc) "
            "VALUES(?, ?, ?, ?, 0, 1) ON CONFLICT(category, user_id) DO UPDATE SET "
            "score = excluded.score, metadata = excluded.metadata WHERE is_npc = 1");
        u.Args(cat.name, npc.userId, npc.score, Dump(npc.metadata)).Run();
      }
    tx.Commit();
    (void)kVersioned;
    std::lock_guard lock(masterMutex_);
    master_ = std::move(md);
    serviceVersions_ = std::move(versions);
    masterVersion_.store(masterVersion);
    return true;
  } catch (const DbError& e) {
    if (error) *error = std::string("database: ") + e.what();
    return false;
  }
}

std::shared_ptr<const MasterData> Service::master() const {
  std::lock_guard lock(masterMutex_);
  // The caller gets its own reference, so a request can finish on one snapshot while a reload
  // swaps in the next.
  return master_;
}

int64_t Service::ServiceVersion(const std::string& service) const {
  std::lock_guard lock(masterMutex_);
  auto it = serviceVersions_.find(service);
  return it == serviceVersions_.end() ? 1 : it->second;
}

bool Service::Reload(std::string* error) {
  auto md = LoadMasterData(MasterDataFolder(options_), error);
  if (!md) return false;
  return ApplyMaster(md, error);
}

Answer Service::Handle(const Request& request) { return dispatcher_->Handle(request); }

// Looks the session up by the token's SHA-256 hash. tokenSha may be null and is written only on
// success; a database error gives the same empty answer as an unknown token.
std::optional<std::string> Service::SessionUser(const std::string& accessToken,
                                                std::string* tokenSha) {
  if (accessToken.empty() || accessToken.size() > 256) return std::nullopt;
  std::string sha = crypto::Sha256(accessToken);
  try {
    auto lease = pool_->Acquire();
    Stmt s = lease->Prep("SELECT user_id, expires_at FROM sessions WHERE token_sha = ?");
    s.BindBlob(1, sha);
    if (!s.Step()) return std::nullopt;
    // A session whose expiry equals the current time is already over.
    if (s.Int(1) <= clock_->NowMs()) return std::nullopt;
    if (tokenSha) *tokenSha = sha;
    return s.Text(0);
  } catch (const DbError&) {
    return std::nullopt;
  }
}

std::optional<std::string> Service::OpenPush(const std::string& accessToken) {
  std::string sha;
  auto user = SessionUser(accessToken, &sha);
  if (!user) return std::nullopt;
  return push_->Open(sha, *user);
}

// The ticket is "ct1.", the encoded claims, a dot and the encoded MAC. The MAC covers everything
// before that last dot, prefix included. No record is stored, so VerifyChatTicket relies on the
// MAC and the expiry alone.
std::string Service::MakeChatTicket(const std::string& userId) const {
  Json claims = Json::object();
  claims["u"] = userId;
  claims["exp"] = clock_->NowMs() + kMsPerDay;
  std::string head = "ct1." + crypto::B64UrlEncode(Dump(claims));
  return head + "." + crypto::B64UrlEncode(crypto::HmacSha256(chatKey_, head));
}

std::optional<std::string> Service::VerifyChatTicket(std::string_view ticket) const {
  if (ticket.size() > 1024 || ticket.substr(0, 4) != "ct1.") return std::nullopt;
  auto dot = ticket.rfind('.');
  // The prefix itself has a dot at index 3, so rfind always finds one. "ct1.AB.CD" gives 6 and the
  // payload "AB"; "ct1.AB" gives 3 and "ct1..CD" gives 4, and both are refused.
  if (dot <= 4) return std::nullopt;
  std::string_view head = ticket.substr(0, dot);
  auto mac = crypto::B64UrlDecode(ticket.substr(dot + 1));
  // Checked before the payload is decoded, so the JSON parser sees only text signed with the chat
  // key.
  if (!mac || !crypto::ConstantTimeEquals(*mac, crypto::HmacSha256(chatKey_, head)))
    return std::nullopt;
  auto payload = crypto::B64UrlDecode(head.substr(4));
  if (!payload) return std::nullopt;
  auto claims = ParseJson(*payload);
  if (!claims) return std::nullopt;
  auto user = GetString(*claims, "u");
  auto exp = GetInt(*claims, "exp");
  if (!user || !exp || *exp <= clock_->NowMs()) return std::nullopt;
  return user;
}

std::string Service::MakeRoomTicket(const std::string& userId, int64_t expiresAt) const {
  return SignRoomTicket(roomKey_, userId, expiresAt);
}

RoomTicketCheck Service::CheckRoomTicket(std::string_view ticket, std::string_view userId) const {
  // The qualification is needed: inside the class the plain name would find this member instead of
  // the free function.
  return svc::backend::CheckRoomTicket(roomPublicKey_, ticket, userId, clock_->NowMs());
}

// Returns false and leaves *enable untouched when no override is set.
bool Service::MaintenanceOverride(bool* enable) const {
  int v = maintenanceOverride_.load();
  if (v < 0) return false;
  *enable = v == 1;
  return true;
}

void Service::SetMaintenance(std::optional<bool> enable) {
  maintenanceOverride_.store(enable ? (*enable ? 1 : 0) : -1);
}

void Service::SetUserDataVersion(int64_t v) {
  // Set in memory first, so the new version applies even if storing it fails; the next start would
  // then read the older value.
  userDataVersion_.store(v);
  try {
    auto lease = pool_->Acquire();
    Stmt s = lease->Prep(
        "INSERT OR REPLACE INTO control_state(name, value) VALUES('userDataVersion', ?)");
    s.Args(std::to_string(v)).Run();
  } catch (const DbError& e) {
    engine::Log::Warning(std::string("Backend.Control > cannot store user data version: ") +
                         e.what());
  }
}

void Service::SetDrawSeed(std::optional<uint64_t> seed) {
  std::lock_guard lock(drawMutex_);
  if (seed) drawRng_.emplace(*seed);
  else drawRng_.reset();
}

// Holds idMutex_ through the database work, so NewId waits until the new stream is ready. The old
// stream is dropped first, which leaves random ids on any early return.
void Service::SetIdSeed(std::optional<uint64_t> seed) {
  std::lock_guard lock(idMutex_);
  idRng_.reset();
  if (!seed) return;
  int64_t run = 1;
  try {
    auto lease = pool_->Acquire();
    Stmt read = lease->Prep("SELECT value FROM control_state WHERE name = 'seededIdRuns'");
    // The first seeded start uses run 1 and stores it, the next uses 2. The number is stored
    // before any id is drawn from its stream.
    if (read.Step()) run = std::stoll(read.Text(0)) + 1;
    Stmt write = lease->Prep("INSERT OR REPLACE INTO control_state(name, value) VALUES('seededIdRuns', ?)");
    write.Args(std::to_string(run)).Run();
  } catch (const std::exception& e) {
    // Without its run count a seeded stream could repeat ids of an earlier run: random ids.
    engine::Log::Warning(std::string("Backend.Control > record ids stay random: ") + e.what());
    return;
  }
  // std::seed_seq keeps 32 bits per element, so both 64-bit values are split. Seed 0x100000002
  // enters as 2 and 1.
  std::seed_seq mixed{uint32_t(*seed), uint32_t(*seed >> 32), uint32_t(run), uint32_t(uint64_t(run) >> 32)};
  idRng_.emplace(mixed);
}

std::string Service::NewId() {
  std::string bytes;
  {
    // Both 64-bit halves are drawn under one lock, so parallel callers cannot mix halves and a
    // seeded stream stays in sequence.
    std::lock_guard lock(idMutex_);
    if (!idRng_) return crypto::NewUuid();
    for (int i = 0; i < 2; ++i) {
      const uint64_t v = (*idRng_)();
      bytes.append(reinterpret_cast<const char*>(&v), sizeof v);
    }
  }
  return crypto::FormatUuid(std::move(bytes));
}

uint64_t Service::DrawBelow(uint64_t bound) {
  // Bounds 0 and 1 return without using up a value of the seeded stream.
  if (bound <= 1) return 0;
  // Rejection sampling: no modulo bias over integer weights.
  uint64_t limit = UINT64_MAX - UINT64_MAX % bound;
  for (;;) {
    uint64_t v = 0;
    {
      std::lock_guard lock(drawMutex_);
      if (drawRng_) {
        v = (*drawRng_)();
      } else {
        std::string b = crypto::RandomBytes(8);
        std::memcpy(&v, b.data(), 8);
      }
    }
    if (v < limit) return v % bound;
  }
}

bool Service::AllowRequest(const std::string& tokenSha, int64_t now) {
  int limit = options_.sessionRatePerSecond;
  if (limit <= 0) return true;
  std::lock_guard lock(rateMutex_);
  if (rate_.size() > 100000) rate_.clear();  // bounded memory; a reset only forgives
  Bucket& b = rate_[tokenSha];
  // Counts per whole second: at 12345 ms the window is 12, and with a limit of 30 the 31st call is
  // refused until 13000 ms. Refused calls count too.
  int64_t window = now / 1000;
  if (b.windowStart != window) {
    b.windowStart = window;
    b.count = 0;
  }
  return ++b.count <= limit;
}

// Runs its deletions in one transaction. A database error is only logged, so it does not make Init
// fail.
void Service::Housekeep(int64_t now) {
  try {
    auto lease = pool_->Acquire();
    Db& db = *lease;
    std::lock_guard gate(writeGate_);
    Transaction tx(db, true);
    db.Prep("DELETE FROM ledger WHERE created_at < ?").Args(now - 7 * kMsPerDay).Run();
    db.Prep("DELETE FROM ledger WHERE sealed = 1 AND created_at < ?")
        .Args(now - 10 * kMsPerMinute)
        .Run();
    db.Prep("DELETE FROM jobs WHERE created_at < ?").Args(now - 7 * kMsPerDay).Run();
    db.Prep("DELETE FROM quota WHERE window_start < ?").Args(now - 32 * kMsPerDay).Run();
    // SessionUser refuses a session from its expiry on; the row itself stays one more day.
    db.Prep("DELETE FROM sessions WHERE expires_at < ?").Args(now - kMsPerDay).Run();
    tx.Commit();
  } catch (const DbError& e) {
    engine::Log::Warning(std::string("Backend.Housekeeping > ") + (e.busy() ? "busy" : e.what()));
  }
}

}  // namespace svc::backend
