// The message guard: every place where Qt calls the program's code (a slot, an
// event function) runs that code through MessageGuard, so that no exception
// ever unwinds through Qt's own frames, which are built without exception
// support.
//
// MessageGuard(sender, body) runs body(). An exception that escapes it is
// caught there and handed to ReportException with `sender`, the object whose
// event or signal was being handled; after that the exception is finished and
// MessageGuard returns normally, so the event counts as handled.
//
// ReportException(sender) must be called from within a catch handler; it
// reports the exception being handled: the message of an Exception in a box,
// with a full stop appended.
#ifndef VANTREL_APP_MESSAGE_GUARD_H_
#define VANTREL_APP_MESSAGE_GUARD_H_

#include <utility>

class QObject;

namespace vantrel {

void ReportException(QObject* sender) noexcept;

template <typename Body>
void MessageGuard(QObject* sender, Body&& body) noexcept {
  try {
    std::forward<Body>(body)();
  } catch (...) {
    ReportException(sender);
  }
}

}  // namespace vantrel

#endif  // VANTREL_APP_MESSAGE_GUARD_H_
