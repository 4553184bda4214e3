// SPDX-License-Identifier: MIT
// Unit main: the program's main window, TForm1, and its one instance Form1.
//
// The window is built from its design (main.ui): the directive edit box
// txtDirective ("DB"), the data format group radioDataType ("0xFF", "0FFh";
// item 0 checked), the Convert button GoButton and three labels, the last of
// them with the program's copyright and version. OpenDialog1 asks for "*.hex"
// files (default extension hex), SaveDialog1 for "*.txt" files (default
// extension asm).
//
// GoButtonClick, bound to GoButton's click, runs one conversion: the open
// dialog for the input; the save dialog proposing SuggestOutputName of it,
// replacing whatever it held before; ConvertHexFile with both paths, the
// directive as the edit box's text in the locale's 8-bit encoding, unchanged,
// and the format of the checked item (index 1 gives dfSuffixHex, anything
// else dfPrefixHex); then the notice "Conversion Complete". A cancelled dialog
// ends the click with a warning notice ("Must select input file", "Must
// select output file") before any file is touched. A failed run raises out of
// GoButtonClick (EInOutError); the message guard around the click reports it
// and the window stays as it was. The conversion runs in a TBlockingWork
// (app/session_end.h): a session-end signal ends the program at once there.
//
// Paths are the file system's bytes, whether valid UTF-8 or not: the input as
// proposed (ProposeInput) or chosen in the open dialog, the output as
// SuggestOutputName makes it or as chosen in the save dialog, each found as
// ui/file_names.h tells (ChosenPath). Where several files show as the chosen
// name, a warning notice names them with their bytes escaped
// (app/visible_name.h) and the click ends before any file is touched.
//
// ProposeInput(path) makes `path` (bytes) the input that the open dialog
// proposes, as if it had been chosen there before.
//
// One file dropped onto the window (a local file, not a folder) runs the same
// flow with that file as the input, its path taken from the URL's bytes: the
// open dialog is skipped and proposes the file afterwards, as if it had been
// chosen there. Several files, a folder or a URL that names no local file are
// refused. The flow starts once the drop has been answered, so that the
// program it came from is not kept waiting while the dialogs are open.
#ifndef VANTREL_UI_MAIN_H_
#define VANTREL_UI_MAIN_H_

#include <QByteArray>
#include <QLabel>
#include <memory>

#include "app/forms.h"
#include "ui/controls.h"
#include "ui/dialogs.h"

class QDragEnterEvent;
class QDropEvent;

namespace Ui {
class TForm1;
}

namespace vantrel {

class TForm1 : public TForm {
  Q_OBJECT

 public:
  explicit TForm1(QWidget* parent = nullptr);
  ~TForm1() override;

  TBitBtn* GoButton;
  TOpenDialog* OpenDialog1;
  TSaveDialog* SaveDialog1;
  QLabel* Label1;
  TEdit* txtDirective;
  QLabel* Label2;
  QLabel* Label3;
  TRadioGroup* radioDataType;

  void GoButtonClick(QObject* Sender);
  void ProposeInput(const QByteArray& path);

 protected:
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dropEvent(QDropEvent* event) override;

 private:
  // The click flow from the save dialog on, for OpenDialog1's file.
  void ConvertChosenInput();

  std::unique_ptr<Ui::TForm1> design_;
  QByteArray inputPath_;  // the input's bytes, as last proposed or chosen
};

extern TForm1* Form1;

}  // namespace vantrel

#endif  // VANTREL_UI_MAIN_H_
