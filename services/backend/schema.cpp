// Forward-only schema migrations, applied by user_version. Master data lives in memory; these
// tables hold only player state, the ledger, the journal and server keys.
#include <sqlite3.h>

#include "services/backend/database.h"

namespace svc::backend {
namespace {

// The whole first schema, run as one script. A database that has reached version 1 never runs it
// again, so editing a table here changes new databases only; existing ones need a further
// migration. The CREATE statements have no IF NOT EXISTS, so a second run would fail, and the
// version test prevents that. The keys and checks carry rules of their own: ledger holds one
// answer per principal and request_id, a takeover identifier belongs to one user at a time,
// receipts hold a transaction_id once, and a wallet write outside 0 to 99999999 is rejected by the
// database.
constexpr const char* kMigration1 = R"SQL(
CREATE TABLE accounts(
  user_id TEXT PRIMARY KEY,
  pw_salt BLOB NOT NULL, pw_hash BLOB NOT NULL, pw_iter INTEGER NOT NULL,
  created_at INTEGER NOT NULL);
CREATE TABLE takeover(
  user_id TEXT NOT NULL, type INTEGER NOT NULL, identifier TEXT NOT NULL UNIQUE,
  pw_salt BLOB NOT NULL, pw_hash BLOB NOT NULL, pw_iter INTEGER NOT NULL,
  created_at INTEGER NOT NULL, PRIMARY KEY(user_id, type));
CREATE TABLE sessions(
  token_sha BLOB PRIMARY KEY, user_id TEXT NOT NULL, expires_at INTEGER NOT NULL,
  created_at INTEGER NOT NULL);
CREATE INDEX sessions_user ON sessions(user_id);
CREATE TABLE gateway_tokens(user_id TEXT PRIMARY KEY, token_sha BLOB NOT NULL,
  updated_at INTEGER NOT NULL);
CREATE TABLE friend_requests(
  from_user TEXT NOT NULL, to_user TEXT NOT NULL, created_at INTEGER NOT NULL,
  seq INTEGER NOT NULL, hidden INTEGER NOT NULL DEFAULT 0, PRIMARY KEY(from_user, to_user));
CREATE INDEX friend_requests_to ON friend_requests(to_user, seq);
CREATE TABLE friends(
  user_id TEXT NOT NULL, friend_id TEXT NOT NULL, created_at INTEGER NOT NULL,
  seq INTEGER NOT NULL, PRIMARY KEY(user_id, friend_id));
CREATE TABLE blocks(
  user_id TEXT NOT NULL, target_id TEXT NOT NULL, created_at INTEGER NOT NULL,
  seq INTEGER NOT NULL, PRIMARY KEY(user_id, target_id));
CREATE TABLE profiles(
  user_id TEXT PRIMARY KEY, public_profile TEXT NOT NULL DEFAULT '',
  follower_profile TEXT NOT NULL DEFAULT '', friend_profile TEXT NOT NULL DEFAULT '',
  card_name TEXT NOT NULL DEFAULT '');
CREATE TABLE inbox_messages(
  message_id TEXT PRIMARY KEY, user_id TEXT NOT NULL, ns TEXT NOT NULL,
  metadata TEXT NOT NULL, is_read INTEGER NOT NULL DEFAULT 0, read_actions TEXT NOT NULL,
  received_at INTEGER NOT NULL, read_at INTEGER NOT NULL DEFAULT 0,
  expires_at INTEGER NOT NULL DEFAULT 0, sender TEXT NOT NULL DEFAULT '');
CREATE INDEX inbox_user ON inbox_messages(user_id, ns, is_read, received_at DESC);
CREATE TABLE global_received(
  user_id TEXT NOT NULL, global_name TEXT NOT NULL, message_id TEXT NOT NULL,
  PRIMARY KEY(user_id, global_name));
CREATE TABLE item_sets(
  user_id TEXT NOT NULL, inventory TEXT NOT NULL, item_name TEXT NOT NULL,
  count INTEGER NOT NULL CHECK(count >= 0), expires_at INTEGER NOT NULL DEFAULT 0,
  item_set_id TEXT NOT NULL, updated_at INTEGER NOT NULL,
  PRIMARY KEY(user_id, inventory, item_name));
CREATE TABLE wallets(
  user_id TEXT NOT NULL, slot INTEGER NOT NULL,
  paid INTEGER NOT NULL CHECK(paid >= 0 AND paid <= 99999999),
  free INTEGER NOT NULL CHECK(free >= 0 AND free <= 99999999),
  updated_at INTEGER NOT NULL, PRIMARY KEY(user_id, slot));
CREATE TABLE limit_counters(
  user_id TEXT NOT NULL, limit_name TEXT NOT NULL, counter_name TEXT NOT NULL,
  count INTEGER NOT NULL CHECK(count >= 0), period_start INTEGER NOT NULL,
  created_at INTEGER NOT NULL, updated_at INTEGER NOT NULL,
  PRIMARY KEY(user_id, limit_name, counter_name));
CREATE TABLE mission_counters(
  user_id TEXT NOT NULL, ns TEXT NOT NULL, counter_name TEXT NOT NULL,
  value INTEGER NOT NULL CHECK(value >= 0), period_start INTEGER NOT NULL,
  updated_at INTEGER NOT NULL, PRIMARY KEY(user_id, ns, counter_name));
CREATE TABLE mission_received(
  user_id TEXT NOT NULL, ns TEXT NOT NULL, group_name TEXT NOT NULL, task_name TEXT NOT NULL,
  period_start INTEGER NOT NULL, PRIMARY KEY(user_id, ns, group_name, task_name));
CREATE TABLE exp_statuses(
  user_id TEXT NOT NULL, experience_name TEXT NOT NULL, property_id TEXT NOT NULL,
  exp INTEGER NOT NULL CHECK(exp >= 0), rank INTEGER NOT NULL, rank_cap INTEGER NOT NULL,
  created_at INTEGER NOT NULL, updated_at INTEGER NOT NULL,
  PRIMARY KEY(user_id, experience_name, property_id));
CREATE TABLE ranking_scores(
  category TEXT NOT NULL, user_id TEXT NOT NULL, score INTEGER NOT NULL,
  metadata TEXT NOT NULL, created_at INTEGER NOT NULL, is_npc INTEGER NOT NULL DEFAULT 0,
  PRIMARY KEY(category, user_id));
CREATE INDEX ranking_order ON ranking_scores(category, score DESC, created_at);
CREATE TABLE dictionary_entries(
  user_id TEXT NOT NULL, name TEXT NOT NULL, acquired_at INTEGER NOT NULL,
  seq INTEGER NOT NULL, PRIMARY KEY(user_id, name));
CREATE TABLE forms(
  user_id TEXT NOT NULL, mold TEXT NOT NULL, idx INTEGER NOT NULL, slots TEXT NOT NULL,
  updated_at INTEGER NOT NULL, PRIMARY KEY(user_id, mold, idx));
CREATE TABLE jobs(
  seq INTEGER PRIMARY KEY AUTOINCREMENT, job_id TEXT NOT NULL UNIQUE, user_id TEXT NOT NULL,
  script_id TEXT NOT NULL, args TEXT NOT NULL, max_try INTEGER NOT NULL,
  created_at INTEGER NOT NULL, report INTEGER NOT NULL DEFAULT 0,
  stored_status INTEGER NOT NULL DEFAULT 0, stored_result TEXT NOT NULL DEFAULT '');
CREATE INDEX jobs_user ON jobs(user_id, seq);
CREATE TABLE stamp_sheets(
  tx_id TEXT PRIMARY KEY, user_id TEXT NOT NULL, kind TEXT NOT NULL,
  payload_sha BLOB NOT NULL, issued_at INTEGER NOT NULL, expires_at INTEGER NOT NULL,
  run_at INTEGER NOT NULL DEFAULT 0, completion TEXT NOT NULL DEFAULT '');
CREATE TABLE receipts(
  transaction_id TEXT PRIMARY KEY, user_id TEXT NOT NULL, product_id TEXT NOT NULL,
  receipt_sha BLOB NOT NULL, recorded_at INTEGER NOT NULL);
CREATE TABLE ledger(
  principal TEXT NOT NULL, request_id TEXT NOT NULL, operation TEXT NOT NULL,
  request_sha BLOB NOT NULL, answer BLOB NOT NULL, sealed INTEGER NOT NULL DEFAULT 0,
  created_at INTEGER NOT NULL, PRIMARY KEY(principal, request_id));
CREATE INDEX ledger_age ON ledger(created_at);
CREATE TABLE journal(
  id INTEGER PRIMARY KEY AUTOINCREMENT, user_id TEXT NOT NULL, kind TEXT NOT NULL,
  key TEXT NOT NULL, delta INTEGER NOT NULL, at INTEGER NOT NULL, ref TEXT NOT NULL DEFAULT '');
CREATE INDEX journal_key ON journal(user_id, kind, key);
CREATE TABLE quota(
  key TEXT NOT NULL, window_start INTEGER NOT NULL, used INTEGER NOT NULL,
  PRIMARY KEY(key, window_start));
CREATE TABLE audit(
  id INTEGER PRIMARY KEY AUTOINCREMENT, at INTEGER NOT NULL, user_id TEXT NOT NULL,
  kind TEXT NOT NULL, operation TEXT NOT NULL, detail TEXT NOT NULL);
CREATE TABLE server_keys(name TEXT PRIMARY KEY, key BLOB NOT NULL, created_at INTEGER NOT NULL);
CREATE TABLE master_state(service TEXT PRIMARY KEY, content_sha TEXT NOT NULL,
  version INTEGER NOT NULL);
CREATE TABLE control_state(name TEXT PRIMARY KEY, value TEXT NOT NULL);
CREATE TABLE version_accepts(user_id TEXT NOT NULL, version_name TEXT NOT NULL,
  accepted_at INTEGER NOT NULL, PRIMARY KEY(user_id, version_name));
)SQL";

// One step of the schema's growth: the user_version the database has after it, and the SQL that
// gets it there from the version before.
struct Migration {
  int version;
  const char* sql;
};
// Keep the entries in ascending order. The loop in MigrateSchema runs them as listed and compares
// each with the version read at the start, so a later step placed first would run before the
// tables it builds on exist.
constexpr Migration kMigrations[] = {{1, kMigration1}};

}  // namespace

