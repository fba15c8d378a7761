#include "web/file_links.hpp"

#include "format/member_names.hpp"
#include "web/base/html_text.hpp"

namespace vellum::web {

std::string FileAddress(std::string_view files_url, std::int16_t disc, std::string_view folder,
                        std::string_view file_name) {
  std::string out(files_url);
  while (!out.empty() && out.back() == '/') out.pop_back();
  out += std::string("/cd") + format::DiscDigit(disc);
  while (!folder.empty()) {
    const auto slash = folder.find('/');
    const auto part = folder.substr(0, slash);
    if (!part.empty() && part != "." && part != "..") {
      out += '/';
      AppendUrlPart(out, part);
    }
    if (slash == std::string_view::npos) break;
    folder.remove_prefix(slash + 1);
  }
  out += '/';
  AppendUrlPart(out, file_name);
  return out;
}

namespace {

// The width of a heading record's path piece (columns 34 to 79): a path
// longer than that is broken after a "/", or at the width, over the heading
// records that follow.
constexpr std::size_t kHeadingPieceWidth = 46;

// Whether a heading goes on with the path of `above`, a heading with nothing
// under it whose piece was broken; otherwise it is a folder of its own, such
// as the sub-folder under a folder's heading and description.
bool ContinuesHeading(const SiteEntry& above) {
  const std::string_view piece = above.heading_path;
  return above.records == 1 && !piece.empty() &&
         (piece.back() == '/' || piece.size() >= kHeadingPieceWidth);
}

}  // namespace

// The directory's folder, or the sub-folder of the heading above.
std::vector<std::string> Downloads(const SiteOptions& options, const SiteDisc& disc,
                                   const SiteListing& listing) {
  std::vector<std::string> downloads;
  if (options.files_url.empty() || !disc.has_folder_paths) return downloads;
  std::string folder = disc.folder_paths[static_cast<std::size_t>(listing.directory_no)];
  const SiteEntry* heading_above = nullptr;
  downloads.resize(listing.entries.size());
  for (std::size_t e = 0; e < listing.entries.size(); ++e) {
    const SiteEntry& entry = listing.entries[e];
    if (!entry.heading_path.empty()) {
      const bool goes_on = heading_above != nullptr && ContinuesHeading(*heading_above);
      folder = goes_on ? folder + entry.heading_path : entry.heading_path;
      heading_above = &entry;
      continue;
    }
    heading_above = nullptr;
    if (!entry.file_name.empty()) {
      downloads[e] = FileAddress(options.files_url, disc.disc, folder, entry.file_name);
    }
  }
  return downloads;
}

}  // namespace vellum::web
