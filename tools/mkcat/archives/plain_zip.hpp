// A plain zip's FILE_ID.DIZ or DESC.SDI read with zlib alone: most archives
// of a disc are one disc, no zip64, no encryption, stored or deflated
// members whose local headers agree with the central directory. For those
// the answer is what libarchive gives, read without its set-up and its
// conversion of every member's date (a mktime under a lock that every
// thread shares). Anything else is left to libarchive.
#pragma once

#include <optional>

#include "archives/archive_tools.hpp"
#include "base/file_reader.hpp"

namespace vellum::mkcat {

// The description of the zip `file` when it is a plain zip whose description reads whole or up
// to kMaxMemberBytes: kFound, or kNone when it has neither member. nullopt
// when it is no plain zip, or anything about it is damaged: libarchive is
// then asked, and says why.
std::optional<ArchiveDescription> ReadPlainZip(FileReader& file);

}  // namespace vellum::mkcat
