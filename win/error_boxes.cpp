// SPDX-License-Identifier: MIT
#include "win/error_boxes.h"

#include <cxxabi.h>

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <memory>
#include <typeinfo>
#include <vector>

#include "convert/errors.h"
#include "win/default_title.h"
#include "win/throw_site.h"
#include "win/wide_text.h"

namespace vantrel {
namespace {

// "vantrel::EInOutError" gives "EInOutError"; template arguments are kept.
std::string UnqualifiedName(const char* mangled) {
  int status = 0;
  std::unique_ptr<char, decltype(&std::free)> demangled(
      abi::__cxa_demangle(mangled, nullptr, nullptr, &status), &std::free);
  // A name that cannot be demangled is used as it stands.
  std::string name = status == 0 && demangled ? demangled.get() : mangled;
  const std::size_t templateStart = name.find('<');
  // The search for the last scope stops at the first "<", so that "ns::Box<ns::Item>" gives
  // "Box<ns::Item>" and not "Item>". Without a "<" the position is npos and the whole name is
  // searched.
  const std::size_t lastScope = name.rfind("::", templateStart);
  return lastScope == std::string::npos ? name : name.substr(lastScope + 2);
}

// Notes just the windows it disables itself, so one that was already disabled stays so after the
// box. TRUE keeps the enumeration going.
BOOL CALLBACK DisableWindow(HWND window, LPARAM disabled) {
  if (::IsWindowVisible(window) && ::IsWindowEnabled(window)) {
    ::EnableWindow(window, FALSE);
    reinterpret_cast<std::vector<HWND>*>(disabled)->push_back(window);
  }
  return TRUE;
}

}  // namespace

void ErrorBox(HWND applicationWindow, const Exception& exception) {
  std::wstring title(256, L'\0');
  title.resize(static_cast<std::size_t>(
      ::GetWindowTextW(applicationWindow, title.data(), static_cast<int>(title.size()))));
  const std::wstring text = VisibleWide(WithFullStop(exception.Message()));
  // Read before the windows are disabled and the box opens, since both can change which window is
  // active.
  const HWND active = ::GetActiveWindow();
  std::vector<HWND> disabled;
  ::EnumThreadWindows(::GetCurrentThreadId(), DisableWindow, reinterpret_cast<LPARAM>(&disabled));
  ::MessageBoxW(applicationWindow, text.c_str(), title.c_str(), MB_OK | MB_ICONERROR);
  // The box runs a message loop of its own, in which a noted window may be destroyed. Enabling
  // comes before the activation below, as a disabled window should not be made active.
  for (HWND window : disabled) {
    if (::IsWindow(window)) ::EnableWindow(window, TRUE);
  }
  if (active != nullptr && ::IsWindow(active)) ::SetActiveWindow(active);
}

TFatalError DescribeCurrentException() noexcept {
  TFatalError error;
  try {
    // Class name and address are stored before the message is fetched, so running out of memory
    // there still leaves them to show.
    const std::type_info* type = abi::__cxa_current_exception_type();
    error.className = type ? UnqualifiedName(type->name()) : "Unknown";
    error.address = ThrowSiteOffset(LastThrowSite());
    try {
      // Throwing the current exception again lets the handlers below pick it by type; an object of
      // neither type leaves the message empty.
      throw;
    } catch (const Exception& e) {
      error.message = e.Message();
    } catch (const std::exception& e) {
      error.message = e.what();
    } catch (...) {
    }
  } catch (...) {
    // Out of memory while describing: what has been gathered is shown.
  }
  return error;
}

std::wstring FatalErrorText(const TFatalError& error, const std::wstring& executablePath) {
  const std::size_t separator = executablePath.find_last_of(L"\\/");
  const std::wstring module =
      (separator == std::wstring::npos ? executablePath : executablePath.substr(separator + 1))
          .substr(0, 63);
  const std::wstring message = VisibleWide(error.message);
  const bool needsStop = !message.empty() && message.back() != L'.';
  wchar_t address[9];
  // Eight digits and the terminator fill the nine characters: an offset of 0x1234 gives 00001234,
  // and of a wider one the low 32 bits are kept.
  std::swprintf(address, 9, L"%08X", static_cast<unsigned>(error.address & 0xFFFFFFFFu));
  return L"Exception " + WideFromUtf8(error.className) + L" in module " + module + L" at " +
         address + L".\n" + message + (needsStop ? L"." : L"");
}

void FatalErrorBox(const TFatalError& error) noexcept {
  // Building the text allocates and may throw, so the fallback below uses literals alone.
  try {
    const std::wstring text = FatalErrorText(error, ExecutablePath());
    ::MessageBoxW(nullptr, text.c_str(), L"Application Error", MB_OK | MB_ICONERROR | MB_TASKMODAL);
  } catch (...) {
    ::MessageBoxW(nullptr, L"Exception", L"Application Error", MB_OK | MB_ICONERROR | MB_TASKMODAL);
  }
}

}  // namespace vantrel
