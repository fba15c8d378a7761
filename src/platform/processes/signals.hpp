// Signals. The stop signals (SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGUSR1,
// SIGUSR2, SIGALRM, SIGVTALRM, SIGPROF, SIGXCPU, SIGIO, SIGPWR, SIGSTKFLT and
// the real-time signals: every one whose default would end the program) only
// set a flag: the blocked key read returns, the key source throws
// StopSignalReceived, and the main path unwinds, restoring the terminal and
// removing the scratch directory on its way out. SIGPIPE and SIGXFSZ are
// ignored, so a broken or over-large write fails with EPIPE or EFBIG. SIGSEGV, SIGBUS, SIGFPE,
// SIGILL, SIGABRT and SIGSYS cannot unwind: their handler writes a terminal reset string prepared
// in advance, restores the saved terminal modes, empties and removes the scratch directory with
// async-signal-safe calls only, and re-raises.
//
// This is the one place with process-wide state, because a signal handler
// can reach nothing else.
#pragma once

#include <poll.h>
#include <signal.h>
#include <termios.h>

namespace vellum::platform {

// Thrown when a stop signal ends a wait: a key read, a wait on unzip or on a
// printer command. The top of main catches it, restores the terminal, removes
// the scratch files and exits with 128 + `signal_no`.
struct StopSignalReceived {
  int signal_no;
};

// Installs every handler above (without SA_RESTART, so a blocked read returns
// with EINTR). Safe to call more than once.
void InstallSignalHandlers();

// Adds the stop signals to `set`.
void AddStopSignals(sigset_t& set);

// Ignores SIGPIPE and SIGXFSZ, as InstallSignalHandlers does: a broken or
// over-large write fails with EPIPE or EFBIG instead of ending the program.
void IgnoreWriteFailureSignals();

// The first stop signal received, or 0.
int PendingStopSignal();
// Forgets a pending stop signal (tests only).
void ClearPendingStopSignal();

// Blocks until `fd` is ready for `events` (POLLIN, POLLOUT; an error or a
// hang-up counts as ready) or a stop signal is pending, with the stop signals
// let in only inside the wait, so none can slip in between a check and the
// wait. Returns the pending stop signal, or 0 when the descriptor is ready.
int WaitForFdOrStopSignal(int fd, short events);

enum class FdWait { kReady, kTimedOut, kStopSignal };

// The same wait for at most `timeout_ms` (-1: no limit).
FdWait WaitForFdOrStopSignalFor(int fd, short events, int timeout_ms);
// The same wait on several descriptors at once; their revents say which.
FdWait WaitForFdsOrStopSignalFor(pollfd* fds, nfds_t count, int timeout_ms);

// A descriptor that becomes readable when child `pid` ends (pidfd_open), or
// -1 where the kernel has none; the caller closes it.
int OpenChildWatch(int pid);

// What the crash handler sends to the terminal (mouse off, sgr0, cursor
// visible, keypad off, leave the alternate screen) and the terminal modes it
// restores. The terminal sets these when it starts and clears them on close.
void SetCrashTerminalReset(const char* reset_bytes, const termios* saved_modes);
void ClearCrashTerminalReset();

// The scratch directory the crash handler empties and removes. The scratch
// directory sets this when it is made and clears it when removed.
void SetCrashScratchDir(const char* path);
void ClearCrashScratchDir();

}  // namespace vellum::platform
