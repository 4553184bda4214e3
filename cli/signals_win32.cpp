// SPDX-License-Identifier: MIT
#include <windows.h>

#include <cerrno>
#include <cstdio>

#include "cli/signals.h"
#include "convert/io/system_calls.h"

namespace vantrel::cli {
namespace {

// The output of the conversion in progress, for the console control handler.
TOutputInProgress outputInProgress;

// Runs in a thread of its own: takes back the output in progress and ends the
// program as Ctrl+C ends it by default.
BOOL WINAPI EndByConsoleEvent(DWORD) {
  outputInProgress.DiscardInHandler();
  ::ExitProcess(STATUS_CONTROL_C_EXIT);
  return TRUE;
}

}  // namespace

void HandleSignals() noexcept {
  ::SetConsoleCtrlHandler(EndByConsoleEvent, TRUE);
}

TOutputInProgress& OutputInProgress() noexcept {
  return outputInProgress;
}

void OnStandardOutputError(int err) noexcept {
  if (err != EPIPE && err != kWindowsErrorBase + ERROR_NO_DATA &&
      err != kWindowsErrorBase + ERROR_BROKEN_PIPE &&
      err != kWindowsErrorBase + ERROR_PIPE_NOT_CONNECTED) {  // Wine's word for it
    return;
  }
  std::fflush(stderr);
  ::ExitProcess(1);
}

}  // namespace vantrel::cli
