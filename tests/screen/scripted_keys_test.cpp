/*
 * Pins down the fake keyboard that screen tests lean on: it plays its script in order, throws
 * instead of waiting once the script is used up, and keeps a record of the waits and of the screen
 * at each read.
 */
#include "fakes/scripted_keys.hpp"

#include <gtest/gtest.h>

#include <stdexcept>

namespace vellum::fakes {
namespace {

using screen::Key;

TEST(ScriptedKeysTest, PlaysTheScriptThenFailsLoudly) {
  ScriptedKeys keys{Keys("ab"), Ext(screen::scan::kDown)};
  EXPECT_EQ(keys.Wait(), Key::Char('a'));
  EXPECT_EQ(keys.Poll(), Key::Char('b'));
  EXPECT_FALSE(keys.AllUsed());
  EXPECT_EQ(keys.Wait(true), Key::Extended(screen::scan::kDown));
  EXPECT_TRUE(keys.AllUsed());
  try {
    keys.Poll();
    FAIL() << "a dry script must throw";
  } catch (const std::logic_error& e) {
    EXPECT_STREQ(e.what(), "key script ran dry after 3");
  }
  EXPECT_THROW(keys.Wait(), std::logic_error);
  // Polls leave no entry here, while the last wait has one although it threw.
  EXPECT_EQ(keys.waits_with_mouse(), std::vector<bool>({false, true, false}));
}

TEST(ScriptedKeysTest, NoKeyIsSeenByPollAndWaitedThroughByWait) {
  ScriptedKeys keys{NoKey(), Char('y'), NoKey(), NoKey(), Esc()};
  EXPECT_EQ(keys.Poll(), std::nullopt);
  EXPECT_EQ(keys.Poll(), Key::Char('y'));
  EXPECT_EQ(keys.Wait(), Key::Char(screen::ch::kEsc));
  EXPECT_TRUE(keys.AllUsed());

  ScriptedKeys only_idle{NoKey()};
  // Wait skips the idle entry, finds nothing behind it and throws.
  EXPECT_THROW(only_idle.Wait(), std::logic_error);
}

TEST(ScriptedKeysTest, KeepsTheScreenAsItWasAtEachRead) {
  screen::Screen screen;
  ScriptedKeys keys{Keys("12")};
  keys.WatchScreen(screen);
  screen.Set(0, 0, screen::Cell{'A', 7});
  keys.Wait();
  screen.Set(0, 0, screen::Cell{'B', 7});
  keys.Poll();
  ASSERT_EQ(keys.screens().size(), 2u);
  EXPECT_EQ(keys.screens()[0].At(0, 0).ch, 'A');
  EXPECT_EQ(keys.screens()[1].At(0, 0).ch, 'B');
}

}  // namespace
}  // namespace vellum::fakes
