// SPDX-License-Identifier: MIT
// TApplication, the application object: the one QApplication of the program,
// its title and icon, its main form and its message loop. The end of the
// desktop session ends the loop at once, asking nothing.
#ifndef VANTREL_APP_APPLICATION_H_
#define VANTREL_APP_APPLICATION_H_

#include <QString>
#include <functional>
#include <memory>
#include <new>
#include <vector>

class QApplication;
class QImage;
class QWidget;

namespace vantrel {

class TSessionEndSignals;

class TApplication {
 public:
  // Starts Qt with no command-line arguments of the user's (Qt takes none of
  // them). The title is DefaultTitle of the running executable: the
  // application's name, desktop file name and window class, so that the
  // desktop labels the program with it, and ErrorBox's caption. The icon is
  // mainIcon, or the desktop's default application icon when that is null.
  // Every window, dialog and box uses one font, ProgramFont() (forms.h). When
  // no display can be opened the program prints one line saying so to
  // standard error and exits with 1 (startup_messages.h).
  TApplication(const char* argv0, const QImage& mainIcon);
  ~TApplication();
  TApplication(const TApplication&) = delete;
  TApplication& operator=(const TApplication&) = delete;

  QString Title() const;
  // The first form that CreateMainForm made, until the end-of-run clean-up.
  QWidget* MainForm() const noexcept { return mainForm_; }

  // Makes a new TFormClass owned by the application; formVariable refers to
  // the object before its construction begins. If construction throws,
  // formVariable is emptied and the exception travels on. The first TForm so
  // created becomes the main form, its window created at once and still
  // hidden, and its icon text is the title, which task bars that label
  // windows by icon text show. Closing the main form, by any means, asks the
  // loop to end (RequestQuit) instead of hiding the window, which stays until
  // the end-of-run clean-up destroys it; the main form is the window that
  // modal boxes fall back to (modal.h).
  template <class TFormClass>
  void CreateMainForm(TFormClass*& formVariable);

  // Registers the end-of-run clean-up (toolkit_free/exit_procs.h: hide the
  // other top-level windows, then destroy the owned forms, newest first,
  // emptying their variables), shows the main form and runs Qt's event loop,
  // which waits for events and never polls, until the application is
  // terminated.
  void RunMessageLoop();
  // Posts the request to end the loop and returns at once.
  void RequestQuit();

  // Ends the loop at once, and every nested loop of a dialog or box with it:
  // the desktop session is ending. Called on Qt's request to quit (the
  // session manager's), and on SIGTERM, SIGHUP or SIGINT, which end the
  // process by the signal afterwards, or at once while a TBlockingWork runs
  // (session_end.h).
  void EndSession();

 private:
  struct TComponent {
    QWidget* widget;
    std::function<void()> forget;  // empties the variable that refers to it
  };

  void Adopt(QWidget* component, std::function<void()> forget);
  void EndOfRun() noexcept;

  int argc_ = 1;
  std::vector<char> argv0_;
  char* argv_[2] = {nullptr, nullptr};
  std::unique_ptr<QApplication> qt_;
  std::unique_ptr<TSessionEndSignals> sessionEnd_;
  std::vector<TComponent> components_;
  QWidget* mainForm_ = nullptr;
  bool terminated_ = false;
};

// The application object while it exists.
extern TApplication* Application;

template <class TFormClass>
void TApplication::CreateMainForm(TFormClass*& formVariable) {
  void* memory = ::operator new(sizeof(TFormClass));
  formVariable = static_cast<TFormClass*>(memory);
  TFormClass* form;
  try {
    form = new (memory) TFormClass();
  } catch (...) {
    formVariable = nullptr;
    ::operator delete(memory);
    throw;
  }
  Adopt(form, [&formVariable] { formVariable = nullptr; });
}

}  // namespace vantrel

#endif  // VANTREL_APP_APPLICATION_H_
