// SPDX-License-Identifier: MIT
#include "app/entry.h"

#include "app/application.h"
#include "app/error_boxes.h"
#include "app/session_end.h"
#include "app/toolkit_free/exit_procs.h"

namespace vantrel {

// Runs start-up, the message loop and the clean-up steps in a fixed order, with an escaped
// exception changing only the exit code.
int RunProgram(const char* argv0, const QImage& mainIcon,
               const TCreateForms& createForms) noexcept {
  int exitCode = 0;
  try {
    auto* application = new TApplication(argv0, mainIcon);
    // Registered before the step that RunMessageLoop adds: steps run newest first, so the
    // application is deleted after its EndOfRun.
    AddExitProc([application] { delete application; });
    createForms(*application);
    application->RunMessageLoop();
  } catch (...) {
    exitCode = 1;
    try {
      FatalErrorBox(DescribeCurrentException());
    } catch (...) {
      // Nothing more can be shown; the exit code tells.
    }
  }
  RunExitProcs();
  if (const int signal = SessionEndSignal()) EndBySignal(signal);
  return exitCode;
}

}  // namespace vantrel
