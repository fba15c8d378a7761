// The program's spine: start-up, the main menu and its dispatch, "Change
// CD-ROM", the quit confirmation and shut-down. The two other commands arrive
// as callables, so the app wires them and tests can run the spine alone.
#pragma once

#include <functional>

#include "catalogue/catalogue.hpp"
#include "screen/key_source.hpp"
#include "screen/window_kit.hpp"
#include "state/program_state.hpp"

namespace vellum::app {

struct Commands {
  std::function<void()> open_directory;   // main menu choice 1
  std::function<void()> print_directory;  // main menu choice 2
};

class Program {
 public:
  Program(ProgramState& state, screen::WindowKit& kit, screen::KeySource& keys,
          catalogue::Catalogue& catalogue, Commands commands);

  // Runs from the first clear of the screen to the shut-down. Returns the
  // exit status: 0 after a confirmed quit, and 0 when the disc menu is left
  // with Esc at start-up (nothing is loaded then, so there is nothing to do).
  // screen::IdleLimitReached from the keys passes on after the shut-down.
  int Run();

 private:
  bool StartUp();  // false when no disc was chosen
  void AskMonitorType();
  void LoadDisc(std::int16_t disc);
  void FillMenuTables();
  void SetMenuColours();
  void MainLoop();
  void ChangeDisc();
  bool ConfirmQuit();
  void ShutDown();

  ProgramState& state_;
  screen::WindowKit& kit_;
  screen::Screen& screen_;
  screen::KeySource& keys_;
  catalogue::Catalogue& catalogue_;
  Commands commands_;
};

}  // namespace vellum::app
