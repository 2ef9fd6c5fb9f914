// Backend throughput: three workloads through the dispatcher (W1 a sheet deposit: exchange +
// runStampSheet; W2 an "AcquireItem" job: push + run; W3 putScore) against bare SQLite doing
// the same row writes with the same schema, pragmas, prepared statements and one BEGIN
// IMMEDIATE per transaction (no JSON, HMAC or dispatch). Reports ops/s, p50, p99 and the
// service/bare ratio; W3 also over HTTP on loopback.
#include <benchmark/benchmark.h>
#include <httplib.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>

#include "bench/temp_folder.h"
#include "engine/core/resources.h"
#include "services/backend/backend_server.h"
#include "services/backend/crypto.h"
#include "services/backend/database.h"
#include "services/backend/service.h"

namespace {

using namespace svc::backend;
namespace fs = std::filesystem;

constexpr const char* kSecret = "bench-client-secret";

// BACKEND_BENCH_SYNC=normal measures with synchronous=NORMAL (the CPU cost without the disk
// flush); the default is the production FULL.
bool SyncFull() {
  // An unset variable, or a value other than exactly "normal", leaves FULL in force.
  const char* v = std::getenv("BACKEND_BENCH_SYNC");
  return !(v && std::string(v) == "normal");
}

// content/backend with a bench client secret and a one-coin deposit rate.
std::string BenchContent(const std::string& dir) {
  // Works on a copy under the run's own folder, so the edits below never reach the real content
  // files.
  fs::path dst = fs::path(dir) / "content";
  fs::create_directories(dst);
  // Every entry is read and parsed as JSON whatever its name, so the source folder has to hold
  // JSON files alone.
  for (const auto& e : fs::directory_iterator(engine::Resources::contentRoot() / "backend")) {
    std::ifstream in(e.path());
    std::stringstream ss;
    ss << in.rdbuf();
    Json j = Json::parse(ss.str());
    std::string name = e.path().filename().string();
    // The content stores the secret's hash while Call sends the plain secret, so both must come
    // from kSecret or the setup calls for accounts cannot identify the client.
    if (name == "backend.json")
      for (auto& c : j["clients"]) c["secretSha256"] = crypto::Sha256Hex(kSecret);
    if (name == "exchange.json") {
      // Consumes nothing, so an exchange can be repeated without stocking the user first. It pays
      // a count of 1 into slot 2, the same slot B1 updates on the bare side.
      Json rate = {{"name", "bench_coin_1"},
                   {"metadata", {{"type", "bench"}}},
                   {"consumeActions", Json::array()},
                   {"acquireActions", Json::array({{{"action", "Gs2Money:DepositByUserId"},
                                                    {"request", {{"slot", 2}, {"price", 0}, {"count", 1}}}}})}};
      j["rates"].push_back(rate);
    }
    if (name == "jobs.json")
      for (auto& r : j["acquireItem"])
        if (r["name"] == "tip") r["perDay"] = 0;  // no daily cap in the bench
    std::ofstream(dst / name) << j.dump();
  }
  return dst.string();
}

// Latencies are in microseconds. All three stay zero when a benchmark has no samples.
struct Figures {
  double opsPerSecond = 0, p50 = 0, p99 = 0;
};

// ---- the service side -------------------------------------------------------------------

struct Backend {
  std::string dir = bench::TempFolder("bkbench").string();
  std::unique_ptr<Service> service;
  std::vector<std::pair<std::string, std::string>> users;  // (user id, token)

