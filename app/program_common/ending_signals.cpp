// SPDX-License-Identifier: MIT
#include "app/program_common/ending_signals.h"

#include <pthread.h>
#include <unistd.h>

namespace vantrel {

// Installs, restores and carries out the actions of the ending signals. The TEndingActions that
// CatchEndingSignals returns is what RestoreEndingSignals needs, and both walk kEndingSignals by
// the same index.
sigset_t EndingSignalSet() noexcept {
  sigset_t signals;
  sigemptyset(&signals);
  for (const int signal : kEndingSignals)
    sigaddset(&signals, signal);
  return signals;
}

TEndingActions CatchEndingSignals(void (*handler)(int), int flags) noexcept {
  struct sigaction action {};
  action.sa_handler = handler;
  action.sa_mask = EndingSignalSet();
  action.sa_flags = flags;
  TEndingActions actions;
  for (std::size_t i = 0; i < kEndingSignals.size(); ++i) {
    const int signal = kEndingSignals[i];
    // Only reads the present action, so an ignored signal is not caught even for a moment. Each
    // `continue` leaves installed[i] false, and the restore then skips that signal.
    if (sigaction(signal, nullptr, &actions.previous[i]) != 0) continue;
    if (actions.previous[i].sa_handler == SIG_IGN) continue;
    actions.installed[i] = sigaction(signal, &action, nullptr) == 0;
  }
  return actions;
}

void RestoreEndingSignals(const TEndingActions& actions) noexcept {
  for (std::size_t i = 0; i < kEndingSignals.size(); ++i) {
    if (actions.installed[i]) sigaction(kEndingSignals[i], &actions.previous[i], nullptr);
  }
}

void EndBySignal(int signal) noexcept {
  struct sigaction action {};
  // The default action must be in place before raise(); otherwise an installed handler would be
  // entered again instead of the process ending.
  action.sa_handler = SIG_DFL;
  sigemptyset(&action.sa_mask);
  sigaction(signal, &action, nullptr);
  ::raise(signal);
  // Inside the handler the signal is blocked: it takes effect once unblocked.
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, signal);
  pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
  ::_exit(128 + signal);  // only if the default action did not end the process
}

}  // namespace vantrel
