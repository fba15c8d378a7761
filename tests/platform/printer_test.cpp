/*
 * Drives a printer destination from its two settings to the bytes that arrive in a file or at a
 * command's input. The tests build a destination with Path or Command, start a job, print lines
 * and end it, then read back what came out. A job that is destroyed without End counts as
 * abandoned, which one test relies on. The fault tests fix the words shown for each failure, and
 * the waiting tests fix how a stuck job is left. Stop signals are process-wide state, so the tests
 * that raise them clear the pending one last.
 */
#include "platform/printer.hpp"

#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <thread>

#include "fakes/processes.hpp"
#include "platform/signals.hpp"

namespace vellum::platform {
namespace {

namespace fs = std::filesystem;
using testing::GoneWithin;
using testing::ProcessGone;

// A listing line holding what catalogue data must never send to a printer:
// a form feed, an escape sequence, a NUL, DEL, a bare CR and LF. Then "~",
// "≡" (240) and 255, which print as themselves.
const std::string kHostileText = std::string(
                                     "A\x0C"
                                     "B\x1B[2J") +
                                 '\0' + "\x7F\r\n~\xF0\xFF";
// Each control byte becomes exactly one blank, so columns keep their places: 0C and 1B give the
// two single blanks, and NUL, DEL, CR and LF give the four before "~".
const std::string kHostileCp437 = std::string("A B [2J") + "    ~\xF0\xFF";
// In UTF-8 the control bytes become the code page's picture characters instead: 0C is ♀, 1B is ←,
// 7F is ⌂, 0D is ♪ and 0A is ◙. NUL has no picture and becomes a blank; 255 becomes a no-break
// space.
const std::string kHostileUtf8 = "A♀B←[2J ⌂♪◙~≡\u00A0";

class PrinterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Without this, writing to a command that has stopped reading would kill the test process
    // before write() could return EPIPE.
    signal(SIGPIPE, SIG_IGN);  // as the program does
    // mkdtemp writes the chosen name over the X's, so this must be a writable array and not a
    // pointer to a literal.
    char dir_template[] = "/tmp/vellum-printer-XXXXXX";
    ASSERT_NE(mkdtemp(dir_template), nullptr);
    dir_ = dir_template;
  }
  void TearDown() override {
    // The overload taking an error code keeps a failed removal from throwing out of the clean-up.
    std::error_code ignored;
    fs::remove_all(dir_, ignored);
  }

  // A file that cannot be opened reads as empty, so a missing printout shows up as a text
  // mismatch.
  std::string Read(const std::string& name) const {
    std::ifstream in(dir_ / name, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
  }
  std::string PathOf(const std::string& name) const { return (dir_ / name).string(); }

  fs::path dir_;
};

// The leading true marks the target as a shell command. The default charset is the one the
// settings give a command.
PrinterDestination Command(const std::string& command,
                           PrinterCharset charset = PrinterCharset::kUtf8) {
  return PrinterDestination({true, command, charset});
}
// The leading false marks the target as a path, with CP437 as its default charset.
PrinterDestination Path(const std::string& path, PrinterCharset charset = PrinterCharset::kCp437) {
  return PrinterDestination({false, path, charset});
}

// End is what completes a job: letting the job go out of scope without it would abandon the
// output.
void PrintJob(Printer& printer, std::initializer_list<std::string> lines) {
  auto job = printer.StartJob({});
  for (const std::string& line : lines) job->PrintLine(line);
  job->End();
}

// A leading "|" means a command and is stripped; anything else is a path. The charset's default
// follows that choice, UTF-8 for a command and CP437 for a path, and applies again when the name
// given is empty or unknown.
TEST(PrinterSettings, ComeFromTheTwoVariables) {
  using enum PrinterCharset;
  struct Case {
    const char* printer;
    const char* charset;
    PrinterSettings expected;
  };
  const Case cases[] = {
      {nullptr, nullptr, {true, "lp", kUtf8}},  // unset: the default printer
      {"", nullptr, {true, "lp", kUtf8}},
      {"|lp -d office", nullptr, {true, "lp -d office", kUtf8}},
      {"/dev/lp0", nullptr, {false, "/dev/lp0", kCp437}},
      {"~/printout.txt", nullptr, {false, "/home/ann/printout.txt", kCp437}},
      {"/tmp/~/x", nullptr, {false, "/tmp/~/x", kCp437}},  // only a leading "~/"
      {"/dev/lp0", "utf-8", {false, "/dev/lp0", kUtf8}},
      {"|lp -o raw", "cp437", {true, "lp -o raw", kCp437}},
      {"|lp", "UTF8", {true, "lp", kUtf8}},
      {"/dev/lp0", "CP437", {false, "/dev/lp0", kCp437}},
      {"|lp", "ibm437", {true, "lp", kCp437}},  // the names every charset setting takes
      {"|lp", "437", {true, "lp", kCp437}},
      {"/dev/lp0", "latin1", {false, "/dev/lp0", kCp437}},  // unknown: the default
      {"|lp", "", {true, "lp", kUtf8}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.printer ? c.printer : "(unset)") + " / " +
                 (c.charset ? c.charset : "(unset)"));
    EXPECT_EQ(ParsePrinterSettings(c.printer, c.charset, "/home/ann"), c.expected);
  }
  // With no home directory to put in its place, the "~" stays as it was written.
  EXPECT_EQ(ParsePrinterSettings("~/out", nullptr, nullptr).target, "~/out");
}

