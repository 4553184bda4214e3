// SPDX-License-Identifier: MIT
#include "win/application.h"

#include "app/toolkit_free/exit_procs.h"
#include "convert/errors.h"
#include "win/default_title.h"
#include "win/error_boxes.h"

namespace vantrel {
namespace {

// Gives the program a zero-sized, titled window of its own and runs the message loop for the main
// form. The constructor creates the window and then hooks the console; WindowProc finds the object
// through the window's user data and passes messages to HandleMessage under MessageGuard. Console
// events, arriving on another thread, are posted to that window, so that they end in Halt on the
// main thread, as the end of a session does. Halt runs the exit procedures, among them the one
// RunMessageLoop adds to release the main form.
constexpr wchar_t kClassName[] = L"TApplication";
// Posted by the console's handler thread: halt with the code in wParam.
constexpr UINT kHaltMessage = WM_APP + 1;

// Set only while the application window exists; when null, ConsoleControl declines the event and
// leaves it to the next handler.
HWND consoleTarget = nullptr;

// Ctrl+C and Ctrl+Break halt with STATUS_CONTROL_C_EXIT, the other events, such as closing the
// console, with 0.
BOOL WINAPI ConsoleControl(DWORD event) {
  const HWND target = consoleTarget;
  if (target == nullptr) return FALSE;
  const int code = event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT
                       ? static_cast<int>(STATUS_CONTROL_C_EXIT)
                       : 0;
  ::PostMessageW(target, kHaltMessage, static_cast<WPARAM>(code), 0);
  // The main thread ends the process; the system ends it after a close or
  // log-off event once this returns, so it waits for the main thread first.
  ::Sleep(5000);
  return TRUE;
}

}  // namespace

TApplication::TApplication(HINSTANCE instance) : instance_(instance) {
  icon_ = static_cast<HICON>(::LoadImageW(instance, L"MAINICON", IMAGE_ICON, 32, 32, 0));
  smallIcon_ = static_cast<HICON>(::LoadImageW(instance, L"MAINICON", IMAGE_ICON,
                                               ::GetSystemMetrics(SM_CXSMICON),
                                               ::GetSystemMetrics(SM_CYSMICON), 0));
  if (icon_ == nullptr) icon_ = ::LoadIconW(nullptr, IDI_APPLICATION);
  if (smallIcon_ == nullptr) smallIcon_ = icon_;
  WNDCLASSEXW windowClass{};
  windowClass.cbSize = sizeof windowClass;
  windowClass.lpfnWndProc = WindowProc;
  windowClass.hInstance = instance;
  windowClass.hIcon = icon_;
  windowClass.hIconSm = smallIcon_;
  windowClass.hCursor = ::LoadCursorW(nullptr, IDC_ARROW);
  // A class background given as a system colour must be the colour's index plus one.
  windowClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
  windowClass.lpszClassName = kClassName;
  if (::RegisterClassExW(&windowClass) == 0) throw Exception("Error creating window class");
  const std::wstring title = DefaultTitle(ExecutablePath());
  window_ = ::CreateWindowExW(
      0, kClassName, title.c_str(),
      WS_POPUP | WS_CAPTION | WS_CLIPSIBLINGS | WS_SYSMENU | WS_MINIMIZEBOX | WS_VISIBLE,
      ::GetSystemMetrics(SM_CXSCREEN) / 2, ::GetSystemMetrics(SM_CYSCREEN) / 2, 0, 0, nullptr,
      nullptr, instance, this);
  if (window_ == nullptr) {
    ::UnregisterClassW(kClassName, instance);
    // The destructor does not run when the constructor throws, so the class is unregistered by
    // hand just before.
    throw Exception("Error creating window");
  }
  const HMENU menu = ::GetSystemMenu(window_, FALSE);
  for (UINT command : {SC_MAXIMIZE, SC_SIZE, SC_MOVE})
    ::DeleteMenu(menu, command, MF_BYCOMMAND);
  ::SendMessageW(window_, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(icon_));
  ::SendMessageW(window_, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(smallIcon_));
  consoleTarget = window_;
  ::SetConsoleCtrlHandler(ConsoleControl, TRUE);
}

TApplication::~TApplication() {
  ::SetConsoleCtrlHandler(ConsoleControl, FALSE);
  consoleTarget = nullptr;
  // The window goes first: a class cannot be unregistered while a window of it exists.
  if (window_ != nullptr) ::DestroyWindow(window_);
  ::UnregisterClassW(kClassName, instance_);
}

std::wstring TApplication::Title() const {
  std::wstring title(256, L'\0');
  // The call returns the length without the terminator, or 0 on failure, so the title shrinks to
  // its text or to nothing.
  title.resize(static_cast<std::size_t>(
      ::GetWindowTextW(window_, title.data(), static_cast<int>(title.size()))));
  return title;
}

void TApplication::RunMessageLoop() {
  // Added before the check for a main form, so it is registered even when the loop never runs. The
  // handle is cleared before the object is reset, so a WM_CLOSE handled during the destruction is
  // not forwarded to the form.
  AddExitProc([this] {
    ::ShowOwnedPopups(window_, FALSE);
    mainForm_ = nullptr;
    mainFormObject_.reset();
  });
  if (mainForm_ == nullptr) return;
  ::ShowWindow(mainForm_, SW_SHOWNORMAL);
  while (!terminated_) {
    MSG message;
    if (::PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
      if (message.message == WM_QUIT) {
        terminated_ = true;
        continue;
      }
      // Handles dialog keys such as Tab; a message it has processed must not be translated or
      // dispatched again.
      if (::IsDialogMessageW(mainForm_, &message)) continue;
      ::TranslateMessage(&message);
      ::DispatchMessageW(&message);
    } else {
      ::WaitMessage();
    }
  }
}

void TApplication::RequestQuit() noexcept {
  ::PostQuitMessage(0);
}

void TApplication::ReleaseInput() {
  const HWND capture = ::GetCapture();
  // WM_CANCELMODE lets the capturing window end its own drag or tracking, where releasing the
  // capture from outside would not tell it to cancel.
  if (capture != nullptr) ::SendMessageW(capture, WM_CANCELMODE, 0, 0);
}

void TApplication::ShowError(const Exception& exception) {
  ErrorBox(window_, exception);
}

void TApplication::ShowFatalError() {
  FatalErrorBox(DescribeCurrentException());
}

LRESULT CALLBACK TApplication::WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_NCCREATE) {
    auto* created = reinterpret_cast<CREATESTRUCTW*>(lParam);
    ::SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(created->lpCreateParams));
  }
  auto* application = reinterpret_cast<TApplication*>(::GetWindowLongPtrW(window, GWLP_USERDATA));
  // During CreateWindowExW window_ is not yet assigned, so the creation messages get the default
  // handling even after WM_NCCREATE has stored the pointer.
  if (application == nullptr || application->window_ != window) {
    return ::DefWindowProcW(window, message, wParam, lParam);
  }
  // Stays 0 as the answer if HandleMessage throws and the guard returns.
  LRESULT result = 0;
  MessageGuard(*application, [&] { result = application->HandleMessage(message, wParam, lParam); });
  return result;
}

LRESULT TApplication::HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_CLOSE:
      // Close on the task bar entry's menu closes the main form.
      if (mainForm_ != nullptr) ::SendMessageW(mainForm_, WM_CLOSE, 0, 0);
      return 0;
    case WM_ENDSESSION:
      // wParam is zero when the session is not ending after all; otherwise the process may be
      // ended once this message returns, so the exit procedures must run now.
      if (wParam) Halt(0);
      return 0;
    case kHaltMessage:
      // No break is needed: Halt ends the process.
      Halt(static_cast<int>(wParam));
    default:
      return ::DefWindowProcW(window_, message, wParam, lParam);
  }
}

void Halt(int exitCode) noexcept {
  // Cleanup has to happen here, since ExitProcess does not unwind the stack and local objects are
  // not destroyed.
  RunExitProcs();
  ::ExitProcess(static_cast<UINT>(exitCode));
}

}  // namespace vantrel