// Brings the database up to the newest version in one transaction. The tables and the version
// number commit together, so a failure partway leaves the database as it was and the next call
// starts from the same version. When nothing is pending, the transaction commits without changes.
// Errors reach the caller after the rollback.
void MigrateSchema(Db& db) {
  // IMMEDIATE takes SQLite's write lock before the version is read. With a plain BEGIN, two
  // processes starting together could both read 0 and both try to create the tables. It stands
  // outside the try because there is nothing to roll back if it fails.
  db.Exec("BEGIN IMMEDIATE");
  try {
    int64_t current = 0;
    {
      // SQLite reports 0 for a new database, so every migration applies to it. The inner block
      // ends the statement's life before the schema changes and the commit.
      Stmt s = db.Prep("PRAGMA user_version");
      if (s.Step()) current = s.Int(0);
    }
    for (const auto& m : kMigrations) {
      // With current at 0, version 1 runs; with current at 1 it is skipped. A database with a
      // higher version than any listed here passes through untouched.
      if (m.version <= current) continue;
      db.Exec(m.sql);
      // user_version cannot be bound; the value is one of the constants above.
      if (m.version == 1) db.Exec("PRAGMA user_version=1");
    }
    db.Exec("COMMIT");
  } catch (...) {
    // SQLite ends the transaction by itself after some errors, such as a full disk, and ROLLBACK
    // then fails because none is active. That second error is dropped so that it cannot replace
    // the one that explains the failure.
    try {
      db.Exec("ROLLBACK");
    } catch (const DbError&) {
    }
    // Rethrows the original exception, not the DbError that the inner handler may have swallowed.
    throw;
  }
}

}  // namespace svc::backend
