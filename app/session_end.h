// SPDX-License-Identifier: MIT
// The end of the session by signal: SIGTERM, SIGHUP and SIGINT end the
// program at once, whatever it is doing, and it dies by that signal, with the
// exit status a shell and the desktop expect (128 + its number in a shell:
// 143, 129, 130).
#ifndef VANTREL_APP_SESSION_END_H_
#define VANTREL_APP_SESSION_END_H_

#include <functional>
#include <memory>

// The set of these signals and EndBySignal, which both programs share.
#include "app/program_common/ending_signals.h"

class QSocketNotifier;

namespace vantrel {

// While one exists, the first of these signals takes one of two ways, by what
// the program is doing when it arrives:
//   - The event loop runs (idle, or a dialog or box open in a nested loop):
//     the handler only writes a byte to a pipe, and the loop, the innermost
//     one included, calls onEnd() as soon as it gets to it. onEnd ends every
//     loop; the program then takes its clean path (application.h, entry.h) and
//     at its end dies by the signal (EndBySignal).
//   - Inside a TBlockingWork (a conversion: it keeps the loop from running,
//     and on an endless input or a FIFO with no writer it never returns): the
//     handler itself ends the process, by the signal's default action, with no
//     clean-up. Files keep what was written before: an output holds the whole
//     128-byte blocks that reached it (convert/io/text_file.h), as after any
//     failed run, or all of it once its last write is done; a lock goes with
//     the process.
// The clean path has 5 seconds (an alarm): a toolkit that hangs on its way
// out cannot keep the program from dying by the signal.
// A second signal, or a signal that arrives before a TBlockingWork starts
// once the first is on its way through the loop, ends the process the same
// way at once. A signal that the program was started with ignored (nohup, a
// background job of a script) stays ignored. onEnd must not throw: Qt calls
// it. If the pipe cannot be made, the signals keep the actions they had.
// Destroying the object gives them back the actions they had before. Needs a
// QCoreApplication; one object at a time.
class TSessionEndSignals {
 public:
  explicit TSessionEndSignals(std::function<void()> onEnd);
  ~TSessionEndSignals();
  TSessionEndSignals(const TSessionEndSignals&) = delete;
  TSessionEndSignals& operator=(const TSessionEndSignals&) = delete;

 private:
  std::unique_ptr<QSocketNotifier> notifier_;
};

// Work that keeps the event loop from running. Ends the process at once when
// a session-end signal has already arrived. Scopes may nest.
class TBlockingWork {
 public:
  TBlockingWork();
  ~TBlockingWork();
  TBlockingWork(const TBlockingWork&) = delete;
  TBlockingWork& operator=(const TBlockingWork&) = delete;
};

// The first signal that a TSessionEndSignals received (0 for none), also
// after it is gone.
int SessionEndSignal() noexcept;

}  // namespace vantrel

#endif  // VANTREL_APP_SESSION_END_H_
