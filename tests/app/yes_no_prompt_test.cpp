/*
 * Checks the yes/no question window by feeding it scripted keys and reading what stood on the
 * screen while it waited. Each run builds a fresh PromptRig, which joins the program state, a
 * screen, a key script and the window kit. The prompt puts the screen back before it returns, so
 * its look can be judged only from the copy kept when a key is read; WatchScreen therefore has to
 * come before the call.
 */
#include "app/yes_no_prompt.hpp"

#include <gtest/gtest.h>

#include "fakes/screen_text.hpp"
#include "fakes/scripted_keys.hpp"

namespace vellum::app {
namespace {

using fakes::Esc;
using fakes::Ext;
using fakes::Keys;
using fakes::Rows;
using fakes::ScriptedKeys;

struct PromptRig {
  ProgramState state;
  screen::Screen screen;
  ScriptedKeys keys;
  // Built from screen and keys, so it must stay below them: members are initialised in the order
  // they are declared.
  screen::WindowKit kit{screen, keys};
};

TEST(YesNoPromptTest, QuestionsStandAtTheirColumns) {
  struct Case {
    const char* title;
    const char* question;
    int column;  // screen column (from 1) of the first visible character
    const char* visible;
  } cases[] = {
      // 35 characters with the "~": 20 - 17.5 = 2.5 goes to the even 2.
      {"Vellumtracker", "Do you have a color monitor? (Y/N)~", 23,
       "Do you have a color monitor? (Y/N)"},
      // 21 characters: 20 - 10.5 = 9.5 goes to the even 10.
      {"Quit", "Are you Sure? (Y/N)~~", 31, "Are you Sure? (Y/N)"},
  };
  for (const auto& c : cases) {
    PromptRig rig;
    rig.keys.WatchScreen(rig.screen);
    rig.keys.Add({Keys("y")});
    std::string answer;
    YesNoPrompt(rig.state, rig.kit, rig.keys, c.title, c.question, answer);
    const auto& seen = rig.keys.screens().front();
    const std::string visible = c.visible;
    // Rows counts cells from 0 and the table from 1, so screen column 23 is cell 22. The next
    // check wants a blank in cell 21 and fails if the text starts a column early.
    EXPECT_EQ(Rows(seen, 11, c.column - 1, static_cast<int>(visible.size())), visible) << c.title;
    EXPECT_EQ(Rows(seen, 11, c.column - 2, 1), " ") << c.title;
  }
  EXPECT_EQ(QuestionColumn("Do you have a color monitor? (Y/N)~"), 2);
  EXPECT_EQ(QuestionColumn("Are you Sure? (Y/N)~~"), 10);
}

TEST(YesNoPromptTest, AcceptsYAndNInEitherCaseAndEscAsNo) {
  struct Case {
    std::vector<screen::Key> keys;
    const char* answer;
  } cases[] = {
      {Keys("y"), "Y"},
      {Keys("Y"), "Y"},
      {Keys("n"), "N"},
      {Keys("N"), "N"},
      {{Esc()}, "N"},
      // Other keys, extended ones included, are read and ignored.
      {{Keys("x")[0], Ext(screen::scan::kDown), Keys("q")[0], Keys("y")[0]}, "Y"},
  };
  for (const auto& c : cases) {
    PromptRig rig;
    for (const auto& key : c.keys) rig.keys.Add({key});
    std::string answer = "unset";
    YesNoPrompt(rig.state, rig.kit, rig.keys, "Quit", "Are you Sure? (Y/N)~~", answer);
    EXPECT_EQ(answer, c.answer);
    EXPECT_TRUE(rig.keys.AllUsed());
  }
}

TEST(YesNoPromptTest, PutsTheScreenBackAndUsesTheModesAttributes) {
  for (int colour : {0, 1}) {
    PromptRig rig;
    rig.state.ColorMode = static_cast<std::int16_t>(colour);
    fakes::FillPattern(rig.screen);
    const screen::Screen before = rig.screen;
    rig.keys.WatchScreen(rig.screen);
    rig.keys.Add({Keys("n")});
    std::string answer;
    YesNoPrompt(rig.state, rig.kit, rig.keys, "Quit", "Are you Sure? (Y/N)~~", answer);
    EXPECT_TRUE(fakes::SameCells(before, rig.screen));
    const auto& seen = rig.keys.screens().front();
    // 78 is 4 * 16 + 14, yellow on red; 15 is bright white on black.
    const int attr = colour ? 78 : 15;
    EXPECT_EQ(seen.At(9, 19).attr, attr);   // frame corner
    EXPECT_EQ(seen.At(11, 30).attr, attr);  // question text
    EXPECT_EQ(seen.At(13, 57).attr, attr);  // interior
  }
}

TEST(YesNoPromptTest, AQuestionTooLongForItsColumnStartsAtTheFirstCell) {
  PromptRig rig;
  rig.keys.WatchScreen(rig.screen);
  rig.keys.Add({Keys("y")});
  const std::string question(42, 'Q');  // 20 - 21 = -1: the position is refused
  std::string answer;
  YesNoPrompt(rig.state, rig.kit, rig.keys, "Quit", question, answer);
  // With no position set, the text starts in the top left interior cell: row 10, not the usual 11,
  // and just right of the frame at cell 19.
  EXPECT_EQ(Rows(rig.keys.screens().front(), 10, 20, 3), "QQQ");
}

}  // namespace
}  // namespace vellum::app
