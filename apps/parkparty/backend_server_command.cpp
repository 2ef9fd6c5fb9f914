// `parkparty backend-server`: the game backend over HTTP/JSON on loopback.
#include <cstdint>
#include <memory>
#include <string>

#include "apps/parkparty/commands.h"
#include "engine/core/log.h"
#include "engine/platform/data_folder.h"
#include "services/backend/backend_server.h"

namespace parkparty {
namespace {

// Turns the backend-server command line into the options of one server run. The command's options
// write into a shared BackendServerArgs, whose initial values stand for whatever the user leaves
// out. Once parsing succeeds, the callback hands that struct to the run function and stores the
// result as the process exit code.
struct BackendServerArgs {
  std::string listen = "127.0.0.1:8480";
  // -1 means the option was not given, because 0 is a valid request for a free port.
  int port = -1;
  std::string dataDir;
  bool control = false;
  bool debugJobs = false;
  std::string chatUpstream;
  std::string chatKeyFile;
  int64_t clockOffsetMs = 0;
};

int RunBackendServerCommand(const BackendServerArgs& a) {
  engine::Log::SetConsoleLevel(engine::LogLevel::Info);
  svc::backend::BackendServerOptions options;
  options.listen = a.port >= 0 ? "127.0.0.1:" + std::to_string(a.port) : a.listen;
  if (!a.dataDir.empty()) engine::DataFolder::SetPath(a.dataDir);
  // Read after SetPath, so that a folder given with --data is the one the server receives.
  options.dataDir = engine::DataFolder::Path().string();
  options.control = a.control;
  options.debugJobs = a.debugJobs;
  options.chatUpstream = a.chatUpstream;
  options.chatKeyFile = a.chatKeyFile;
  options.clockOffsetMs = a.clockOffsetMs;
  return svc::backend::RunBackendServer(options);
}

}  // namespace

void AddBackendServerCommand(CLI::App& app) {
  // The options keep references into this struct and are written during parsing, after this
  // function has returned; the pointer copied into the callback keeps it alive.
  auto args = std::make_shared<BackendServerArgs>();
  auto* cmd = app.add_subcommand("backend-server", "Serve the game backend over HTTP/JSON for clients started with --backend");
  cmd->add_option("--listen", args->listen, "HOST:PORT to listen on (loopback only)")->capture_default_str();
  cmd->add_option("--port", args->port, "Shorthand for --listen 127.0.0.1:PORT (0 picks a free one)")
      ->check(CLI::Range(0, 65535));
  cmd->add_option("--data", args->dataDir, "Data folder holding the backend database");
  AddContentOption(cmd);
  cmd->add_flag("--control", args->control, "Serve the control API (faults, clock) for test drivers");
  cmd->add_flag("--debug-jobs", args->debugJobs, "Allow the debug-only job scripts and grants");
  cmd->add_option("--chat-upstream", args->chatUpstream, "URL of the chat-completion endpoint the relay forwards to");
  cmd->add_option("--chat-key-file", args->chatKeyFile, "File holding the chat service key (else $PARKPARTY_CHAT_KEY)");
  cmd->add_option("--clock-offset", args->clockOffsetMs,
                  "Milliseconds added to the system clock for every period, reset and expiry (may be negative)");
  cmd->callback([args] { ExitCode() = RunBackendServerCommand(*args); });
}

}  // namespace parkparty
