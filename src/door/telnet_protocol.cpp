#include "door/telnet_protocol.hpp"

#include <algorithm>
#include <new>

#include <libtelnet.h>

namespace vellum::door {
namespace {

constexpr unsigned char kOptBinary = TELNET_TELOPT_BINARY, kOptEcho = TELNET_TELOPT_ECHO,
                        kOptSga = TELNET_TELOPT_SGA, kOptTtype = TELNET_TELOPT_TTYPE,
                        kOptNaws = TELNET_TELOPT_NAWS;

const telnet_telopt_t kOptions[] = {
    {TELNET_TELOPT_ECHO, TELNET_WILL, TELNET_DONT}, {TELNET_TELOPT_SGA, TELNET_WILL, TELNET_DO},
    {TELNET_TELOPT_BINARY, TELNET_WILL, TELNET_DO}, {TELNET_TELOPT_NAWS, TELNET_WONT, TELNET_DO},
    {TELNET_TELOPT_TTYPE, TELNET_WONT, TELNET_DO},  {-1, 0, 0},
};

std::string TakenType(const char* name) {
  std::string type;
  for (const char* p = name; *p != '\0'; ++p) {
    const char c = *p >= 'A' && *p <= 'Z' ? static_cast<char>(*p + 32) : *p;
    const bool ok = (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' || c == '+' ||
                    c == '-' || c == '_';
    if (!ok || type.size() == TelnetProtocol::kMaxTypeLength) return {};
    type.push_back(c);
  }
  return type;
}

// Where the caller's stream stands, as libtelnet parses it (RFC 854): kept
// here to measure subnegotiations, since libtelnet hands whatever passes its
// 16 KiB buffer on as data, with only a warning (whose error code Debian's
// libtelnet 0.21 leaves unset), and to see a WONT that answers our DO, for
// which libtelnet reports nothing.
enum class Stage { kData, kIac, kOption, kSbOption, kSb, kSbIac };

}  // namespace

struct TelnetProtocol::Parser {
  telnet_t* telnet = nullptr;
  Stage stage = Stage::kData;
  unsigned char verb = 0;
  std::size_t sb_bytes = 0;
  // A refusal of what we asked for.
  bool naws_refused = false;
  bool ttype_refused = false;

