// Archives that no Debian tool can make any more, written byte by byte for
// the catalogue builder's tests: zip members packed with the early methods
// (shrink, reduce, implode), an LHA archive and a RAR archive. Each packer
// writes only literals, the simplest stream its method allows, which every
// reader of the method must take; the layouts follow the formats' published
// notes (PKWARE's APPNOTE, the LHA header notes, RAR 2.x/3.x's technote).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace vellum::mkcat::testing {

inline std::uint32_t Crc32(std::string_view bytes) {
  std::uint32_t crc = 0xFFFFFFFFu;
  for (const char c : bytes) {
    crc ^= static_cast<std::uint8_t>(c);
    for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
  }
  return ~crc;
}

// CRC-16 as LHA uses it (polynomial 0xA001, reflected, from 0).
inline std::uint16_t Crc16(std::string_view bytes) {
  std::uint16_t crc = 0;
  for (const char c : bytes) {
    crc = static_cast<std::uint16_t>(crc ^ static_cast<std::uint8_t>(c));
    for (int bit = 0; bit < 8; ++bit) {
      crc = static_cast<std::uint16_t>((crc >> 1) ^ (0xA001u & (0u - (crc & 1u))));
    }
  }
  return crc;
}

inline void Put16(std::string& out, std::uint32_t value) {
  out.push_back(static_cast<char>(value & 0xFF));
  out.push_back(static_cast<char>((value >> 8) & 0xFF));
}
inline void Put32(std::string& out, std::uint32_t value) {
  Put16(out, value & 0xFFFF);
  Put16(out, value >> 16);
}

// Bits packed from the lowest bit of each byte up, as the zip methods read them.
class BitWriter {
 public:
  void Put(std::uint32_t value, int bits) {
    for (int i = 0; i < bits; ++i) {
      if (used_ == 0) bytes_.push_back('\0');
      if ((value >> i) & 1u) bytes_.back() = static_cast<char>(bytes_.back() | (1 << used_));
      used_ = (used_ + 1) % 8;
    }
  }
  const std::string& bytes() const { return bytes_; }

 private:
  std::string bytes_;
  int used_ = 0;
};

enum class ZipMethod : std::uint16_t { kShrink = 1, kReduce = 2, kImplode = 6 };

// Shrink: LZW with 9-bit codes to start; each byte its own code.
inline std::string Shrink(std::string_view text) {
  BitWriter bits;
  for (const char c : text) bits.Put(static_cast<std::uint8_t>(c), 9);
  return bits.bytes();
}

// Reduce (factor 1): 256 empty follower sets, then each byte as 8 bits; the
// escape byte 0x90 is written twice over as 0x90 0x00.
inline std::string Reduce(std::string_view text) {
  BitWriter bits;
  for (int set = 0; set < 256; ++set) bits.Put(0, 6);
  for (const char c : text) {
    bits.Put(static_cast<std::uint8_t>(c), 8);
    if (static_cast<std::uint8_t>(c) == 0x90) bits.Put(0, 8);
  }
  return bits.bytes();
}

// Implode (4K window, no literal tree): the length and distance trees, each
// of 64 codes 6 bits long, then each byte as a 1 bit and its 8 bits.
inline std::string Implode(std::string_view text) {
  std::string out;
  for (int tree = 0; tree < 2; ++tree) out += std::string("\x03\xF5\xF5\xF5\xF5", 5);
  BitWriter bits;
  for (const char c : text) {
    bits.Put(1, 1);
    bits.Put(static_cast<std::uint8_t>(c), 8);
  }
  return out + bits.bytes();
}

