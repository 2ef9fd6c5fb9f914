#pragma once
// Subcommands of the parkparty binary. Each Add*Command registers its options and its callback;
// the callback sets the process exit code through ExitCode().
#include <CLI/CLI.hpp>

namespace parkparty {

int& ExitCode();

// Exit codes shared by every subcommand (each documents its own beside these).
constexpr int kExitFailed = 1;  // the command ran and failed (a server could not start, ...)
constexpr int kExitUsage = 2;   // the command line was wrong: nothing was started
// The exit codes' lines of `parkparty --help` and the README.
extern const char* const kExitCodesHelp;
// --content DIR on a subcommand: the content folder to read in place of the one found upward
// from the binary or the working folder (or under $PARKPARTY_ROOT).
void AddContentOption(CLI::App* cmd);

void AddPlayCommand(CLI::App& app);
void AddRoomServerCommand(CLI::App& app);
void AddBackendServerCommand(CLI::App& app);
void AddChatServerCommand(CLI::App& app);

}  // namespace parkparty
