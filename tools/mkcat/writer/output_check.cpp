/*
 * Refuses a build whose archive or report would overwrite what it reads, or each other, by
 * throwing OutputIsInput at the first clash. Files are compared by identity, not by spelling, so
 * links and different paths to one file are recognised. A disc that is a folder is protected as a
 * whole tree, while an image is protected file by file. Nothing is written here, so the check has
 * to come before the first output is made.
 */
#include "writer/output_check.hpp"

#include <sys/stat.h>

#include <optional>
#include <string>
#include <vector>

#include "images/disc_image.hpp"
#include "writer/archive_writer.hpp"

namespace fs = std::filesystem;

namespace vellum::mkcat {
namespace {

// Both numbers are needed, as an inode number is unique only within its own device.
struct FileId {
  dev_t device = 0;
  ino_t inode = 0;
  bool operator==(const FileId&) const = default;
};

// The file at `path`, links followed, as the write would follow them;
// nothing when there is none yet.
std::optional<FileId> IdOf(const fs::path& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return std::nullopt;
  return FileId{st.st_dev, st.st_ino};
}

// Whether `folder` is the disc's root folder or lies inside it, found by
// the folders themselves (so that links and bind mounts cannot hide it).
bool InsideFolder(const fs::path& folder, const FileId& root) {
  std::error_code ec;
  // The weak form accepts a path whose last parts do not exist yet, as with an output folder still
  // to be made. For /disc/out/new with the root /disc, the walk finds nothing at a missing "new",
  // tries /disc/out and then matches at /disc.
  auto path = fs::weakly_canonical(fs::absolute(folder, ec), ec);
  if (ec) return false;
  for (;;) {
    if (IdOf(path) == root) return true;
    if (!path.has_relative_path()) return false;
    path = path.parent_path();
  }
}

struct Named {
  std::string what;
  fs::path path;
};

}  // namespace

void CheckOutputsAreNotInputs(const BuildOptions& options) {
  const auto disc = IdOf(options.disc_root);
  struct stat st {};
  const bool disc_is_folder = ::stat(options.disc_root.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
  const Named archive{"the archive", options.output_dir / ArchiveName(options.disc_number)};
  std::vector<Named> inputs;
  if (!disc_is_folder) {
    inputs.push_back({"the disc image", options.disc_root});
    try {
      // A .cue sheet keeps its data in another file, which must not be overwritten either.
      inputs.push_back({"the disc image's data", ImageDataFile(options.disc_root)});
    } catch (const BuildError&) {
      // Opening the image names what is wrong with it.
    }
  }
  if (options.dirs_file) inputs.push_back({"the --dirs list", *options.dirs_file});
  // The report, when there is one, is the last entry; the refusals below rely on that when they
  // use outputs.back().
  std::vector<Named> outputs{archive};
  if (options.report_file) outputs.push_back({"the --report file", *options.report_file});

  auto refuse = [](const Named& output, const std::string& why) {
    throw OutputIsInput(output.what + " " + output.path.string() + " " + why +
                        "; nothing was written");
  };
  if (disc && disc_is_folder) {
    if (InsideFolder(options.output_dir, *disc)) {
      refuse({"the output folder", options.output_dir},
             "is inside the disc " + options.disc_root.string());
    }
    // A bare file name such as "left.txt" has an empty parent path, so "." stands in for the
    // current folder.
    if (options.report_file && InsideFolder(options.report_file->parent_path().empty()
                                                ? fs::path(".")
                                                : options.report_file->parent_path(),
                                            *disc)) {
      refuse(outputs.back(), "is inside the disc " + options.disc_root.string());
    }
  }
  for (const auto& output : outputs) {
    const auto id = IdOf(output.path);
    // An output that does not exist yet cannot be one of the inputs.
    if (!id) continue;
    for (const auto& input : inputs) {
      if (IdOf(input.path) == id) refuse(output, "is " + input.what);
    }
  }
  if (options.report_file) {
    const auto report = IdOf(*options.report_file);
    // Names are compared as well because on a first build neither file may exist, and then there
    // are no identities to compare. Identities catch what names miss, such as a hard link. Testing
    // `report` first matters: two missing files both give nothing, and would otherwise count as
    // equal.
    const bool same_name = fs::weakly_canonical(fs::absolute(*options.report_file)) ==
                           fs::weakly_canonical(fs::absolute(archive.path));
    if (same_name || (report && report == IdOf(archive.path)))
      refuse(outputs.back(), "is the archive");
  }
}

}  // namespace vellum::mkcat