  // Opens the service on the edited content and signs in all the users up front, so account
  // creation and password checks are no part of W1, W2 or W3 themselves.
  Backend() {
    ServiceOptions o;
    o.dataDir = dir;
    o.contentDir = BenchContent(dir);
    o.sessionRatePerSecond = 0;  // throughput, not the per-session limit
    // The workloads carry a token and send no password, so a low count shortens the setup without
    // changing what they do.
    o.pbkdf2Iterations = 1000;
    o.synchronousFull = SyncFull();
    std::string error;
    service = Service::Open(o, &error);
    if (!service) {
      std::fprintf(stderr, "bench: %s\n", error.c_str());
      std::exit(1);
    }
    // One user for each thread of the widest benchmark: the workloads index this list by thread
    // number, so running more than 8 threads needs more users here.
    for (int i = 0; i < 8; ++i) {
      Answer a = Call("account", "create", Json::object(), "", true);
      std::string id = a.body["Item"]["UserId"], pw = a.body["Item"]["Password"];
      Answer s = Call("account", "authenticate", {{"keyId", "bk:account:key:login"}, {"userId", id}, {"password", pw}}, "", true);
      users.emplace_back(id, s.body["AccessToken"]);
    }
  }
  ~Backend() {
    // The service goes first, so that it no longer uses the folder when the files are deleted. The
    // error code overload keeps a failed removal from throwing out of the destructor.
    service.reset();
    std::error_code ec;
    fs::remove_all(dir, ec);
  }
  // Builds a request the way a caller would and hands it straight to the dispatcher. A fresh
  // random id keeps each call from looking like a repeat of an earlier one. Making the id and
  // dumping the body count towards the service's measured time. Setup calls pass client
  // credentials and an empty token; the workloads do the reverse.
  Answer Call(const std::string& svc, const std::string& op, const Json& body, const std::string& token,
              bool client = false) {
    Request r;
    r.service = svc;
    r.operation = op;
    r.requestId = crypto::RandomHex(16);
    r.accessToken = token;
    if (client) {
      r.clientId = "parkparty-live";
      r.clientSecret = kSecret;
    }
    r.body = Dump(body);
    return service->Handle(r);
  }
};

Backend& Shared() {
  // Built by the first caller while other threads wait, then shared by the direct and the HTTP
  // benchmarks until the program exits.
  static Backend b;
  return b;
}

using Op = std::function<bool(Backend&, int thread)>;

// Two dependent calls: the sheet returned by the exchange is what the second one runs, so a failed
// exchange ends the operation early. Each thread uses its own user, which keeps threads off each
// other's wallets.
bool W1(Backend& b, int t) {
  const auto& [user, token] = b.users[std::size_t(t)];
  Answer ex = b.Call("exchange", "exchange", {{"rateName", "bench_coin_1"}, {"count", 1}}, token);
  if (!ex.ok()) return false;
  return b.Call("distributor", "runStampSheet", {{"stampSheet", ex.body["StampSheet"]}, {"keyId", "bk:master:key:stamp"}}, token).ok();
}

bool W2(Backend& b, int t) {
  const auto& [user, token] = b.users[std::size_t(t)];
  // Dumped to text below, because the job carries its arguments as a JSON string inside the JSON
  // body.
  Json args = {{"namespaceName", "master"}, {"userId", user}, {"itemName", "tip"}, {"acquireCount", 1}};
  Json body = {{"userId", user},
               {"jobs", Json::array({{{"scriptId", "bk:master:script:AcquireItem"}, {"args", Dump(args)}, {"maxTryCount", 1}}})}};
  if (!b.Call("jobQueue", "pushByUserId", body, token).ok()) return false;
  return b.Call("jobQueue", "run", Json::object(), token).ok();
}

// Shared by W3, B3 and the HTTP run, so successive writes carry changing scores. The remainder
// keeps them within 0 to 999999: a counter of 1000000 is sent as 0.
std::atomic<int64_t> gScore{0};
bool W3(Backend& b, int t) {
  const auto& [user, token] = b.users[std::size_t(t)];
  return b.Call("ranking", "putScore", {{"categoryName", "Challenge_Season2"}, {"score", ++gScore % 1000000}, {"metadata", "{}"}}, token).ok();
}

// ---- bare SQLite: the same row writes ---------------------------------------------------

struct Bare {
  std::string dir = bench::TempFolder("bkbench").string();
  std::unique_ptr<DbPool> pool;
  Bare() {
    DbOptions options;
    options.synchronousFull = SyncFull();
    pool = std::make_unique<DbPool>(dir + "/bare.sqlite3", options);
    auto lease = pool->Acquire();
    // Creates the tables through the backend's own migration, so the bare statements meet the same
    // columns and constraints. The lease is given back when the constructor ends.
    MigrateSchema(*lease);
  }
  ~Bare() {
    pool.reset();
    std::error_code ec;
    fs::remove_all(dir, ec);
  }
};

Bare& SharedBare() {
  static Bare b;
  return b;
}

// SQLite admits one writer at a time. Threads queue on this mutex instead of running into the
// database's busy wait, and they hold it through the commit.
std::mutex gBareGate;
// One counter for ledger request ids, sheet ids and job ids, so no two threads can produce the
// same key.
std::atomic<int64_t> gSeq{0};

// Call it inside an open transaction, so that the ledger row commits together with the rows it
// accompanies. The digest and answer are constant one-byte blobs, which leaves out the hashing and
// serialising.
void Ledger(Db& db, const std::string& user, int64_t now) {
  Stmt l = db.Prep(
      "INSERT INTO ledger(principal, request_id, operation, request_sha, answer, sealed, created_at) "
      "VALUES(?, ?, 'op', x'00', x'00', 0, ?)");
  l.Args(user, std::to_string(gSeq++), now).Run();
}

// Mirrors W1's two calls as two transactions: the first stores the sheet, the second pays the coin
// and marks that sheet as run. The gate is released in between, so other threads may write there.
bool B1(Db& db, int t) {
  std::string user = "u" + std::to_string(t);
  std::string tx = std::to_string(gSeq++);
  {
    // Declared before the transaction and therefore destroyed after it: the transaction is over
    // before another thread gets in.
    std::lock_guard gate(gBareGate);
    Transaction a(db, true);
    Ledger(db, user, 1);
    db.Prep("INSERT INTO stamp_sheets(tx_id, user_id, kind, payload_sha, issued_at, expires_at) VALUES(?, ?, 'x', x'00', 1, 2)")
        .Args(tx, user)
        .Run();
    a.Commit();
  }
  std::lock_guard gate(gBareGate);
  Transaction b(db, true);
  Ledger(db, user, 1);
  // Makes sure the row exists, since the update below changes nothing without one. The update's
  // condition caps the balance: 99999998 still goes up by one, 99999999 stays.
  db.Prep("INSERT OR IGNORE INTO wallets(user_id, slot, paid, free, updated_at) VALUES(?, 2, 0, 0, 1)").Args(user).Run();
  db.Prep("UPDATE wallets SET free = free + 1 WHERE user_id = ? AND slot = 2 AND free + 1 <= 99999999").Args(user).Run();
  db.Prep("INSERT INTO journal(user_id, kind, key, delta, at, ref) VALUES(?, 'wallet', '2:free', 1, 1, '')").Args(user).Run();
  db.Prep("UPDATE stamp_sheets SET run_at = 1, completion = '{}' WHERE tx_id = ?").Args(tx).Run();
  b.Commit();
  return true;
}

// Mirrors W2: one transaction queues a job, the next takes it off and adds the item. Users are
// separate per thread, so the job found is the one this thread queued.
bool B2(Db& db, int t) {
  std::string user = "u" + std::to_string(t);
  {
    std::lock_guard gate(gBareGate);
    Transaction a(db, true);
    Ledger(db, user, 1);
    db.Prep("INSERT INTO jobs(job_id, user_id, script_id, args, max_try, created_at) VALUES(?, ?, 's', '{}', 1, 1)")
        .Args(std::to_string(gSeq++), user)
        .Run();
    a.Commit();
  }
  std::lock_guard gate(gBareGate);
  Transaction b(db, true);
  Ledger(db, user, 1);
  int64_t seq = 0;
  {
    // The inner braces end this read statement before the delete touches the same table.
    Stmt s = db.Prep("SELECT seq FROM jobs WHERE user_id = ? ORDER BY seq LIMIT 1");
    s.Args(user);
    if (s.Step()) seq = s.Int(0);
  }
  db.Prep("DELETE FROM jobs WHERE seq = ?").Args(seq).Run();
  db.Prep("INSERT OR IGNORE INTO item_sets(user_id, inventory, item_name, count, expires_at, item_set_id, updated_at) VALUES(?, 'Item', 'tip', 0, 0, 'x', 1)")
      .Args(user)
      .Run();
  db.Prep("UPDATE item_sets SET count = count + 1 WHERE user_id = ? AND inventory = 'Item' AND item_name = 'tip'").Args(user).Run();
  db.Prep("INSERT INTO journal(user_id, kind, key, delta, at, ref) VALUES(?, 'item', 'Item:tip', 1, 1, '')").Args(user).Run();
  b.Commit();
  return true;
}

bool B3(Db& db, int t) {
  std::string user = "u" + std::to_string(t);
  std::lock_guard gate(gBareGate);
  Transaction a(db, true);
  Ledger(db, user, 1);
  // The numbered parameters let one bound score serve both the insert and the update. A user's
  // first call inserts the row and later calls overwrite it, so the table stays at one row per
  // user.
  db.Prep("INSERT INTO ranking_scores(category, user_id, score, metadata, created_at, is_npc) VALUES('c', ?1, ?2, '{}', 1, 0) "
          "ON CONFLICT(category, user_id) DO UPDATE SET score = ?2")
      .Args(user, ++gScore % 1000000)
      .Run();
  a.Commit();
  return true;
}

// ---- runners ----------------------------------------------------------------------------

struct Run {
  std::vector<double> us;  // every operation's latency
  double seconds = 0;      // the slowest thread's wall time
  std::size_t ops = 0;
};
// Keyed by name and thread count, such as "service/W1/8". The library's own report has no p50 or
// p99, so main reads the samples kept here.
std::map<std::string, Run> gRuns;
std::mutex gRunsMutex;

// Runs on every benchmark thread at once. Thread 0 clears the old entry before the timed loop,
// whose start the library holds until all threads arrive, so no thread can merge its samples
// before the clearing. Samples collect in a local vector and the lock is taken only after the
// loop, which keeps it out of the timings.
template <class Fn>
void Measure(benchmark::State& state, const std::string& name, Fn fn) {
  std::string key = name + "/" + std::to_string(state.threads());
  if (state.thread_index() == 0) {
    std::lock_guard lock(gRunsMutex);
    gRuns[key] = Run{};  // the last (longest) repetition of a benchmark is the one reported
  }
  std::vector<double> mine;
  auto t0 = std::chrono::steady_clock::now();
  for (auto _ : state) {
    auto a = std::chrono::steady_clock::now();
    if (!fn(state.thread_index())) state.SkipWithError("operation failed");
    // The clock is read before the vector grows, so a reallocation does not count in this
    // operation's latency, though it does in the thread's total.
    mine.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - a).count());
  }
  double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  state.counters["ops_per_s"] = benchmark::Counter(double(mine.size()), benchmark::Counter::kIsRate);
  std::lock_guard lock(gRunsMutex);
  Run& r = gRuns[key];
  r.ops += mine.size();
  // Threads overlap, so operations add up while time takes the maximum: 8 threads of 1000
  // operations, the slowest needing 1.25 s, give 8000 / 1.25 = 6400 ops/s.
  r.seconds = std::max(r.seconds, seconds);
  r.us.insert(r.us.end(), mine.begin(), mine.end());
}

