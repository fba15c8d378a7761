/*
 * Turns a failure into an exception that carries a message, a module name and an address, and
 * turns that exception into the report's text. Module and address are worked out from the source
 * location in the constructor, so the report only joins stored strings. System errors come in
 * through FailWithErrno, which looks up their message first.
 */
#include "platform/fatal_error.hpp"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "text/letter_case.hpp"

namespace vellum::platform {
namespace {

// "src/catalogue/index.cpp" -> "CATALOGU": the library the step lives in.
std::string ModuleName(std::string_view file) {
  std::string_view folder = file;
  // The last "src/" counts, so "/src/app/src/text/a.cpp" still gives "text".
  if (auto src = folder.rfind("src/"); src != std::string_view::npos) {
    folder.remove_prefix(src + 4);
    folder = folder.substr(0, folder.find('/'));
  } else if (auto slash = folder.rfind('/'); slash != std::string_view::npos) {
    // Without "src/" in the path, the file's own name serves as the module.
    folder.remove_prefix(slash + 1);
  }
  std::string name = text::UpperCase(folder.substr(0, 8));
  // Cut to 8 above and padded to 8 here, so the report's field keeps its width: "text" becomes
  // "TEXT" and four blanks.
  name.resize(8, ' ');
  return name;
}

// A stable address for one step: a 16-bit hash of the file's base name, and
// the line number.
std::string Address(const SourceLocation& where) {
  std::string_view file = where.file_name();
  // Without its folders the file hashes alike wherever the tree is built; files that share a base
  // name share the hash.
  if (auto slash = file.rfind('/'); slash != std::string_view::npos) file.remove_prefix(slash + 1);
  unsigned hash = 0;
  // "ab" gives 97 * 31 + 98 = 3105, printed as 0C21.
  for (char c : file) hash = (hash * 31u + static_cast<unsigned char>(c)) & 0xFFFFu;
  char text[16];
  // Both halves are masked to 16 bits, so the text is 9 characters and a NUL, within the buffer.
  std::snprintf(text, sizeof text, "%04X:%04X", hash, where.line() & 0xFFFFu);
  return text;
}

}  // namespace

FatalError::FatalError(std::string_view message, SourceLocation where)
    : std::runtime_error(std::string(message)),
      message_(message),
      module_(ModuleName(where.file_name())),
      address_(Address(where)) {}

std::string_view MessageForErrno(int error_no) {
  switch (error_no) {
    case ENOENT:
      return msg::kFileNotFound;
    case ENOTDIR:
      return msg::kPathNotFound;
    case EACCES:
    case EPERM:
    case EROFS:
      return msg::kPermissionDenied;
    case EISDIR:
    case EBUSY:
    case ETXTBSY:
    case ELOOP:
    case EEXIST:
      return msg::kPathFileAccessError;
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
      return msg::kDiskFull;
    case EIO:
      return msg::kDeviceIoError;
    case ENXIO:
    case ENODEV:
      return msg::kDeviceUnavailable;
    case ENOMEDIUM:
      return msg::kDiskNotReady;
    case EMEDIUMTYPE:
      return msg::kDiskMediaError;
    case ENAMETOOLONG:
    case EINVAL:
      return msg::kBadFileName;
    case EMFILE:
    case ENFILE:
    case EBADF:
      return msg::kBadFileNameOrNumber;
    case ENOMEM:
      return msg::kOutOfMemory;
    case ETIMEDOUT:
      return msg::kDeviceTimeout;
    // Numbers without a case of their own still get a message, so the report is never left without
    // one.
    default:
      return msg::kUnprintableError;
  }
}

void FailWithErrno(int error_no, SourceLocation where) {
  // `where` is passed on explicitly; the default would give this line as the address of every
  // system error.
  throw FatalError(MessageForErrno(error_no), where);
}

std::string FormatFatalReport(const FatalError& error) {
  return "\r\n" + error.message() + " in module " + error.module() + " at address " +
         error.address() + "\r\n";
}

}  // namespace vellum::platform
