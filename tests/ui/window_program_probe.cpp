// SPDX-License-Identifier: MIT
// The vantrel program's own main() path, WindowProgramMain, with the given
// command line, run by command_line_test: once the window exists, prints
// "proposed PATH" (what the open dialog proposes at the first click, empty
// for nothing) and closes the window.
//
// With PROBE_CONVERT=1 in the environment it first clicks Convert as a user
// would who confirms what both dialogs propose, and prints "box KIND|TEXT"
// for the box that ends the click ("steps missing" if a dialog did not come).
#include <QTimer>
#include <QWindow>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "app/application.h"
#include "tests/ui/modal_driver.h"
#include "ui/main.h"
#include "ui/program.h"

namespace {

using vantrel::testing::ModalDriver;

void Convert() {
  ModalDriver driver;
  driver.Then(ModalDriver::ConfirmProposed())
      .Then(ModalDriver::ConfirmProposed())
      .Then([](QWidget* box) {
        const auto seen = vantrel::testing::Describe(box);
        std::printf("box %s|%s\n", seen.kind.toLocal8Bit().constData(),
                    seen.text.toLocal8Bit().constData());
        ModalDriver::PressOk()(box);
      });
  vantrel::Form1->GoButton->click();  // returns once the box has closed
  if (!driver.AllStepsTaken()) std::printf("steps missing\n");
}

}  // namespace

int main(int argc, char** argv) {
  const char* convert = std::getenv("PROBE_CONVERT");
  const bool converting = convert && std::strcmp(convert, "1") == 0;
  return vantrel::WindowProgramMain(argc, argv, [converting](vantrel::TApplication&) {
    std::printf("proposed %s\n", vantrel::Form1->OpenDialog1->FileName.toLocal8Bit().constData());
    std::fflush(stdout);
    QTimer::singleShot(0, [converting] {
      if (converting) Convert();
      std::fflush(stdout);
      vantrel::Form1->windowHandle()->close();
    });
  });
}