Figures FiguresOf(const std::string& key) {
  Figures f;
  auto it = gRuns.find(key);
  if (it == gRuns.end() || it->second.us.empty()) return f;
  Run& r = it->second;
  // Sorts the stored samples in place, then picks by index: with 200 samples p50 is at index 100
  // and p99 at index 198. Takes no lock, so call it only after the benchmarks have finished.
  std::sort(r.us.begin(), r.us.end());
  f.opsPerSecond = r.seconds > 0 ? double(r.ops) / r.seconds : 0;
  f.p50 = r.us[r.us.size() / 2];
  f.p99 = r.us[std::min(r.us.size() - 1, r.us.size() * 99 / 100)];
  return f;
}

void Service_W1(benchmark::State& s) { Measure(s, "service/W1", [](int t) { return W1(Shared(), t); }); }
void Service_W2(benchmark::State& s) { Measure(s, "service/W2", [](int t) { return W2(Shared(), t); }); }
void Service_W3(benchmark::State& s) { Measure(s, "service/W3", [](int t) { return W3(Shared(), t); }); }

// Each thread keeps one connection for as long as it lives, so leasing is not paid per operation.
// The main thread's lease is destroyed before static objects are, hence before the pool it came
// from.
thread_local std::unique_ptr<DbPool::Lease> tLease;
Db& BareDb() {
  if (!tLease) tLease = std::make_unique<DbPool::Lease>(SharedBare().pool->Acquire());
  return **tLease;
}
void Bare_W1(benchmark::State& s) { Measure(s, "bare/W1", [](int t) { return B1(BareDb(), t); }); }
void Bare_W2(benchmark::State& s) { Measure(s, "bare/W2", [](int t) { return B2(BareDb(), t); }); }
void Bare_W3(benchmark::State& s) { Measure(s, "bare/W3", [](int t) { return B3(BareDb(), t); }); }

