// SPDX-License-Identifier: MIT
// window_probe.exe: the window program's start-up with a form that fails
// while it is built, for the driver's test of FatalErrorBox and exit code 1.
#include <windows.h>

#include "convert/errors.h"
#include "win/application.h"
#include "win/entry.h"

namespace vantrel {
namespace {

class EFormProbeFailure : public Exception {
 public:
  EFormProbeFailure() : Exception("The form cannot be built") {}
};

class TFailingForm {
 public:
  explicit TFailingForm(TApplication&) { throw EFormProbeFailure(); }
  HWND Handle() const noexcept { return nullptr; }
};

TFailingForm* Form1 = nullptr;

}  // namespace
}  // namespace vantrel

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int) {
  vantrel::RunProgram(instance, [](vantrel::TApplication& application) {
    application.CreateMainForm(vantrel::Form1);
  });
}
