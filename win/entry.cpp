// SPDX-License-Identifier: MIT
#include "win/entry.h"

#include <commctrl.h>

#include <memory>

#include "app/toolkit_free/exit_procs.h"
#include "win/application.h"
#include "win/error_boxes.h"

namespace vantrel {

// Runs the program from start-up to exit inside one handler, with both ways out ending in Halt.
void RunProgram(HINSTANCE instance, const TCreateForms& createForms) noexcept {
  std::unique_ptr<TApplication> application;
  try {
    INITCOMMONCONTROLSEX controls{sizeof controls, ICC_STANDARD_CLASSES};
    ::InitCommonControlsEx(&controls);
    application = std::make_unique<TApplication>(instance);
    // The step refers to a local pointer, which is still alive when the steps run because Halt
    // never returns to unwind this frame.
    AddExitProc([&application] { application.reset(); });
    createForms(*application);
    application->RunMessageLoop();
  } catch (...) {
    FatalErrorBox(DescribeCurrentException());
    Halt(1);
  }
  Halt(0);
}

}  // namespace vantrel
