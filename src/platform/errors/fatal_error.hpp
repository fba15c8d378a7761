// The one fatal-error path. A step that meets a failure the program cannot go
// on from throws FatalError with the message text the design gives for it;
// the top of main catches it, restores the terminal, removes the scratch
// directory, writes the report and exits with status 1.
//
// The report's form: CR LF, the message, " in module ", the module name in a
// field of 8, " at address ", the failing step as XXXX:XXXX, CR LF. The module
// is the library that failed; the address is a hash of the source file and
// its line, so one step always reports the same address.
#pragma once

#include <source_location>
#include <stdexcept>
#include <string>
#include <string_view>
#if !defined(__cpp_lib_source_location)
#include <experimental/source_location>
#endif

namespace vellum::platform {

// std::source_location needs a compiler builtin that clang gained only in
// version 15; the fuzz build uses Debian's clang 14, which has the older
// builtins the experimental form is made of.
#if defined(__cpp_lib_source_location)
using SourceLocation = std::source_location;
#else
using SourceLocation = std::experimental::source_location;
#endif

namespace msg {
inline constexpr std::string_view kIllegalFunctionCall = "Illegal function call";
inline constexpr std::string_view kOverflow = "Overflow";
inline constexpr std::string_view kOutOfMemory = "Out of memory";
inline constexpr std::string_view kDeviceTimeout = "Device timeout";
inline constexpr std::string_view kDeviceFault = "Device fault";
inline constexpr std::string_view kOutOfPaper = "Out of paper";
inline constexpr std::string_view kBadFileNameOrNumber = "Bad file name or number";
inline constexpr std::string_view kFileNotFound = "File not found";
inline constexpr std::string_view kFileAlreadyOpen = "File already open";
inline constexpr std::string_view kDeviceIoError = "Device I/O error";
inline constexpr std::string_view kDiskFull = "Disk full";
inline constexpr std::string_view kInputPastEnd = "Input past end of file";
inline constexpr std::string_view kBadRecordNumber = "Bad record number";
inline constexpr std::string_view kBadFileName = "Bad file name";
inline constexpr std::string_view kDeviceUnavailable = "Device unavailable";
inline constexpr std::string_view kPermissionDenied = "Permission denied";
inline constexpr std::string_view kDiskNotReady = "Disk not ready";
inline constexpr std::string_view kDiskMediaError = "Disk-media error";
inline constexpr std::string_view kPathFileAccessError = "Path/File access error";
inline constexpr std::string_view kPathNotFound = "Path not found";
inline constexpr std::string_view kUnprintableError = "Unprintable error";
}  // namespace msg

class FatalError : public std::runtime_error {
 public:
  explicit FatalError(std::string_view message, SourceLocation where = SourceLocation::current());

  const std::string& message() const { return message_; }
  const std::string& module() const { return module_; }    // 8 characters
  const std::string& address() const { return address_; }  // "XXXX:XXXX"

 private:
  std::string message_;
  std::string module_;
  std::string address_;
};

// The message text for an OS error number (errno), as the design names it.
std::string_view MessageForErrno(int error_no);

// Throws FatalError with MessageForErrno(error_no).
[[noreturn]] void FailWithErrno(int error_no, SourceLocation where = SourceLocation::current());

// The report's text, CR LF included: "\r\n" + message + " in module " ...
std::string FormatFatalReport(const FatalError& error);

}  // namespace vellum::platform
