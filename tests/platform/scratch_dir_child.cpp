// A tiny program around a ScratchDir, for tests of its removal on the ways
// out that need a process of their own. Prints the directory's path, then:
// "wait": waits for a stop signal, unwinds as main does, exits 128 + signal;
// "abort": crashes with SIGABRT, leaving the crash handler to clean up.
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/record_file.hpp"
#include "platform/scratch_dir.hpp"
#include "platform/signals.hpp"

namespace {

void WaitForStopSignal() {
  sigset_t stops, previous;
  sigemptyset(&stops);
  for (int s : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&stops, s);
  sigprocmask(SIG_BLOCK, &stops, &previous);
  while (vellum::platform::PendingStopSignal() == 0) sigsuspend(&previous);
  sigprocmask(SIG_SETMASK, &previous, nullptr);
  throw vellum::platform::StopSignalReceived{vellum::platform::PendingStopSignal()};
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) return 2;
  vellum::platform::InstallSignalHandlers();
  try {
    vellum::platform::ScratchDir scratch(argv[1]);
    vellum::platform::ReplaceFile(scratch.fd(), "07.CDR", "unpacked");
    std::printf("%s\n", scratch.path().c_str());
    std::fflush(stdout);
    if (std::strcmp(argv[2], "abort") == 0) std::abort();
    WaitForStopSignal();
  } catch (const vellum::platform::StopSignalReceived& stop) {
    return 128 + stop.signal_no;
  }
  return 0;
}
