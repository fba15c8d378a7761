// vellumtracker-mkcat: builds a disc's catalogue archive. See HelpText().
#include <signal.h>

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>
#include <string_view>
#include <vector>

#include "base/build_error.hpp"
#include "base/text.hpp"
#include "mkcat/options.hpp"
#include "mkcat/summary.hpp"
#include "platform/signals.hpp"
#include "writer/output_check.hpp"

namespace {

// The viewer's stop signals: every signal whose default would end the program.
sigset_t StopSignalSet() {
  sigset_t set;
  sigemptyset(&set);
  vellum::platform::AddStopSignals(set);
  return set;
}

// The stop signal waiting to be delivered, or 0.
int PendingStopSignal() {
  const sigset_t stop = StopSignalSet();
  sigset_t pending;
  sigpending(&pending);
  for (int sig = 1; sig <= SIGRTMAX; ++sig) {
    if (sigismember(&stop, sig) == 1 && sigismember(&pending, sig) == 1) return sig;
  }
  return 0;
}

// Ends the process by the signal that stopped the build, as a shell expects,
// now that everything the build made has been removed.
int DieBySignal(int sig) {
  signal(sig, SIG_DFL);
  const sigset_t set = StopSignalSet();
  sigprocmask(SIG_UNBLOCK, &set, nullptr);
  return 128 + sig;  // only reached if the signal did not end the process
}

std::string Count(std::size_t n, const std::string& one, const std::string& many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

// Messages name the disc's folders and files, which may hold escape codes.
void Warn(const std::string& text) {
  std::fprintf(stderr, "vellumtracker-mkcat: %s\n",
               vellum::mkcat::PrintableForTerminal(text).c_str());
}

int Build(vellum::mkcat::BuildOptions options) {
  // Stop signals are held back while the build runs, and the build looks for
  // them between steps, so an interrupted build still cleans up after itself.
  const sigset_t set = StopSignalSet();
  sigprocmask(SIG_BLOCK, &set, nullptr);
  vellum::platform::IgnoreWriteFailureSignals();
  // Asked for every file, on several threads: one system call, no more.
  options.stop_requested = [set] {
    sigset_t pending, stop_pending;
    sigpending(&pending);
    sigandset(&stop_pending, &pending, &set);
    return sigisemptyset(&stop_pending) == 0;
  };
  // With TZ unset, glibc reads /etc/localtime again at every mktime, which
  // libarchive calls for each member it looks at, under a lock every thread
  // shares; the same zone named once is read once.
  if (std::getenv("TZ") == nullptr) ::setenv("TZ", ":/etc/localtime", 0);
  // The archive tools (arj, nomarch, unzip) are found where the user's PATH says.
  if (const char* path = std::getenv("PATH"); path != nullptr && *path != '\0') {
    options.tool_search_path = path;
  }
  try {
    const auto report = vellum::mkcat::BuildCatalogue(options);
    if (report.replaced_characters > 0) {
      Warn(Count(report.replaced_characters, "character has", "characters have") +
           " no CP437 form and became \"?\"");
    }
    if (report.shortened_names > 0) {
      Warn(Count(report.shortened_names, "file name was", "file names were") +
           " cut to fit the name column");
    }
    for (const auto& line : vellum::mkcat::UnreadLines(report)) Warn(line);
    for (const auto& line : vellum::mkcat::SummaryLines(report)) {
      std::printf("%s\n", vellum::mkcat::PrintableForTerminal(line).c_str());
    }
    // A catalogue of what could be read is a partial result.
    return report.Partial() ? 2 : 0;
  } catch (const vellum::mkcat::Interrupted&) {
    Warn("interrupted; nothing was written");
    return DieBySignal(PendingStopSignal());
  } catch (const vellum::mkcat::OutputIsInput& e) {
    Warn(e.what());
    return 2;
  } catch (const std::exception& e) {
    Warn(e.what());
    return 1;
  }
}

}  // namespace

int main(int argc, char** argv) {
  using vellum::mkcat::CommandLine;
  try {
    const auto line =
        vellum::mkcat::ParseCommandLine(std::vector<std::string_view>(argv + 1, argv + argc));
    switch (line.action) {
      case CommandLine::Action::kHelp:
        std::fputs(vellum::mkcat::HelpText().c_str(), stdout);
        return 0;
      case CommandLine::Action::kVersion:
        std::fputs(vellum::mkcat::VersionText().c_str(), stdout);
        return 0;
      case CommandLine::Action::kBuild:
        return Build(line.build);
    }
  } catch (const vellum::mkcat::UsageError& e) {
    Warn(e.what());
    std::fprintf(stderr, "%s\n", vellum::mkcat::UsageLine().c_str());
    return 2;
  }
  return 2;
}
