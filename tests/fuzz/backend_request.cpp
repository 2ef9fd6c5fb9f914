// Fuzz target: a whole backend request through the dispatcher. The first line names
// "service.operation" and the rest is the body, sent with a valid session; the service must
// answer (never crash) and keep its invariants.
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "services/backend/crypto.h"
#include "services/backend/service.h"

namespace {

using namespace svc::backend;

struct Harness {
  std::string dir, token, userId;
  std::unique_ptr<Service> service;

  // A harness that cannot stand up its service says why and ends the run failed: an abort
  // would read as a crash found in the code under test.
  [[noreturn]] static void Fail(const std::string& why) {
    std::fprintf(stderr, "fuzz_backend_request: %s\n", why.c_str());
    std::exit(1);
  }

  Harness() {
    std::error_code ec;
    std::string tmpl = (std::filesystem::temp_directory_path(ec) / "bkfuzz-XXXXXX").string();
    if (::mkdtemp(tmpl.data()) == nullptr) Fail("cannot make a data folder like " + tmpl + ": " + std::strerror(errno));
    dir = tmpl;
    ServiceOptions o;
    o.dataDir = dir;
    // contentDir left empty: the master data of the project's content root, found from the
    // binary's own place (a source path in __FILE__ may be relative to the build folder).
    o.clock = std::make_shared<ManualClock>(1717200000000);
    o.pbkdf2Iterations = 1;
    o.sessionRatePerSecond = 0;
    o.synchronousFull = false;
    std::string error;
    service = Service::Open(o, &error);
    if (!service) {
      std::filesystem::remove_all(dir, ec);
      Fail("cannot open the backend service: " + error);
    }
    // The harness knows no client secret: it opens a session through the storage layer.
    auto lease = service->pool().Acquire();
    userId = "fuzz-user";
    lease->Exec("BEGIN IMMEDIATE");
    lease->Prep("INSERT OR IGNORE INTO accounts(user_id, pw_salt, pw_hash, pw_iter, created_at) VALUES(?, x'00', x'00', 1, 0)")
        .Args(userId)
        .Run();
    token = crypto::RandomHex(32);
    Stmt s = lease->Prep("INSERT INTO sessions(token_sha, user_id, expires_at, created_at) VALUES(?, ?, ?, 0)");
    s.BindBlob(1, crypto::Sha256(token));
    s.Bind(2, userId);
    s.Bind(3, int64_t(4102444800000));
    s.Run();
    lease->Exec("COMMIT");
  }
  ~Harness() {
    service.reset();
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Harness h;
  std::string input(reinterpret_cast<const char*>(data), size);
  auto nl = input.find('\n');
  std::string op = input.substr(0, nl == std::string::npos ? input.size() : nl);
  auto dot = op.find('.');
  Request r;
  r.service = op.substr(0, dot == std::string::npos ? op.size() : dot);
  r.operation = dot == std::string::npos ? std::string() : op.substr(dot + 1);
  r.body = nl == std::string::npos ? std::string() : input.substr(nl + 1);
  r.accessToken = h.token;
  r.requestId = crypto::Sha256Hex(input).substr(0, 32);
  Answer a = h.service->Handle(r);
  (void)a;
  return 0;
}
