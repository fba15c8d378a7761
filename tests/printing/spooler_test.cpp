// Printing through a real spooler. Each test starts a private CUPS scheduler
// of its own (own configuration, spool and socket in a scratch directory,
// stopped by its pid at the end) and prints a listing to it with `lp`, as a
// user's VELLUMTRACKER_PRINTER="|lp ..." does:
//   - a raw queue whose device is a loopback listener in the test, which must
//     receive exactly the bytes the job sent;
//   - a cups-pdf queue fed utf-8 text at 66 lines a page, whose PDF must have
//     one page per printed page.
// CUPS is installed with apt-get when it is missing and the test runs as
// root; otherwise, or when the scheduler cannot start, the test is skipped
// with the reason.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <pwd.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>

#include "fakes/scripted_keys.hpp"
#include "platform/printer.hpp"
#include "printing/listing_fixture.hpp"
#include "printing/page_layout.hpp"

extern char** environ;

namespace vellum::printing {
namespace {

namespace fs = std::filesystem;
using namespace printing::testing;
using Clock = std::chrono::steady_clock;

constexpr auto kJobTimeout = std::chrono::seconds(40);
constexpr const char* kPdfPpd = "/usr/share/ppd/cups-pdf/CUPS-PDF_opt.ppd";
// 66 lines on every page, on each paper (the README's recipes): without these
// the text filter fits about 70 lines on A4. At 6 lines an inch a line is 12
// points: Letter (792 points high) holds 66 with no margins, A4 (842) with 24
// points at the top and the bottom.
struct Paper {
  const char* name;
  const char* options;
  const char* pdfinfo_size;  // what pdfinfo says of the page size
};
constexpr Paper kPapers[] = {
    {"Letter", "-o media=Letter -o lpi=6 -o page-top=0 -o page-bottom=0", "(letter)"},
    {"A4", "-o media=A4 -o lpi=6 -o page-top=24 -o page-bottom=24", "(A4)"},
};

int RunQuiet(const std::string& command) {
  return std::system((command + " >/dev/null 2>&1").c_str());
}

std::string Output(const std::string& command) {
  std::string out;
  if (FILE* pipe = popen((command + " 2>/dev/null").c_str(), "r")) {
    char buffer[4096];
    for (std::size_t got; (got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;)
      out.append(buffer, got);
    pclose(pipe);
  }
  return out;
}

std::string MissingTools() {
  std::string missing;
  for (const char* tool : {"cupsd", "lpadmin", "lp", "lpstat", "pdfinfo"})
    if (RunQuiet(std::string("command -v ") + tool) != 0) missing += std::string(" ") + tool;
  if (!fs::exists("/usr/lib/cups/backend/cups-pdf") || !fs::exists(kPdfPpd)) missing += " cups-pdf";
  return missing;
}

// Installs CUPS when it is missing; returns why it cannot be had, or "".
std::string EnsureCups() {
  if (MissingTools().empty()) return "";
  if (geteuid() != 0)
    return "CUPS is not installed (missing:" + MissingTools() +
           ") and installing it needs root: apt-get install --no-install-recommends cups "
           "printer-driver-cups-pdf poppler-utils";
  // One install at a time, however many test processes ask.
  RunQuiet(
      "flock /tmp/vellumtracker-cups-install.lock sh -c 'export DEBIAN_FRONTEND=noninteractive; "
      "timeout 60 apt-get update -qq; timeout 240 apt-get install -y -qq "
      "--no-install-recommends cups printer-driver-cups-pdf poppler-utils'");
  const std::string missing = MissingTools();
  return missing.empty() ? "" : "CUPS could not be installed; missing:" + missing;
}

void WriteFile(const fs::path& path, const std::string& text) { std::ofstream(path) << text; }

// A private CUPS scheduler, reached only through its own socket.
class Scheduler {
 public:
  ~Scheduler() { Stop(); }

  // Returns why it could not start, or "".
  std::string Start() {
    char dir_template[] = "/tmp/vellum-cups-XXXXXX";
    if (mkdtemp(dir_template) == nullptr) return "no scratch directory";
    dir_ = dir_template;
    chmod(dir_.c_str(), 0755);  // filters run as the lp user and read the spool
    for (const char* sub : {"spool", "spool/tmp", "cache", "state", "log"})
      fs::create_directories(dir_ / sub);
    socket_ = (dir_ / "cups.sock").string();
    WriteFile(dir_ / "cupsd.conf",
              "Listen " + socket_ +
                  "\nLogLevel warn\nBrowsing No\nIdleExitTimeout 0\n"
                  "DefaultAuthType None\n"
                  "<Location />\n  Order allow,deny\n  Allow all\n</Location>\n"
                  "<Location /admin>\n  Order allow,deny\n  Allow all\n"
                  "</Location>\n<Policy default>\n  <Limit All>\n"
                  "    Order deny,allow\n  </Limit>\n</Policy>\n");
    const std::string d = dir_.string();
    WriteFile(dir_ / "cups-files.conf",
              "ServerRoot " + d + "\nRequestRoot " + d + "/spool\nTempDir " + d +
                  "/spool/tmp\nCacheDir " + d + "/cache\nStateDir " + d + "/state\nErrorLog " + d +
                  "/log/error_log\nAccessLog " + d + "/log/access_log\nPageLog " + d +
                  "/log/page_log\nServerBin /usr/lib/cups\n"
                  "DataDir /usr/share/cups\nFileDevice No\n");

    std::string conf = (dir_ / "cupsd.conf").string(), files = (dir_ / "cups-files.conf").string();
    std::string log = (dir_ / "log/cupsd.out").string();
    std::string cupsd = "cupsd", f = "-f", c = "-c", s = "-s";
    char* argv[] = {cupsd.data(), f.data(), c.data(), conf.data(), s.data(), files.data(), nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, log.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
    const int spawned = posix_spawnp(&pid_, "cupsd", &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) {
      pid_ = -1;
      return "cupsd could not be started";
    }
    for (const auto deadline = Clock::now() + std::chrono::seconds(15); Clock::now() < deadline;) {
      if (RunQuiet("lpstat -h " + socket_ + " -r") == 0) return "";
      if (waitpid(pid_, nullptr, WNOHANG) == pid_) {
        pid_ = -1;
        return "cupsd ended at once: " + Output("cat " + log);
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return "cupsd did not answer within 15 s";
  }

  const std::string& socket() const { return socket_; }

  bool NoJobsPending(const std::string& queue) const {
    return Output("lpstat -h " + socket_ + " -o " + queue).empty();
  }

 private:
  void Stop() {
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      const auto deadline = Clock::now() + std::chrono::seconds(5);
      while (waitpid(pid_, nullptr, WNOHANG) == 0) {
        if (Clock::now() > deadline) {
          kill(pid_, SIGKILL);
          waitpid(pid_, nullptr, 0);
          break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
      }
      pid_ = -1;
    }
    if (!dir_.empty()) {
      std::error_code ignored;
      fs::remove_all(dir_, ignored);
    }
  }

  fs::path dir_;
  std::string socket_;
  pid_t pid_ = -1;
};

// A TCP listener on the loopback interface standing in for a network printer.
class LoopbackPrinter {
 public:
  LoopbackPrinter() {
    fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (fd_ < 0 || bind(fd_, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
        listen(fd_, 1) != 0 ||
        getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length) != 0)
      return;
    port_ = ntohs(address.sin_port);
  }
  ~LoopbackPrinter() {
    if (fd_ >= 0) close(fd_);
  }

  int port() const { return port_; }

  // Everything one connection sends, up to its end; nullopt on timeout.
  std::optional<std::string> Receive(Clock::time_point deadline) {
    if (!WaitReadable(fd_, deadline)) return std::nullopt;
    const int connection = accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (connection < 0) return std::nullopt;
    std::string bytes;
    std::optional<std::string> result;
    for (char buffer[65536]; WaitReadable(connection, deadline);) {
      const ssize_t got = read(connection, buffer, sizeof buffer);
      if (got <= 0) {
        if (got == 0) result = bytes;
        break;
      }
      bytes.append(buffer, static_cast<std::size_t>(got));
    }
    close(connection);
    return result;
  }

 private:
  static bool WaitReadable(int fd, Clock::time_point deadline) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    pollfd entry{fd, POLLIN, 0};
    return left.count() > 0 && poll(&entry, 1, static_cast<int>(left.count())) == 1;
  }

  int fd_ = -1;
  int port_ = 0;
};

// A job of `count` records, printed to `printer` without a key pressed.
void PrintJob(platform::Printer& printer, int count) {
  fakes::ScriptedKeys keys;
  for (int i = 0; i < count; ++i) keys.Add({fakes::NoKey()});
  auto job = printer.StartJob({});
  PrinterChannel channel(*job);
  PrintListing(
      static_cast<std::int16_t>(count),
      [](int record_no) { return RecordShowing(DisplayLine(record_no)); },
      ListingHeader("UTILITIES"), channel, keys);
  job->End();
}

class Spooler : public ::testing::Test {
 protected:
  void SetUp() override {
    signal(SIGPIPE, SIG_IGN);  // as the program does: a dead spooler is a failed write
    if (const std::string why = EnsureCups(); !why.empty()) GTEST_SKIP() << why;
    if (const std::string why = scheduler_.Start(); !why.empty())
      GTEST_SKIP() << "no spooler: " << why;
  }

  std::string Lp(const std::string& options) const {
    return "lp -h " + scheduler_.socket() + " " + options;
  }
  // lpadmin's error output, or "" once it succeeded. A scheduler that has just
  // started can refuse a connection for a moment, so a failure is tried again.
  std::string Admin(const std::string& arguments) const {
    const std::string command = "lpadmin -h " + scheduler_.socket() + " " + arguments;
    std::string error;
    for (const auto deadline = Clock::now() + std::chrono::seconds(10); Clock::now() < deadline;) {
      error = Output("(" + command + ") 2>&1 && echo ok");
      if (error.ends_with("ok\n")) return "";
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return error;
  }
  Scheduler scheduler_;
};

TEST_F(Spooler, RawQueueReceivesExactlyTheBytesPrinted) {
  LoopbackPrinter device;
  ASSERT_NE(device.port(), 0);
  ASSERT_EQ(Admin("-p TESTRAW -E -v socket://127.0.0.1:" + std::to_string(device.port())), "");

  platform::PrinterDestination spooler(
      {true, Lp("-o raw -d TESTRAW"), platform::PrinterCharset::kCp437});
  PrintJob(spooler, 60);

  const std::optional<std::string> received = device.Receive(Clock::now() + kJobTimeout);
  ASSERT_TRUE(received) << "the queue sent nothing within the time";
  EXPECT_EQ(*received, ExpectedPrintout(60, PrintedHeader(Blanks(28) + "Directory:UTILITIES")));
  EXPECT_NE(received->find(Blanks(28) + "-=\xF0 Quilmarsh"), std::string::npos);
}

// The pages, and the page size, of the PDF that cups-pdf makes of job `title`.
struct PdfInfo {
  int pages = 0;
  std::string size;
};

std::optional<fs::path> FindPdf(const fs::path& folder, const std::string& title) {
  std::error_code error;
  if (!fs::is_directory(folder, error)) return std::nullopt;
  for (const auto& entry : fs::directory_iterator(folder, error))
    if (entry.path().filename().string().starts_with(title)) return entry.path();
  return std::nullopt;
}

PdfInfo ReadPdfInfo(const fs::path& pdf) {
  const std::string info = Output("pdfinfo '" + pdf.string() + "'");
  PdfInfo result;
  if (const auto at = info.find("Pages:"); at != std::string::npos)
    result.pages = std::atoi(info.c_str() + at + 6);
  if (const auto at = info.find("Page size:"); at != std::string::npos)
    result.size = info.substr(at, info.find('\n', at) - at);
  return result;
}

TEST_F(Spooler, PdfQueuePrintsOneSheetPerPageOnLetterAndA4) {
  if (geteuid() != 0)
    GTEST_SKIP() << "the cups-pdf backend runs only under a scheduler run by root";
  ASSERT_EQ(Admin(std::string("-p TESTPDF -E -v cups-pdf:/ -P ") + kPdfPpd), "");
  // 70 pages: a paper that held 67 lines would give 69 sheets, one of 65 71.
  constexpr int kPages = 70;
  for (const Paper& paper : kPapers) {
    SCOPED_TRACE(paper.name);
    const std::string title =
        "vellumtracker-test-" + std::to_string(getpid()) + "-" + std::string(paper.name);
    platform::PrinterDestination spooler({true, Lp("-d TESTPDF -t " + title + " " + paper.options),
                                          platform::PrinterCharset::kUtf8});
    PrintJob(spooler, (kPages - 1) * kListingLinesPerPage + 1);

    // cups-pdf writes into the PDF folder of the job's user. A file read while it is
    // still being written can give a short count, so it is read again until it is
    // right or the time is up.
    const fs::path pdf_dir = fs::path(getpwuid(geteuid())->pw_dir) / "PDF";
    PdfInfo pdf;
    std::optional<fs::path> found;
    for (const auto deadline = Clock::now() + kJobTimeout;
         pdf.pages != kPages && Clock::now() < deadline;) {
      std::this_thread::sleep_for(std::chrono::milliseconds(200));
      if (!scheduler_.NoJobsPending("TESTPDF")) continue;
      found = FindPdf(pdf_dir, title);
      if (found) pdf = ReadPdfInfo(*found);
    }
    if (found) {
      std::error_code error;
      fs::remove(*found, error);
    }
    EXPECT_EQ(pdf.pages, kPages) << "no PDF from the queue within the time, or a wrong page count";
    EXPECT_NE(pdf.size.find(paper.pdfinfo_size), std::string::npos) << pdf.size;
  }
}

}  // namespace
}  // namespace vellum::printing
