#include "printing/print_command.hpp"

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "browser/directory_picker.hpp"
#include "catalogue/listing_file.hpp"
#include "catalogue/scratch_member.hpp"
#include "format/listing_header.hpp"
#include "format/member_names.hpp"
#include "printing/page_layout.hpp"
#include "printing/printer_channel.hpp"
#include "screen/key.hpp"
#include "text/cp437.hpp"

namespace vellum::printing {
namespace {

enum Source { kDirectorySource = 1, kTaggedSource = 2 };

constexpr int kMenuCol = 34, kMenuRow = 10, kMenuItems = 2;
constexpr int kLeft = 20, kTop = 7, kRight = 60, kBottom = 11;
constexpr int kTextRow = 1;
constexpr int kDetailRow = 2;
constexpr int kDetailWidth = kRight - kLeft - 3;  // the interior, a blank at each side
// What a printer says takes at most this many rows under the fault's text;
// the window grows down by the rows past the first.
constexpr std::size_t kMostDetailRows = 4;
constexpr std::int16_t kNoDirectory = 0;  // the tagged lines belong to no one directory

void SetPrintColours(ProgramState& state) {
  const bool colour = state.ColorMode == 1;
  state.MenuFrameColor = colour ? 110 : 15;
  state.MenuItemColor = colour ? 96 : 7;
}

// The "Print Directory" window, closed by Close() or, on an early way out,
// by the destructor. Every text gets its own window-number variable, so a
// refused position cannot keep the window from closing.
// What the printer said (UTF-8 from outside the program) as CP437 rows of
// the detail's width: wrapped at blanks, a word wider than a row split over
// rows, and cut after the last row there is room for.
std::vector<std::string> DetailRows(std::string_view detail) {
  const std::string said = text::Utf8ToCp437(detail);
  const auto width = static_cast<std::size_t>(kDetailWidth);
  std::vector<std::string> rows;
  std::string row;
  std::size_t at = 0;
  while (at < said.size()) {
    const std::size_t end = std::min(said.find(' ', at), said.size());
    std::string_view word = std::string_view(said).substr(at, end - at);
    at = end + 1;
    if (word.empty()) continue;
    if (!row.empty() && row.size() + 1 + word.size() <= width) {
      row += ' ';
      row += word;
      continue;
    }
    if (!row.empty()) rows.push_back(std::exchange(row, {}));
    for (; word.size() > width; word.remove_prefix(width)) rows.emplace_back(word.substr(0, width));
    row = word;
  }
  if (!row.empty()) rows.push_back(row);
  if (rows.size() > kMostDetailRows) rows.resize(kMostDetailRows);
  return rows;
}

class PrintWindow {
 public:
  PrintWindow(ProgramState& state, screen::WindowKit& kit) : state_(state), kit_(kit) {
    Open(kBottom);
  }
  ~PrintWindow() { Close(); }
  PrintWindow(const PrintWindow&) = delete;
  PrintWindow& operator=(const PrintWindow&) = delete;

  // Writes `text` centred on the middle row, in the window's text attribute.
  void Write(std::string_view text) {
    int window_no = window_no_;
    const int col = format::CentreColumn(kLeft, kRight, static_cast<int>(text.size()));
    screen::PutWindowText(kit_, window_no, col, kTextRow, text);
  }

  // Blanks the interior in the text attribute, then writes `text`.
  void Show(std::string_view text) {
    int window_no = window_no_;
    kit_.ClearWindow(window_no);
    Write(text);
  }

  // A fault's text, and under it what the printer said, wrapped inside the
  // window, which grows down for the rows it takes past the first.
  void ShowFault(std::string_view text, std::string_view detail) {
    const std::vector<std::string> rows = DetailRows(detail);
    if (rows.size() > 1) {
      Close();
      Open(kBottom + static_cast<int>(rows.size()) - 1);
    }
    Show(text);
    for (std::size_t i = 0; i < rows.size(); ++i) {
      int window_no = window_no_;
      const int col = format::CentreColumn(kLeft, kRight, static_cast<int>(rows[i].size()));
      screen::PutWindowText(kit_, window_no, col, kDetailRow + static_cast<int>(i), rows[i]);
    }
  }

  void Close() {
    if (closed_) return;
    closed_ = true;
    kit_.CloseWindow(window_no_);
  }