TEST(PrinterText, ControlBytesNeverReachThePrinter) {
  std::string cp437, utf8;
  AppendPrinterText(cp437, kHostileText, PrinterCharset::kCp437);
  AppendPrinterText(utf8, kHostileText, PrinterCharset::kUtf8);
  EXPECT_EQ(cp437, kHostileCp437);
  EXPECT_EQ(utf8, kHostileUtf8);
}

TEST_F(PrinterTest, PathIsAppendedToAtEveryJob) {
  // The temporary stream is closed at the end of this statement, so the text is on disk before the
  // first job opens the file.
  std::ofstream(dir_ / "printout.txt") << "earlier\r\n";
  PrinterDestination printer = Path(PathOf("printout.txt"));
  PrintJob(printer, {"one", ""});
  PrintJob(printer, {"two"});
  // The empty line still sends its CR LF, which is why two line ends follow "one".
  EXPECT_EQ(Read("printout.txt"), "earlier\r\none\r\n\r\ntwo\r\n");
}

// A path is often a printer device: the job must reach it while it runs, a
// page or so at a time, not only at its end (Esc is read between lines).
TEST_F(PrinterTest, PathGetsAPageAtATimeWhileTheJobRuns) {
  PrinterDestination printer = Path(PathOf("printout.txt"));
  auto job = printer.StartJob({});
  // 78 characters and CR LF make 80 bytes, so a page of 66 lines is 5280 bytes and the whole job
  // 10560.
  const std::string line(78, 'x');
  for (int n = 0; n < 66 * 2; ++n) job->PrintLine(line);
  // Read before End: at least one of the two pages must have arrived while the job is still open.
  EXPECT_GE(Read("printout.txt").size(), 66u * 80u);
  job->End();
  EXPECT_EQ(Read("printout.txt").size(), 66u * 2u * 80u);
}

TEST_F(PrinterTest, NewFileIsMadeWithMode0644) {
  // The umask takes bits away from the mode of a new file, so it is fixed here to make the result
  // the same on every machine.
  const mode_t mask = umask(022);
  PrinterDestination printer = Path(PathOf("new.txt"));
  PrintJob(printer, {"x"});
  // The mask belongs to the whole process and is put back before the check, so later tests are not
  // affected.
  umask(mask);
  EXPECT_EQ(fs::status(dir_ / "new.txt").permissions(), static_cast<fs::perms>(0644));
}

TEST_F(PrinterTest, CommandGetsEachJobOnItsInput) {
  // Each job runs the command anew, and ">>" keeps the first job's text. The spool is read
  // straight after End, so End has to wait until cat has finished.
  PrinterDestination printer = Command("cat >> '" + PathOf("spool") + "'");
  PrintJob(printer, {"first job"});
  PrintJob(printer, {"second job"});
  EXPECT_EQ(Read("spool"), "first job\r\nsecond job\r\n");
}

TEST_F(PrinterTest, BothCharsetsKeepTheLineEnds) {
  PrinterDestination cp437 = Path(PathOf("cp437"), PrinterCharset::kCp437);
  PrinterDestination utf8 = Command("cat > '" + PathOf("utf8") + "'", PrinterCharset::kUtf8);
  // The hostile line holds a CR and an LF of its own. Only the line ends that PrintLine adds may
  // come out as real ones.
  PrintJob(cp437, {kHostileText, "end"});
  PrintJob(utf8, {kHostileText, "end"});
  EXPECT_EQ(Read("cp437"), kHostileCp437 + "\r\nend\r\n");
  EXPECT_EQ(Read("utf8"), kHostileUtf8 + "\r\nend\r\n");
}

