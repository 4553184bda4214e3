// SPDX-License-Identifier: MIT
// RunProgram: the program's start-up sequence, its outermost handler and its
// halt.
#ifndef VANTREL_APP_ENTRY_H_
#define VANTREL_APP_ENTRY_H_

#include <functional>

class QImage;

namespace vantrel {

class TApplication;

using TCreateForms = std::function<void(TApplication& application)>;

// Runs the start-up sequence with the forms that `createForms` makes, so that
// tests can run the same steps with forms of their own: (1) the application
// object (application.h) with `mainIcon`, its destruction registered as the
// last clean-up step; (2) createForms(application), which calls
// CreateMainForm; (3) RunMessageLoop(). Then the clean-up steps
// (toolkit_free/exit_procs.h) run and the result is 0. An exception that
// escapes any step shows FatalErrorBox; then the clean-up steps registered so
// far run and the result is 1. When a session-end signal ended the run
// (session_end.h), the process dies by that signal once the clean-up steps
// have run, instead of returning.
int RunProgram(const char* argv0, const QImage& mainIcon, const TCreateForms& createForms) noexcept;

}  // namespace vantrel

#endif  // VANTREL_APP_ENTRY_H_
