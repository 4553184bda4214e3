#include "app/modal.h"

#include <QApplication>
#include <QDialog>
#include <QPointer>
#include <QWidget>

#include "app/application.h"

namespace vantrel {

QWidget* ActiveOrMainForm() {
  if (QWidget* active = QApplication::activeWindow()) return active;
  return Application ? Application->MainForm() : nullptr;
}

int ExecModal(QDialog& dialog) {
  const QPointer<QWidget> active = ActiveOrMainForm();
  const int result = dialog.exec();
  if (active) active->activateWindow();
  return result;
}

}  // namespace vantrel
