// parkparty: the game's executable. `parkparty --help` lists the subcommands.
#include <CLI/CLI.hpp>

#include "apps/parkparty/commands.h"

namespace parkparty {
int& ExitCode() {
  static int code = 0;
  return code;
}
}  // namespace parkparty

int main(int argc, char** argv) {
  CLI::App app{"parkparty: an online party game on obstacle-course stages, run headless"};
  app.require_subcommand(1);
  parkparty::AddPlayCommand(app);
  parkparty::AddRoomServerCommand(app);
  parkparty::AddBackendServerCommand(app);
  CLI11_PARSE(app, argc, argv);
  return parkparty::ExitCode();
}
