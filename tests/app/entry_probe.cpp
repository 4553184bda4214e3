// SPDX-License-Identifier: MIT
// A program around RunProgram with forms of the test's own, run by
// entry_test. Its first argument chooses the case; it reports on standard
// output what a user would have seen, one "key value" line each.
//
//   broken-form   the main form's construction throws
//   fatal-box     the same, with the box left open for the user (for
//                 scripts/screenshot.sh)
//   close         the main form is shown, then closed by the window system
//   session-end   the main form is shown; "shown" is printed and the test ends
//                 the session with SIGTERM
//   quit-request  the main form is shown, then Qt is asked to quit, as the
//                 session manager does
//   main-window   the real main window: a conversion of a missing file, the
//                 error box, a successful conversion, then a close
//   start-with-file FILE
//                 the window program started with FILE: what the first
//                 click's open dialog proposes, then a close
//   write-fault INPUT OUTPUT
//                 the window program converting INPUT to OUTPUT, where the
//                 test makes the writes fail; the box shown, then a close
//   before-application
//                 FatalErrorBox for an exception raised before any
//                 application object exists
//   session-end-hanging-clean-up
//                 as session-end, with a clean-up step that sleeps 120 s
//
// The window program in a state for the test's signals; each reports
// "state NAME" once it is there, and "clean-up ran" from a clean-up step:
//   window-idle   the window shown and active, nothing open; it also reports
//                 what the session-end signals do ("dispositions ...")
//   window-dialog the open dialog open, left so
//   window-busy   a handler that holds the event loop up for a minute, not as
//                 a conversion
//   convert-argument INPUT [OUTPUT]
//                 the window program started with INPUT, given percent-encoded
//                 so that any bytes can be passed: the open dialog's proposal
//                 ("proposed") is confirmed, then OUTPUT (or the save dialog's
//                 proposal, reported as "saving") is; "state saving" comes
//                 before that; the box that follows is reported, then a close
#include <unistd.h>

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QImage>
#include <QTimer>
#include <QWidget>
#include <QWindow>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <functional>
#include <string>
#include <thread>

#include "app/application.h"
#include "app/entry.h"
#include "app/error_boxes.h"
#include "app/forms.h"
#include "app/message_guard.h"
#include "app/toolkit_free/exit_procs.h"
#include "convert/errors.h"
#include "tests/ui/modal_driver.h"
#include "ui/main.h"
#include "ui/program.h"

namespace {

using vantrel::testing::ModalDriver;

std::string mode;

void Report(const char* key, const QString& value) {
  QString escaped = value;
  escaped.replace(QLatin1Char('\n'), QStringLiteral("\\n"));
  std::printf("%s %s\n", key, escaped.toLocal8Bit().constData());
  std::fflush(stdout);
}

class EBrokenDesign : public vantrel::Exception {
 public:
  EBrokenDesign() : Exception("Design not readable") {}
};

class TProbeForm;
TProbeForm* ProbeForm = nullptr;

class TProbeForm : public vantrel::TForm {
 public:
  TProbeForm() {
    Report("variable-during-construction", ProbeForm == this ? "this" : "other");
    setWindowTitle(QStringLiteral("Probe"));
    if (mode == "broken-form" || mode == "fatal-box") throw EBrokenDesign();
  }
  ~TProbeForm() override { Report("form-destroyed", "yes"); }

