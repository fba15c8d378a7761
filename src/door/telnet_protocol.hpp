// The telnet protocol of the door's front, as a filter with no socket or
// pseudo-terminal in it: bytes from the caller in, the viewer's keys, the
// caller's window size and terminal type out; the viewer's screen bytes in,
// bytes for the caller out. The parsing is libtelnet's.
//
// What it speaks: it offers to echo (WILL ECHO), suppresses go-ahead and
// sends binary both ways, and asks for the caller's window size (NAWS) and
// terminal type (TTYPE); every other option is refused. Telnet commands
// never reach the viewer as keys; CR LF, CR NUL and a lone CR are one CR (one
// Enter); 0xFF going out is doubled.
//
// What it holds is bounded. The viewer's output is taken up to
// kToCallerCap. The caller's bytes are taken only while there is room for
// the keys they may carry and while the caller takes the replies its option
// requests cause (a caller who sends requests and reads nothing is no longer
// read, so the front's memory stays flat). A subnegotiation longer than any
// option of ours needs is a broken caller (libtelnet would hand the rest of
// it on as data, that is as keys).
//
// Not here: reading and writing the socket and the pseudo-terminal
// (telnet_front.hpp), the choice of TERM.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace vellum::door {

struct WindowSize {
  int cols = 0;
  int rows = 0;
  bool operator==(const WindowSize&) const = default;
};

// A caller whose client reports no size.
inline constexpr WindowSize kDefaultWindow{80, 25};
// The largest window handed on to the viewer: a report of more (NAWS goes
// to 65535 x 65535) is taken as this. The viewer draws 80 x 25 at the
// top-left, so the rest of a larger window is only blank; curses keeps
// every cell of the size it is told, so 255 x 255 (what a byte of a drop
// file's screen length reaches) costs a few megabytes where 4000 x 4000
// would cost a gigabyte.
inline constexpr int kMaxWindowCols = 255;
inline constexpr int kMaxWindowRows = 255;

class TelnetProtocol {
 public:
  // The viewer's output held for a caller who has not taken it yet.
  static constexpr std::size_t kToCallerCap = 64 * 1024;
  // Replies to the caller's option requests held beyond that, before the
  // caller is no longer read.
  static constexpr std::size_t kRepliesCap = 16 * 1024;
  // Keys held for a viewer that has not read them yet.
  static constexpr std::size_t kToViewerCap = 4 * 1024;
  // The longest subnegotiation taken (a terminal type is at most 40
  // characters, a window size 4 bytes); libtelnet holds 16 KiB.
  static constexpr std::size_t kMaxSubnegotiationBytes = 1024;
  // The longest terminal type taken.
  static constexpr std::size_t kMaxTypeLength = 40;

  // Throws std::bad_alloc when libtelnet cannot start.
  TelnetProtocol();
  ~TelnetProtocol();
  TelnetProtocol(const TelnetProtocol&) = delete;
  TelnetProtocol& operator=(const TelnetProtocol&) = delete;

  // Queues the front's offers and requests for the caller.
  void Offer();

  // How many of the caller's bytes it takes now; 0: read nothing from the
  // caller for the moment.
  std::size_t CallerRoom() const;
  // Takes bytes the caller sent, at most CallerRoom() of them.
  void FromCaller(std::string_view bytes);

  // How many of the viewer's bytes it takes now.
  std::size_t ViewerRoom() const;
  // Takes the viewer's output, at most ViewerRoom() bytes.
  void FromViewer(std::string_view bytes);

  // What waits to go to the caller and to the viewer; the owner says how
  // much of it it passed on.
  std::string_view ToCaller() const { return to_caller_; }
  void CallerTook(std::size_t count) { to_caller_.erase(0, count); }
  std::string_view ToViewer() const { return to_viewer_; }
  void ViewerTook(std::size_t count) { to_viewer_.erase(0, count); }

  // The caller's window (kDefaultWindow until it reports one; at most
  // kMaxWindowCols x kMaxWindowRows), and whether it has reported one.
  WindowSize window() const { return window_; }
  bool window_reported() const { return window_reported_; }
  // The window, once, after each change the caller reported.
  std::optional<WindowSize> TakeWindowChange();

  // The terminal type the caller's client reported, lower case, only
  // letters, digits and ".+-_" (anything else is not taken); "" when none
  // came.
  const std::string& caller_type() const { return caller_type_; }

  // Whether the caller has answered both requests (a size and a type, or a
  // refusal of either).
  bool settled() const { return type_settled_ && size_settled_; }
  // Whether the caller's side of the protocol is broken beyond repair (as
  // libtelnet says, or a subnegotiation too long): hang it up. Nothing it
  // sends is taken any more.
  bool broken() const { return broken_; }

 private:
  struct Parser;
  struct Events;
  void Feed(std::string_view bytes);
  void TakeData(std::string_view bytes);
  void TakeWindowSize(std::string_view bytes);

  std::unique_ptr<Parser> parser_;
  std::string to_caller_;
  std::string to_viewer_;
  bool last_was_cr_ = false;
  WindowSize window_ = kDefaultWindow;
  bool window_reported_ = false;
  bool window_changed_ = false;
  std::string caller_type_;
  bool type_settled_ = false;
  bool size_settled_ = false;
  bool broken_ = false;
};

}  // namespace vellum::door
