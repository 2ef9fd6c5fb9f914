#pragma once
// A crash of any parkparty process leaves its trace: on a fatal signal (SIGSEGV, SIGBUS, SIGFPE,
// SIGILL, SIGABRT) the handler writes "parkparty <subcommand> (pid N): fatal signal S (NAME)"
// and the stack, one frame a line, to standard error, then the process dies of that signal as it
// would have (exit status 128 + S for its shell). Builds with the address sanitizer keep the
// sanitizer's own report instead.

namespace parkparty {

// Installs the handler for this process; `subcommand` names the process in the report.
void InstallCrashReport(const char* subcommand);

}  // namespace parkparty
