// `parkparty room-server`: the room service over ENet on loopback, for multi-process matches.
#include <chrono>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "apps/parkparty/commands.h"
#include "engine/core/log.h"
#include "engine/core/resources.h"
#include "services/backend/room_ticket.h"
#include "services/net/run_room_server.h"

namespace parkparty {
namespace {

struct RoomServerArgs {
  std::string host = "127.0.0.1";
  int port = 5055;
  double seconds = 0;
  double clockRate = 1.0;
  std::string backend;  // empty: the settings' "backend"."serverUrl"
};

// A backend that is still starting gets this long to answer.
constexpr int kBackendWaitSeconds = 15;

// The public room ticket key of the backend at `url`, asked once a second until it answers.
std::optional<std::string> ReadTicketKey(const std::string& url) {
  std::string error;
  for (int attempt = 0; attempt < kBackendWaitSeconds; ++attempt) {
    if (attempt > 0) std::this_thread::sleep_for(std::chrono::seconds(1));
    if (auto key = svc::backend::FetchRoomTicketKey(url, &error)) return key;
  }
  std::fprintf(stderr, "parkparty room-server: no room ticket key from the backend at %s: %s\n", url.c_str(),
               error.c_str());
  return std::nullopt;
}

int64_t NowUnixMillis() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

int RunRoomServerCommand(const RoomServerArgs& a) {
  engine::Log::SetConsoleLevel(engine::LogLevel::Info);
  svc::net::RoomServerOptions options;
  options.host = a.host;
  options.port = static_cast<uint16_t>(a.port);
  options.runSeconds = a.seconds;
  options.clockRate = a.clockRate;
  // The room service's own section of the settings; its defaults stand when there is none.
  if (auto settings = engine::Resources::LoadJson("settings"); settings && settings->contains("net")) {
    std::string error;
    auto config = svc::net::RoomServerConfig::FromJson((*settings)["net"], &error);
    if (!config) {
      std::fprintf(stderr, "parkparty room-server: settings 'net' rejected: %s\n", error.c_str());
      return 2;
    }
    options.config = *config;
  }
  // Every connection proves the user id it claims with a room ticket of the game backend, checked
  // with the backend's public key (which can check tickets, never make them).
  std::string backend = a.backend;
  if (backend.empty()) {
    auto settings = engine::Resources::LoadJson("settings");
    if (settings && settings->contains("backend") && (*settings)["backend"].is_object())
      backend = (*settings)["backend"].value("serverUrl", std::string());
  }
  if (backend.empty()) {
    std::fprintf(stderr, "parkparty room-server: no backend to check room tickets with (--backend URL)\n");
    return 2;
  }
  auto key = ReadTicketKey(backend);
  if (!key) return 1;
  options.config.verifyAuth = [key = *key](const svc::net::AuthRequest& r) {
    return svc::backend::AdmitRoomTicket(svc::backend::CheckRoomTicket(key, r.token, r.userId, NowUnixMillis()), r.userId);
  };
  engine::Log::Info("Net.Server > room tickets checked with the key of the backend at " + backend);
  options.onListening = [&a](uint16_t port) {
    std::printf("room-server listening on %s:%u\n", a.host.c_str(), static_cast<unsigned>(port));
    std::fflush(stdout);
  };
  return svc::net::RunRoomServer(options);
}

}  // namespace

void AddRoomServerCommand(CLI::App& app) {
  auto args = std::make_shared<RoomServerArgs>();
  auto* cmd = app.add_subcommand("room-server", "Serve rooms over ENet (UDP) for clients started with --net");
  cmd->add_option("--host", args->host, "Address to bind (loopback by default)")->capture_default_str();
  cmd->add_option("--port", args->port, "UDP port (0 picks a free one)")->check(CLI::Range(0, 65535))->capture_default_str();
  cmd->add_option("--seconds", args->seconds, "Stop after S seconds (default: until interrupted)");
  cmd->add_option("--clock-rate", args->clockRate, "Run the server's clock at R seconds per wall second (its clients too)")
      ->check(CLI::Range(0.1, 100.0))
      ->capture_default_str();
  cmd->add_option("--backend", args->backend,
                   "URL of `parkparty backend-server`, whose room tickets prove the players' user ids "
                   "(default: the settings' backend serverUrl)");
  AddContentOption(cmd);
  cmd->callback([args] { ExitCode() = RunRoomServerCommand(*args); });
}

}  // namespace parkparty
