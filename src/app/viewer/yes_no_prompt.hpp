// The Yes/No prompt: a framed question in the middle of the screen that waits
// for Y, N or Esc and leaves the screen as it found it.
#pragma once

#include <string>
#include <string_view>

#include "screen/key_source.hpp"
#include "screen/window_kit.hpp"
#include "state/program_state.hpp"

namespace vellum::app {

// Writes "Y" or "N" into `answer`. Y and N in either case are accepted, and
// Esc answers "N"; every other key is ignored. A "~" in the question ends a
// line of the window and counts in the centring.
void YesNoPrompt(ProgramState& state, screen::WindowKit& kit, screen::KeySource& keys,
                 std::string_view title, std::string_view question, std::string& answer);

// The interior column the question starts at: 20 - length / 2, rounded half
// to even.
int QuestionColumn(std::string_view question);

}  // namespace vellum::app
