#pragma once
// Shared fixture for the backend tests: a temporary data folder, a copy of the seeded master
// data (with a test client secret and a test store key, optionally patched), a hand-driven
// clock and helpers to log players in through the SDK.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "services/backend/client.h"
#include "services/backend/clock.h"
#include "services/backend/control.h"
#include "services/backend/crypto.h"
#include "services/backend/in_process_transport.h"
#include "services/backend/receipt.h"
#include "services/backend/service.h"
#include "tests/support/test_folders.h"

namespace bktest {

using svc::backend::Json;

// In memory (/dev/shm) when available: the tests' many short databases skip disk syncs.
// `onDisk` forces the ordinary temporary folder.
class TempDir {
 public:
  explicit TempDir(bool onDisk = false)
      : folder_("bktest", onDisk ? pptest::TempFolder::Medium::Disk : pptest::TempFolder::Medium::MemoryIfAvailable),
        path_(folder_.path().string()) {}
  const std::string& path() const { return path_; }

 private:
  pptest::TempFolder folder_;
  std::string path_;
};

inline constexpr const char* kClientId = "parkparty-live";
inline constexpr const char* kClientSecret = "test-client-secret";
inline constexpr const char* kAccountKey = "bk:account:key:login";
inline constexpr const char* kStampKey = "bk:master:key:stamp";
// 2024-06-01T00:00:00Z, inside Season2 and the winter event.
inline constexpr int64_t kStart = 1717200000000;

// Writes a patched copy of content/backend into dir/content and returns its path.
// `patch(fileName, json)` may edit each file.
std::string CopyContent(const std::string& dir,
                        const std::function<void(const std::string&, Json&)>& patch = {},
                        svc::backend::crypto::Ed25519KeyPair* storeKey = nullptr);

struct Player {
  std::string userId, password, token;
};

class BackendTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
  // Reopens the service on the same data folder (after patching content, for instance).
  void OpenService(bool synchronousFull = false);
  virtual void PatchContent(const std::string&, Json&) {}

  std::unique_ptr<svc::backend::Client> MakeClient();
  // Creates an account and logs in; the client keeps the session.
  Player Login(svc::backend::Client& client);
  // Pumps until the call completes (answers are immediate in-process).
  static svc::backend::Result<Json> Await(svc::backend::Client& client,
                                         svc::backend::Call<Json> call);
  // Straight through the dispatcher, bypassing the SDK.
  svc::backend::Answer Raw(const std::string& service, const std::string& op, Json body,
                           const std::string& token = "", std::string requestId = "");
  Player NewPlayer();  // through the dispatcher
  void Befriend(const Player& a, const Player& b);  // a asks, b accepts: friends both ways
  void Relogin(Player& p);  // a fresh session (after moving the clock past an hour)

  // Issues and runs an exchange; returns the run's answer body (or the refusal).
  Json Exchange(const Player& p, const std::string& rate, int count = 1, Json config = nullptr);
  Json RunSheet(const Player& p, const std::string& sheet, std::string requestId = "");
  int64_t Coins(const Player& p);
  int64_t Count(const Player& p, const std::string& inventory, const std::string& item);

  std::string SignReceipt(const std::string& transactionId, const std::string& productId);

  virtual bool OnDisk() const { return false; }
  // Few by default, so the many logins stay fast; tests of the digest's cost raise it.
  int pbkdf2Iterations_ = 1000;

  std::unique_ptr<TempDir> dirHolder_;
  TempDir& dir() { return *dirHolder_; }
  std::string content_;
  svc::backend::crypto::Ed25519KeyPair storeKey_;
  std::shared_ptr<svc::backend::ManualClock> clock_;
  std::unique_ptr<svc::backend::Service> service_;
  std::shared_ptr<svc::backend::InProcessTransport> transport_;
};

bool IsErrorWith(const svc::backend::Answer& a, const char* code);
std::string ErrorMessage(const svc::backend::Answer& a);

}  // namespace bktest
