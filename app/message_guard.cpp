// SPDX-License-Identifier: MIT
#include "app/message_guard.h"

#include <QApplication>
#include <QWidget>

#include "app/error_boxes.h"
#include "convert/errors.h"

namespace vantrel {

void ReportException() noexcept {
  try {
    // Whatever held the mouse or keyboard, or a pop-up menu, lets go first.
    if (QWidget* grabber = QWidget::mouseGrabber()) grabber->releaseMouse();
    if (QWidget* grabber = QWidget::keyboardGrabber()) grabber->releaseKeyboard();
    if (QWidget* popup = QApplication::activePopupWidget()) popup->close();
    try {
      throw;
    } catch (const EAbort&) {
      // Ends the operation silently.
    } catch (const Exception& e) {
      ErrorBox(e);
    } catch (...) {
      FatalErrorBox(DescribeCurrentException());
    }
  } catch (...) {
    // A box that cannot be shown leaves the program as it was.
  }
}

}  // namespace vantrel
