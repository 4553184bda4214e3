// SPDX-License-Identifier: MIT
// The clean-up steps of the program's halt.
//
// AddExitProc(proc) registers a step. RunExitProcs() runs the steps
// registered so far, last registered first, each once, and forgets them; a
// step registered by a running step runs in the same call. A step that throws
// is left behind and the others still run.
#ifndef VANTREL_APP_EXIT_PROCS_H_
#define VANTREL_APP_EXIT_PROCS_H_

#include <functional>

namespace vantrel {

using TExitProc = std::function<void()>;

void AddExitProc(TExitProc proc);
void RunExitProcs() noexcept;

}  // namespace vantrel

#endif  // VANTREL_APP_EXIT_PROCS_H_
