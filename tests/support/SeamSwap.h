#pragma once

// Puts a double into one of the seams of platform/ui (ui::setPresenter, ui::setFileChooser, ...)
// for as long as it lives, and gives the seam back what it held before, however the test ends.
//
//   SeamSwap chooser(ui::setFileChooser, std::make_unique<ScriptedChooser>());

#include <memory>
#include <utility>

template <typename Seam>
class SeamSwap {
 public:
  using Setter = std::unique_ptr<Seam> (*)(std::unique_ptr<Seam>);

  SeamSwap(Setter set, std::unique_ptr<Seam> replacement) : set_(set), previous_(set(std::move(replacement))) {}
  ~SeamSwap() { set_(std::move(previous_)); }
  SeamSwap(const SeamSwap&) = delete;
  SeamSwap& operator=(const SeamSwap&) = delete;

 private:
  Setter set_;
  std::unique_ptr<Seam> previous_;
};

template <typename Seam, typename Replacement>
SeamSwap(std::unique_ptr<Seam> (*)(std::unique_ptr<Seam>), Replacement&&) -> SeamSwap<Seam>;