 protected:
  void closeEvent(QCloseEvent* event) override {
    Report("close-event", "yes");
    TForm::closeEvent(event);
  }
};

// Watches for modal boxes and windows being shown, and closes each box.
void WatchWindows() {
  auto* timer = new QTimer(qApp);
  QObject::connect(timer, &QTimer::timeout, [] {
    for (QWidget* window : QApplication::topLevelWidgets()) {
      if (window->isVisible() && window->property("reported").isNull()) {
        window->setProperty("reported", true);
        Report("window-shown", window->windowTitle());
      }
    }
    if (QWidget* modal = QApplication::activeModalWidget()) {
      const auto seen = vantrel::testing::Describe(modal);
      Report("box", seen.title + "|" + seen.kind + "|" + seen.text + "|" + seen.buttons.join(','));
      ModalDriver::PressOk()(modal);
    }
  });
  timer->start(5);
}

void CreateProbeForms(vantrel::TApplication& application) {
  vantrel::AddExitProc([] {
    Report("clean-up",
           QStringLiteral("form %1, application %2")
               .arg(ProbeForm ? "alive" : "gone", vantrel::Application ? "alive" : "gone"));
  });
  if (mode != "fatal-box") WatchWindows();
  if (mode == "close") {
    QTimer::singleShot(50, [] { ProbeForm->windowHandle()->close(); });
  } else if (mode == "session-end" || mode == "session-end-hanging-clean-up") {
    // A clean-up step that never returns in time, as a toolkit that hangs on
    // its way out: the signal must end the program all the same.
    if (mode == "session-end-hanging-clean-up") vantrel::AddExitProc([] { ::sleep(120); });
    QTimer::singleShot(50, [] { Report("shown", ProbeForm->isVisible() ? "yes" : "no"); });
  } else if (mode == "quit-request") {
    QTimer::singleShot(50, [] { QCoreApplication::quit(); });
  }
  application.CreateMainForm(ProbeForm);
  Report("variable-after-construction", ProbeForm ? "set" : "empty");
}

// The real window, driven as a user would: a missing input first.
void CreateMainWindow(vantrel::TApplication& /*application*/) {
  const QString folder =
      QDir::tempPath() +
      QStringLiteral("/vantrel-entry-probe-%1").arg(QCoreApplication::applicationPid());
  QDir().mkpath(folder);
  auto* driver = new ModalDriver;
  driver->setParent(qApp);
  driver->Then(ModalDriver::Choose(folder + "/missing.hex"))
      .Then(ModalDriver::ConfirmProposed())
      .Then([driver](QWidget* box) {
        const auto seen = vantrel::testing::Describe(box);
        Report("box",
               seen.title + "|" + seen.kind + "|" + seen.text + "|" + seen.buttons.join(','));
        ModalDriver::PressOk()(box);
      })
      .Then([folder](QWidget* dialog) {
        QFile input(folder + "/missing.hex");
        if (input.open(QIODevice::WriteOnly)) input.write(":0300300002337A1E\r\n");
        input.close();
        ModalDriver::ConfirmProposed()(dialog);
      })
      .Then(ModalDriver::ConfirmProposed())
      .Then([](QWidget* box) {
        Report("box", vantrel::testing::Describe(box).text);
        ModalDriver::PressOk()(box);
      });
  // Each click returns once its dialogs and boxes have closed.
  QTimer::singleShot(50, [driver, folder] {
    vantrel::Form1->GoButton->click();
    vantrel::Form1->GoButton->click();
    Report("steps", driver->AllStepsTaken() ? "all taken" : "missing");
    QFile output(folder + "/missing.TXT");
    Report("output", output.open(QIODevice::ReadOnly) ? QString::fromLatin1(output.readAll())
                                                      : QStringLiteral("none"));
    QDir(folder).removeRecursively();
    vantrel::Form1->windowHandle()->close();
  });
}

// Clicks Convert once `driver` is armed, then closes the window.
void ClickThenClose(ModalDriver* driver) {
  QTimer::singleShot(50, [driver] {
    vantrel::Form1->GoButton->click();
    Report("steps", driver->AllStepsTaken() ? "all taken" : "missing");
    vantrel::Form1->windowHandle()->close();
  });
}

void ReportProposedInput(vantrel::TApplication& /*application*/) {
  auto* driver = new ModalDriver;
  driver->setParent(qApp);
  driver
      ->Then([](QWidget* dialog) {
        Report("proposed", vantrel::testing::Describe(dialog).text);
        if (auto* files = qobject_cast<QFileDialog*>(dialog)) {
          Report("folder", files->directory().absolutePath());
        }
        ModalDriver::Cancel()(dialog);
      })
      .Then(ModalDriver::PressOk());
  ClickThenClose(driver);
}

QString faultInput, faultOutput;

void ConvertToFaultyOutput(vantrel::TApplication& /*application*/) {
  auto* driver = new ModalDriver;
  driver->setParent(qApp);
  driver->Then(ModalDriver::Choose(faultInput))
      .Then(ModalDriver::Choose(faultOutput))
      .Then([](QWidget* box) {
        const auto seen = vantrel::testing::Describe(box);
        Report("box",
               seen.title + "|" + seen.kind + "|" + seen.text + "|" + seen.buttons.join(','));
        ModalDriver::PressOk()(box);
      });
  ClickThenClose(driver);
}

// ---- The window program in the states of the signal tests ----

void ReportCleanUp() {
  vantrel::AddExitProc([] { Report("clean-up", "ran"); });
}

QString Disposition(int signal) {
  struct sigaction action {};
  sigaction(signal, nullptr, &action);
  if (action.sa_handler == SIG_IGN) return QStringLiteral("ignored");
  return action.sa_handler == SIG_DFL ? QStringLiteral("default") : QStringLiteral("caught");
}

// Calls `report` once the main window is the active window.
void OnceActive(std::function<void()> report) {
  auto* timer = new QTimer(qApp);
  QObject::connect(timer, &QTimer::timeout, [timer, report] {
    if (!vantrel::Form1 || !vantrel::Form1->isActiveWindow()) return;
    timer->stop();
    report();
  });
  timer->start(5);
}

void WindowIdle(vantrel::TApplication& /*application*/) {
  ReportCleanUp();
  OnceActive([] {
    Report("dispositions",
           QStringLiteral("TERM %1, HUP %2, INT %3")
               .arg(Disposition(SIGTERM), Disposition(SIGHUP), Disposition(SIGINT)));
    Report("state", "idle");
  });
}

void WindowDialog(vantrel::TApplication& /*application*/) {
  ReportCleanUp();
  auto* driver = new ModalDriver;
  driver->setParent(qApp);
  driver->Then([](QWidget* /*dialog*/) { Report("state", "dialog"); });
  OnceActive([] { vantrel::Form1->GoButton->click(); });
}

void WindowBusy(vantrel::TApplication& /*application*/) {
  ReportCleanUp();
  OnceActive([] {
    vantrel::MessageGuard([] {
      Report("state", "busy");
      const auto end = std::chrono::steady_clock::now() + std::chrono::minutes(1);
      while (std::chrono::steady_clock::now() < end) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
      }
    });
  });
}

