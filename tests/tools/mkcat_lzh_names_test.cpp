// LZH archives whose members' names are in any character set: CP932, as
// Japanese packers wrote them, the PC's CP437, Latin-1, or UTF-16 names of
// a level 2 header. Their FILE_ID.DIZ is read whatever the other names are
// and whatever the tool's own locale. The archives are written in the test
// (stored members, level 0 and 2 headers, their CRC-16s).
#include <gtest/gtest.h>
#include <locale.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <string>
#include <vector>

#include "archives/archive_descriptions.hpp"

namespace vellum::mkcat {
namespace {

std::uint16_t Crc16(const std::string& bytes) {
  std::uint16_t crc = 0;
  for (unsigned char c : bytes) {
    crc ^= c;
    for (int i = 0; i < 8; ++i)
      crc = static_cast<std::uint16_t>(crc & 1 ? (crc >> 1) ^ 0xA001 : crc >> 1);
  }
  return crc;
}

std::string Le(std::uint32_t value, int bytes) {
  std::string out;
  for (int i = 0; i < bytes; ++i) out += static_cast<char>(value >> (8 * i));
  return out;
}

// A stored member under a level 0 header: its name as the bytes given.
std::string Level0Member(const std::string& name, const std::string& data) {
  std::string header = "-lh0-" + Le(static_cast<std::uint32_t>(data.size()), 4) +
                       Le(static_cast<std::uint32_t>(data.size()), 4) + Le(0x3A6F6000, 4) + '\x20' +
                       '\x00' + static_cast<char>(name.size()) + name + Le(Crc16(data), 2);
  unsigned sum = 0;
  for (unsigned char c : header) sum += c;
  return static_cast<char>(header.size()) + std::string(1, static_cast<char>(sum & 0xFF)) + header +
         data;
}

// A stored member under a level 2 header: its name in an extended header
// (0x01, or 0x44 for a name in UTF-16) after the header's own CRC-16 (0x00),
// as lha writes them.
std::string Level2Member(const std::string& name, const std::string& data, char type = '\x01') {
  const auto size = static_cast<std::uint32_t>(data.size());
  std::string header = Le(0, 2) + "-lh0-" + Le(size, 4) + Le(size, 4) + Le(0x4D800000, 4) + '\x20' +
                       '\x02' + Le(Crc16(data), 2) + 'U' + Le(5, 2);
  const auto crc_at = header.size() + 1;
  header += '\x00' + Le(0, 2) + Le(static_cast<std::uint32_t>(name.size() + 3), 2);
  header += type + name + Le(0, 2);
  const auto total = Le(static_cast<std::uint32_t>(header.size()), 2);
  header.replace(0, 2, total);
  header.replace(crc_at, 2, Le(Crc16(header), 2));
  return header + data;
}

class Memory {
 public:
  explicit Memory(const std::string& bytes) : fd_(::memfd_create("lzh", MFD_CLOEXEC)) {
    EXPECT_EQ(::write(fd_, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  }
  ~Memory() { ::close(fd_); }
  int fd() const { return fd_; }

 private:
  int fd_;
};

TEST(MkcatLzhNamesTest, FileIdDizIsReadWhateverTheOtherMembersNamesAreWritten) {
  const std::string diz = "Tool from a Japanese board\r\n";
  const struct {
    const char* what;
    std::string name;
  } cases[] = {
      {"CP932", "\x8A\xBF\x8E\x9A.TXT"},       {"CP437", "INST\x84LLN.TXT"},
      {"Latin-1", "INST\xE4LLN.TXT"},          {"UTF-8", "\xE6\xBC\xA2\xE5\xAD\x97.TXT"},
      {"bytes of no set", "\xFF\xFE\x81.TXT"},
  };
  // The tool runs in the C locale, as it does without a LANG.
  ::setlocale(LC_ALL, "C");
  for (const auto& c : cases) {
    for (int level : {0, 2}) {
      const auto member = [&](const std::string& name, const std::string& data) {
        return level == 0 ? Level0Member(name, data) : Level2Member(name, data);
      };
      const auto archive = member(c.name, "other\r\n") + member("FILE_ID.DIZ", diz) + '\0';
      Memory file(archive);
      ArchiveDescriptionReader reader("");
      const auto read = reader.Read(file.fd(), "A.LZH");
      EXPECT_EQ(read.outcome, ArchiveDescription::Outcome::kFound)
          << c.what << ", level " << level << ": " << read.reason;
      EXPECT_EQ(read.text, diz) << c.what << ", level " << level;
    }
  }
  // A name in UTF-16, which libarchive can make only into a locale's set.
  const std::string utf16_name("\x22\x6F\x57\x5B.\0T\0X\0T\0", 12);
  Memory file(Level2Member(utf16_name, "other\r\n", '\x44') + Level2Member("FILE_ID.DIZ", diz) +
              '\0');
  ArchiveDescriptionReader reader("");
  const auto read = reader.Read(file.fd(), "A.LZH");
  EXPECT_EQ(read.text, diz) << "UTF-16: " << read.reason;
}

}  // namespace
}  // namespace vellum::mkcat