// A zip archive of one member `name` holding `text`, packed with `method`.
inline std::string OldZip(const std::string& name, std::string_view text, ZipMethod method) {
  const std::string packed = method == ZipMethod::kShrink   ? Shrink(text)
                             : method == ZipMethod::kReduce ? Reduce(text)
                                                            : Implode(text);
  const auto crc = Crc32(text);
  const auto method_number = static_cast<std::uint16_t>(method);
  const auto common = [&](std::string& out) {
    Put16(out, 10);  // version needed: 1.0
    Put16(out, 0);   // flags
    Put16(out, method_number);
    Put16(out, 0x6000);  // 12:00
    Put16(out, 0x1A21);  // 1993-01-01
    Put32(out, crc);
    Put32(out, static_cast<std::uint32_t>(packed.size()));
    Put32(out, static_cast<std::uint32_t>(text.size()));
    Put16(out, static_cast<std::uint32_t>(name.size()));
    Put16(out, 0);  // extra field
  };
  std::string zip = "PK\x03\x04";
  common(zip);
  zip += name + packed;
  const auto directory_at = static_cast<std::uint32_t>(zip.size());
  std::string directory = "PK\x01\x02";
  Put16(directory, 10);  // made by: MS-DOS, 1.0
  common(directory);
  Put16(directory, 0);  // comment
  Put16(directory, 0);  // disk
  Put16(directory, 0);  // internal attributes
  Put32(directory, 0);  // external attributes
  Put32(directory, 0);  // the local header's offset
  directory += name;
  zip += directory;
  zip += "PK\x05\x06";
  Put32(zip, 0);  // disk numbers
  Put16(zip, 1);
  Put16(zip, 1);
  Put32(zip, static_cast<std::uint32_t>(directory.size()));
  Put32(zip, directory_at);
  Put16(zip, 0);
  return zip;
}

// An LHA archive (level-0 headers, method -lh0-, stored) of `members`.
inline std::string Lha(std::initializer_list<std::pair<std::string, std::string>> members) {
  std::string archive;
  for (const auto& [name, text] : members) {
    std::string header = "-lh0-";
    Put32(header, static_cast<std::uint32_t>(text.size()));
    Put32(header, static_cast<std::uint32_t>(text.size()));
    Put32(header, 0x1A216000);  // DOS time and date
    header.push_back('\x20');   // attribute: archive
    header.push_back('\0');     // header level 0
    header.push_back(static_cast<char>(name.size()));
    header += name;
    Put16(header, Crc16(text));
    std::uint8_t sum = 0;
    for (const char c : header) sum = static_cast<std::uint8_t>(sum + static_cast<std::uint8_t>(c));
    archive.push_back(static_cast<char>(header.size()));
    archive.push_back(static_cast<char>(sum));
    archive += header + text;
  }
  archive.push_back('\0');
  return archive;
}

// A RAR (2.x/3.x format) archive of `members`, stored (method 0x30).
inline std::string Rar(std::initializer_list<std::pair<std::string, std::string>> members) {
  const auto block = [](std::uint8_t type, std::uint16_t flags, const std::string& body) {
    std::string head;
    head.push_back(static_cast<char>(type));
    Put16(head, flags);
    Put16(head, static_cast<std::uint32_t>(body.size() + 7));
    head += body;
    std::string out;
    Put16(out, Crc32(head) & 0xFFFF);
    return out + head;
  };
  std::string archive("Rar!\x1A\x07\x00", 7);
  archive += block(0x73, 0, std::string(6, '\0'));
  for (const auto& [name, text] : members) {
    std::string body;
    Put32(body, static_cast<std::uint32_t>(text.size()));  // packed size
    Put32(body, static_cast<std::uint32_t>(text.size()));  // unpacked size
    body.push_back('\0');                                  // host: MS-DOS
    Put32(body, Crc32(text));
    Put32(body, 0x1A216000);  // DOS time and date
    body.push_back('\x14');   // version 2.0 to unpack
    body.push_back('\x30');   // stored
    Put16(body, static_cast<std::uint32_t>(name.size()));
    Put32(body, 0x20);  // attributes
    body += name;
    archive += block(0x74, 0x8000, body) + text;
  }
  archive += block(0x7B, 0x4000, "");
  return archive;
}

}  // namespace vellum::mkcat::testing
