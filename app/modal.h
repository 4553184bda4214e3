// SPDX-License-Identifier: MIT
// Running the program's modal dialogs and boxes so that the window they
// belong to gets the focus back.
#ifndef VANTREL_APP_MODAL_H_
#define VANTREL_APP_MODAL_H_

class QDialog;
class QWidget;

namespace vantrel {

// Names the window that counts when none is active: the application names
// its main form here, and null once that is gone. The form is watched: once
// destroyed, it is null again.
void SetMainForm(QWidget* form);

// The window that a modal dialog or box belongs to and activates again when
// it closes: the active window, or the main form while its activation after
// an earlier dialog is still on its way (null without either).
QWidget* ActiveOrMainForm();

// Runs `dialog` modally and afterwards activates again the window that
// ActiveOrMainForm() gave before it opened, if that still exists. Returns the
// dialog's result.
int ExecModal(QDialog& dialog);

}  // namespace vantrel

#endif  // VANTREL_APP_MODAL_H_
