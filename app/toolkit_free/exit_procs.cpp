// SPDX-License-Identifier: MIT
#include "app/toolkit_free/exit_procs.h"

#include <utility>
#include <vector>

namespace vantrel {
namespace {

std::vector<TExitProc>& ExitProcs() {
  static std::vector<TExitProc> procs;
  return procs;
}

}  // namespace

void AddExitProc(TExitProc proc) {
  ExitProcs().push_back(std::move(proc));
}

void RunExitProcs() noexcept {
  auto& procs = ExitProcs();
  while (!procs.empty()) {
    TExitProc proc = std::move(procs.back());
    procs.pop_back();
    try {
      proc();
    } catch (...) {
      // A clean-up step that fails leaves the others to run.
    }
  }
}

}  // namespace vantrel