QString convertOutput;

void ConvertArgument(vantrel::TApplication& /*application*/) {
  ReportCleanUp();
  auto* driver = new ModalDriver;
  driver->setParent(qApp);
  driver
      ->Then([](QWidget* dialog) {
        Report("proposed", vantrel::testing::Describe(dialog).text);
        ModalDriver::ConfirmProposed()(dialog);
      })
      .Then([](QWidget* dialog) {
        Report("saving", vantrel::testing::Describe(dialog).text);
        Report("state", "saving");
        if (convertOutput.isEmpty()) {
          ModalDriver::ConfirmProposed()(dialog);
        } else {
          ModalDriver::Choose(convertOutput)(dialog);
        }
      })
      .Then([](QWidget* box) {
        const auto seen = vantrel::testing::Describe(box);
        Report("box",
               seen.title + "|" + seen.kind + "|" + seen.text + "|" + seen.buttons.join(','));
        ModalDriver::PressOk()(box);
      });
  OnceActive([driver] {
    vantrel::Form1->GoButton->click();
    Report("steps", driver->AllStepsTaken() ? "all taken" : "missing");
    vantrel::Form1->windowHandle()->close();
  });
}

}  // namespace

int main(int argc, char** argv) {
  mode = argc > 1 ? argv[1] : "";
  int exitCode;
  if (mode == "main-window") {
    exitCode = vantrel::RunWindowProgram(1, argv, CreateMainWindow);
  } else if (mode == "start-with-file" && argc == 3) {
    char* arguments[] = {argv[0], argv[2], nullptr};
    exitCode = vantrel::RunWindowProgram(2, arguments, ReportProposedInput);
  } else if (mode == "window-idle") {
    exitCode = vantrel::RunWindowProgram(1, argv, WindowIdle);
  } else if (mode == "window-dialog") {
    exitCode = vantrel::RunWindowProgram(1, argv, WindowDialog);
  } else if (mode == "window-busy") {
    exitCode = vantrel::RunWindowProgram(1, argv, WindowBusy);
  } else if (mode == "convert-argument" && (argc == 3 || argc == 4)) {
    QByteArray input = QByteArray::fromPercentEncoding(argv[2]);
    if (argc == 4) convertOutput = QFile::decodeName(argv[3]);
    char* arguments[] = {argv[0], input.data(), nullptr};
    exitCode = vantrel::RunWindowProgram(2, arguments, ConvertArgument);
  } else if (mode == "before-application") {
    exitCode = 1;
    try {
      throw EBrokenDesign();
    } catch (...) {
      vantrel::FatalErrorBox(vantrel::DescribeCurrentException());
    }
  } else if (mode == "write-fault" && argc == 4) {
    faultInput = QFile::decodeName(argv[2]);
    faultOutput = QFile::decodeName(argv[3]);
    exitCode = vantrel::RunWindowProgram(1, argv, ConvertToFaultyOutput);
  } else {
    exitCode = vantrel::RunProgram(argv[0], QImage(), CreateProbeForms);
  }
  Report("exit", QString::number(exitCode));
  return exitCode;
}
