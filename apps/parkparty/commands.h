#pragma once
// Subcommands of the parkparty binary. Each Add*Command registers its options and its callback;
// the callback sets the process exit code through ExitCode().
#include <CLI/CLI.hpp>

namespace parkparty {

int& ExitCode();
// --content DIR on a subcommand: the content folder to read in place of the one found upward
// from the binary or the working folder (or under $PARKPARTY_ROOT).
void AddContentOption(CLI::App* cmd);

void AddPlayCommand(CLI::App& app);
void AddRoomServerCommand(CLI::App& app);
void AddBackendServerCommand(CLI::App& app);
void AddChatServerCommand(CLI::App& app);

}  // namespace parkparty
