// The printed page layout with arbitrary records (0 to 200), header lines
// (short, and long enough to wrap on the 80-column channel) and keys polled
// during the job, printed through a real path destination in either charset.
// What must hold for the bytes that reach the printer:
//  - they are whole lines, each ended by CR LF, with no other control byte;
//  - their number is the number of pages times the lines of a page: 66 when
//    every header line fits on one printer line, and one more for each 80
//    characters a centred header line has;
//  - every page has its header (an empty line first, 78 "-" last), its 52
//    listing lines in record order, and the footer of its own page number;
//  - the job reads one key per listing line and never waits, stops after the
//    line of the first Esc, and reads each record it prints once, in order,
//    never one past RecordCount.
#include <fuzzer/FuzzedDataProvider.h>
#include <unistd.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "format/listing_header.hpp"
#include "format/listing_record.hpp"
#include "format/shown_text.hpp"
#include "fuzz_check.hpp"
#include "platform/printer.hpp"
#include "printing/page_layout.hpp"
#include "printing/printer_channel.hpp"
#include "screen/key.hpp"
#include "screen/key_source.hpp"

namespace {

using namespace vellum;
using Header = std::array<std::string, 6>;

constexpr int kHeaderRuleWidth = 78;
constexpr int kFooterGap = 3;

// Keys waiting while the job runs, from the fuzz input; none once it runs out.
class PolledKeys final : public screen::KeySource {
 public:
  explicit PolledKeys(FuzzedDataProvider& input) : input_(input) {}

  screen::Key Wait(bool /*mouse*/) override {
    FUZZ_CHECK(false && "the print job waited for a key");
    return {};
  }

  std::optional<screen::Key> Poll() override {
    ++polls_;
    if (input_.remaining_bytes() == 0) return std::nullopt;
    std::optional<screen::Key> key;
    switch (input_.ConsumeIntegralInRange(0, 5)) {
      case 0:
        break;
      case 1:
        key = screen::Key::Char(screen::ch::kEsc);
        break;
      case 2:
        key = screen::Key::Char(input_.ConsumeIntegral<std::uint8_t>());
        break;
      case 3:
        // Scan code 27 as an extended key is not Esc.
        key = screen::Key::Extended(input_.ConsumeBool() ? screen::ch::kEsc
                                                         : input_.ConsumeIntegral<std::uint8_t>());
        break;
      default:
        key = screen::Key::Mouse(screen::MouseAction::kRelease, 0, 0);
    }
    if (key && key->IsChar(screen::ch::kEsc) && !first_esc_) first_esc_ = polls_;
    return key;
  }

  int polls() const { return polls_; }
  std::optional<int> first_esc() const { return first_esc_; }  // counted from 1

 private:
  FuzzedDataProvider& input_;
  int polls_ = 0;
  std::optional<int> first_esc_;
};

// A file the path destination appends to, removed when done.
class PrintoutFile {
 public:
  PrintoutFile() {
    std::string pattern = (std::filesystem::temp_directory_path() / "vellum-fuzz-XXXXXX").string();
    const int fd = mkstemp(pattern.data());
    FUZZ_CHECK(fd >= 0);
    close(fd);
    path_ = pattern;
  }
  ~PrintoutFile() { std::filesystem::remove(path_); }
  PrintoutFile(const PrintoutFile&) = delete;
  PrintoutFile& operator=(const PrintoutFile&) = delete;

