// SPDX-License-Identifier: MIT
// TMessageBox: the program's small modal box with one OK button, shared by
// the notice boxes of the main window and by ErrorBox and FatalErrorBox.
#ifndef VANTREL_APP_MESSAGE_BOX_H_
#define VANTREL_APP_MESSAGE_BOX_H_

#include <QDialog>

class QString;

namespace vantrel {

enum class TBoxIcon { Warning, Information, Critical };

// A fixed dialog frame whose caption bar asks the desktop for a close box only
// (no minimise or maximise box, no resizing). A desktop that offers a
// minimise box all the same (openbox does, for every dialog) cannot hide the
// box, and the program with it: the box shows itself again at once. The
// standard icon of its kind at the top left; the text to its right, plain,
// left-aligned and wrapped at word boundaries within half the width of the
// screen; one "OK" button, with no icon of its own, centred below. "OK" has
// the focus and is the default and the cancel button, so Enter, Escape, a
// click on it and the close box all close the box. The box sizes itself to
// its text, and is at least wide enough for its caption in the caption bar;
// it stands centred on the screen by its frame (placement.h) and plays no
// sound. Run it with ExecModal (modal.h), or exec() for a box that belongs to
// no window. Its parts carry object names for tests and accessibility:
// "icon", "message" and "okButton".
class TMessageBox : public QDialog {
  Q_OBJECT

 public:
  TMessageBox(QWidget* owner, const QString& caption, const QString& text, TBoxIcon icon);

 protected:
  void changeEvent(QEvent* event) override;
};

}  // namespace vantrel

#endif  // VANTREL_APP_MESSAGE_BOX_H_
