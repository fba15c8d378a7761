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
    EXPECT_THROW(broken.WriteFile("index.html/cd1.html", "cannot be"), SiteFolderError);
  }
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
  fs::create_symlink(work / "home", work / "link");
  EXPECT_THROW(StagedFolder(work / "link"), SiteFolderError);
  EXPECT_EQ(ReadFile(work / "home/letter.txt"), "mine");

  fs::create_directory(work / "empty");  // an empty folder may take a site
  StagedFolder site(work / "empty/");
  site.WriteFile("index.html", "x");
  site.Commit();
  EXPECT_EQ(ReadFile(work / "empty/index.html"), "x");
}

}  // namespace
}  // namespace vellum::platform