  const std::string& path() const { return path_; }
  std::string Bytes() const {
    std::ifstream in(path_, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
  }

 private:
  std::string path_;
};

// The printed lines, each without its CR LF; fails on bytes that are not
// whole CR LF lines or that hold another control byte.
std::vector<std::string> SplitLines(const std::string& bytes) {
  std::vector<std::string> lines(1);
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    const auto c = static_cast<unsigned char>(bytes[i]);
    if (c == '\r') {
      FUZZ_CHECK(i + 1 < bytes.size() && bytes[i + 1] == '\n');
      lines.emplace_back();
      ++i;
    } else {
      FUZZ_CHECK(c >= 0x20 && c != 0x7F);
      lines.back() += static_cast<char>(c);
    }
  }
  FUZZ_CHECK(lines.back().empty());  // the last line was ended too
  lines.pop_back();
  return lines;
}

// Printer lines a header slot takes once centred: a new line after every
// 80th character, so a line of exactly 80 is followed by an empty one.
int PrinterLinesOf(const std::string& text) {
  const int length = static_cast<int>(text.size());
  const int printed = static_cast<int>(format::PrintedHeaderIndent(text)) + length;
  return printed / printing::kPrinterColumns + 1;
}

std::string AsPrinted(const std::string& cp437, platform::PrinterCharset charset) {
  std::string out;
  platform::AppendPrinterText(out, cp437, charset);
  return out;
}

struct Job {
  Header header;
  std::vector<format::ListingRecord> records;
  platform::PrinterCharset charset;
};

Job MakeJob(FuzzedDataProvider& input) {
  Job job;
  for (std::string& line : job.header)
    line = input.ConsumeRandomLengthString(input.ConsumeBool() ? 40 : 200);
  job.records.resize(input.ConsumeIntegralInRange<std::size_t>(0, 200));
  // A few distinct records, repeated: enough to see one out of place.
  std::vector<format::ListingRecord> kinds(input.ConsumeIntegralInRange<std::size_t>(1, 5));
  for (auto& kind : kinds) kind = format::ListingRecord::FromBytes(input.ConsumeBytesAsString(82));
  for (std::size_t i = 0; i < job.records.size(); ++i) {
    job.records[i] = kinds[(i * 7 + i / 3) % kinds.size()];
    job.records[i].Text[0] =
        static_cast<char>('0' + i % 10);  // every line differs from its neighbours
  }
  job.charset =
      input.ConsumeBool() ? platform::PrinterCharset::kCp437 : platform::PrinterCharset::kUtf8;
  return job;
}

void CheckPages(const Job& job, const std::vector<std::string>& lines, int printed) {
  int header_lines = 2;
  for (int slot = 1; slot <= 5; ++slot)
    header_lines += PrinterLinesOf(job.header[static_cast<std::size_t>(slot)]);
  const int page_lines = header_lines + printing::kListingLinesPerPage + 2 * kFooterGap + 1;
  const int pages = printed == 0 ? 1
                                 : (printed + printing::kListingLinesPerPage - 1) /
                                       printing::kListingLinesPerPage;
  const bool ends_on_full_page = printed > 0 && printed % printing::kListingLinesPerPage == 0;
  FUZZ_CHECK(static_cast<int>(lines.size()) ==
             pages * page_lines + (ends_on_full_page ? header_lines : 0));

  const std::string rule(kHeaderRuleWidth, '-');
  for (int page = 0; page < pages; ++page) {
    const std::size_t start = static_cast<std::size_t>(page * page_lines);
    FUZZ_CHECK(lines[start].empty());
    FUZZ_CHECK(lines[start + static_cast<std::size_t>(header_lines) - 1] == rule);
    for (int i = 0; i < printing::kListingLinesPerPage; ++i) {
      const int record_no = page * printing::kListingLinesPerPage + i + 1;
      const std::string& line = lines[start + static_cast<std::size_t>(header_lines + i)];
      if (record_no <= printed) {
        const auto& record = job.records[static_cast<std::size_t>(record_no) - 1];
        FUZZ_CHECK(line == AsPrinted(format::ShownRecord(record.text()), job.charset));
      } else {
        FUZZ_CHECK(line.empty());
      }
    }
    const std::size_t footer =
        start +
        static_cast<std::size_t>(header_lines + printing::kListingLinesPerPage + kFooterGap);
    for (int gap = 1; gap <= kFooterGap; ++gap) {
      FUZZ_CHECK(lines[footer - static_cast<std::size_t>(gap)].empty());
      FUZZ_CHECK(lines[footer + static_cast<std::size_t>(gap)].empty());
    }
    FUZZ_CHECK(lines[footer] == std::string(34, ' ') + "Page - " + std::to_string(page + 1));
  }
  if (ends_on_full_page) {
    FUZZ_CHECK(lines[static_cast<std::size_t>(pages * page_lines)].empty());
    FUZZ_CHECK(lines.back() == rule);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider input(data, size);
  const Job job = MakeJob(input);
  const auto count = static_cast<std::int16_t>(job.records.size());

  PrintoutFile printout;
  platform::PrinterDestination destination(
      platform::PrinterSettings{false, printout.path(), job.charset});
  PolledKeys keys(input);
  int next_record = 1;
  {
    const auto print_job = destination.StartJob({});
    printing::PrinterChannel channel(*print_job);
    printing::PrintListing(
        count,
        [&](int record_no) {
          FUZZ_CHECK(record_no == next_record && record_no >= 1 && record_no <= count);
          ++next_record;
          return job.records[static_cast<std::size_t>(record_no) - 1];
        },
        job.header, channel, keys);
    print_job->End();
  }

  const int printed = next_record - 1;
  FUZZ_CHECK(printed == (keys.first_esc() ? std::min<int>(*keys.first_esc(), count) : count));
  FUZZ_CHECK(keys.polls() == printed);
  CheckPages(job, SplitLines(printout.Bytes()), printed);
  return 0;
}
