// SPDX-License-Identifier: MIT
// The message guard: every place where a window toolkit calls the program's
// code (an event handler, a slot) runs that code through MessageGuard, so
// that no exception unwinds through the toolkit's own frames. What the guard
// catches is shown by the toolkit's side, a TExceptionReporter.
#ifndef VANTREL_APP_TOOLKIT_FREE_MESSAGE_GUARD_H_
#define VANTREL_APP_TOOLKIT_FREE_MESSAGE_GUARD_H_

#include <utility>

#include "convert/errors.h"

namespace vantrel {

// Ends the handling of an event silently: the guard drops it, showing nothing.
class EAbort : public Exception {
 public:
  EAbort() : Exception("Operation aborted") {}
};

// How a toolkit shows what a guard caught.
class TExceptionReporter {
 public:
  // Lets go of whatever holds the mouse or the keyboard, and closes an open
  // pop-up menu.
  virtual void ReleaseInput() = 0;
  // Shows an Exception other than an EAbort: the error box.
  virtual void ShowError(const Exception& exception) = 0;
  // Shows the exception being handled, an object that is no Exception: the
  // fatal error box. Called from within the catch handler.
  virtual void ShowFatalError() = 0;

 protected:
  ~TExceptionReporter() = default;
};

// Reports the exception being handled; call it from within a catch handler.
// First ReleaseInput; then nothing more for an EAbort, ShowError for any other
// Exception, ShowFatalError for anything else. What the reporter throws is
// dropped: the program goes on as it was.
void ReportException(TExceptionReporter& reporter) noexcept;

// Runs body(). An exception that escapes it is caught there and reported by
// `reporter`; after that the exception is finished and MessageGuard returns
// normally, so the event counts as handled.
template <typename Body>
void MessageGuard(TExceptionReporter& reporter, Body&& body) noexcept {
  try {
    std::forward<Body>(body)();
  } catch (...) {
    ReportException(reporter);
  }
}

}  // namespace vantrel

#endif  // VANTREL_APP_TOOLKIT_FREE_MESSAGE_GUARD_H_
