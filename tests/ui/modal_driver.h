// SPDX-License-Identifier: MIT
// Drives the modal windows that a click opens, for Qt Test.
//
// QTest's clicks return only after every modal loop they started has ended, so
// the driver is armed before the click: a timer, parented to the driver (make
// one per test), looks at QApplication::activeModalWidget() and hands each new
// modal window, once visible, to the next step in the queue. Every window seen
// is described in seen(); a window that finds the queue empty is rejected, so
// that an unexpected box fails the test instead of hanging it.
#ifndef VANTREL_TESTS_UI_MODAL_DRIVER_H_
#define VANTREL_TESTS_UI_MODAL_DRIVER_H_

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QWidget>
#include <deque>
#include <functional>

namespace vantrel::testing {

// What a modal window showed: for a file dialog kind is "open" or "save" and
// text the proposed name; for a box kind is its icon ("warning",
// "information", "critical", "none") and text its message.
struct TSeenWindow {
  QString kind;
  QString title;
  QString text;
  QStringList buttons;  // the texts of its push buttons
};

class ModalDriver : public QObject {
 public:
  using Step = std::function<void(QWidget* modal)>;

  ModalDriver();

  ModalDriver& Then(Step step);
  // Stops looking for windows; a test with several drivers stops each in turn.
  void Stop() { timer_.stop(); }
  const QList<TSeenWindow>& seen() const { return seen_; }
  bool AllStepsTaken() const { return steps_.empty(); }

  // Steps for file dialogs.
  static Step Cancel();
  // Types `name` (a path, or a name in the dialog's folder) and confirms it.
  static Step Choose(const QString& name);
  // Confirms whatever the dialog proposes.
  static Step ConfirmProposed();
  // Steps for boxes: press the box's only (or default) button.
  static Step PressOk();

 private:
  void Poll();

  QTimer timer_;
  QPointer<QWidget> current_;
  std::deque<Step> steps_;
  QList<TSeenWindow> seen_;
};

// The description of a modal window, as recorded in seen().
TSeenWindow Describe(QWidget* modal);

}  // namespace vantrel::testing

#endif  // VANTREL_TESTS_UI_MODAL_DRIVER_H_
