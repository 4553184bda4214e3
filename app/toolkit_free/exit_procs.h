// SPDX-License-Identifier: MIT
// The clean-up steps of the program's halt, registered as the program starts
// and run once at its end, last registered first.
#ifndef VANTREL_APP_TOOLKIT_FREE_EXIT_PROCS_H_
#define VANTREL_APP_TOOLKIT_FREE_EXIT_PROCS_H_

#include <functional>

namespace vantrel {

using TExitProc = std::function<void()>;

// Registers `proc` as a step of the halt.
void AddExitProc(TExitProc proc);

// Runs the steps registered so far, last registered first, each once, and
// forgets them; a step registered by a running step runs in the same call. A
// step that throws is left behind and the others still run.
void RunExitProcs() noexcept;

}  // namespace vantrel

#endif  // VANTREL_APP_TOOLKIT_FREE_EXIT_PROCS_H_
