// SPDX-License-Identifier: MIT
// The message guard: every place where Qt calls the program's code (a slot, an
// event function) runs that code through MessageGuard, so that no exception
// ever unwinds through Qt's own frames, which are built without exception
// support.
//
// MessageGuard(body) runs body(). An exception that escapes it is caught
// there and handed to ReportException; after that the exception is finished
// and MessageGuard returns normally, so the event counts as handled.
//
// ReportException() must be called from within a catch handler; it works on
// the exception being handled. It releases any mouse or keyboard grab and
// closes an open pop-up menu; then an EAbort is dropped silently, any other
// Exception is shown in ErrorBox, and anything else in FatalErrorBox
// (error_boxes.h). The program goes on afterwards.
#ifndef VANTREL_APP_MESSAGE_GUARD_H_
#define VANTREL_APP_MESSAGE_GUARD_H_

#include <utility>

#include "convert/errors.h"

namespace vantrel {

// Ends the handling of an event silently: the guard drops it, showing nothing.
class EAbort : public Exception {
 public:
  EAbort() : Exception("Operation aborted") {}
};

void ReportException() noexcept;

template <typename Body>
void MessageGuard(Body&& body) noexcept {
  try {
    std::forward<Body>(body)();
  } catch (...) {
    ReportException();
  }
}

}  // namespace vantrel

#endif  // VANTREL_APP_MESSAGE_GUARD_H_
