// SPDX-License-Identifier: MIT
// vantrel.exe: the window program on Windows. It reads no command line.
#include <windows.h>

#include "win/application.h"
#include "win/entry.h"
#include "win/main_form.h"

namespace vantrel {

TForm1* Form1 = nullptr;

}  // namespace vantrel

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int) {
  vantrel::RunProgram(instance, [](vantrel::TApplication& application) {
    application.CreateMainForm(vantrel::Form1);
  });
}