void Http_W3(benchmark::State& state) {
  static std::unique_ptr<BackendHttpServer> server;
  static std::mutex m;
  {
    std::lock_guard lock(m);
    // The first thread in starts the server; the others reuse it. It serves the same Service as
    // the direct runs, so the difference from service/W3 is the cost of HTTP.
    if (!server) {
      std::string error;
      server = BackendHttpServer::Start(*Shared().service, {}, &error);
    }
  }
  // One client per thread with the connection kept open, so the TCP handshake is not repeated for
  // each request.
  httplib::Client http("http://127.0.0.1:" + std::to_string(server->port()));
  http.set_keep_alive(true);
  http.set_tcp_nodelay(true);
  const std::string token = Shared().users[std::size_t(state.thread_index())].second;
  Measure(state, "http/W3", [&](int) {
    httplib::Headers h = {{"Authorization", "Bearer " + token}, {"X-Request-Id", crypto::RandomHex(16)}};
    Json body = {{"categoryName", "Challenge_Season2"}, {"score", ++gScore % 1000000}, {"metadata", "{}"}};
    auto r = http.Post("/v1/ranking/putScore", h, Dump(body), "application/json");
    // A transport failure yields an empty result, which has to be tested before the status is
    // read.
    return r && r->status == 200;
  });
}

