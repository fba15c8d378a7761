// Reading an archive's FILE_ID.DIZ or DESC.SDI in this process with
// libarchive, for the formats it reads. It looks at no more than
// kMaxMembersLooked members and, in solid formats, unpacks no more than
// kMaxBytesPassed to reach the member. libarchive reads through pread at an
// offset of its own: the caller's descriptor keeps its offset.
#pragma once

#include "archives/archive_tools.hpp"

struct archive;

namespace vellum::mkcat {

// Sets libarchive up for one format (archive_read_support_format_zip ...).
using LibarchiveSupport = int (*)(archive* a);

// Whether a member that is passed over is unpacked all the same: a solid
// archive's members are one stream.
enum class Solid { kNo, kYes };

// The description of the archive open on `fd` (read-only and seekable);
// kUnreadable with libarchive's words when it cannot read the archive or
// the member.
ArchiveDescription ReadWithLibarchive(int fd, LibarchiveSupport support, Solid solid);

// A zip as libarchive reads it, from its central directory.
ArchiveDescription ReadZipWithLibarchive(int fd);

}  // namespace vellum::mkcat
