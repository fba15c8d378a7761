// The board's drop file reader on arbitrary bytes, in each of its three
// layouts. What must hold: it either refuses the file (DropFileError) or gives
// values inside their fields: a node and a time left within their ranges, a
// screen length of 1 to 255 lines or none, a socket handle only for a telnet
// caller, and a caller's name that is at most two lines' worth of bytes and
// holds no line end.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "door/drop_file.hpp"
#include "fuzz_check.hpp"

namespace {

using namespace vellum::door;

constexpr DropFileKind kKinds[] = {DropFileKind::kDoor32, DropFileKind::kDoorSys,
                                   DropFileKind::kDorinfo};
constexpr const char* kNames[] = {"DOOR32.SYS", "DOOR.SYS", "/bbs/node7/DORINFO7.DEF"};

void Check(const DropFile& drop) {
  FUZZ_CHECK(drop.node >= 0 && drop.node <= 65535);
  FUZZ_CHECK(!drop.seconds_left || *drop.seconds_left >= 0);
  FUZZ_CHECK(!drop.screen_lines || (*drop.screen_lines >= 1 && *drop.screen_lines <= 255));
  FUZZ_CHECK(drop.comm == CommType::kTelnet ? drop.socket_handle >= 0 : drop.socket_handle == -1);
  FUZZ_CHECK(drop.caller_name.size() <= 2 * 255 + 1);
  FUZZ_CHECK(drop.caller_name.find_first_of("\r\n") == std::string::npos);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider input(data, size);
  const std::size_t which = input.ConsumeIntegralInRange<std::size_t>(0, 2);
  const std::string bytes = input.ConsumeRemainingBytesAsString();
  try {
    Check(ParseDropFile(kKinds[which], bytes, kNames[which]));
  } catch (const DropFileError&) {
  }
  return 0;
}
