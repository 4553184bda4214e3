// SPDX-License-Identifier: MIT
// The application object on Win32: the application window, the message loop,
// the reports of the message guards and the end of the program.
//
// TApplication(instance) registers the window class "TApplication" and
// creates the application window: caption the title (DefaultTitle of the
// executable's path), 0 x 0 pixels at the screen's centre, visible, with caption bar, system menu
// and minimise box, no owner, the icon MAINICON (the default application icon if it cannot be
// loaded). It owns every other window of the program, so its task bar entry is the program's only
// one; its system menu offers Restore, Minimize and Close. It raises Exception "Error creating
// window class" or "Error creating window" when the system refuses.
//
// The application window passes a Close (from the task bar) on to the main
// form as WM_CLOSE; when the session ends (WM_ENDSESSION with TRUE) it halts
// the program at once with exit code 0. So does a console's close, log-off
// or shut-down event, and Ctrl+C or Ctrl+Break with STATUS_CONTROL_C_EXIT,
// which the console's handler thread hands to the main thread as a message.
//
// RunMessageLoop() shows the main form and takes messages without waiting,
// sending those for the main form through IsDialogMessageW (Tab, the arrow
// keys in the radio group) and the others through TranslateMessage and
// DispatchMessageW, and waits with WaitMessage when there are none, until the
// quit request (RequestQuit, PostQuitMessage(0)) is taken.
//
// As a TExceptionReporter it shows what a message guard caught: ReleaseInput
// sends WM_CANCELMODE to the window holding the mouse capture, ShowError is
// ErrorBox, ShowFatalError FatalErrorBox (win/error_boxes.h).
//
// Halt(code) runs the clean-up steps (toolkit_free/exit_procs.h) and ends the
// process with `code`.
#ifndef VANTREL_WIN_APPLICATION_H_
#define VANTREL_WIN_APPLICATION_H_

#include <windows.h>

#include <memory>
#include <string>

#include "app/toolkit_free/message_guard.h"

namespace vantrel {

class TApplication final : public TExceptionReporter {
 public:
  explicit TApplication(HINSTANCE instance);
  ~TApplication();
  TApplication(const TApplication&) = delete;
  TApplication& operator=(const TApplication&) = delete;

  HINSTANCE Instance() const noexcept { return instance_; }
  HWND Handle() const noexcept { return window_; }
  // MAINICON at 32 x 32 and at the small icon's size.
  HICON Icon() const noexcept { return icon_; }
  HICON SmallIcon() const noexcept { return smallIcon_; }
  // The title, read back from the application window.
  std::wstring Title() const;

  // Makes a TForm(*this), owned by the application, stores it in `variable`
  // and makes it the main form: RunMessageLoop shows it, and its close ends
  // the loop. When construction raises, `variable` stays empty.
  template <typename TForm>
  void CreateMainForm(TForm*& variable) {
    variable = nullptr;
    auto form = std::make_unique<TForm>(*this);
    variable = form.get();
    mainForm_ = form->Handle();
    mainFormObject_ = std::move(form);
  }
  // Registers the end-of-run clean-up (the pop-ups owned by the application
  // window hidden, the main form destroyed), then shows the main form and
  // runs the loop.
  void RunMessageLoop();
  void RequestQuit() noexcept;

  void ReleaseInput() override;
  void ShowError(const Exception& exception) override;
  void ShowFatalError() override;

 private:
  static LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
  LRESULT HandleMessage(UINT message, WPARAM wParam, LPARAM lParam);

  HINSTANCE instance_;
  HICON icon_ = nullptr;
  HICON smallIcon_ = nullptr;
  HWND window_ = nullptr;
  HWND mainForm_ = nullptr;
  std::shared_ptr<void> mainFormObject_;  // destroyed with the deleter of its own class
  bool terminated_ = false;
};

[[noreturn]] void Halt(int exitCode) noexcept;

}  // namespace vantrel

#endif  // VANTREL_WIN_APPLICATION_H_