  ~Parser() {
    if (telnet != nullptr) telnet_free(telnet);
  }
  // False once `byte` would make a subnegotiation longer than we take.
  bool Step(unsigned char byte);
};

bool TelnetProtocol::Parser::Step(unsigned char byte) {
  switch (stage) {
    case Stage::kData:
      if (byte == TELNET_IAC) stage = Stage::kIac;
      return true;
    case Stage::kIac:
      verb = byte;
      if (byte == TELNET_WILL || byte == TELNET_WONT || byte == TELNET_DO || byte == TELNET_DONT)
        stage = Stage::kOption;
      else if (byte == TELNET_SB)
        stage = Stage::kSbOption;
      else
        stage = Stage::kData;
      return true;
    case Stage::kOption:
      naws_refused = naws_refused || (verb == TELNET_WONT && byte == kOptNaws);
      ttype_refused = ttype_refused || (verb == TELNET_WONT && byte == kOptTtype);
      stage = Stage::kData;
      return true;
    case Stage::kSbOption:
      stage = Stage::kSb;
      sb_bytes = 0;
      return true;
    case Stage::kSb:
      if (byte == TELNET_IAC) {
        stage = Stage::kSbIac;
        return true;
      }
      return ++sb_bytes <= kMaxSubnegotiationBytes;
    case Stage::kSbIac:
      if (byte == TELNET_SE) {
        stage = Stage::kData;
      } else if (byte == TELNET_IAC) {
        stage = Stage::kSb;
        return ++sb_bytes <= kMaxSubnegotiationBytes;
      } else {
        // libtelnet ends the subnegotiation there and reads the byte as a
        // command after IAC.
        stage = Stage::kIac;
        return Step(byte);
      }
      return true;
  }
  return true;
}

struct TelnetProtocol::Events {
  static void On(telnet_t*, telnet_event_t* event, void* self) {
    Handle(*static_cast<TelnetProtocol*>(self), *event);
  }
  static void Handle(TelnetProtocol& p, const telnet_event_t& event);
};

void TelnetProtocol::Events::Handle(TelnetProtocol& p, const telnet_event_t& event) {
  switch (event.type) {
    case TELNET_EV_DATA:
      p.TakeData({event.data.buffer, event.data.size});
      break;
    case TELNET_EV_SEND:
      p.to_caller_.append(event.data.buffer, event.data.size);
      break;
    case TELNET_EV_WILL:
      if (event.neg.telopt == kOptTtype) telnet_ttype_send(p.parser_->telnet);
      break;
    case TELNET_EV_SUBNEGOTIATION:
      if (event.sub.telopt == kOptNaws) p.TakeWindowSize({event.sub.buffer, event.sub.size});
      break;
    case TELNET_EV_TTYPE:
      if (event.ttype.cmd == TELNET_TTYPE_IS) {
        p.caller_type_ = TakenType(event.ttype.name);
        p.type_settled_ = true;
      }
      break;
    case TELNET_EV_ERROR:
      p.broken_ = true;
      break;
    default:
      break;
  }
}

TelnetProtocol::TelnetProtocol() : parser_(std::make_unique<Parser>()) {
  parser_->telnet = telnet_init(kOptions, &Events::On, 0, this);
  if (parser_->telnet == nullptr) throw std::bad_alloc();
}

TelnetProtocol::~TelnetProtocol() = default;

void TelnetProtocol::Offer() {
  telnet_t* telnet = parser_->telnet;
  telnet_negotiate(telnet, TELNET_WILL, kOptEcho);
  telnet_negotiate(telnet, TELNET_WILL, kOptSga);
  telnet_negotiate(telnet, TELNET_DO, kOptSga);
  telnet_negotiate(telnet, TELNET_WILL, kOptBinary);
  telnet_negotiate(telnet, TELNET_DO, kOptBinary);
  telnet_negotiate(telnet, TELNET_DO, kOptNaws);
  telnet_negotiate(telnet, TELNET_DO, kOptTtype);
}

std::size_t TelnetProtocol::CallerRoom() const {
  if (broken_) return 0;
  // The viewer's output stops at kToCallerCap: what lies beyond is replies
  // the caller has not taken.
  if (to_caller_.size() >= kToCallerCap + kRepliesCap) return 0;
  return kToViewerCap - std::min(kToViewerCap, to_viewer_.size());
}

void TelnetProtocol::FromCaller(std::string_view bytes) {
  if (broken_) return;
  std::size_t taken = 0;
  while (taken < bytes.size() && parser_->Step(static_cast<unsigned char>(bytes[taken]))) ++taken;
  Feed(bytes.substr(0, taken));
  if (taken < bytes.size()) broken_ = true;
  type_settled_ = type_settled_ || parser_->ttype_refused;
  size_settled_ = size_settled_ || parser_->naws_refused;
}

void TelnetProtocol::Feed(std::string_view bytes) {
  if (!bytes.empty()) telnet_recv(parser_->telnet, bytes.data(), bytes.size());
}

std::size_t TelnetProtocol::ViewerRoom() const {
  return kToCallerCap - std::min(kToCallerCap, to_caller_.size());
}

void TelnetProtocol::FromViewer(std::string_view bytes) {
  if (!bytes.empty()) telnet_send(parser_->telnet, bytes.data(), bytes.size());
}

std::optional<WindowSize> TelnetProtocol::TakeWindowChange() {
  if (!window_changed_) return std::nullopt;
  window_changed_ = false;
  return window_;
}

// A telnet client ends a line with CR LF or CR NUL (RFC 854), some send a
// lone CR: each is one CR, the viewer's Enter.
void TelnetProtocol::TakeData(std::string_view bytes) {
  if (broken_) return;
  for (const char c : bytes) {
    if (last_was_cr_ && (c == '\n' || c == '\0')) {
      last_was_cr_ = false;
      continue;
    }
    last_was_cr_ = c == '\r';
    to_viewer_.push_back(c);
  }
}

void TelnetProtocol::TakeWindowSize(std::string_view bytes) {
  if (bytes.size() != 4) return;
  const auto byte = [bytes](std::size_t i) { return static_cast<unsigned char>(bytes[i]); };
  const int cols = byte(0) * 256 + byte(1), rows = byte(2) * 256 + byte(3);
  size_settled_ = true;
  // 0 means "not known" (RFC 1073).
  if (cols == 0 || rows == 0) return;
  const WindowSize taken{std::min(cols, kMaxWindowCols), std::min(rows, kMaxWindowRows)};
  window_reported_ = true;
  if (taken == window_) return;
  window_ = taken;
  window_changed_ = true;
}

}  // namespace vellum::door
