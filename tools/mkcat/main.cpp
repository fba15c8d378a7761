// vellumtracker-mkcat: builds a disc's catalogue archive. See HelpText().
#include <signal.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <functional>
#include <limits>
#include <memory>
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

// The signal of `stop` waiting to be delivered, or 0. Each is looked at:
// glibc 2.36's sigisemptyset after sigandset missed the real-time ones.
int PendingSignalOf(const sigset_t& stop) {
  sigset_t pending;
  sigpending(&pending);
  for (int sig = 1; sig <= SIGRTMAX; ++sig) {
    if (sigismember(&stop, sig) == 1 && sigismember(&pending, sig) == 1) return sig;
  }
  return 0;
}

// The stop signal waiting to be delivered, or 0.
int PendingStopSignal() { return PendingSignalOf(StopSignalSet()); }

// The build's stop check. It is asked for every file and while tools run,
// on several threads; a look at the pending signals costs a system call and
// a test of every signal, so it is made at most once a millisecond, and a
// stop once seen stays seen.
std::function<bool()> StopCheck(const sigset_t& stop) {
  struct Looks {
    std::atomic<std::int64_t> last_ns{std::numeric_limits<std::int64_t>::min() / 2};
    std::atomic<bool> stopped{false};
  };
  constexpr std::int64_t kLookEveryNs = 1'000'000;
  return [stop, looks = std::make_shared<Looks>()] {
    if (looks->stopped.load(std::memory_order_relaxed)) return true;
    const std::int64_t now = std::chrono::duration_cast<std::chrono::nanoseconds>(
                                 std::chrono::steady_clock::now().time_since_epoch())
                                 .count();
    if (now - looks->last_ns.load(std::memory_order_relaxed) < kLookEveryNs) return false;
    looks->last_ns.store(now, std::memory_order_relaxed);
    if (PendingSignalOf(stop) == 0) return false;
    looks->stopped.store(true, std::memory_order_relaxed);
    return true;
  };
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
  options.stop_requested = StopCheck(set);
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
