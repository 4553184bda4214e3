// SPDX-License-Identifier: MIT
// The signals that end either program at once, SIGINT, SIGTERM and SIGHUP,
// and the death by one of them; POSIX only (the command line meets Windows'
// console events on its own, and the window runs on Linux).
//
// kEndingSignals lists them and EndingSignalSet() is the same set as a
// sigset_t, for a mask. CatchEndingSignals(handler, flags) installs `handler`
// with `flags` for each of them that the program was not started with
// ignored (nohup, a background job of a script: those stay ignored), every
// ending signal blocked while the handler runs, so that no second one cuts it
// short. It returns the actions they had, which RestoreEndingSignals gives
// back. A signal whose action cannot be read or set keeps the one it has.
//
// EndBySignal(signal) ends the process by the default action of `signal`,
// so that a shell sees death by it (status 128 + its number); it is safe in a
// signal handler, where the signal is blocked, and falls back on
// _exit(128 + signal) should the default action not end the process.
#ifndef VANTREL_APP_PROGRAM_COMMON_ENDING_SIGNALS_H_
#define VANTREL_APP_PROGRAM_COMMON_ENDING_SIGNALS_H_

#include <signal.h>

#include <array>
#include <cstddef>

namespace vantrel {

inline constexpr std::array kEndingSignals = {SIGINT, SIGTERM, SIGHUP};

// What each ending signal had before CatchEndingSignals, in kEndingSignals'
// order; `installed` tells which ones it replaced.
struct TEndingActions {
  std::array<struct sigaction, kEndingSignals.size()> previous{};
  std::array<bool, kEndingSignals.size()> installed{};
};

sigset_t EndingSignalSet() noexcept;
TEndingActions CatchEndingSignals(void (*handler)(int), int flags) noexcept;
void RestoreEndingSignals(const TEndingActions& actions) noexcept;
[[noreturn]] void EndBySignal(int signal) noexcept;

}  // namespace vantrel

#endif  // VANTREL_APP_PROGRAM_COMMON_ENDING_SIGNALS_H_