// Real time is used because waits for locks and the disk take no CPU time. The names and thread
// counts must match the lists in main, which look the results up by key.
BENCHMARK(Service_W1)->Threads(1)->Threads(8)->MinTime(1.0)->UseRealTime();
BENCHMARK(Bare_W1)->Threads(1)->Threads(8)->MinTime(1.0)->UseRealTime();
BENCHMARK(Service_W2)->Threads(1)->Threads(8)->MinTime(1.0)->UseRealTime();
BENCHMARK(Bare_W2)->Threads(1)->Threads(8)->MinTime(1.0)->UseRealTime();
BENCHMARK(Service_W3)->Threads(1)->Threads(8)->MinTime(1.0)->UseRealTime();
BENCHMARK(Bare_W3)->Threads(1)->Threads(8)->MinTime(1.0)->UseRealTime();
BENCHMARK(Http_W3)->Threads(1)->Threads(8)->MinTime(1.0)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  std::printf("\npragmas: journal_mode=WAL synchronous=%s foreign_keys=ON busy_timeout=5000\n",
              SyncFull() ? "FULL" : "NORMAL");
  std::printf("workload threads   service ops/s   p50 us   p99 us |  bare ops/s   p50 us   p99 us | ratio\n");
  for (const char* w : {"W1", "W2", "W3"})
    for (int t : {1, 8}) {
      std::string k = std::string(w) + "/" + std::to_string(t);
      Figures s = FiguresOf("service/" + k), b = FiguresOf("bare/" + k);
      // The ratio is service over bare: 2000 against 8000 ops/s prints 0.25. Without a bare figure
      // it prints 0 rather than dividing by zero.
      std::printf("%-8s %7d   %13.0f %8.0f %8.0f | %11.0f %8.0f %8.0f | %5.2f\n", w, t, s.opsPerSecond, s.p50,
                  s.p99, b.opsPerSecond, b.p50, b.p99, b.opsPerSecond > 0 ? s.opsPerSecond / b.opsPerSecond : 0.0);
    }
  for (int t : {1, 8}) {
    Figures h = FiguresOf("http/W3/" + std::to_string(t));
    std::printf("HTTP W3  %7d   %13.0f %8.0f %8.0f\n", t, h.opsPerSecond, h.p50, h.p99);
  }
  benchmark::Shutdown();
  return 0;
}
