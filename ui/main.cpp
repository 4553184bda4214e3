// SPDX-License-Identifier: MIT
#include "ui/main.h"

#include <sys/stat.h>

#include <QByteArray>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QString>
#include <QUrl>
#include <string>

#include "app/message_guard.h"
#include "app/session_end.h"
#include "app/visible_name.h"
#include "convert/version.h"
#include "ui/file_names.h"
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

// The file that `dialog`, which proposed `proposed`, was confirmed with: its
// bytes as ui/file_names.h finds them from the text the dialog gives, or the
// files that show alike.
TFileChoice ChosenFile(const TCommonFileDialog& dialog, const QByteArray& proposed) {
  const TChosenPath chosen = ChosenPath(dialog.FileName, proposed);
  TFileChoice choice;
  if (chosen.alike.isEmpty()) {
    choice.outcome = TFileChoice::TOutcome::Chosen;
    choice.path = chosen.path.toStdString();
    return choice;
  }
  choice.outcome = TFileChoice::TOutcome::Alike;
  choice.shownName =
      ShownPath(chosen.alike.first()).section(QLatin1Char('/'), -1).toUtf8().toStdString();
  for (const QByteArray& path : chosen.alike)
    choice.alikeNames.push_back(path.mid(path.lastIndexOf('/') + 1).toStdString());
  return choice;
}

}  // namespace

TForm1::TForm1(QWidget* parent)
    : TForm(parent), design_(std::make_unique<Ui::TForm1>()), presenter_(*this, BoxReporter()) {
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

  // The presenter guards its flows: nothing escapes into Qt from here.
  connect(GoButton, &QPushButton::clicked, this, [this] { GoButtonClick(GoButton); });
  // Files are dropped onto the window; the edit box takes no drops of its own.
  setAcceptDrops(true);
  txtDirective->setAcceptDrops(false);
  DesignLoaded();
  txtDirective->setFocus();
}

TForm1::~TForm1() = default;

void TForm1::GoButtonClick(QObject* /*Sender*/) noexcept {
  presenter_.Click();
}

void TForm1::ProposeInput(const std::string& path) {
  inputPath_ = QByteArray::fromStdString(path);
  OpenDialog1->FileName = ShownPath(inputPath_);
}

TFileChoice TForm1::ChooseInput() {
  if (!OpenDialog1->Execute()) return {};
  TFileChoice choice = ChosenFile(*OpenDialog1, inputPath_);
  if (choice.outcome == TFileChoice::TOutcome::Chosen) {
    inputPath_ = QByteArray::fromStdString(choice.path);
  }
  return choice;
}

TFileChoice TForm1::ChooseOutput(const std::string& proposal) {
  const QByteArray proposed = QByteArray::fromStdString(proposal);
  SaveDialog1->FileName = ShownPath(proposed);
  if (!SaveDialog1->Execute()) return {};
  return ChosenFile(*SaveDialog1, proposed);
}

std::string TForm1::DirectiveText() {
  return txtDirective->text().toLocal8Bit().toStdString();
}

int TForm1::DataFormatIndex() {
  return radioDataType->ItemIndex();
}

void TForm1::ShowNotice(const std::string& text, TNoticeKind kind) {
  NoticeBox(VisibleName(QByteArray::fromStdString(text)), kind);
}

// The loop waits meanwhile, maybe for ever (a FIFO with no writer, an endless
// input).
void TForm1::RunBlockingWork(const std::function<void()>& work) {
  TBlockingWork blocking;
  work();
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
      this, [this, path = path.toStdString()] { presenter_.Drop(path); }, Qt::QueuedConnection);
}

}  // namespace vantrel
