#include "ui/main.h"

#include <QByteArray>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QFileInfo>
#include <QMimeData>
#include <QString>
#include <QUrl>
#include <string>

#include "app/message_guard.h"
#include "convert/conversion.h"
#include "convert/version.h"
#include "ui/format_choice.h"
#include "ui/notice_box.h"
#include "ui/pictures.h"
#include "ui/ui_main.h"

namespace vantrel {

TForm1* Form1 = nullptr;

namespace {

std::string PathBytes(const QString& path) {
  return QFile::encodeName(path).toStdString();
}

// The file a drop brings, or empty: exactly one URL, naming a local file that
// is not a folder.
QString DroppedFile(const QMimeData* data) {
  if (!data || !data->hasUrls() || data->urls().size() != 1) return QString();
  const QUrl url = data->urls().first();
  if (!url.isLocalFile()) return QString();
  const QString path = url.toLocalFile();
  return path.isEmpty() || QFileInfo(path).isDir() ? QString() : path;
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

void TForm1::GoButtonClick(QObject* /*Sender*/) {
  if (!OpenDialog1->Execute()) {
    NoticeBox(QStringLiteral("Must select input file"), nkWarning);
    return;
  }
  ConvertChosenInput();
}

void TForm1::ConvertChosenInput() {
  SaveDialog1->FileName = QFile::decodeName(
      QByteArray::fromStdString(SuggestOutputName(PathBytes(OpenDialog1->FileName))));
  if (!SaveDialog1->Execute()) {
    NoticeBox(QStringLiteral("Must select output file"), nkWarning);
    return;
  }
  TConversionOptions options;
  options.directiveText = txtDirective->text().toLocal8Bit().toStdString();
  options.format = DataFormatFromIndex(radioDataType->ItemIndex());
  ConvertHexFile(TRunFile::Named(PathBytes(OpenDialog1->FileName)),
                 TRunFile::Named(PathBytes(SaveDialog1->FileName)), options);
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
  const QString path = DroppedFile(event->mimeData());
  if (path.isEmpty()) {
    event->ignore();
    return;
  }
  event->acceptProposedAction();
  QMetaObject::invokeMethod(
      this,
      [this, path] {
        MessageGuard([this, &path] {
          OpenDialog1->FileName = path;
          ConvertChosenInput();
        });
      },
      Qt::QueuedConnection);
}

}  // namespace vantrel
