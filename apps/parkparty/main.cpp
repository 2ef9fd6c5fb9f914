// parkparty: the game's executable. `parkparty --help` lists the subcommands.
#include <CLI/CLI.hpp>
#include <cstdio>
#include <filesystem>
#include <string>

#include "apps/parkparty/commands.h"
#include "apps/parkparty/crash_report.h"
#include "engine/core/resources.h"

namespace parkparty {
// Takes the process from its arguments to its exit status. The crash handler goes in first, then
// the subcommands are registered and the first word is checked against their names. Parsing then
// runs the chosen subcommand's callback, which leaves its result in the static int behind this
// function for main to return.
int& ExitCode() {
  static int code = 0;
  return code;
}

const char* const kExitCodesHelp =
    "Exit codes: 0 done; 1 the command failed (play: the route stopped on a screen that never came, "
    "or the start scene did not load; a server: it could not start); 2 the command line was wrong "
    "(nothing was started); play also ends with 3 when legs were skipped because this build lacks "
    "their screens, and 4 when the game showed an error it could not get past (the autopilot "
    "retried, then went back to the title; the summary says which).";

// The folder is set while options are processed, before the subcommand's callback runs. It is made
// absolute so that a later change of working folder cannot redirect it.
void AddContentOption(CLI::App* cmd) {
  cmd->add_option_function<std::string>(
         "--content", [](const std::string& dir) { engine::Resources::SetContentRoot(std::filesystem::absolute(dir)); },
         "Content folder (default: content/ found upward from the binary or the working folder, or under "
         "$PARKPARTY_ROOT)")
      ->check(CLI::ExistingDirectory);
}
}  // namespace parkparty

int main(int argc, char** argv) {
  // Installed before parsing so that a crash there is reported too; hence the raw argv[1], which
  // may be an option such as --help.
  parkparty::InstallCrashReport(argc > 1 ? argv[1] : "");
  CLI::App app{"parkparty: an online party game on obstacle-course stages, run headless"};
  app.require_subcommand(1);
  app.footer(parkparty::kExitCodesHelp);
  parkparty::AddPlayCommand(app);
  parkparty::AddRoomServerCommand(app);
  parkparty::AddBackendServerCommand(app);
  parkparty::AddChatServerCommand(app);
  // A word that is no subcommand is named as such, rather than reported as a missing subcommand.
  if (argc > 1 && argv[1][0] != '-') {
    std::string names;
    bool known = false;
    // The filter matters: without one, get_subcommands returns only subcommands already parsed,
    // and at this point there are none.
    for (const CLI::App* sub : app.get_subcommands([](CLI::App*) { return true; })) {
      known = known || sub->get_name() == argv[1];
      names += (names.empty() ? "" : ", ") + sub->get_name();
    }
    if (!known) {
      std::fprintf(stderr, "parkparty: '%s' is not a subcommand (%s; see parkparty --help)\n", argv[1], names.c_str());
      return parkparty::kExitUsage;
    }
  }
  try {
    // The subcommand runs to its end inside this call, so a server stays here while it serves.
    app.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    // --help and --version print and end with 0; every mistake on the command line ends alike.
    return app.exit(e) == 0 ? 0 : parkparty::kExitUsage;
  }
  return parkparty::ExitCode();
}
