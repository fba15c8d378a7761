/*
 * Exercises StagedFolder on real folders: files are written out of sight, Commit puts them in
 * place of the old site, and an object destroyed without Commit leaves the old site as it was. The
 * other half of the tests is about refusal, where the constructor throws SiteFolderError for a
 * target that holds anything an export did not write. Each test works in its own TempDir, so
 * listing that folder also shows whether staging left anything behind.
 */
#include "platform/site_folder.hpp"

#include <gtest/gtest.h>

#include <filesystem>

#include "fakes/archive_fixture.hpp"

namespace vellum::platform {
namespace {

namespace fs = std::filesystem;
using testing::ReadFile;
using testing::TempDir;
using testing::WriteFile;

// The names in `folder`, so that a staging folder left behind is seen.
std::vector<std::string> Names(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) {
    names.push_back(entry.path().filename().string());
  }
  // directory_iterator gives names in no set order, so they are sorted before a test compares
  // them.
  std::sort(names.begin(), names.end());
  return names;
}

TEST(StagedFolder, ANewSiteReplacesTheOldOneWhole) {
  TempDir work;
  {
    StagedFolder first(work / "site");
    first.WriteFile("index.html", "one");
    first.WriteFile("cd1/01.html", "old page");
    first.Commit();
  }
  StagedFolder second(work / "site");
  second.WriteFile("index.html", "two");
  EXPECT_EQ(ReadFile(work / "site/index.html"), "one");  // nothing seen before Commit
  second.Commit();
  EXPECT_EQ(ReadFile(work / "site/index.html"), "two");
  // The second site never wrote this page, so finding it would mean the folders had been merged
  // instead of replaced.
  EXPECT_FALSE(fs::exists(work / "site/cd1/01.html"));
  EXPECT_EQ(Names(work.path()), std::vector<std::string>{"site"});
}

TEST(StagedFolder, AnExportThatStopsHalfwayLeavesTheOldSiteAndNoTrace) {
  TempDir work;
  {
    StagedFolder first(work / "site");
    first.WriteFile("index.html", "one");
    first.Commit();
  }
  {
    StagedFolder broken(work / "site");
    broken.WriteFile("index.html", "half");
    // index.html is already a file in the staged site, so it cannot also be the folder of
    // cd1.html, and the write has to fail.
    EXPECT_THROW(broken.WriteFile("index.html/cd1.html", "cannot be"), SiteFolderError);
  }
  // `broken` has gone out of scope without a Commit by now, so its destructor has had its chance
  // to clear the staging folder.
  EXPECT_EQ(ReadFile(work / "site/index.html"), "one");
  EXPECT_EQ(Names(work.path()), std::vector<std::string>{"site"});
}

TEST(StagedFolder, AFolderOfSomethingElseIsLeftAlone) {
  TempDir work;
  fs::create_directory(work / "home");
  WriteFile(work / "home/letter.txt", "mine");
  EXPECT_THROW(StagedFolder(work / "home"), SiteFolderError);
  WriteFile(work / "file", "mine");
  EXPECT_THROW(StagedFolder(work / "file"), SiteFolderError);
  // The link leads to a folder, but a link itself is refused as a target.
  fs::create_symlink(work / "home", work / "link");
  EXPECT_THROW(StagedFolder(work / "link"), SiteFolderError);
  EXPECT_EQ(ReadFile(work / "home/letter.txt"), "mine");

  fs::create_directory(work / "empty");  // an empty folder may take a site
  // The trailing slash is part of the test: the path must still name the folder "empty".
  StagedFolder site(work / "empty/");
  site.WriteFile("index.html", "x");
  site.Commit();
  EXPECT_EQ(ReadFile(work / "empty/index.html"), "x");
}

// A folder with the marker is replaced only while it holds nothing but what
// the export wrote; what anyone added since keeps it as it is.
TEST(StagedFolder, AFolderWithTheMarkerAndFilesOfTheUsersOwnIsLeftAlone) {
  const std::string legacy_marker =
      "Made by vellumtracker export-html: the whole folder is replaced by the next export.\n";
  struct Case {
    const char* what;
    std::vector<std::pair<std::string, std::string>> added;  // after an export
    bool replaced;
  };
  const std::vector<Case> cases = {
      {"an export as it was written", {}, true},
      {"a note beside the pages", {{"notes.txt", "mine"}}, false},
      {"a note in a listing's folder", {{"cd1/notes.txt", "mine"}}, false},
      {"a folder of the user's own", {{"mine/a.txt", "mine"}}, false},
      {"the marker copied into a folder of letters",
       {{"letter.txt", "mine"}, {"index.html", "mine"}},
       false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir work;
    {
      StagedFolder first(work / "site");
      first.WriteFile("index.html", "one");
      first.WriteFile("cd1/01.html", "page");
      first.Commit();
    }
    // Only the copied-marker case has two added files, and its size is what selects this branch.
    // Another case with two files would come through here as well and lose its exported pages.
    if (c.added.size() == 2) {  // a folder of its own, with only the marker copied in
      fs::remove_all(work / "site/cd1");
      fs::remove(work / "site/index.html");
      // The export is moved aside and `site` made anew, so that it holds the marker alone. The
      // marker still lists index.html, yet the index.html added below has other content.
      fs::rename(work / "site", work / "letters");
      fs::create_directory(work / "site");
      fs::copy_file(work / ("letters/" + std::string(StagedFolder::kMarker)),
                    work / ("site/" + std::string(StagedFolder::kMarker)));
      fs::remove_all(work / "letters");
    }
    for (const auto& [path, content] : c.added) {
      fs::create_directories(fs::path(work / ("site/" + path)).parent_path());
      WriteFile(work / ("site/" + path), content);
    }
    if (c.replaced) {
      StagedFolder again(work / "site");
      // Nothing was written to `again`, so a missing index.html proves that the old folder was
      // replaced.
      again.Commit();
      EXPECT_FALSE(fs::exists(work / "site/index.html"));
    } else {
      // The refusal must come from the constructor, before anything is written, and the user's
      // files must keep their content.
      EXPECT_THROW(StagedFolder(work / "site"), SiteFolderError);
      for (const auto& [path, content] : c.added) {
        EXPECT_EQ(ReadFile(work / ("site/" + path)), content);
      }
    }
  }
  // An earlier export's marker named no files: its own names are replaced,
  // any other name is kept.
  for (const bool with_note : {false, true}) {
    SCOPED_TRACE(with_note ? "an earlier export and a note" : "an earlier export");
    TempDir work;
    fs::create_directories(work / "site/cd2");
    WriteFile(work / ("site/" + std::string(StagedFolder::kMarker)), legacy_marker);
    WriteFile(work / "site/search-index.js", "x");
    // cd2/99.html has the form of an export's own page name, while notes.html in the same folder
    // does not, though it has the same suffix.
    WriteFile(work / "site/cd2/99.html", "x");
    if (with_note) WriteFile(work / "site/cd2/notes.html", "mine");
    if (with_note) {
      EXPECT_THROW(StagedFolder(work / "site"), SiteFolderError);
    } else {
      StagedFolder again(work / "site");
      again.Commit();
      EXPECT_FALSE(fs::exists(work / "site/cd2"));
    }
  }
}

}  // namespace
}  // namespace vellum::platform
