#pragma once
// A thin SQLite layer: one connection, constant SQL prepared once and cached per connection,
// values always bound (never spliced into SQL), and a pool that hands each worker thread its
// own connection. Step failures throw DbError, which the dispatcher turns into a rollback.
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace svc::backend {

class DbError : public std::runtime_error {
 public:
  DbError(int code, const std::string& what) : std::runtime_error(what), code_(code) {}
  int code() const { return code_; }
  bool busy() const;

 private:
  int code_;
};

class Db;

// A cached statement leased for one use; reset and returned to its connection's cache when
// it goes out of scope, so the same SQL may be used again while another lease is open.
class Stmt {
 public:
  Stmt(Db* db, std::string_view sql, sqlite3_stmt* stmt) : db_(db), sql_(sql), stmt_(stmt) {}
  Stmt(Stmt&& o) noexcept : db_(o.db_), sql_(o.sql_), stmt_(o.stmt_) { o.stmt_ = nullptr; }
  Stmt(const Stmt&) = delete;
  Stmt& operator=(const Stmt&) = delete;
  Stmt& operator=(Stmt&&) = delete;
  ~Stmt();

  Stmt& Bind(int index, int64_t value);
  Stmt& Bind(int index, int value) { return Bind(index, int64_t(value)); }
  Stmt& Bind(int index, bool value) { return Bind(index, int64_t(value ? 1 : 0)); }
  Stmt& Bind(int index, std::string_view text);
  Stmt& Bind(int index, const std::string& text) { return Bind(index, std::string_view(text)); }
  Stmt& Bind(int index, const char* text) { return Bind(index, std::string_view(text)); }
  Stmt& BindBlob(int index, std::string_view bytes);
  Stmt& BindNull(int index);

  template <class... A>
  Stmt& Args(A&&... args) {
    int i = 1;
    (Bind(i++, std::forward<A>(args)), ...);
    return *this;
  }

  bool Step();  // true when a row is ready
  void Run();   // step to completion
  int64_t Int(int col) const;
  std::string Text(int col) const;
  std::string Blob(int col) const;
  bool IsNull(int col) const;

 private:
  Db* db_;
  std::string_view sql_;
  sqlite3_stmt* stmt_;
};

struct DbOptions {
  bool synchronousFull = true;
  int busyTimeoutMs = 5000;
};

class Db {
 public:
  ~Db();
  Db(const Db&) = delete;
  Db& operator=(const Db&) = delete;

  // Opens (creating with mode 0600) and applies the pragmas. Nothing and a reason on failure.
  static std::unique_ptr<Db> Open(const std::string& path, const DbOptions& options,
                                  std::string* why);

  // `sql` must be a constant: it is the cache key.
  Stmt Prep(std::string_view sql);
  void Exec(const char* sql);  // constant statements without values (pragmas, BEGIN, DDL)
  int Changes() const;
  sqlite3* raw() const { return db_; }

 private:
  friend class Stmt;
  explicit Db(sqlite3* db) : db_(db) {}
  void Return(std::string_view sql, sqlite3_stmt* stmt);

  sqlite3* db_;
  std::unordered_map<std::string_view, std::vector<sqlite3_stmt*>> free_;
  std::vector<sqlite3_stmt*> all_;
};

// Applies the forward-only migrations (by user_version). Throws DbError on failure.
void MigrateSchema(Db& db);

// Hands out one connection per concurrent operation; connections are reused, never shared.
class DbPool {
 public:
  DbPool(std::string path, DbOptions options) : path_(std::move(path)), options_(options) {}
  class Lease {
   public:
    Lease(DbPool* pool, std::unique_ptr<Db> db) : pool_(pool), db_(std::move(db)) {}
    Lease(Lease&&) = default;
    ~Lease();
    Db& operator*() const { return *db_; }
    Db* operator->() const { return db_.get(); }

   private:
    DbPool* pool_;
    std::unique_ptr<Db> db_;
  };
  // Throws DbError when a new connection cannot be opened.
  Lease Acquire();
  const std::string& path() const { return path_; }

 private:
  std::string path_;
  DbOptions options_;
  std::mutex mutex_;
  std::vector<std::unique_ptr<Db>> idle_;
};

// BEGIN IMMEDIATE (or a deferred read snapshot) that rolls back unless committed.
class Transaction {
 public:
  Transaction(Db& db, bool write);
  ~Transaction();
  void Commit();

 private:
  Db& db_;
  bool open_ = true;
};

}  // namespace svc::backend
