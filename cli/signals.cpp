// SPDX-License-Identifier: MIT
#include "cli/signals.h"

#include <signal.h>

#include <cerrno>
#include <csignal>
#include <cstdio>

#include "app/program_common/ending_signals.h"
#include "convert/io/write_signals.h"

namespace vantrel::cli {
namespace {

// Whether SIGPIPE was ignored when the program started.
bool pipeSignalIgnored = false;

// The output of the conversion in progress, for the handler of the ending
// signals, which are blocked while it and the file disagree.
TOutputInProgress outputInProgress(EndingSignalSet());

// Takes back the output in progress, then dies by the signal.
void EndByEndingSignal(int signal) {
  outputInProgress.DiscardInHandler();
  EndBySignal(signal);
}

}  // namespace

void HandleSignals() noexcept {
  pipeSignalIgnored = IgnoreWriteSignals();
  CatchEndingSignals(EndByEndingSignal, 0);
}

TOutputInProgress& OutputInProgress() noexcept {
  return outputInProgress;
}

void OnStandardOutputError(int err) noexcept {
  if (err != EPIPE || pipeSignalIgnored) return;
  std::fflush(stderr);
  std::signal(SIGPIPE, SIG_DFL);
  sigset_t pipe;
  sigemptyset(&pipe);
  sigaddset(&pipe, SIGPIPE);
  sigprocmask(SIG_UNBLOCK, &pipe, nullptr);
  std::raise(SIGPIPE);
}

}  // namespace vantrel::cli
