// vantrel: the program's entry. Starts the application with its main window
// Form1 and runs it until the window is closed.
#include "ui/main.h"
#include "app/application.h"
#include "app/entry.h"

int main(int /*argc*/, char** argv) {
  return vantrel::RunProgram(argv[0], [](vantrel::TApplication& application) {
    application.CreateMainForm(vantrel::Form1);
  });
}
