// The room server as the three-process road runs it: `parkparty room-server --backend URL` beside
// `parkparty backend-server`. A client of the project's own, speaking the room protocol over ENet
// directly, claims a player's id: only the player's own room ticket (from the backend over HTTP)
// gets it in; no ticket or another player's is refused, and the server's log names the claim.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <fstream>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <httplib.h>
#include <nlohmann/json.hpp>

#include "services/backend/crypto.h"
#include "services/net/client.h"
#include "services/net/enet_transport.h"
#include "tests/support/test_folders.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using Json = nlohmann::json;

// A child process with its output in a file; stopped (SIGTERM, then waited for) when it goes.
class Child {
 public:
  Child(std::vector<std::string> args, fs::path log) : log_(std::move(log)) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, log_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    if (posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ) != 0) pid_ = 0;
    posix_spawn_file_actions_destroy(&actions);
  }
  ~Child() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGTERM);
    int status = 0;
    ::waitpid(pid_, &status, 0);
  }
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;

  std::string Log() const {
    std::ifstream in(log_);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  // The port of its "listening on HOST:PORT" line, waiting up to 30 s of wall time for it.
  std::optional<int> ListeningPort() const {
    static const std::regex line(R"(listening on [0-9.]+:([0-9]+))");
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (std::chrono::steady_clock::now() < end) {
      std::smatch m;
      const std::string text = Log();
      if (std::regex_search(text, m, line)) return std::stoi(m[1].str());
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return std::nullopt;
  }

 private:
  fs::path log_;
  pid_t pid_ = 0;
};

Json Settings() {
  std::ifstream in(fs::path(PARKPARTY_SOURCE_ROOT) / "content" / "settings.json");
  return Json::parse(in);
}

// A player of the backend over HTTP: a new account, its session and a room ticket.
struct BackendPlayer {
  std::string userId, ticket;
};
std::optional<BackendPlayer> NewPlayer(int port) {
  const Json settings = Settings();
  httplib::Client http("127.0.0.1", port);
  auto call = [&](const std::string& op, Json body, const std::string& token) -> std::optional<Json> {
    httplib::Headers h = {{"X-Client-Id", settings["backend"]["live"]["clientId"].get<std::string>()},
                          {"X-Client-Secret", settings["backend"]["live"]["clientSecret"].get<std::string>()},
                          {"X-Request-Id", svc::backend::crypto::RandomHex(16)}};
    if (!token.empty()) h.emplace("Authorization", "Bearer " + token);
    body["namespaceName"] = "account";
    auto r = http.Post("/v1/account/" + op, h, body.dump(), "application/json");
    if (!r || r->status != 200) return std::nullopt;
    return Json::parse(r->body);
  };
  auto created = call("create", Json::object(), "");
  if (!created) return std::nullopt;
  const std::string userId = (*created)["Item"]["UserId"];
  auto session = call("authenticate",
                      {{"keyId", settings["backend"]["accountEncryptionKeyId"]}, {"userId", userId},
                       {"password", (*created)["Item"]["Password"]}},
                      "");
  if (!session) return std::nullopt;
  auto ticket = call("issueRoomTicket", Json::object(), (*session)["AccessToken"].get<std::string>());
  if (!ticket) return std::nullopt;
  return BackendPlayer{userId, (*ticket)["Item"]["Ticket"].get<std::string>()};
}

struct RoomClient : svc::net::ClientCallbacks {
  svc::net::Client client{[] {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
  }};
  bool connected = false;
  std::optional<svc::net::DisconnectCause> ended;
  explicit RoomClient(int port) {
    client.SetTransportFactory([port] { return svc::net::DialEnet("127.0.0.1", static_cast<uint16_t>(port)); });
    client.AddCallbackTarget(this);
  }
  void OnConnected() override { connected = true; }
  void OnDisconnected(svc::net::DisconnectCause cause) override { ended = cause; }
  // Connects as `userId` with `ticket` and pumps (at most 10 s of wall time) until it is in or out.
  bool Claim(const std::string& userId, const std::string& ticket) {
    svc::net::ConnectSettings s;
    s.userId = userId;
    s.token = ticket;
    s.region = "jp";
    if (!client.Connect(s)) return false;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!connected && !ended && std::chrono::steady_clock::now() < end) {
      client.Service();
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return connected;
  }
};

TEST(RoomServerProcess, AdmitsOnlyAConnectionWhoseTicketProvesItsId) {
  pptest::TempFolder dir("room-tickets");
  Child backend({PARKPARTY_BINARY, "backend-server", "--port", "0", "--data", (dir.path() / "backend").string()},
                dir.path() / "backend.log");
  auto backendPort = backend.ListeningPort();
  ASSERT_TRUE(backendPort) << backend.Log();
  Child rooms({PARKPARTY_BINARY, "room-server", "--port", "0", "--backend",
               "http://127.0.0.1:" + std::to_string(*backendPort)},
              dir.path() / "room.log");
  auto roomPort = rooms.ListeningPort();
  ASSERT_TRUE(roomPort) << rooms.Log();
  auto ann = NewPlayer(*backendPort);
  auto bob = NewPlayer(*backendPort);
  ASSERT_TRUE(ann && bob);

  struct Case {
    const char* what;
    std::string ticket;
    bool admitted;
  } cases[] = {{"no ticket", "", false}, {"another player's ticket", bob->ticket, false}, {"her own ticket", ann->ticket, true}};
  for (const Case& c : cases) {
    RoomClient claim(*roomPort);
    EXPECT_EQ(claim.Claim(ann->userId, c.ticket), c.admitted) << c.what;
    if (!c.admitted) {
      EXPECT_EQ(claim.ended, svc::net::DisconnectCause::AuthRejected) << c.what;
    }
  }
  const std::string log = rooms.Log();
  EXPECT_NE(log.find("Net.Auth > connection claiming " + ann->userId + " refused: no ticket"), std::string::npos) << log;
  EXPECT_NE(log.find("Net.Auth > connection claiming " + ann->userId + " refused: ticket of another user"),
            std::string::npos)
      << log;
  EXPECT_EQ(log.find(bob->ticket), std::string::npos) << "tickets are never logged";
}

}  // namespace
