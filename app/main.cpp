// vantrel: the program's entry. Starts the main window and runs the message
// loop until the window is closed.
#include <QApplication>

#include "ui/main.h"

int main(int argc, char** argv) {
  QApplication application(argc, argv);
  vantrel::TForm1 form;
  vantrel::Form1 = &form;
  form.show();
  const int code = QApplication::exec();
  vantrel::Form1 = nullptr;
  return code;
}
