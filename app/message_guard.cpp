// SPDX-License-Identifier: MIT
#include "app/message_guard.h"

#include <QApplication>
#include <QWidget>

#include "app/error_boxes.h"
#include "convert/errors.h"

namespace vantrel {
namespace {

// Connects the toolkit-free guard to Qt: it frees captured input and shows the exception in a box,
// through one reporter shared by all callers.
class TBoxReporter final : public TExceptionReporter {
 public:
  void ReleaseInput() override {
    if (QWidget* grabber = QWidget::mouseGrabber()) grabber->releaseMouse();
    if (QWidget* grabber = QWidget::keyboardGrabber()) grabber->releaseKeyboard();
    if (QWidget* popup = QApplication::activePopupWidget()) popup->close();
  }
  void ShowError(const Exception& exception) override { ErrorBox(exception); }
  // Must run while the exception is still being handled, since DescribeCurrentException rethrows
  // it.
  void ShowFatalError() override { FatalErrorBox(DescribeCurrentException()); }
};

}  // namespace

TExceptionReporter& BoxReporter() noexcept {
  static TBoxReporter reporter;
  return reporter;
}

}  // namespace vantrel
