// SPDX-License-Identifier: MIT
// Unit main: the program's main window, TForm1, and its one instance Form1,
// built from its design (main.ui). The window is the Qt view of the window's
// flow (app/toolkit_free/window_presenter.h): its Convert button and a file
// dropped onto it start that flow, which its dialogs and boxes answer.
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

// Form1, Label1, GoButtonClick, txtDirective and the other names below are
// the window's fixed component names, kept so that the design file, the code
// and the docs name each control alike.
class TForm1 : public TForm, public TWindowView {
  Q_OBJECT

 public:
  explicit TForm1(QWidget* parent = nullptr);
  ~TForm1() override;

  TBitBtn* GoButton;
  // "*.hex" files, default extension hex; proposes the last input.
  TOpenDialog* OpenDialog1;
  // "*.txt" files, default extension asm.
  TSaveDialog* SaveDialog1;
  QLabel* Label1;
  TEdit* txtDirective;  // the directive, "DB" at first
  QLabel* Label2;
  QLabel* Label3;              // the copyright and version notice
  TRadioGroup* radioDataType;  // the data format, item i standing for kByteFormats[i]

  // GoButton's click: the presenter's Click. `Sender` is not used.
  void GoButtonClick(QObject* Sender) noexcept;

  // Makes `path` (bytes) the input that the open dialog proposes, as if it had
  // been chosen there before.
  void ProposeInput(const std::string& path) override;

 protected:
  // One local file that is not a folder is taken, its path as the URL's bytes;
  // several files, a folder or a URL that names no local file are refused.
  // The presenter's Drop runs once the drop has been answered, so that the
  // program it came from is not kept waiting while the dialogs are open.
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dropEvent(QDropEvent* event) override;

 private:
  TFileChoice ChooseInput() override;
  TFileChoice ChooseOutput(const std::string& proposal) override;
  std::string DirectiveText() override;
  int DataFormatIndex() override;
  void ShowNotice(const std::string& text, TNoticeKind kind) override;
  void RunBlockingWork(const std::function<void()>& work) override;

  std::unique_ptr<Ui::TForm1> design_;
  QByteArray inputPath_;  // the input's bytes, as last proposed or chosen
  TWindowPresenter presenter_;
};

extern TForm1* Form1;

}  // namespace vantrel

#endif  // VANTREL_UI_MAIN_H_
