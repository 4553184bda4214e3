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
#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QImage>
#include <QTimer>
#include <QWidget>
#include <QWindow>
#include <cstdio>
#include <string>

#include "app/application.h"
#include "app/entry.h"
#include "app/error_boxes.h"
#include "app/exit_procs.h"
#include "app/forms.h"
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
  } else if (mode == "session-end") {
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

}  // namespace

int main(int argc, char** argv) {
  mode = argc > 1 ? argv[1] : "";
  int exitCode;
  if (mode == "main-window") {
    exitCode = vantrel::RunWindowProgram(1, argv, CreateMainWindow);
  } else if (mode == "start-with-file" && argc == 3) {
    char* arguments[] = {argv[0], argv[2], nullptr};
    exitCode = vantrel::RunWindowProgram(2, arguments, ReportProposedInput);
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
