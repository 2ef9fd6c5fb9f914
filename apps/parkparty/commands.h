#pragma once
// Subcommands of the parkparty binary. Each Add*Command registers its options and its callback;
// the callback sets the process exit code through ExitCode().
#include <CLI/CLI.hpp>

namespace parkparty {

int& ExitCode();

void AddPlayCommand(CLI::App& app);
void AddRoomServerCommand(CLI::App& app);
void AddBackendServerCommand(CLI::App& app);

}  // namespace parkparty
