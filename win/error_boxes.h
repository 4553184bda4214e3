// SPDX-License-Identifier: MIT
// The boxes that show exceptions, on Windows.
//
// ErrorBox(applicationWindow, e): an exception that escaped the handling of a
// message. Text: the message with one full stop appended, whatever it ends
// with ("File not found."), shown as VisibleWide (wide_text.h) shows it;
// caption: the application title, read back from the application window;
// MessageBoxW owned by the application window, MB_OK | MB_ICONERROR. Before
// it opens, the active window is noted and every visible, enabled top-level
// window of the thread is disabled; afterwards each of them that still exists
// is enabled again and the noted window activated. Returns when the user has
// closed it.
//
// FatalErrorBox(error): an exception that escaped start-up, or an object that
// is no Exception. Text: "Exception <class> in module <file> at <address>.\n"
// and the message, with a full stop when the message is not empty and lacks
// one. <class> is the class name as written in the source, without namespaces
// (EInOutError); <file> the first 63 characters of the executable's file
// name; <address> the throw site (throw_site.h) counted from its module's
// base, as 8 upper-case hexadecimal digits. Caption "Application Error",
// MessageBoxW with no owner, MB_OK | MB_ICONERROR | MB_TASKMODAL.
#ifndef VANTREL_WIN_ERROR_BOXES_H_
#define VANTREL_WIN_ERROR_BOXES_H_

#include <windows.h>

#include <cstdint>
#include <string>

namespace vantrel {

class Exception;

void ErrorBox(HWND applicationWindow, const Exception& exception);

struct TFatalError {
  std::string className;
  std::string message;  // UTF-8
  std::uintptr_t address = 0;
};

// Describes the exception being handled; call from within a catch handler.
TFatalError DescribeCurrentException() noexcept;
std::wstring FatalErrorText(const TFatalError& error, const std::wstring& executablePath);
void FatalErrorBox(const TFatalError& error) noexcept;

}  // namespace vantrel

#endif  // VANTREL_WIN_ERROR_BOXES_H_
