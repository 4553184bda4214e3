// SPDX-License-Identifier: MIT
#include "tests/ui/modal_driver.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QStyle>

namespace vantrel::testing {
namespace {

// Equality between QImages also depends on their pixel format, so both sides of the icon
// comparison in IconKind go through this conversion; otherwise identical pictures stored
// differently would not match.
QImage Argb(const QImage& image) {
  return image.convertToFormat(QImage::Format_ARGB32);
}

// Which standard icon a box's icon label shows.
QString IconKind(QWidget* box) {
  // A QMessageBox reports its icon directly; other windows are judged by comparing the pixels of
  // their icon label.
  if (auto* message = qobject_cast<QMessageBox*>(box)) {
    switch (message->icon()) {
      case QMessageBox::Warning:
        return QStringLiteral("warning");
      case QMessageBox::Information:
        return QStringLiteral("information");
      case QMessageBox::Critical:
        return QStringLiteral("critical");
      default:
        return QStringLiteral("none");
    }
  }
  auto* icon = box->findChild<QLabel*>(QStringLiteral("icon"));
  if (!icon || icon->pixmap().isNull()) return QStringLiteral("none");
  const QImage shown = Argb(icon->pixmap().toImage());
  const struct {
    QStyle::StandardPixmap pixmap;
    const char* name;
  } kinds[] = {{QStyle::SP_MessageBoxWarning, "warning"},
               {QStyle::SP_MessageBoxInformation, "information"},
               {QStyle::SP_MessageBoxCritical, "critical"}};
  for (const auto& kind : kinds) {
    // The standard icon is rendered at the size of the shown one because images of different sizes
    // never compare equal. The first match wins, so the order of `kinds` matters if a style draws
    // two of them alike.
    const QImage standard =
        Argb(box->style()->standardIcon(kind.pixmap, nullptr, box).pixmap(shown.size()).toImage());
    if (standard == shown) return QString::fromLatin1(kind.name);
  }
  return QStringLiteral("other");
}

}  // namespace

// Takes a snapshot of the window. Poll calls it before running a step, since the step may change
// the file name or close the window.
TSeenWindow Describe(QWidget* modal) {
  TSeenWindow seen;
  seen.title = modal->windowTitle();
  for (auto* button : modal->findChildren<QPushButton*>()) {
    if (button->isVisible()) seen.buttons << button->text();
  }
  if (auto* dialog = qobject_cast<QFileDialog*>(modal)) {
    seen.kind = dialog->acceptMode() == QFileDialog::AcceptOpen ? QStringLiteral("open")
                                                                : QStringLiteral("save");
    if (auto* edit = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))) {
      seen.text = edit->text();
    }
    return seen;
  }
  seen.kind = IconKind(modal);
  if (auto* message = qobject_cast<QMessageBox*>(modal)) {
    seen.text = message->text();
  } else if (auto* label = modal->findChild<QLabel*>(QStringLiteral("message"))) {
    seen.text = label->text();
  }
  return seen;
}

ModalDriver::ModalDriver() {
  // The timer also fires inside the nested event loop of a dialog's exec(), which lets the driver
  // act while the code that opened the dialog is blocked.
  timer_.setInterval(5);
  connect(&timer_, &QTimer::timeout, this, &ModalDriver::Poll);
  timer_.start();
}

// Steps are consumed in the order added, one for each modal window that Poll takes up.
ModalDriver& ModalDriver::Then(Step step) {
  steps_.push_back(std::move(step));
  return *this;
}

void ModalDriver::Poll() {
  QWidget* modal = QApplication::activeModalWidget();
  // A window that is not yet visible and active is not stored in `current_`, so a later tick tries
  // it again. Once stored, it is skipped while it stays current, so one dialog does not use up
  // several steps.
  if (!modal || modal == current_ || !modal->isVisible() || !modal->isActiveWindow()) return;
  current_ = modal;
  seen_ << Describe(modal);
  // With two steps queued, a third dialog is still recorded in `seen_` but then dismissed, so that
  // a blocking exec() can return.
  if (steps_.empty()) {
    if (auto* dialog = qobject_cast<QDialog*>(modal)) {
      dialog->reject();
    } else {
      modal->close();
    }
    return;
  }
  Step step = std::move(steps_.front());
  steps_.pop_front();
  step(modal);
}

ModalDriver::Step ModalDriver::Cancel() {
  return [](QWidget* modal) {
    if (auto* dialog = qobject_cast<QDialog*>(modal)) {
      dialog->reject();
    } else {
      modal->close();
    }
  };
}

namespace {

// Clicks the file dialog's Open or Save button, after putting `name` into its
// name field unless it is null; anything else is rejected.
void Confirm(QWidget* modal, const QString& name) {
  auto* dialog = qobject_cast<QFileDialog*>(modal);
  auto* edit = modal->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
  auto* buttons = modal->findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"));
  if (dialog && edit && buttons) {
    // Null and empty differ here: an empty but non-null name clears the field, while a null one
    // keeps the proposed text.
    if (!name.isNull()) {
      // As typed by a user: with the focus in the field, the dialog replaces
      // the file selected in its list by the typed one.
      edit->setFocus(Qt::OtherFocusReason);
      edit->setText(name);
    }
    for (QAbstractButton* button : buttons->buttons()) {
      // Matching by role rather than label covers both Open and Save.
      if (buttons->buttonRole(button) == QDialogButtonBox::AcceptRole) {
        button->click();
        return;
      }
    }
  }
  modal->close();
}

}  // namespace

ModalDriver::Step ModalDriver::Choose(const QString& name) {
  // The name is captured by value because the step runs after Choose has returned.
  return [name](QWidget* modal) { Confirm(modal, name); };
}

ModalDriver::Step ModalDriver::ConfirmProposed() {
  return [](QWidget* modal) { Confirm(modal, QString()); };
}

ModalDriver::Step ModalDriver::PressOk() {
  return [](QWidget* modal) {
    const auto buttons = modal->findChildren<QPushButton*>();
    for (QPushButton* button : buttons) {
      // A lone button needs no default flag. Hidden buttons count towards the size, so one visible
      // and one hidden button make two, and the visible one must be the default to be clicked.
      if (button->isVisible() && (buttons.size() == 1 || button->isDefault())) {
        button->click();
        return;
      }
    }
    modal->close();
  };
}

}  // namespace vantrel::testing
