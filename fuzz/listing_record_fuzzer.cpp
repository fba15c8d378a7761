// The record reader on arbitrary bytes and lengths:
//  - FromBytes keeps the bytes it was given, in place, and fills up with NULs;
//    AsString gives back all 82 bytes, which read back as the same record;
//  - RecordCount is the length over 82 rounded half to even, counted here in
//    whole numbers, and "Overflow" exactly when that passes 32767;
//  - DisplayForm drops the bytes in columns 23 and 32 and nothing else.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "catalogue/listing_record.hpp"
#include "fuzz_check.hpp"
#include "platform/fatal_error.hpp"

namespace {

using namespace vellum::catalogue;
using namespace vellum::format;

void CheckFromBytes(std::string_view bytes) {
  const ListingRecord record = ListingRecord::FromBytes(bytes);
  const std::string whole = record.AsString();
  FUZZ_CHECK(whole.size() == static_cast<std::size_t>(kRecordSize));
  for (std::size_t i = 0; i < whole.size(); ++i)
    FUZZ_CHECK(whole[i] == (i < bytes.size() ? bytes[i] : '\0'));
  FUZZ_CHECK(record.text() == std::string_view(whole).substr(0, kTextSize));
  FUZZ_CHECK(ListingRecord::FromBytes(whole).AsString() == whole);
}

// Nearest whole number of records, an exact half (41 bytes over) to the even one.
std::uint64_t ExpectedCount(std::uint64_t length) {
  const std::uint64_t whole = length / kRecordSize;
  const std::uint64_t rest = length % kRecordSize;
  if (rest > kRecordSize / 2 || (rest == kRecordSize / 2 && whole % 2 == 1)) return whole + 1;
  return whole;
}

void CheckRecordCount(std::uint64_t length) {
  const std::uint64_t expected = ExpectedCount(length);
  try {
    const std::int16_t count = RecordCount(length);
    FUZZ_CHECK(expected <= 32767 && static_cast<std::uint64_t>(count) == expected);
  } catch (const vellum::platform::FatalError& e) {
    FUZZ_CHECK(expected > 32767 && e.message() == vellum::platform::msg::kOverflow);
  }
}

void CheckDisplayForm(std::string_view text) {
  std::string expected;
  for (std::size_t i = 0; i < text.size(); ++i)
    if (i != 22 && i != 31) expected += text[i];
  FUZZ_CHECK(DisplayForm(text) == expected);
  if (text.size() == static_cast<std::size_t>(kTextSize))
    FUZZ_CHECK(expected.size() == static_cast<std::size_t>(kDisplayWidth));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider input(data, size);
  // Lengths near the overflow edge are the interesting ones; any length may come.
  const auto length = input.ConsumeBool()
                          ? input.ConsumeIntegralInRange<std::uint64_t>(2686800, 2687000)
                          : input.ConsumeIntegral<std::uint64_t>();
  CheckRecordCount(length);
  CheckRecordCount(length % (1u << 22));
  const std::string bytes = input.ConsumeRemainingBytesAsString();
  CheckFromBytes(bytes);
  CheckDisplayForm(bytes);
  CheckDisplayForm(std::string_view(bytes).substr(0, kTextSize));
  return 0;
}
