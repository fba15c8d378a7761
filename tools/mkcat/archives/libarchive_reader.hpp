// Reading an archive's FILE_ID.DIZ or DESC.SDI in this process with
// libarchive, for the formats it reads. It looks at no more than
// kMaxMembersLooked members and, in solid formats, unpacks no more than
// kMaxBytesPassed to reach the member. libarchive reads through the file's
// ReadAt, at an offset of its own, only the bytes it asks for.
#pragma once

#include "archives/archive_tools.hpp"
#include "base/file_reader.hpp"

struct archive;

namespace vellum::mkcat {

// Sets libarchive up for one format (archive_read_support_format_zip ...).
using LibarchiveSupport = int (*)(archive* a);

// Whether a member that is passed over is unpacked all the same: a solid
// archive's members are one stream.
enum class Solid { kNo, kYes };

// The description of the archive `file`; kUnreadable with libarchive's
// words when it cannot read the archive or the member.
ArchiveDescription ReadWithLibarchive(FileReader& file, LibarchiveSupport support, Solid solid);

// A zip as libarchive reads it, from its central directory.
ArchiveDescription ReadZipWithLibarchive(FileReader& file);

}  // namespace vellum::mkcat
