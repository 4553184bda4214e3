// SPDX-License-Identifier: MIT
// RunProgram: the Windows program's start-up sequence, its outermost handler
// and its halt, with the forms to create given by the caller, so that a test
// program can run the same steps with a form of its own.
//
// Steps: (1) the common controls initialised and the application object
// (application.h) made, its destruction registered as the last clean-up step;
// (2) createForms(application), which calls CreateMainForm; (3)
// RunMessageLoop(). Then the clean-up steps (toolkit_free/exit_procs.h) run
// and the process ends with exit code 0. An exception that escapes any step
// shows FatalErrorBox (error_boxes.h); then the clean-up steps registered so
// far run and the process ends with exit code 1. It never returns.
#ifndef VANTREL_WIN_ENTRY_H_
#define VANTREL_WIN_ENTRY_H_

#include <windows.h>

#include <functional>

namespace vantrel {

class TApplication;

using TCreateForms = std::function<void(TApplication& application)>;

[[noreturn]] void RunProgram(HINSTANCE instance, const TCreateForms& createForms) noexcept;

}  // namespace vantrel

#endif  // VANTREL_WIN_ENTRY_H_
