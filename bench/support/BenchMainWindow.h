#pragma once

// The program's start-up with the main window shown at a fixed size, for the benchmarks that
// time it.

#include "catalogue/widgets/mdlGlobals_main.h"
#include "mainwindow/frmMain.h"

#include <memory>

namespace benchtree {

// The main window, or nullptr when the start-up failed.
inline frmMain* startMainWindow() {
  frmMain* window = nullptr;
  if (!Main([&window] {
        auto w = std::make_unique<frmMain>();
        w->resize(1000, 700);
        w->show();
        window = w.get();
        return w;
      }))
    return nullptr;
  return window;
}

}  // namespace benchtree