TEST_F(PrinterTest, FaultsNameWhatWentWrongAndWhatTheCommandSaid) {
  // 2000 of these lines with CR LF are 404000 bytes, so a command that does not read cannot leave
  // the whole job sitting in the pipe.
  const std::string many_lines(200, 'x');
  struct Case {
    const char* what;
    PrinterDestination printer;
    const char* message;
    const char* detail;  // the command's first line of error output
  };
  fs::create_directory(dir_ / "a-directory");
  // Opening a FIFO for writing normally blocks until somebody reads it, so this case also needs
  // the open to give up by itself.
  ASSERT_EQ(mkfifo(PathOf("unread.fifo").c_str(), 0600), 0);
  // Writes to /dev/full fail with ENOSPC, which reads as "Out of paper". For a command the message
  // stays general and the detail carries the first line it wrote to its error output, without the
  // CR LF and without the "more" that follows.
  const Case cases[] = {
      {"no such folder", Path(PathOf("missing/out.txt")), "Device unavailable", ""},
      {"a directory", Path(PathOf("a-directory")), "Device unavailable", ""},
      {"a full device", Path("/dev/full"), "Out of paper", ""},
      {"a FIFO nobody reads", Path(PathOf("unread.fifo")), "Device timeout", ""},
      {"an empty command", Command("  "), "Device unavailable", ""},
      {"a command that fails", Command("cat >/dev/null; exit 3"), "Device fault", ""},
      {"a command that fails and says why",
       Command(
           "cat >/dev/null; printf 'lp: The printer or class does not exist.\\r\\nmore\\n' >&2; "
           "exit 1"),
       "Device fault", "lp: The printer or class does not exist."},
      {"a command killed by a signal", Command("kill -9 $$"), "Device fault", ""},
      {"a command that does not exist", Command("exec no-such-spooler-program 2>/dev/null"),
       "Device fault", ""},
      {"a command that stops reading", Command("exit 0"), "Device fault", ""},  // EPIPE
      {"a command that stops reading and says why",
       Command("echo 'lp: Error - no default destination available.' >&2; exit 1"), "Device fault",
       "lp: Error - no default destination available."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    PrinterDestination printer = c.printer;
    try {
      // The fault may come from opening, from a line or from End, depending on the case, so all
      // three stand inside the try.
      auto job = printer.StartJob({});
      for (int i = 0; i < 2000; ++i) job->PrintLine(many_lines);  // more than a pipe holds
      job->End();
      ADD_FAILURE() << "no fault";
    } catch (const PrinterFault& fault) {
      EXPECT_EQ(fault.message(), c.message);
      EXPECT_EQ(fault.detail(), c.detail);
    }
  }
}

TEST_F(PrinterTest, AJobThatWaitsOnItsPrinterAsksWhetherToGoOn) {
  // A command that never reads, and one that takes the job but never ends.
  for (const char* command : {"sleep 100", "cat >/dev/null; sleep 100"}) {
    SCOPED_TRACE(command);
    // Counts the questions: the first two answers are false and the third is true, which must end
    // the job with PrintAbandoned.
    int asked = 0;
    PrinterDestination printer = Command(command);
    const auto started = std::chrono::steady_clock::now();
    auto job = printer.StartJob([&] { return ++asked == 3; });
    // With "sleep 100" the pipe fills and PrintLine is what waits. The other command swallows
    // every line, so there the wait comes in End.
    EXPECT_THROW(
        {
          for (int i = 0; i < 2000; ++i) job->PrintLine(std::string(200, 'x'));
          job->End();
        },
        PrintAbandoned);
    // Once told to stop, the job must not ask again, not even while it is being destroyed.
    EXPECT_EQ(asked, 3);
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(5));
  }
}

TEST(PrinterFaultMessage, NamesTheDesignsFaults) {
  using enum PrinterFaultStep;
  struct Case {
    int error_no;
    PrinterFaultStep step;
    const char* message;
  };
  // Errors without wording of their own, such as EPIPE and EFBIG, fall back to "Device fault".
  const Case cases[] = {
      {ENOENT, kOpen, "Device unavailable"}, {EACCES, kOpen, "Device unavailable"},
      {ENXIO, kOpen, "Device unavailable"},  {ENODEV, kWrite, "Device unavailable"},
      {EAGAIN, kOpen, "Device timeout"},     {ETIMEDOUT, kWrite, "Device timeout"},
      {EBUSY, kOpen, "Device timeout"},      {ENOSPC, kWrite, "Out of paper"},
      {EIO, kWrite, "Device I/O error"},     {EPIPE, kWrite, "Device fault"},
      {EFBIG, kWrite, "Device fault"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.error_no);
    EXPECT_EQ(PrinterFaultMessage(c.error_no, c.step), c.message);
  }
}

