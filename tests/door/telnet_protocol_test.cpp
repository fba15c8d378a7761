#include "door/telnet_protocol.hpp"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

namespace vellum::door {
namespace {

using namespace std::string_literals;

constexpr char kIac = '\xff', kDont = '\xfe', kDo = '\xfd', kWont = '\xfc', kWill = '\xfb',
               kSb = '\xfa', kSe = '\xf0';
constexpr char kEcho = 1, kSga = 3, kBinary = 0, kTtype = 24, kNaws = 31;

std::string Command(char verb, char option) { return {kIac, verb, option}; }
std::string Sub(char option, const std::string& body) {
  return std::string{kIac, kSb, option} + body + std::string{kIac, kSe};
}
std::string Naws(int cols, int rows) {
  std::string body;
  for (const int value : {cols / 256, cols % 256, rows / 256, rows % 256}) {
    body.push_back(static_cast<char>(value));
    if (value == 0xFF) body.push_back(kIac);  // doubled inside a subnegotiation
  }
  return Sub(kNaws, body);
}

// A caller's stream handed to the protocol as the front hands it: no more at
// a time than it has room for. The viewer reads every key at once; the
// caller reads the replies only when `reads_replies`. Returns the keys.
std::string Send(TelnetProtocol& protocol, std::string_view stream, bool reads_replies = true) {
  std::string keys;
  while (!stream.empty()) {
    const std::size_t room = std::min<std::size_t>(protocol.CallerRoom(), 4096);
    if (room == 0) break;
    protocol.FromCaller(stream.substr(0, room));
    stream.remove_prefix(std::min(room, stream.size()));
    keys += protocol.ToViewer();
    protocol.ViewerTook(protocol.ToViewer().size());
    if (reads_replies) protocol.CallerTook(protocol.ToCaller().size());
  }
  return keys;
}

// The caller's side of a fresh protocol, after the front's offers were sent.
struct Fresh {
  TelnetProtocol protocol;
  Fresh() {
    protocol.Offer();
    protocol.CallerTook(protocol.ToCaller().size());
  }
};

TEST(TelnetProtocolTest, OffersWhatADoorNeedsAndAsksForTheSizeAndType) {
  TelnetProtocol protocol;
  protocol.Offer();
  EXPECT_EQ(protocol.ToCaller(), Command(kWill, kEcho) + Command(kWill, kSga) + Command(kDo, kSga) +
                                     Command(kWill, kBinary) + Command(kDo, kBinary) +
                                     Command(kDo, kNaws) + Command(kDo, kTtype));
}

TEST(TelnetProtocolTest, RepliesToTheCallersOptionsAndTakesNoneAsKeys) {
  const struct {
    std::string from_caller;
    std::string reply;
  } cases[] = {
      {Command(kWill, kTtype), Sub(kTtype, "\x01")},     // agrees: asked for the type
      {Command(kDo, '\x99'), Command(kWont, '\x99')},    // an option of no use: refused
      {Command(kWill, '\x20'), Command(kDont, '\x20')},  // the caller's terminal speed: refused
      {Command(kDo, kEcho), ""},                         // agrees to what was offered
      {Command(kWill, kNaws), ""},                       // agrees to what was asked for
  };
  for (const auto& row : cases) {
    Fresh fresh;
    EXPECT_EQ(Send(fresh.protocol, row.from_caller, false), "")
        << testing::PrintToString(row.from_caller);
    EXPECT_EQ(fresh.protocol.ToCaller(), row.reply) << testing::PrintToString(row.from_caller);
  }
}

TEST(TelnetProtocolTest, KeysAreTheCallersDataWithLineEndsAsOneEnterAndNoCommand) {
  const struct {
    std::vector<std::string> chunks;
    std::string keys;
  } cases[] = {
      {{"a\r\nb"}, "a\rb"},             // CR LF: one Enter
      {{"a\r"s + '\0' + "b"}, "a\rb"},  // CR NUL: one Enter
      {{"a\rb"}, "a\rb"},               // a lone CR
      {{"a\r", "\nb"}, "a\rb"},         // CR LF split between two reads
      {{"\r\r\n"}, "\r\r"},             // two Enters
      {{"\n"}, "\n"},                   // LF alone is a key of its own
      {{"a"s + kIac + kIac + "b"},
       "a\xff"
       "b"},  // a doubled IAC is the byte 0xFF
      {{"a"s + kIac + '\xf1' + kIac + '\xf6' + kIac + '\xf9' + "b"}, "ab"},  // NOP, AYT, GA
      {{"a" + Command(kDo, kSga) + Command(kWill, '\x22') + Command(kDont, kEcho) + "b"}, "ab"},
      {{"a" + Naws(80, 25) + Sub(kTtype, "\0ANSI"s) + Sub('\x20', "\x03\r ") + "b"}, "ab"},
      {{"a"s + kIac, kSb + "\x20xyz"s + kIac, kSe + "b"s}, "ab"},  // a command split up
  };
  for (const auto& row : cases) {
    Fresh fresh;
    std::string keys;
    for (const std::string& chunk : row.chunks) keys += Send(fresh.protocol, chunk);
    EXPECT_EQ(keys, row.keys) << testing::PrintToString(row.chunks);
    EXPECT_FALSE(fresh.protocol.broken());
  }
}

TEST(TelnetProtocolTest, ScreenBytesGoOutWithIacDoubled) {
  const std::pair<std::string, std::string> cases[] = {
      {"plain \x1b[1;1H text\r\n", "plain \x1b[1;1H text\r\n"},
      {"A\xff\xff"
       "B",
       "A\xff\xff\xff\xff"
       "B"},
      {"\xff", "\xff\xff"},
  };
  for (const auto& [screen, out] : cases) {
    Fresh fresh;
    fresh.protocol.FromViewer(screen);
    EXPECT_EQ(fresh.protocol.ToCaller(), out) << testing::PrintToString(screen);
  }
}

TEST(TelnetProtocolTest, WindowSizeReportsCappedAtWhatTheViewerUses) {
  const struct {
    std::string stream;
    WindowSize window;
    bool reported;
  } cases[] = {
      {"", {80, 25}, false},  // none: 80 x 25
      {Naws(80, 25), {80, 25}, true},
      {Naws(80, 24), {80, 24}, true},  // smaller: as it is (the viewer says so)
      {Naws(132, 43), {132, 43}, true},
      {Naws(255, 255), {255, 255}, true},  // the largest handed on, 0xFF doubled
      {Naws(256, 256), {255, 255}, true},
      {Naws(4000, 4000), {255, 255}, true},  // a gigabyte of curses cells otherwise
      {Naws(65535, 30), {255, 30}, true},
      {Naws(0, 0), {80, 25}, false},  // 0: not known
      {Naws(100, 0), {80, 25}, false},
      {Sub(kNaws, "\x00\x50\x00"s), {80, 25}, false},  // too short
      {Naws(100, 30) + Naws(0, 0), {100, 30}, true},   // a later "not known" changes nothing
      {Naws(100, 30) + Naws(90, 40), {90, 40}, true},
  };
  for (const auto& row : cases) {
    Fresh fresh;
    Send(fresh.protocol, row.stream);
    EXPECT_EQ(fresh.protocol.window(), row.window) << testing::PrintToString(row.stream);
    EXPECT_EQ(fresh.protocol.window_reported(), row.reported) << testing::PrintToString(row.stream);
  }
}

TEST(TelnetProtocolTest, EachWindowChangeIsHandedOnOnce) {
  Fresh fresh;
  Send(fresh.protocol, Naws(100, 30));
  EXPECT_EQ(fresh.protocol.TakeWindowChange(), (WindowSize{100, 30}));
  EXPECT_EQ(fresh.protocol.TakeWindowChange(), std::nullopt);
  Send(fresh.protocol, Naws(100, 30));  // the same size again
  EXPECT_EQ(fresh.protocol.TakeWindowChange(), std::nullopt);
  Send(fresh.protocol, Naws(5000, 30) + Naws(300, 30));  // both are 255 x 30
  EXPECT_EQ(fresh.protocol.TakeWindowChange(), (WindowSize{255, 30}));
  EXPECT_EQ(fresh.protocol.TakeWindowChange(), std::nullopt);
}

TEST(TelnetProtocolTest, TerminalTypeTakenInLowerCaseOnlyWhenItLooksLikeOne) {
  const std::pair<std::string, std::string> cases[] = {
      {"XTERM-256COLOR", "xterm-256color"},
      {"ansi-bbs", "ansi-bbs"},
      {"vt100+x_y.z", "vt100+x_y.z"},
      {"FOO BAR", ""},      // a blank
      {"ansi\x1b[2J", ""},  // a control code
      {std::string(40, 'a'), std::string(40, 'a')},
      {std::string(41, 'a'), ""},  // longer than a type
  };
  for (const auto& [name, taken] : cases) {
    Fresh fresh;
    Send(fresh.protocol, Command(kWill, kTtype) + Sub(kTtype, "\0"s + name));
    EXPECT_EQ(fresh.protocol.caller_type(), taken) << name;
  }
}

TEST(TelnetProtocolTest, SettledOnceTheCallerAnsweredBothRequests) {
  const std::pair<std::string, bool> cases[] = {
      {"", false},
      {Naws(80, 25), false},
      {Naws(80, 25) + Command(kWill, kTtype) + Sub(kTtype, "\0ANSI"s), true},
      {Command(kWont, kNaws) + Command(kWont, kTtype), true},
      {Naws(0, 0) + Command(kWont, kTtype), true},  // a report of "not known" answers too
      {"some keys of a client that speaks no telnet", false},
  };
  for (const auto& [stream, settled] : cases) {
    Fresh fresh;
    Send(fresh.protocol, stream);
    EXPECT_EQ(fresh.protocol.settled(), settled) << testing::PrintToString(stream);
  }
}

// Attacks on the door's memory and on its keys: what is held stays bounded,
// and no part of a subnegotiation ever reaches the viewer.
TEST(TelnetProtocolTest, CallersWhoFloodTheProtocolAreBoundedAndNeverKeys) {
  std::string storm;
  for (int i = 0; i < 1 << 20; ++i) storm += Command(kDo, '\x99');
  const struct {
    const char* what;
    std::string stream;
    bool reads_replies;
    bool broken;
    std::string keys;
  } cases[] = {
      // Requests sent and no reply read: the caller is no longer read.
      {"request storm", storm, false, false, ""},
      // The same caller reading its replies is read on.
      {"requests read", storm.substr(0, 300000) + "y", true, false, "y"},
      // Past libtelnet's 16 KiB buffer the rest would be data: keys.
      {"long subnegotiation", "a" + Sub('\x99', std::string(20000, 'n')) + "y", true, true, "a"},
      {"long type", Sub(kTtype, "\0"s + std::string(20000, 'n')) + "y", true, true, ""},
      {"long size", Sub(kNaws, std::string(17000, '\xff')) + "y", true, true, ""},
      {"the longest taken", Sub('\x99', std::string(1024, 'n')) + "y", true, false, "y"},
      {"one byte more", Sub('\x99', std::string(1025, 'n')) + "y", true, true, ""},
  };
  for (const auto& row : cases) {
    Fresh fresh;
    EXPECT_EQ(Send(fresh.protocol, row.stream, row.reads_replies), row.keys) << row.what;
    EXPECT_EQ(fresh.protocol.broken(), row.broken) << row.what;
    EXPECT_LE(fresh.protocol.ToCaller().size(),
              TelnetProtocol::kToCallerCap + TelnetProtocol::kRepliesCap + 3 * 4096)
        << row.what;
    if (row.broken) {
      EXPECT_EQ(fresh.protocol.CallerRoom(), 0u) << row.what;
    }
  }
}

TEST(TelnetProtocolTest, ViewerOutputHeldUpToTheCapThenNoMoreIsTaken) {
  Fresh fresh;
  while (fresh.protocol.ViewerRoom() > 0)
    fresh.protocol.FromViewer(
        std::string(std::min<std::size_t>(fresh.protocol.ViewerRoom(), 4096), 'x'));
  EXPECT_EQ(fresh.protocol.ToCaller().size(), TelnetProtocol::kToCallerCap);
  // Keys still come while the caller's screen is behind.
  EXPECT_EQ(Send(fresh.protocol, "keys", false), "keys");
  fresh.protocol.CallerTook(100);
  EXPECT_EQ(fresh.protocol.ViewerRoom(), 100u);
}

}  // namespace
}  // namespace vellum::door
