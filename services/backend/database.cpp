/*
 * Wraps SQLite handles in objects that give back what they hold when they go out of scope. A
 * caller takes a Lease from DbPool, opens a Transaction on its Db and gets statements from Prep,
 * which return to that connection's cache when destroyed. Locals must therefore end in reverse
 * order: statements first, then the transaction, then the lease. The pool's mutex guards just the
 * idle list; a leased connection has no lock of its own.
 */
#include "services/backend/database.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

namespace svc::backend {

// Extended result codes keep the primary code in their low byte, so 517 (SQLITE_BUSY_SNAPSHOT)
// masks to 5, SQLITE_BUSY, and counts as busy too.
bool DbError::busy() const {
  int primary = code_ & 0xFF;
  return primary == SQLITE_BUSY || primary == SQLITE_LOCKED;
}

// ---- Stmt -------------------------------------------------------------------------------

Stmt::~Stmt() {
  // A moved-from Stmt holds null and gives nothing back. The reset ends any open read, and
  // clearing the bindings keeps this use's values out of the next one.
  if (stmt_) {
    sqlite3_reset(stmt_);
    sqlite3_clear_bindings(stmt_);
    db_->Return(sql_, stmt_);
  }
}

namespace {
[[noreturn]] void Throw(sqlite3* db, int rc) {
  throw DbError(rc, db ? sqlite3_errmsg(db) : sqlite3_errstr(rc));
}
}  // namespace

Stmt& Stmt::Bind(int index, int64_t value) {
  int rc = sqlite3_bind_int64(stmt_, index, value);
  if (rc != SQLITE_OK) Throw(db_->raw(), rc);
  return *this;
}

Stmt& Stmt::Bind(int index, std::string_view text) {
  int rc = sqlite3_bind_text64(stmt_, index, text.data(), text.size(), SQLITE_TRANSIENT,
                               SQLITE_UTF8);
  if (rc != SQLITE_OK) Throw(db_->raw(), rc);
  return *this;
}

Stmt& Stmt::BindBlob(int index, std::string_view bytes) {
  int rc = sqlite3_bind_blob64(stmt_, index, bytes.data(), bytes.size(), SQLITE_TRANSIENT);
  if (rc != SQLITE_OK) Throw(db_->raw(), rc);
  return *this;
}

Stmt& Stmt::BindNull(int index) {
  int rc = sqlite3_bind_null(stmt_, index);
  if (rc != SQLITE_OK) Throw(db_->raw(), rc);
  return *this;
}

bool Stmt::Step() {
  int rc = sqlite3_step(stmt_);
  if (rc == SQLITE_ROW) return true;
  if (rc == SQLITE_DONE) return false;
  Throw(db_->raw(), rc);
}

void Stmt::Run() {
  while (Step()) {
  }
}

int64_t Stmt::Int(int col) const { return sqlite3_column_int64(stmt_, col); }

std::string Stmt::Text(int col) const {
  // The text call comes first because it may convert the value, and the byte count must be that of
  // the converted form. NULL reads as an empty string; IsNull tells the two apart.
  const unsigned char* p = sqlite3_column_text(stmt_, col);
  int n = sqlite3_column_bytes(stmt_, col);
  return p ? std::string(reinterpret_cast<const char*>(p), std::size_t(n)) : std::string();
}

std::string Stmt::Blob(int col) const {
  const void* p = sqlite3_column_blob(stmt_, col);
  int n = sqlite3_column_bytes(stmt_, col);
  return p ? std::string(static_cast<const char*>(p), std::size_t(n)) : std::string();
}

bool Stmt::IsNull(int col) const { return sqlite3_column_type(stmt_, col) == SQLITE_NULL; }

// ---- Db ---------------------------------------------------------------------------------

Db::~Db() {
  for (sqlite3_stmt* s : all_) sqlite3_finalize(s);
  sqlite3_close_v2(db_);
}

std::unique_ptr<Db> Db::Open(const std::string& path, const DbOptions& options,
                             std::string* why) {
  // Create the file ourselves so it is never readable by others; SQLite gives the WAL and
  // shared-memory files the same mode.
  int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) {
    if (why) *why = "cannot create database file";
    return nullptr;
  }
  ::fchmod(fd, 0600);
  ::close(fd);
  sqlite3* raw = nullptr;
  int rc = sqlite3_open_v2(path.c_str(), &raw,
                           SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                           nullptr);
  if (rc != SQLITE_OK) {
    if (why) *why = raw ? sqlite3_errmsg(raw) : sqlite3_errstr(rc);
    sqlite3_close_v2(raw);
    return nullptr;
  }
  std::unique_ptr<Db> db(new Db(raw));
  try {
    sqlite3_busy_timeout(raw, options.busyTimeoutMs);
    db->Exec("PRAGMA journal_mode=WAL");
    db->Exec(options.synchronousFull ? "PRAGMA synchronous=FULL" : "PRAGMA synchronous=NORMAL");
    db->Exec("PRAGMA foreign_keys=ON");
  } catch (const DbError& e) {
    if (why) *why = e.what();
    return nullptr;
  }
  return db;
}

