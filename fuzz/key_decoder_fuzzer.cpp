// The key decoder on an arbitrary stream of terminal input, decoded the way
// the terminal key source does it: one input, and for an ESC (or an 8-bit CSI
// or SS3) whatever follows at once. What must hold:
//  - an input that is not the start of a sequence is decoded on its own and
//    takes nothing of the input after it;
//  - ESC gives Esc only when nothing follows; a sequence gives no key at all,
//    and reading one stops after a bounded number of inputs, however long
//    the sequence claims to be;
//  - keys are characters or the extended keys the program knows, never mouse
//    events; a typed character comes out as the CP437 byte that shows as it;
//  - mouse reports give mouse keys on screen cells only, at most a press and
//    a release, or one turn of the wheel, for each report.
#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "fuzz_check.hpp"
#include "screen/key.hpp"
#include "screen/screen.hpp"
#include "terminal/key_decoder.hpp"
#include "text/cp437.hpp"

namespace {

using namespace vellum;
using terminal::RawInput;

constexpr char32_t kEsc = 0x1B;
constexpr char32_t kCsi8 = 0x9B;
constexpr char32_t kSs38 = 0x8F;
// Far more than any real key sequence: a decoder that reads further than this
// for one key is reading a runaway sequence to its end.
constexpr int kMostReadsForOneKey = 256;

RawInput NextRaw(FuzzedDataProvider& input) {
  // The bytes escape sequences are made of, so that sequences come often.
  static constexpr char32_t kSequenceChars[] = {kEsc, '[',  'O', ']', 'P', '_', '^',   'X',
                                                0x07, '\\', '0', '1', '9', ';', '?',   ' ',
                                                '/',  '~',  'A', 'H', 'M', 'q', kCsi8, kSs38};
  static constexpr int kKeyCodes[] = {
      terminal::key_code::kDown,   terminal::key_code::kUp,      terminal::key_code::kLeft,
      terminal::key_code::kRight,  terminal::key_code::kHome,    terminal::key_code::kEnd,
      terminal::key_code::kPgUp,   terminal::key_code::kPgDn,    terminal::key_code::kEnter,
      terminal::key_code::kF0 + 1, terminal::key_code::kF0 + 10, terminal::key_code::kF0 + 11,
      terminal::key_code::kMouse,  terminal::key_code::kResize,  terminal::key_code::kFind};
  switch (input.ConsumeIntegralInRange(0, 4)) {
    case 0:
      return RawInput::Char(input.PickValueInArray(kSequenceChars));
    case 1:
      return RawInput::Char(input.ConsumeIntegral<std::uint8_t>());
    case 2:
      return RawInput::Char(input.ConsumeIntegralInRange<char32_t>(0, 0x10FFFF));
    case 3:
      return RawInput::Code(input.PickValueInArray(kKeyCodes));
    default:
      return RawInput::Code(input.ConsumeIntegralInRange(0, 01000));
  }
}

// What follows at once: the rest of the fuzz input, until a chosen point
// where the terminal falls silent (nothing more within the escape delay).
class Following final : public terminal::FollowingInput {
 public:
  Following(FuzzedDataProvider& input, int until_silent) : input_(input), left_(until_silent) {}

  std::optional<RawInput> Next() override {
    if (left_ == 0 || input_.remaining_bytes() == 0) {
      silent_ = true;
      return std::nullopt;
    }
    --left_;
    ++reads_;
    last_ = NextRaw(input_);
    return last_;
  }
  void PutBack(RawInput raw) override {
    FUZZ_CHECK(!put_back_ && reads_ > 0 && raw == last_);
    put_back_ = raw;
  }

  int reads() const { return reads_; }
  bool went_silent() const { return silent_; }
  // What the decoder gave back, to be read first as the next key.
  std::optional<RawInput> put_back() const { return put_back_; }

