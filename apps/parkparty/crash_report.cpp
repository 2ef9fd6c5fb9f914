#include "apps/parkparty/crash_report.h"

#include <execinfo.h>
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

namespace parkparty {
namespace {

// What the handler writes is made before any crash: the handler itself only writes (write and
// backtrace_symbols_fd take no locks and allocate nothing).
char reportPrefix[160];
// Its own stack, so that a stack overflow of the main thread still reports.
alignas(16) char handlerStack[64 * 1024];

constexpr int kFatalSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};

void Write(const char* text) {
  std::size_t left = std::strlen(text);
  while (left > 0) {
    const ssize_t n = ::write(STDERR_FILENO, text, left);
    if (n <= 0) return;
    text += n;
    left -= static_cast<std::size_t>(n);
  }
}

const char* SignalName(int sig) {
  switch (sig) {
    case SIGSEGV: return "SIGSEGV";
    case SIGBUS: return "SIGBUS";
    case SIGFPE: return "SIGFPE";
    case SIGILL: return "SIGILL";
    case SIGABRT: return "SIGABRT";
    default: return "signal";
  }
}

void OnFatalSignal(int sig) {
  char number[4] = {0, 0, 0, 0};
  int at = 0;
  if (sig >= 10) number[at++] = static_cast<char>('0' + sig / 10);
  number[at] = static_cast<char>('0' + sig % 10);
  Write(reportPrefix);
  Write(number);
  Write(" (");
  Write(SignalName(sig));
  Write("); stack:\n");
  void* frames[128];
  const int count = ::backtrace(frames, 128);
  ::backtrace_symbols_fd(frames, count, STDERR_FILENO);
  Write("parkparty: end of stack (addr2line -Cfe BINARY 0xOFFSET names a frame shown as +0xOFFSET)\n");
  // SA_RESETHAND gave the signal its default action back: raising it again ends the process
  // as the signal would have.
  ::raise(sig);
}

}  // namespace

void InstallCrashReport(const char* subcommand) {
#if defined(__SANITIZE_ADDRESS__)
  (void)subcommand;
#else
  std::snprintf(reportPrefix, sizeof reportPrefix, "parkparty %s (pid %d): fatal signal ", subcommand,
                static_cast<int>(::getpid()));
  // The first backtrace loads the unwinder; done here, the handler never has to.
  void* warmUp[1];
  ::backtrace(warmUp, 1);
  stack_t stack{};
  stack.ss_sp = handlerStack;
  stack.ss_size = sizeof handlerStack;
  ::sigaltstack(&stack, nullptr);
  struct sigaction action {};
  action.sa_handler = OnFatalSignal;
  action.sa_flags = SA_ONSTACK | SA_RESETHAND;
  sigemptyset(&action.sa_mask);
  for (int sig : kFatalSignals) ::sigaction(sig, &action, nullptr);
#endif
}

}  // namespace parkparty
