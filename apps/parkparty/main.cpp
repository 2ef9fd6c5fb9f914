// parkparty: the game's executable. `parkparty --help` lists the subcommands.
#include <CLI/CLI.hpp>
#include <filesystem>

#include "apps/parkparty/commands.h"
#include "apps/parkparty/crash_report.h"
#include "engine/core/resources.h"

namespace parkparty {
int& ExitCode() {
  static int code = 0;
  return code;
}

void AddContentOption(CLI::App* cmd) {
  cmd->add_option_function<std::string>(
         "--content", [](const std::string& dir) { engine::Resources::SetContentRoot(std::filesystem::absolute(dir)); },
         "Content folder (default: content/ found upward from the binary or the working folder, or under "
         "$PARKPARTY_ROOT)")
      ->check(CLI::ExistingDirectory);
}
}  // namespace parkparty

int main(int argc, char** argv) {
  parkparty::InstallCrashReport(argc > 1 ? argv[1] : "");
  CLI::App app{"parkparty: an online party game on obstacle-course stages, run headless"};
  app.require_subcommand(1);
  parkparty::AddPlayCommand(app);
  parkparty::AddRoomServerCommand(app);
  parkparty::AddBackendServerCommand(app);
  parkparty::AddChatServerCommand(app);
  CLI11_PARSE(app, argc, argv);
  return parkparty::ExitCode();
}
