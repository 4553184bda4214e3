// SPDX-License-Identifier: MIT
#include "ui/main.h"

#include <sys/stat.h>

#include <QByteArray>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <string>

#include "app/message_guard.h"
#include "app/session_end.h"
#include "app/visible_name.h"
#include "convert/conversion.h"
#include "convert/version.h"
#include "ui/file_names.h"
#include "ui/format_choice.h"
#include "ui/notice_box.h"
#include "ui/pictures.h"
#include "ui/ui_main.h"

namespace vantrel {

TForm1* Form1 = nullptr;

namespace {

// The local file a drop brings, as bytes, or empty: exactly one URL, naming a
// local file that is not a folder.
QByteArray DroppedFile(const QMimeData* data) {
  if (!data || !data->hasUrls() || data->urls().size() != 1) return QByteArray();
  const QByteArray path = DroppedPath(data->urls().first());
  struct stat status;
  if (path.isEmpty() || (::stat(path.constData(), &status) == 0 && S_ISDIR(status.st_mode))) {
    return QByteArray();
  }
  return path;
}

// The bytes of the path chosen in `dialog`, which proposed `proposed`; empty,
// after a notice, when several files show as the chosen name.
QByteArray ChosenFile(const TCommonFileDialog& dialog, const QByteArray& proposed) {
  const TChosenPath chosen = ChosenPath(dialog.FileName, proposed);
  if (chosen.alike.isEmpty()) return chosen.path;
  QStringList names;
  for (const QByteArray& path : chosen.alike)
    names << VisibleName(path.mid(path.lastIndexOf('/') + 1));
  const QString shown = ShownPath(chosen.alike.first()).section(QLatin1Char('/'), -1);
  NoticeBox(QStringLiteral("Several files show as %1: %2. Rename one of them to choose it.")
                .arg(VisibleText(shown), names.join(QStringLiteral(", "))),
            nkWarning);
  return QByteArray();
}

std::string Bytes(const QByteArray& path) {
  return path.toStdString();
}

}  // namespace

TForm1::TForm1(QWidget* parent) : TForm(parent), design_(std::make_unique<Ui::TForm1>()) {
  setObjectName(QStringLiteral("Form1"));
  design_->setupUi(Client());
  design_->Label3->setText(
      QStringLiteral("Version %1 \u00a9 %2").arg(VANTREL_VERSION, VANTREL_COPYRIGHT_YEAR));
  design_->GoButton->setIcon(ConvertGlyph());
  setWindowIcon(QIcon(QPixmap::fromImage(ChipIcon())));

  // The dialogs are no widgets, so the design file cannot hold them.
  OpenDialog1 = new TOpenDialog(this);
  OpenDialog1->setObjectName(QStringLiteral("OpenDialog1"));
  OpenDialog1->Filter = QStringLiteral("Hex Files|*.hex");
  OpenDialog1->DefaultExt = QStringLiteral("hex");
  SaveDialog1 = new TSaveDialog(this);
  SaveDialog1->setObjectName(QStringLiteral("SaveDialog1"));
  SaveDialog1->Filter = QStringLiteral("Text Files|*.txt");
  SaveDialog1->DefaultExt = QStringLiteral("asm");

  GoButton = design_->GoButton;
  Label1 = design_->Label1;
  txtDirective = design_->txtDirective;
  Label2 = design_->Label2;
  Label3 = design_->Label3;
  radioDataType = design_->radioDataType;

  connect(GoButton, &QPushButton::clicked, this,
          [this] { MessageGuard([this] { GoButtonClick(GoButton); }); });
  // Files are dropped onto the window; the edit box takes no drops of its own.
  setAcceptDrops(true);
  txtDirective->setAcceptDrops(false);
  DesignLoaded();
  txtDirective->setFocus();
}

TForm1::~TForm1() = default;

void TForm1::ProposeInput(const QByteArray& path) {
  inputPath_ = path;
  OpenDialog1->FileName = ShownPath(path);
}

void TForm1::GoButtonClick(QObject* /*Sender*/) {
  if (!OpenDialog1->Execute()) {
    NoticeBox(QStringLiteral("Must select input file"), nkWarning);
    return;
  }
  const QByteArray input = ChosenFile(*OpenDialog1, inputPath_);
  if (input.isEmpty()) return;
  inputPath_ = input;
  ConvertChosenInput();
}

void TForm1::ConvertChosenInput() {
  const QByteArray proposed = QByteArray::fromStdString(SuggestOutputName(Bytes(inputPath_)));
  SaveDialog1->FileName = ShownPath(proposed);
  if (!SaveDialog1->Execute()) {
    NoticeBox(QStringLiteral("Must select output file"), nkWarning);
    return;
  }
  const QByteArray output = ChosenFile(*SaveDialog1, proposed);
  if (output.isEmpty()) return;
  TConversionOptions options;
  options.directiveText = txtDirective->text().toLocal8Bit().toStdString();
  options.format = DataFormatFromIndex(radioDataType->ItemIndex());
  {
    // The loop waits meanwhile, maybe for ever: a FIFO with no writer, an
    // endless input. The session-end signals end the program from here.
    TBlockingWork conversion;
    ConvertHexFile(TRunFile::Named(Bytes(inputPath_)), TRunFile::Named(Bytes(output)), options);
  }
  NoticeBox(QStringLiteral("Conversion Complete"), nkInformation);
}

void TForm1::dragEnterEvent(QDragEnterEvent* event) {
  if (DroppedFile(event->mimeData()).isEmpty()) {
    event->ignore();
  } else {
    event->acceptProposedAction();
  }
}

void TForm1::dropEvent(QDropEvent* event) {
  const QByteArray path = DroppedFile(event->mimeData());
  if (path.isEmpty()) {
    event->ignore();
    return;
  }
  event->acceptProposedAction();
  QMetaObject::invokeMethod(
      this,
      [this, path] {
        MessageGuard([this, &path] {
          ProposeInput(path);
          ConvertChosenInput();
        });
      },
      Qt::QueuedConnection);
}

}  // namespace vantrel