 private:
  void Open(int bottom) {
    window_no_ = kPromptWindow;
    closed_ = false;
    kit_.OpenWindow(kLeft, kTop, kRight, bottom, screen::kFrameDouble, state_.MenuFrameColor,
                    "Print Directory", state_.PromptSaveArea, window_no_);
    kit_.SetWindowColor(window_no_, state_.MenuItemColor);
  }

  ProgramState& state_;
  screen::WindowKit& kit_;
  int window_no_ = kPromptWindow;
  bool closed_ = false;
};

// Sends the listing to a new printer job. A fault of the printer ends the job
// where it stands: the window names it until a key is pressed. Esc while the
// printer holds the job up drops the job as it stands. A command's job that
// is dropped unfinished is killed, never printed in part.
void SendToPrinter(ProgramState& state, screen::KeySource& keys, platform::Printer& printer,
                   const catalogue::ListingFile& listing, std::int16_t RecordCount,
                   PrintWindow& window) {
  const platform::AbandonCheck esc_was_read = [&keys] {
    const std::optional<screen::Key> key = keys.Poll();
    return key && key->IsChar(screen::ch::kEsc);
  };
  try {
    const std::unique_ptr<platform::PrinterJob> job = printer.StartJob(esc_was_read);
    PrinterChannel channel(*job);
    PrintListing(
        RecordCount, [&](int record_no) { return listing.ReadRecord(record_no); },
        state.ListingHeader, channel, keys);
    job->End();
  } catch (const platform::PrinterFault& fault) {
    window.ShowFault(fault.message(), fault.detail());
    keys.Wait();
  } catch (const platform::PrintAbandoned&) {
  }
}

// One job over the print file, which exists in the scratch directory.
void PrintJob(ProgramState& state, screen::WindowKit& kit, screen::KeySource& keys,
              catalogue::Catalogue& catalogue, platform::Printer& printer,
              catalogue::ScratchMember& file, std::int16_t directory_no) {
  catalogue::ListingFile listing = catalogue.OpenListing(file.name());
  // Counted before anything is shown: a listing too long to count ends the
  // program ("Overflow") before the paper is asked for.
  const std::int16_t RecordCount = listing.RecordCount();
  format::BuildListingHeader(state.ListingHeader, state.SelectedDisc, directory_no,
                             state.DirectoryTable, state.board_name);
  SetPrintColours(state);
  PrintWindow window(state, kit);
  // Written over the interior as the window opened it, in the frame's
  // attribute: only the prompt's own cells take the text attribute.
  window.Write(kAlignPaperPrompt);
  keys.Wait();  // any key starts the job, Esc and extended keys too
  window.Show(kNowPrintingNotice);
  SendToPrinter(state, keys, printer, listing, RecordCount, window);
  window.Close();
  listing.Close();
  file.Delete();
}

void PrintDirectories(ProgramState& state, screen::WindowKit& kit, screen::KeySource& keys,
                      catalogue::Catalogue& catalogue, platform::Printer& printer) {
  for (;;) {
    state.DirectoryNumber = browser::DirectoryPicker(state, kit);
    if (state.DirectoryNumber == 0) return;
    catalogue::ScratchMember file(catalogue, format::ListingFileName(state.DirectoryNumber));
    // A member that did not come out is opened as an empty listing.
    catalogue.ExtractListing(state.SelectedDisc, state.DirectoryNumber);
    PrintJob(state, kit, keys, catalogue, printer, file, state.DirectoryNumber);
  }
}

void PrintTaggedLines(ProgramState& state, screen::WindowKit& kit, screen::KeySource& keys,
                      catalogue::Catalogue& catalogue, platform::Printer& printer) {
  if (state.TaggedList[1].empty()) return;
  catalogue::ScratchMember file(catalogue, std::string(format::kUserListName));
  catalogue.WriteUserList(state.TaggedList);
  PrintJob(state, kit, keys, catalogue, printer, file, kNoDirectory);
}

}  // namespace

void PrintCommand(ProgramState& state, screen::WindowKit& kit, screen::KeySource& keys,
                  catalogue::Catalogue& catalogue, platform::Printer& printer) {
  int choice = 0;
  kit.PopupMenu(choice, 0, screen::kFrameDouble, state.MenuFrameColor, state.MenuItemColor,
                kMenuCol, kMenuRow, kMenuItems, state.PrintMenuItems);
  if (choice == kDirectorySource) {
    PrintDirectories(state, kit, keys, catalogue, printer);
  } else if (choice == kTaggedSource) {
    PrintTaggedLines(state, kit, keys, catalogue, printer);
  }
}

}  // namespace vellum::printing
