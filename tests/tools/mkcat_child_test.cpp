#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include "base/child_process.hpp"

namespace vellum::mkcat {
namespace {

// zip and unzip run as the viewer runs unzip: without the variables that
// would change what they write, with the rest of the environment, and their
// output capped.
TEST(MkcatChildTest, ArchiveToolsRunWithoutTheirOptionVariables) {
  const char* names[] = {"UNZIP", "UNZIPOPT", "ZIPINFO", "ZIPINFOOPT", "ZIP", "ZIPOPT"};
  for (const char* name : names) setenv(name, "-0", 1);
  setenv("VELLUM_KEPT", "yes", 1);
  ChildOptions options;
  options.capture_limit = 64 * 1024;
  const auto result = RunChild({"env"}, options);
  for (const char* name : names) unsetenv(name);
  unsetenv("VELLUM_KEPT");
  EXPECT_EQ(result.exit_status, 0);
  EXPECT_THAT(result.output, ::testing::HasSubstr("VELLUM_KEPT=yes\n"));
  EXPECT_THAT(result.output, ::testing::Not(::testing::ContainsRegex("(^|\n)(UN)?ZIP")));

  options.capture_limit = 10;
  const auto capped = RunChild({"yes"}, options);
  EXPECT_TRUE(capped.cut_short);
  EXPECT_EQ(capped.output, "y\ny\ny\ny\ny\n");
  EXPECT_EQ(capped.exit_status, -1);
}

}  // namespace
}  // namespace vellum::mkcat
