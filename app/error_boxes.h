// SPDX-License-Identifier: MIT
// The boxes that show exceptions: ErrorBox for one that escaped the handling
// of an event, FatalErrorBox for one that escaped start-up or is no Exception.
#ifndef VANTREL_APP_ERROR_BOXES_H_
#define VANTREL_APP_ERROR_BOXES_H_

#include <QString>
#include <cstdint>

namespace vantrel {

class Exception;

// Text: the message with one full stop appended, whatever it ends with ("File
// not found."), shown as VisibleName (visible_name.h) shows a name, so that no
// control character of a name in it reaches the box; caption: the
// application title; the critical icon and one OK button, in a TMessageBox
// (message_box.h) named "errorBox". Modal to the whole application: the
// other windows repaint but take no input until it closes; the window that
// was active before is activated again afterwards. Returns when the user has
// closed it.
void ErrorBox(const Exception& exception);

// What FatalErrorBox shows of an exception.
struct TFatalError {
  // As written in the source, without namespaces (EInOutError).
  QString className;
  // Exception::Message(), or what() for other std::exception classes, else
  // empty.
  QString message;
  // The throw site, counted from the load address of the module that holds it
  // (throw_site.h).
  std::uintptr_t address = 0;
};

// Describes the exception being handled; call from within a catch handler.
TFatalError DescribeCurrentException() noexcept;

// "Exception <class> in module <file> at <address>.\n" followed by the
// message and a full stop when the message is not empty and lacks one.
// <file> is the first 63 characters of the executable's file name, <address>
// 8 upper-case hexadecimal digits; the file name and the message are shown
// with their control characters escaped (visible_name.h).
QString FatalErrorText(const TFatalError& error, const QString& executablePath);

// FatalErrorText for the running executable, captioned "Application Error",
// with the critical icon and one OK, in a TMessageBox named "fatalErrorBox"
// that belongs to no window. Without a QApplication the text goes to
// standard error.
void FatalErrorBox(const TFatalError& error);

}  // namespace vantrel

#endif  // VANTREL_APP_ERROR_BOXES_H_
