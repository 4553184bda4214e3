#include "ui/notice_box.h"

#include <QApplication>
#include <QDialog>
#include <QFontMetrics>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QShowEvent>
#include <QStyle>
#include <algorithm>
#include <climits>

#include "app/application.h"
#include "app/message_guard.h"

namespace vantrel {
namespace {

class TNoticeBoxWindow : public QDialog {
 public:
  TNoticeBoxWindow(QWidget* owner, const QString& text, TNoticeKind kind)
      : QDialog(owner, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                           Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint) {
    setObjectName(QStringLiteral("noticeBox"));
    setWindowTitle(kind == nkWarning ? QStringLiteral("Warning") : QStringLiteral("Information"));

    auto* icon = new QLabel(this);
    icon->setObjectName(QStringLiteral("icon"));
    const int iconSize = style()->pixelMetric(QStyle::PM_MessageBoxIconSize, nullptr, this);
    icon->setPixmap(style()
                        ->standardIcon(kind == nkWarning ? QStyle::SP_MessageBoxWarning
                                                         : QStyle::SP_MessageBoxInformation,
                                       nullptr, this)
                        .pixmap(iconSize, iconSize));

    // Wrapped here rather than by the label, so that the width limit is exact.
    auto* message = new QLabel(this);
    message->setObjectName(QStringLiteral("message"));
    message->setTextFormat(Qt::PlainText);
    message->setWordWrap(true);
    message->setText(text);
    const int limit = std::max(1, ScreenOf(owner)->geometry().width() / 2);
    const QSize wrapped =
        QFontMetrics(message->font())
            .boundingRect(QRect(0, 0, limit, INT_MAX), Qt::AlignLeft | Qt::TextWordWrap, text)
            .size();
    message->setFixedSize(wrapped);

    auto* ok = new QPushButton(QStringLiteral("OK"), this);
    ok->setObjectName(QStringLiteral("okButton"));
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, [this] { MessageGuard(this, [this] { accept(); }); });

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(ok);
    buttons->addStretch();

    auto* layout = new QGridLayout(this);
    layout->setSizeConstraint(QLayout::SetFixedSize);
    layout->setHorizontalSpacing(2 * layout->horizontalSpacing());
    layout->addWidget(icon, 0, 0, Qt::AlignTop);
    layout->addWidget(message, 0, 1, Qt::AlignLeft | Qt::AlignTop);
    layout->addLayout(buttons, 1, 0, 1, 2);
    ok->setFocus();
  }

 protected:
  void showEvent(QShowEvent* event) override {
    QDialog::showEvent(event);
    MessageGuard(this, [this] {
      const QRect screen = ScreenOf(parentWidget())->geometry();
      const QSize outer = frameGeometry().size();
      move(screen.x() + (screen.width() - outer.width()) / 2,
           screen.y() + (screen.height() - outer.height()) / 2);
    });
  }

 private:
  static QScreen* ScreenOf(QWidget* owner) {
    return owner ? owner->screen() : QGuiApplication::primaryScreen();
  }
};

}  // namespace

void NoticeBox(const QString& text, TNoticeKind kind) {
  TNoticeBoxWindow box(ActiveOrMainForm(), text, kind);
  ExecModal(box);
}

}  // namespace vantrel
