// The telnet front's protocol on an arbitrary caller and an arbitrary screen.
// What must hold, whatever either sends: what waits for the caller and for the
// viewer stays within its bounds (the caller's bytes are handed over only as
// far as there is room, as the front does), a reported window is within
// 1 x 1 and 255 x 255, a terminal type is at most 40 characters of
// [a-z0-9.+_-], and nothing is taken from a broken caller.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "door/telnet_protocol.hpp"
#include "fuzz_check.hpp"

namespace {

using vellum::door::TelnetProtocol;

void Check(const TelnetProtocol& protocol) {
  FUZZ_CHECK(protocol.ToViewer().size() <= TelnetProtocol::kToViewerCap);
  // One read beyond the cap at most, each byte of it answered by at most
  // four of ours (WILL TTYPE: DO and a request for the type).
  FUZZ_CHECK(protocol.ToCaller().size() <=
             TelnetProtocol::kToCallerCap + TelnetProtocol::kRepliesCap + 4 * 4096);
  const auto window = protocol.window();
  FUZZ_CHECK(window.cols >= 1 && window.cols <= vellum::door::kMaxWindowCols);
  FUZZ_CHECK(window.rows >= 1 && window.rows <= vellum::door::kMaxWindowRows);
  FUZZ_CHECK(protocol.caller_type().size() <= TelnetProtocol::kMaxTypeLength);
  for (const char c : protocol.caller_type())
    FUZZ_CHECK((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' || c == '+' ||
               c == '-' || c == '_');
  if (protocol.broken()) FUZZ_CHECK(protocol.CallerRoom() == 0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider input(data, size);
  TelnetProtocol protocol;
  protocol.Offer();
  while (input.remaining_bytes() > 0) {
    const std::uint8_t step = input.ConsumeIntegral<std::uint8_t>();
    const std::string bytes = input.ConsumeRandomLengthString(4096);
    switch (step % 4) {
      case 0: {  // the caller sends
        const std::size_t room = protocol.CallerRoom();
        protocol.FromCaller(std::string_view(bytes).substr(0, room));
        break;
      }
      case 1:  // the viewer draws
        protocol.FromViewer(std::string_view(bytes).substr(0, protocol.ViewerRoom()));
        break;
      case 2:  // the caller reads some
        protocol.CallerTook(std::min<std::size_t>(bytes.size() * 16, protocol.ToCaller().size()));
        break;
      case 3:  // the viewer reads some keys
        protocol.ViewerTook(std::min(bytes.size(), protocol.ToViewer().size()));
        (void)protocol.TakeWindowChange();
        break;
    }
    Check(protocol);
  }
  return 0;
}