// The text of a file once it holds a whole line, waiting up to `limit`.
std::string LineWhenWritten(const fs::path& path, std::chrono::seconds limit) {
  const auto give_up = std::chrono::steady_clock::now() + limit;
  for (;;) {
    // Opened afresh on each round, because the file may not exist yet.
    std::ifstream in(path);
    std::string line;
    // A last line without its newline also satisfies getline but sets the end-of-file bit, so
    // good() rejects a half-written "12 34" and accepts "12 34\n".
    if (std::getline(in, line) && in.good()) return line;
    // Tested after the read, so a limit of zero still makes one attempt.
    if (std::chrono::steady_clock::now() > give_up) return "";
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

TEST_F(PrinterTest, AbandonedCommandJobIsKilledNotWaitedFor) {
  // The shell and the program it started, both of the command's processes.
  const std::string pids = PathOf("pids");
  // The pids go to a temporary name first and mv then puts the file in place whole. The final
  // "wait" keeps the shell alive, so there are two processes to kill.
  PrinterDestination printer = Command("sleep 600 & echo $$ $! > " + pids + ".tmp && mv " + pids +
                                       ".tmp " + pids + "; wait");
  {
    auto job = printer.StartJob({});
    job->PrintLine("never printed");
    ASSERT_NE(LineWhenWritten(pids, std::chrono::seconds(10)), "") << "the command did not start";
  }  // would hang for ten minutes if the job waited for the command
  std::istringstream line(LineWhenWritten(pids, std::chrono::seconds(0)));
  // Zero is no process's pid here, so the checks below catch a line that could not be read.
  pid_t shell = 0, sleeper = 0;
  line >> shell >> sleeper;
  ASSERT_GT(shell, 0);
  ASSERT_GT(sleeper, 0);
  EXPECT_TRUE(GoneWithin(shell, std::chrono::seconds(10))) << "the shell is left running";
  EXPECT_TRUE(GoneWithin(sleeper, std::chrono::seconds(10))) << "sleep 600 is left running";
  // Ends the sleep if the job failed to, and only then, since the pid of a process that is gone
  // may belong to another.
  if (!ProcessGone(sleeper)) kill(sleeper, SIGKILL);
}

TEST_F(PrinterTest, StopSignalEndsAWriteThatThePrinterHoldsUp) {
  InstallSignalHandlers();
  PrinterDestination printer = Command("sleep 600");  // never reads: the pipe fills
  std::atomic<bool> done{false};
  // Taken in the test's own thread, since the signal has to interrupt the write that blocks there.
  const pthread_t writer = pthread_self();
  std::thread interrupter([&] {
    // The signal is repeated because one that lands between two writes would interrupt nothing.
    while (!done) {
      pthread_kill(writer, SIGINT);
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
  });
  try {
    auto job = printer.StartJob({});
    for (;;) job->PrintLine(std::string(78, 'x'));
  } catch (const platform::StopSignalReceived& interrupted) {
    EXPECT_EQ(interrupted.signal_no, SIGINT);
  }
  // Set before the join, which would otherwise wait for a loop that never ends.
  done = true;
  interrupter.join();
  // Cleared after the join: a repeat may have arrived after the exception was thrown, and a stop
  // left pending would reach later tests.
  ClearPendingStopSignal();
}

// One signal, sent once the write is held up: it cuts the write short after
// part of the bytes went into the pipe, so write() returns a count, not EINTR.
// The command's sleep bounds the test: a write that missed the signal would
// block until then and fail with a printer fault instead.
TEST_F(PrinterTest, OneStopSignalEndsAWriteCutShort) {
  InstallSignalHandlers();
  PrinterDestination printer = Command("sleep 20");  // never reads: the pipe fills
  const pthread_t writer = pthread_self();
  std::thread interrupter([&] {
    // Gives the writer time to fill the pipe, so that the single signal finds it blocked.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    pthread_kill(writer, SIGTERM);
  });
  try {
    auto job = printer.StartJob({});
    for (;;) job->PrintLine(std::string(78, 'x'));
  } catch (const platform::StopSignalReceived& interrupted) {
    EXPECT_EQ(interrupted.signal_no, SIGTERM);
  } catch (const PrinterFault& fault) {
    ADD_FAILURE() << "the signal was missed; the write ended with " << fault.message();
  }
  interrupter.join();
  ClearPendingStopSignal();
}

}  // namespace
}  // namespace vellum::platform
