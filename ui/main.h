// SPDX-License-Identifier: MIT
// Unit main: the program's main window, TForm1, and its one instance Form1,
// built from its design (main.ui): the Qt view of the window's flow
// (app/toolkit_free/window_presenter.h), which its Convert button and a file
// dropped onto it start. Its names are those of the design (README, Layout).
#ifndef VANTREL_UI_MAIN_H_
#define VANTREL_UI_MAIN_H_

#include <QByteArray>
#include <QLabel>
#include <functional>
#include <memory>
#include <string>

#include "app/forms.h"
#include "app/toolkit_free/window_presenter.h"
#include "ui/controls.h"
#include "ui/dialogs.h"

class QDragEnterEvent;
class QDropEvent;

namespace Ui {
class TForm1;
}

namespace vantrel {

class TForm1 : public TForm, public TWindowView {
  Q_OBJECT

 public:
  explicit TForm1(QWidget* parent = nullptr);
  ~TForm1() override;

  TBitBtn* GoButton;  // "Convert"
  // "*.hex" files, default extension hex; proposes the last input.
  TOpenDialog* OpenDialog1;
  // "*.txt" files, default extension asm; proposes what the flow asks.
  TSaveDialog* SaveDialog1;
  QLabel* Label1;       // the heading
  TEdit* txtDirective;  // the directive, "DB" at first
  QLabel* Label2;       // "Data Directive", beside txtDirective
  QLabel* Label3;       // the copyright and version notice
  // The data format: item i ("0xFF", "0FFh") stands for kByteFormats[i]
  // (app/toolkit_free/format_choice.h); item 0 checked at first.
  TRadioGroup* radioDataType;

  // GoButton's click: the flow's Click, which catches what fails and shows
  // it in the error box. `Sender` is not used.
  void GoButtonClick(QObject* Sender) noexcept;

  // Makes `path` (bytes) the input that the open dialog proposes, as if it had
  // been chosen there before.
  void ProposeInput(const std::string& path) override;

 protected:
  // One local file that is not a folder is taken, its path as the URL's bytes,
  // and the flow's Drop runs with it: the open dialog is skipped and proposes
  // the file afterwards. Several files, a folder or a URL that names no local
  // file are refused. The flow starts once the drop has been answered, so that
  // the program it came from is not kept waiting while the dialogs are open.
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dropEvent(QDropEvent* event) override;

 private:
  // The dialogs give text; the path's bytes are found from it as
  // ui/file_names.h tells (ChosenPath), and several files that show as the
  // chosen name make the choice Alike.
  TFileChoice ChooseInput() override;
  TFileChoice ChooseOutput(const std::string& proposal) override;
  // The edit box's text in the locale's 8-bit encoding, unchanged.
  std::string DirectiveText() override;
  int DataFormatIndex() override;
  // NoticeBox (notice_box.h), the text shown as VisibleName shows a name
  // (app/visible_name.h).
  void ShowNotice(const std::string& text, TNoticeKind kind) override;
  // A TBlockingWork (app/session_end.h): a session-end signal ends the
  // program at once there.
  void RunBlockingWork(const std::function<void()>& work) override;

  std::unique_ptr<Ui::TForm1> design_;
  QByteArray inputPath_;  // the input's bytes, as last proposed or chosen
  TWindowPresenter presenter_;
};

extern TForm1* Form1;

}  // namespace vantrel

#endif  // VANTREL_UI_MAIN_H_