 private:
  FuzzedDataProvider& input_;
  int left_;
  int reads_ = 0;
  bool silent_ = false;
  RawInput last_;
  std::optional<RawInput> put_back_;
};

bool IsKnownScanCode(std::uint8_t code) {
  namespace scan = screen::scan;
  static constexpr std::uint8_t kKnown[] = {scan::kHome,  scan::kUp,  scan::kPgUp, scan::kLeft,
                                            scan::kRight, scan::kEnd, scan::kDown, scan::kPgDn,
                                            scan::kIns,   scan::kDel};
  return (code >= scan::kF1 && code <= scan::kF10) ||
         std::find(std::begin(kKnown), std::end(kKnown), code) != std::end(kKnown);
}

bool StartsSequence(RawInput raw) {
  return !raw.is_key_code && (raw.value == kEsc || raw.value == kCsi8 || raw.value == kSs38);
}

// Typed characters that stand for a key rather than for their glyph.
bool IsKeyCharacter(char32_t c) {
  return c == '\r' || c == '\n' || c == '\t' || c == 0x08 || c == 0x7F || c == kEsc;
}

void CheckKey(RawInput first, const std::optional<screen::Key>& key) {
  if (!key) return;
  FUZZ_CHECK(!key->IsMouse());
  if (key->kind == screen::KeyKind::kExtended) FUZZ_CHECK(IsKnownScanCode(key->code));
  if (!first.is_key_code && key->IsChar() && !IsKeyCharacter(first.value))
    FUZZ_CHECK(text::Cp437ToUnicode(key->code) == first.value);
}

void DecodeStream(FuzzedDataProvider& input) {
  std::optional<RawInput> given_back;
  while (input.remaining_bytes() > 0 || given_back) {
    const int until_silent = input.ConsumeIntegralInRange(0, 300);
    const RawInput first = given_back ? *given_back : NextRaw(input);
    given_back.reset();
    Following following(input, until_silent);
    const std::optional<screen::Key> key = terminal::DecodeKey(first, following);
    CheckKey(first, key);
    FUZZ_CHECK(following.reads() <= kMostReadsForOneKey);
    if (!StartsSequence(first)) {
      FUZZ_CHECK(following.reads() == 0);
      FUZZ_CHECK(key == terminal::DecodeSingle(first));
    } else if (first.value == kEsc) {
      // Esc alone, Esc typed ahead of a key that is given back, or a
      // sequence that is dropped whole.
      const bool alone = following.reads() == 0 && following.went_silent();
      const bool ahead = following.reads() == 1 && following.put_back().has_value();
      FUZZ_CHECK(key ? key->IsChar(screen::ch::kEsc) && (alone || ahead)
                     : following.reads() > 0 && !following.put_back());
      given_back = following.put_back();
    } else {
      FUZZ_CHECK(!key);
    }
  }
}

void DecodeMouseReports(FuzzedDataProvider& input) {
  std::vector<terminal::MouseReport> reports(input.ConsumeIntegralInRange<std::size_t>(0, 8));
  for (terminal::MouseReport& report : reports) {
    report.button_state = input.ConsumeBool() ? input.ConsumeIntegralInRange<std::uint64_t>(0, 037)
                                              : input.ConsumeIntegral<std::uint64_t>();
    report.y = input.ConsumeIntegralInRange(-3, screen::Screen::kHeight + 3);
    report.x = input.ConsumeIntegralInRange(-3, screen::Screen::kWidth + 3);
  }
  const std::vector<screen::Key> keys = terminal::DecodeMouse(reports);
  FUZZ_CHECK(keys.size() <= 2 * reports.size());
  for (const screen::Key& key : keys) {
    FUZZ_CHECK(key.IsMouse());
    FUZZ_CHECK(key.row >= 0 && key.row < screen::Screen::kHeight);
    FUZZ_CHECK(key.col >= 0 && key.col < screen::Screen::kWidth);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider input(data, size);
  if (input.ConsumeBool()) {
    DecodeMouseReports(input);
  } else {
    DecodeStream(input);
  }
  return 0;
}
