#include "app/yes_no_prompt.hpp"

#include <cmath>

namespace vellum::app {
namespace {

constexpr int kLeft = 20, kTop = 10, kRight = 59, kBottom = 15;
constexpr int kColourAttr = 78;  // yellow on red
constexpr int kMonoAttr = 15;    // white on black

// The answer a key gives, or "" for a key the prompt ignores.
std::string AnswerFor(const screen::Key& key) {
  if (!key.IsChar()) return "";
  switch (key.code) {
    case 'y':
    case 'Y':
      return "Y";
    case 'n':
    case 'N':
    case screen::ch::kEsc:
      return "N";
    default:
      return "";
  }
}

}  // namespace

int QuestionColumn(std::string_view question) {
  return static_cast<int>(std::nearbyint(20.0 - static_cast<double>(question.size()) / 2.0));
}

void YesNoPrompt(ProgramState& state, screen::WindowKit& kit, screen::KeySource& keys,
                 std::string_view title, std::string_view question, std::string& answer) {
  kit.HideMouse();
  const int attr = state.ColorMode == 1 ? kColourAttr : kMonoAttr;
  // Each call gets its own window-number variable: a refused position must
  // not stop the question from being written at the window's first cell.
  int window_no = kPromptWindow;
  kit.OpenWindow(kLeft, kTop, kRight, kBottom, screen::kFrameDouble, attr, title,
                 state.PromptSaveArea, window_no);
  window_no = kPromptWindow;
  kit.SetWindowColor(window_no, attr);
  window_no = kPromptWindow;
  kit.LocateInWindow(window_no, QuestionColumn(question), 1);
  window_no = kPromptWindow;
  kit.PrintInWindow(window_no, question);

  answer.clear();
  // The keyboard is read blocking: the same answers as polling, without the
  // busy loop.
  while (answer.empty()) answer = AnswerFor(keys.Wait());

  window_no = kPromptWindow;
  kit.CloseWindow(window_no);
}

}  // namespace vellum::app
