// A KeySource that plays back a script of keys and fails loudly when the code
// under test asks for more than the script holds, instead of blocking.
//
//   ScriptedKeys keys{Keys("c"), Ext(scan::kDown), Enter()};
//   ... run the code ...
//   EXPECT_TRUE(keys.AllUsed());
//
// A script step is a key, a run of keys, or NoKey(): "nothing is waiting".
// Poll() consumes a NoKey() step and returns nullopt; Wait() passes over it,
// as a blocking read would, and takes the next key. Either throws
// std::logic_error("key script ran dry after N") when the script is used up.
//
// WatchScreen(screen) keeps a copy of the screen at every Wait() and Poll(),
// the moment a real key source would present it: what the user saw when the
// key was pressed, also for menus that put the screen back before returning.
#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <functional>
#include <initializer_list>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "screen/key.hpp"
#include "screen/key_source.hpp"
#include "screen/screen.hpp"

namespace vellum::fakes {

struct NoKeyStep {};
inline NoKeyStep NoKey() { return {}; }

// One character key per byte of `chars` (CP437).
inline std::vector<screen::Key> Keys(std::string_view chars) {
  std::vector<screen::Key> keys;
  for (char c : chars) keys.push_back(screen::Key::Char(static_cast<std::uint8_t>(c)));
  return keys;
}
inline screen::Key Char(std::uint8_t c) { return screen::Key::Char(c); }
inline screen::Key Ext(std::uint8_t scan_code) { return screen::Key::Extended(scan_code); }
inline screen::Key Enter() { return screen::Key::Char(screen::ch::kEnter); }
inline screen::Key Esc() { return screen::Key::Char(screen::ch::kEsc); }
inline screen::Key Space() { return screen::Key::Char(screen::ch::kSpace); }
// Mouse events at a screen cell counted from 0.
inline screen::Key Press(int row, int col) {
  return screen::Key::Mouse(screen::MouseAction::kPress, row, col);
}
inline screen::Key Release(int row, int col) {
  return screen::Key::Mouse(screen::MouseAction::kRelease, row, col);
}
inline screen::Key WheelUp(int row, int col) {
  return screen::Key::Mouse(screen::MouseAction::kWheelUp, row, col);
}
inline screen::Key WheelDown(int row, int col) {
  return screen::Key::Mouse(screen::MouseAction::kWheelDown, row, col);
}
// A press and a release on the same cell: a click.
inline std::vector<screen::Key> Click(int row, int col) {
  return {Press(row, col), Release(row, col)};
}

class ScriptedKeys : public screen::KeySource {
 public:
  // One part of a script: any of the step kinds above. The constructors are
  // implicit so that a script reads as a plain list.
  class Part {
   public:
    Part(screen::Key key) : steps_{key} {}
    Part(std::vector<screen::Key> keys) : steps_(keys.begin(), keys.end()) {}
    Part(NoKeyStep) : steps_{std::nullopt} {}

   private:
    friend class ScriptedKeys;
    std::vector<std::optional<screen::Key>> steps_;
  };

  ScriptedKeys() = default;
  ScriptedKeys(std::initializer_list<Part> parts) { Add(parts); }

  // Appends to the script; steps already used stay used.
  void Add(std::initializer_list<Part> parts) {
    for (const Part& part : parts)
      steps_.insert(steps_.end(), part.steps_.begin(), part.steps_.end());
  }

  void WatchScreen(const screen::Screen& screen) { watched_ = &screen; }

  screen::Key Wait(bool mouse = false) override {
    waits_with_mouse_.push_back(mouse);
    Capture();
    while (next_ < steps_.size() && !steps_[next_]) ++next_;
    if (next_ == steps_.size()) RanDry();
    return *steps_[next_++];
  }

  std::optional<screen::Key> Poll() override {
    Capture();
    if (next_ == steps_.size()) RanDry();
    return steps_[next_++];
  }

  // Passes when every step was used; otherwise names how many were left.
  ::testing::AssertionResult AllUsed() const {
    if (next_ == steps_.size()) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << (steps_.size() - next_) << " of " << steps_.size() << " script steps unused";
  }

  std::size_t used() const { return next_; }
  // The `mouse` argument of every Wait() so far, in order.
  const std::vector<bool>& waits_with_mouse() const { return waits_with_mouse_; }
  // One copy of the watched screen per Wait() and Poll(), in order.
  const std::vector<screen::Screen>& screens() const { return screens_; }

 private:
  void Capture() {
    if (watched_ != nullptr) screens_.push_back(*watched_);
  }
  [[noreturn]] void RanDry() const {
    throw std::logic_error("key script ran dry after " + std::to_string(next_));
  }

  std::vector<std::optional<screen::Key>> steps_;
  std::size_t next_ = 0;
  const screen::Screen* watched_ = nullptr;
  std::vector<screen::Screen> screens_;
  std::vector<bool> waits_with_mouse_;
};

// Scripted keys that call a hook first at every key read: to look at the
// scratch directory while a command runs, or to stop the program the way a
// signal would.
class HookedKeys : public screen::KeySource {
 public:
  HookedKeys(ScriptedKeys& keys, std::function<void()> at_key)
      : keys_(keys), at_key_(std::move(at_key)) {}
  screen::Key Wait(bool mouse) override {
    at_key_();
    return keys_.Wait(mouse);
  }
  std::optional<screen::Key> Poll() override {
    at_key_();
    return keys_.Poll();
  }

 private:
  ScriptedKeys& keys_;
  std::function<void()> at_key_;
};

}  // namespace vellum::fakes
