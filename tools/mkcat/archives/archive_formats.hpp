// The archive formats whose own descriptions are read, one row each:
//
//   ZIP                      zlib for a plain zip (plain_zip.hpp), else
//                            libarchive, in this process; the room's own
//                            unreducer, then Info-ZIP unzip, for what
//                            libarchive cannot read (the shrink, reduce and
//                            implode methods of early archives)
//   LZH/LHA, RAR, CAB        libarchive (LZH names read as Latin-1 or UTF-16)
//   7z                       libarchive; 7-Zip (Debian package p7zip-full) for
//                            what libarchive cannot read
//   ARJ                      arj (Debian package arj)
//   ARC                      nomarch (Debian package nomarch)
//
// An archive is known by its name's suffix and then by its first bytes. A
// new format is one row of the table (archive_formats.cpp) and its reader.
#pragma once

#include <span>
#include <string_view>

#include "archives/archive_tools.hpp"
#include "base/file_reader.hpp"

namespace vellum::mkcat {

struct ArchiveFormat {
  std::string_view name;      // "ZIP", "7z": for the summary
  std::string_view suffixes;  // the names' endings, between blanks: ".LZH .LHA", in any case
  // Whether the archive's first bytes (up to 8, at least 4) are the format's.
  bool (*magic)(std::string_view head);
  // The description of the archive `file`: read where it lies, or handed
  // to a program as file.Descriptor().
  ArchiveDescription (*read)(FileReader& file, ArchiveTools& tools, const ArchiveFormat& format);
  // The program that reads it (or reads what libarchive cannot), and the
  // Debian package that has it; empty when none is needed.
  std::string_view tool = {};
  std::string_view package = {};
};

std::span<const ArchiveFormat> ArchiveFormats();

// The format whose suffix ends `name` (a longer name than the suffix);
// nullptr for any other name.
const ArchiveFormat* ArchiveFormatOf(std::string_view name);

}  // namespace vellum::mkcat
