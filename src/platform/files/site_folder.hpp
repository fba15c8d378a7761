// A folder of files made whole before anyone sees it: everything is written
// into a new folder beside the target, which then takes the target's place in
// one rename. A run that fails or is stopped halfway removes its new folder
// and leaves the target as it was, so a web server never serves half a site.
//
// An existing target is replaced only when it is empty or holds nothing but
// what an export wrote: the marker file that Commit() leaves in every folder
// it makes lists the files written, and anything else there (a file added
// since, a folder into which the marker was copied) leaves the target alone.
// A mistyped folder name must not take the user's own files away.
#pragma once

#include <set>
#include <stdexcept>
#include <string>
#include <string_view>

namespace vellum::platform {

// What went wrong, as a line for the user ("cannot write site/cd1/07.html:
// No space left on device").
class SiteFolderError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class StagedFolder {
 public:
  // The marker that says a folder was made by StagedFolder.
  static constexpr std::string_view kMarker = ".vellumtracker-site";

  // Makes the new folder beside `target` (named ".NAME.new-XXXXXX"), after
  // checking that `target` may be replaced. Throws SiteFolderError.
  explicit StagedFolder(std::string target);
  // Removes the new folder and all in it unless Commit() has run.
  ~StagedFolder();
  StagedFolder(const StagedFolder&) = delete;
  StagedFolder& operator=(const StagedFolder&) = delete;

  // Writes a file at `path` (relative, "/"-separated; its folders are made
  // as needed), or writes it anew. Throws SiteFolderError.
  void WriteFile(std::string_view path, std::string_view content);

  // Puts the new folder in the target's place (exchanging the two at once
  // when the target exists) and removes the old one. Throws SiteFolderError.
  void Commit();

 private:
  void ReplaceInTwoSteps();

  std::string target_;
  std::string staging_;
  std::set<std::string> written_;  // the files written, for the marker
  int staging_fd_ = -1;
  bool committed_ = false;
};

}  // namespace vellum::platform