Stmt Db::Prep(std::string_view sql) {
  auto it = free_.find(sql);
  // A statement leaves the free list while leased, so a nested use of the same SQL finds the list
  // empty and prepares a second one.
  if (it != free_.end() && !it->second.empty()) {
    sqlite3_stmt* s = it->second.back();
    it->second.pop_back();
    return Stmt(this, sql, s);
  }
  sqlite3_stmt* s = nullptr;
  int rc = sqlite3_prepare_v3(db_, sql.data(), int(sql.size()), SQLITE_PREPARE_PERSISTENT, &s,
                              nullptr);
  if (rc != SQLITE_OK) Throw(db_, rc);
  all_.push_back(s);
  return Stmt(this, sql, s);
}

void Db::Return(std::string_view sql, sqlite3_stmt* stmt) { free_[sql].push_back(stmt); }

void Db::Exec(const char* sql) {
  char* err = nullptr;
  int rc = sqlite3_exec(db_, sql, nullptr, nullptr, &err);
  if (rc != SQLITE_OK) {
    std::string msg = err ? err : sqlite3_errstr(rc);
    sqlite3_free(err);
    throw DbError(rc, msg);
  }
}

int Db::Changes() const { return sqlite3_changes(db_); }

// ---- Pool -------------------------------------------------------------------------------

DbPool::Lease::~Lease() {
  if (db_ && pool_) {
    std::lock_guard lock(pool_->mutex_);
    pool_->idle_.push_back(std::move(db_));
  }
}

DbPool::Lease DbPool::Acquire() {
  {
    std::lock_guard lock(mutex_);
    if (!idle_.empty()) {
      auto db = std::move(idle_.back());
      idle_.pop_back();
      return Lease(this, std::move(db));
    }
  }
  // Opened outside the lock so that a slow open does not hold up other threads. There is no upper
  // limit: the pool grows to the highest number of leases held at once.
  std::string why;
  auto db = Db::Open(path_, options_, &why);
  if (!db) throw DbError(SQLITE_CANTOPEN, why);
  return Lease(this, std::move(db));
}

// ---- Transaction ------------------------------------------------------------------------

Transaction::Transaction(Db& db, bool write) : db_(db) {
  // IMMEDIATE takes the write lock at once, so a busy database shows up here and not at the first
  // write.
  db_.Exec(write ? "BEGIN IMMEDIATE" : "BEGIN");
}

Transaction::~Transaction() {
  if (open_) {
    try {
      db_.Exec("ROLLBACK");
    } catch (const DbError&) {
      // Nothing more to do: the connection is left without an open transaction either way.
    }
  }
}

void Transaction::Commit() {
  // open_ is cleared after COMMIT succeeds; if it throws, for example on busy, the destructor
  // still tries to roll back.
  db_.Exec("COMMIT");
  open_ = false;
}

}  // namespace svc::backend
