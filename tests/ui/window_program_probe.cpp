// SPDX-License-Identifier: MIT
// The vantrel program's own main() path, WindowProgramMain, with the given
// command line, run by command_line_test: once the window exists, prints
// "proposed PATH" (what the open dialog proposes at the first click, empty
// for nothing) and closes the window.
#include <QTimer>
#include <QWindow>
#include <cstdio>

#include "app/application.h"
#include "ui/main.h"
#include "ui/program.h"

int main(int argc, char** argv) {
  return vantrel::WindowProgramMain(argc, argv, [](vantrel::TApplication& /*application*/) {
    std::printf("proposed %s\n", vantrel::Form1->OpenDialog1->FileName.toLocal8Bit().constData());
    std::fflush(stdout);
    QTimer::singleShot(0, [] { vantrel::Form1->windowHandle()->close(); });
  });
}
