// SPDX-License-Identifier: MIT
#include "app/modal.h"

#include <QApplication>
#include <QDialog>
#include <QPointer>
#include <QWidget>

namespace vantrel {
namespace {

// Keeps a guarded fallback window and hands activation back to the earlier window once a modal
// dialog has closed.
QPointer<QWidget> mainForm;

}  // namespace

void SetMainForm(QWidget* form) {
  mainForm = form;
}

QWidget* ActiveOrMainForm() {
  if (QWidget* active = QApplication::activeWindow()) return active;
  return mainForm;
}

int ExecModal(QDialog& dialog) {
  // Read before exec(), whose nested loop may destroy the window; the guarded pointer is then
  // null.
  const QPointer<QWidget> active = ActiveOrMainForm();
  const int result = dialog.exec();
  if (active) active->activateWindow();
  return result;
}

}  // namespace vantrel
