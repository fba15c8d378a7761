/*
 * Takes the user from the monitor question and the disc choice into a menu loop, then restores a
 * plain screen. StartUp fills the shared ProgramState that the later steps read: ColorMode,
 * SelectedDisc, the menu texts and the directory table. MainLoop dispatches each choice until a
 * quit is confirmed, and both normal and idle exits go through ShutDown.
 */
#include "app/program.hpp"

#include <string>
#include <utility>

#include "app/banner.hpp"
#include "app/disc_menu.hpp"
#include "app/yes_no_prompt.hpp"

namespace vellum::app {
namespace {

constexpr int kMenuColumn = 28, kMenuRow = 8;  // top-left corner, counted from 0
constexpr int kMainItemCount = 4;
// The values are the slots of MainMenuItems, so the menu's choice is switched on directly; reorder
// both together.
enum Choice { kOpenDirectory = 1, kPrintDirectory = 2, kChangeDisc = 3, kQuit = 4 };

}  // namespace

Program::Program(ProgramState& state, screen::WindowKit& kit, screen::KeySource& keys,
                 catalogue::Catalogue& catalogue, Commands commands)
    : state_(state),
      kit_(kit),
      screen_(kit.screen()),
      keys_(keys),
      catalogue_(catalogue),
      commands_(std::move(commands)) {}

int Program::Run() {
  try {
    if (StartUp()) MainLoop();
  } catch (const screen::IdleLimitReached&) {
    // A caller who walked away leaves as after a confirmed Quit.
    ShutDown();
    // Rethrown so the caller can tell an idle exit from a normal return of 0.
    throw;
  }
  ShutDown();
  return 0;
}

bool Program::StartUp() {
  screen_.Clear();
  int mode = 4;
  kit_.InitWindows(mode);
  int present = 0, buttons = 0;
  kit_.MouseReset(present, buttons);
  // Must come before SelectDisc and SetMenuColours, since both read the ColorMode it sets.
  AskMonitorType();
  screen_.Clear();

  std::int16_t disc = 0;
  SelectDisc(state_, kit_, disc);
  // Esc here used to name the archive of "disc 0" and die on the missing
  // index; leaving is what the user asked for.
  if (disc == 0) return false;
  state_.SelectedDisc = disc;
  catalogue_.ExtractIndex(state_.SelectedDisc);
  FillMenuTables();
  catalogue_.LoadDirectoryTable(state_.DirectoryTable);
  SetMenuColours();
  return true;
}

void Program::AskMonitorType() {
  std::string answer;
  YesNoPrompt(state_, kit_, keys_, "Vellumtracker", "Do you have a color monitor? (Y/N)~", answer);
  // Esc comes back from the prompt as "N", so it picks monochrome.
  if (answer == "Y") {
    state_.ColorMode = 1;
    screen_.SetColor(5, 0);
  } else {
    state_.ColorMode = 0;
    screen_.SetColor(7, 0);
  }
}

void Program::FillMenuTables() {
  state_.MainMenuItems[1] = " Open a Directory ";
  state_.MainMenuItems[2] = " Print a Directory ";
  state_.MainMenuItems[3] = " Change CD-ROM ";
  state_.MainMenuItems[4] = " Quit ";
  state_.PrintMenuItems[1] = " Directory ";
  state_.PrintMenuItems[2] = " Cancel ";
}

void Program::SetMenuColours() {
  const bool colour = state_.ColorMode == 1;
  state_.MenuFrameColor = colour ? 62 : 15;
  state_.MenuItemColor = colour ? 54 : 7;
}

void Program::MainLoop() {
  for (;;) {
    // Drawn on every pass, because a command that unpacks leaves the screen cleared.
    ShowBanner(screen_, state_);
    int choice = 0;
    kit_.PopupMenu(choice, 0, screen::kFrameDouble, state_.MenuFrameColor, state_.MenuItemColor,
                   kMenuColumn, kMenuRow, kMainItemCount, state_.MainMenuItems);
    // Esc counts as Quit, so it still has to be confirmed.
    if (choice == 0) choice = kQuit;
    switch (choice) {
      case kOpenDirectory:
        // Calling an empty std::function would throw; a command that was not wired just brings the
        // menu back.
        if (commands_.open_directory) commands_.open_directory();
        break;
      case kPrintDirectory:
        if (commands_.print_directory) commands_.print_directory();
        break;
      case kChangeDisc:
        ChangeDisc();
        break;
      case kQuit:
        if (ConfirmQuit()) return;
        break;
      default:
        break;
    }
  }
}

void Program::ChangeDisc() {
  std::int16_t disc = 0;
  SelectDisc(state_, kit_, disc);
  // Esc keeps the disc that is loaded, with its directory table, instead of
  // naming a disc 0 that has no archive.
  if (disc == 0) return;
  // Same order as in StartUp: disc, index, table. Menu texts and colours do not depend on the disc
  // and stay.
  state_.SelectedDisc = disc;
  catalogue_.ExtractIndex(state_.SelectedDisc);
  catalogue_.LoadDirectoryTable(state_.DirectoryTable);
}

bool Program::ConfirmQuit() {
  std::string answer;
  YesNoPrompt(state_, kit_, keys_, "Quit", "Are you Sure? (Y/N)~~", answer);
  return answer == "Y";
}

void Program::ShutDown() {
  // An idle limit can strike while a prompt waits for a key, before it closes its own window, so
  // windows may still be open here.
  kit_.CloseAllWindows();
  screen_.SetColor(7, 0);
  screen_.Clear();
}

}  // namespace vellum::app
