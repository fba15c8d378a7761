/*
 * Records stop signals in a flag that the waits check, and cleans up after crash signals before
 * the process dies of them. Normal code copies what the crash handler needs into fixed globals
 * ahead of time, and an atomic flag beside each copy says whether the handler may use it. The
 * single-descriptor waits all go through WaitForFdsOrStopSignalFor, which ties the flag check and
 * the sleep together by way of the signal mask.
 */
#include "platform/signals.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstring>

namespace vellum::platform {
namespace {

// Fixed-size copies: a crash handler may not allocate or follow pointers into
// objects that might be half torn down.
constexpr std::size_t kMaxReset = 256;
constexpr std::size_t kMaxPath = 4096;

volatile sig_atomic_t g_stop_signal = 0;
std::atomic<bool> g_have_reset{false};
char g_reset[kMaxReset];
std::size_t g_reset_length = 0;
termios g_saved_modes{};
bool g_have_modes = false;
std::atomic<bool> g_have_scratch{false};
char g_scratch[kMaxPath];

// Keeps the first signal only: SIGINT followed by SIGTERM leaves SIGINT in the flag.
void OnStopSignal(int signal_no) {
  if (g_stop_signal == 0) g_stop_signal = signal_no;
}

// The record layout SYS_getdents64 writes, declared here because the handler walks the raw buffer
// itself. Records vary in length, so d_reclen, not sizeof, leads to the next one.
struct LinuxDirent64 {
  ino64_t d_ino;
  off64_t d_off;
  unsigned short d_reclen;
  unsigned char d_type;
  char d_name[1];  // really as long as d_reclen allows
};

// Empties and removes the scratch directory with raw system calls only.
void RemoveScratchSignalSafe() {
  if (!g_have_scratch.load()) return;
  // With O_NOFOLLOW, a symbolic link standing at this path is not opened, so nothing in its target
  // is removed.
  const int dir = open(g_scratch, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (dir >= 0) {
    alignas(8) char buffer[4096];
    for (;;) {
      const long got = syscall(SYS_getdents64, dir, buffer, sizeof buffer);
      if (got <= 0) break;
      for (long offset = 0; offset < got;) {
        auto* entry = reinterpret_cast<LinuxDirent64*>(buffer + offset);
        // With flags 0 unlinkat removes files but not directories; a subdirectory would stay, and
        // rmdir below would then fail.
        if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0)
          unlinkat(dir, entry->d_name, 0);
        offset += entry->d_reclen;
      }
    }
    close(dir);
  }
  rmdir(g_scratch);
}

void OnCrashSignal(int signal_no) {
  if (g_have_reset.load()) {
    ssize_t ignored = write(STDOUT_FILENO, g_reset, g_reset_length);
    (void)ignored;
    if (g_have_modes) tcsetattr(STDIN_FILENO, TCSANOW, &g_saved_modes);
  }
  RemoveScratchSignalSafe();
  // The signal is blocked while its handler runs, so the raise takes effect on return. The process
  // then dies of the original signal, and its parent sees that in the wait status.
  signal(signal_no, SIG_DFL);
  raise(signal_no);
}

// Every signal whose default action would end the program, besides the
// crash signals and the two that are ignored: these, and the real-time ones.
constexpr int kStopSignals[] = {SIGINT,    SIGTERM, SIGHUP,  SIGQUIT, SIGUSR1, SIGUSR2,  SIGALRM,
                                SIGVTALRM, SIGPROF, SIGXCPU, SIGIO,   SIGPWR,  SIGSTKFLT};

template <typename Action>
void ForEachStopSignal(Action action) {
  for (int s : kStopSignals) action(s);
  // The C library works out SIGRTMIN and SIGRTMAX at run time, so they cannot join the constexpr
  // table.
  for (int s = SIGRTMIN; s <= SIGRTMAX; ++s) action(s);
}

void Install(int signal_no, void (*handler)(int), int flags) {
  struct sigaction action {};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  action.sa_flags = flags;
  sigaction(signal_no, &action, nullptr);
}

}  // namespace

void InstallSignalHandlers() {
  ForEachStopSignal([](int s) { Install(s, OnStopSignal, 0); });
  for (int s : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGSYS})
    Install(s, OnCrashSignal, SA_RESETHAND);
  IgnoreWriteFailureSignals();
}

void IgnoreWriteFailureSignals() {
  // A spooler that exits early must not kill the program with SIGPIPE, nor a
  // file-size limit with SIGXFSZ; the failed write (EPIPE, EFBIG) reports
  // the fault instead.
  Install(SIGPIPE, SIG_IGN, 0);
  Install(SIGXFSZ, SIG_IGN, 0);
}

void AddStopSignals(sigset_t& set) {
  ForEachStopSignal([&set](int s) { sigaddset(&set, s); });
}

int PendingStopSignal() { return g_stop_signal; }

int WaitForFdOrStopSignal(int fd, short events) {
  WaitForFdOrStopSignalFor(fd, events, -1);
  return g_stop_signal;
}

FdWait WaitForFdOrStopSignalFor(int fd, short events, int timeout_ms) {
  pollfd watched{fd, events, 0};
  return WaitForFdsOrStopSignalFor(&watched, 1, timeout_ms);
}

FdWait WaitForFdsOrStopSignalFor(pollfd* fds, nfds_t count, int timeout_ms) {
  sigset_t stop_signals, old_mask;
  sigemptyset(&stop_signals);
  AddStopSignals(stop_signals);
  // From here a stop signal stays pending until ppoll puts `old_mask` back for its sleep, which
  // the signal then interrupts. Signals the caller had blocked stay blocked throughout.
  pthread_sigmask(SIG_BLOCK, &stop_signals, &old_mask);
  int ready = 0;
  if (g_stop_signal == 0) {
    // For example, 1500 ms becomes 1 s and 500,000,000 ns. A negative timeout passes no limit at
    // all.
    const timespec limit{timeout_ms / 1000, (timeout_ms % 1000) * 1'000'000L};
    ready = ppoll(fds, count, timeout_ms < 0 ? nullptr : &limit, &old_mask);
  }
  // Restoring the mask delivers a stop signal still pending, so the flag is read only after this.
  pthread_sigmask(SIG_SETMASK, &old_mask, nullptr);
  if (g_stop_signal != 0) return FdWait::kStopSignal;
  return ready == 0 ? FdWait::kTimedOut : FdWait::kReady;
}

int OpenChildWatch(int pid) { return static_cast<int>(syscall(SYS_pidfd_open, pid, 0)); }
void ClearPendingStopSignal() { g_stop_signal = 0; }

void SetCrashTerminalReset(const char* reset_bytes, const termios* saved_modes) {
  // Lowered while the copies change, so a crash midway skips the reset rather than sending a
  // half-written one.
  g_have_reset.store(false);
  g_reset_length = std::min(std::strlen(reset_bytes), kMaxReset);
  std::memcpy(g_reset, reset_bytes, g_reset_length);
  g_have_modes = saved_modes != nullptr;
  if (saved_modes) g_saved_modes = *saved_modes;
  g_have_reset.store(true);
}

void ClearCrashTerminalReset() { g_have_reset.store(false); }

void SetCrashScratchDir(const char* path) {
  // Lowered first for the same reason: the handler must not remove a directory named by a
  // half-copied path.
  g_have_scratch.store(false);
  std::strncpy(g_scratch, path, kMaxPath - 1);
  g_scratch[kMaxPath - 1] = '\0';
  g_have_scratch.store(true);
}

void ClearCrashScratchDir() { g_have_scratch.store(false); }

}  // namespace vellum::platform
