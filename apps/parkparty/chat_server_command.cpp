// `parkparty chat-server`: the local chat-completion service on loopback, for the backend's chat
// relay (`backend-server --chat-upstream URL`) and for games that talk to it directly.
#include <cstdio>
#include <memory>
#include <string>

#include "apps/parkparty/commands.h"
#include "engine/core/log.h"
#include "engine/core/resources.h"
#include "services/chat/chat_server.h"

namespace parkparty {
namespace {

struct ChatServerArgs {
  std::string host = "127.0.0.1";
  int port = 8490;
  std::string table;  // empty: chat/replies.json under the content root
};

int RunChatServerCommand(const ChatServerArgs& a) {
  engine::Log::SetConsoleLevel(engine::LogLevel::Info);
  std::string table = a.table.empty() ? (engine::Resources::contentRoot() / "chat" / "replies.json").string() : a.table;
  return svc::chat::RunChatServer(a.host, a.port, table, [&a](int port) {
    std::printf("chat-server listening on http://%s:%d/v1/chat/completions\n", a.host.c_str(), port);
    std::fflush(stdout);
  });
}

}  // namespace

void AddChatServerCommand(CLI::App& app) {
  auto args = std::make_shared<ChatServerArgs>();
  auto* cmd = app.add_subcommand("chat-server", "Serve the local chat-completion stand-in over HTTP on loopback");
  cmd->add_option("--host", args->host, "Address to bind (loopback by default)")->capture_default_str();
  cmd->add_option("--port", args->port, "TCP port (0 picks a free one)")->check(CLI::Range(0, 65535))->capture_default_str();
  cmd->add_option("--table", args->table, "Reply table (default: content chat/replies.json)");
  AddContentOption(cmd);
  cmd->callback([args] { ExitCode() = RunChatServerCommand(*args); });
}

}  // namespace parkparty
