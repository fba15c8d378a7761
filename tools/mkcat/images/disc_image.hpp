// A disc image read in place, without mounting: an ISO 9660 file system
// (levels 1 to 3) in an .iso file of 2048-byte sectors, in a raw .bin of
// 2352-byte sectors (MODE1 or MODE2 form 1), in the first data track of
// a cue sheet's BIN, or in a Nero .nrg image (through libcdio). Names are
// the Rock Ridge ones where the image has them, else Joliet's, else the ISO
// names without their version. The file system is read by the tool itself
// (iso9660.hpp): any directory or file on its own, as the walk needs, by
// where its record says it lies, where a streaming reader would read the
// whole image in order and keep every name of it.
//
// A cut-short or damaged image gives what can be read: a folder whose
// directory cannot be read is an UnreadableFolder, a file whose data lies
// past the image's end carries its damage, and the rest is read as usual.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>

#include "discs/disc_source.hpp"

namespace vellum::mkcat {

// The largest file of an image handed to a program that reads it through a
// descriptor: its bytes are copied into memory (a sealed memfd) for the
// time it is read. Readers in this process read it in place.
inline constexpr std::uint64_t kMaxImageFileBytes = 256ull * 1024 * 1024;

// Opens the disc given on the command line: a folder (the disc's root, as
// mounted or copied, discs::OpenTree) or an image file (ISO 9660, a cue
// sheet with its BIN, a BIN alone, a .toc sheet, a Nero image). Throws
// BuildError.
std::unique_ptr<DiscSource> OpenDisc(const std::filesystem::path& path);

// Throws BuildError when `image` holds no ISO 9660 file system this can read.
std::unique_ptr<DiscSource> OpenDiscImage(const std::filesystem::path& image);

// The file that holds the image's sectors: the BIN a cue sheet names
// (beside it, by its base name), else `image` itself. Throws BuildError for
// a cue sheet without a data track.
std::filesystem::path ImageDataFile(const std::filesystem::path& image);

}  // namespace vellum::mkcat
