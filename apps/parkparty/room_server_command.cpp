// `parkparty room-server`: the room service over ENet on loopback, for multi-process matches.
#include <cstdio>
#include <memory>
#include <string>

#include "apps/parkparty/commands.h"
#include "engine/core/log.h"
#include "engine/core/resources.h"
#include "services/net/run_room_server.h"

namespace parkparty {
namespace {

struct RoomServerArgs {
  std::string host = "127.0.0.1";
  int port = 5055;
  double seconds = 0;
  double clockRate = 1.0;
};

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
  AddContentOption(cmd);
  cmd->callback([args] { ExitCode() = RunRoomServerCommand(*args); });
}

}  // namespace parkparty
