// SPDX-License-Identifier: MIT
#include "app/message_box.h"

#include <QEvent>
#include <QFontMetrics>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QSpacerItem>
#include <QStyle>
#include <QTimer>
#include <algorithm>
#include <climits>

#include "app/placement.h"

namespace vantrel {
namespace {

QStyle::StandardPixmap StandardIcon(TBoxIcon icon) {
  switch (icon) {
    case TBoxIcon::Warning:
      return QStyle::SP_MessageBoxWarning;
    case TBoxIcon::Information:
      return QStyle::SP_MessageBoxInformation;
    case TBoxIcon::Critical:
      break;
  }
  return QStyle::SP_MessageBoxCritical;
}

}  // namespace

TMessageBox::TMessageBox(QWidget* owner, const QString& caption, const QString& text, TBoxIcon icon)
    : QDialog(owner, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                         Qt::WindowCloseButtonHint) {
  setWindowTitle(caption);

  auto* iconLabel = new QLabel(this);
  iconLabel->setObjectName(QStringLiteral("icon"));
  const int iconSize = style()->pixelMetric(QStyle::PM_MessageBoxIconSize, nullptr, this);
  iconLabel->setPixmap(
      style()->standardIcon(StandardIcon(icon), nullptr, this).pixmap(iconSize, iconSize));

  // Wrapped here rather than by the label, so that the width limit is exact.
  auto* message = new QLabel(this);
  message->setObjectName(QStringLiteral("message"));
  message->setTextFormat(Qt::PlainText);
  message->setWordWrap(true);
  message->setText(text);
  const QScreen* screen = owner ? owner->screen() : QGuiApplication::primaryScreen();
  const int limit = std::max(1, screen->geometry().width() / 2);
  message->setFixedSize(
      QFontMetrics(message->font())
          .boundingRect(QRect(0, 0, limit, INT_MAX), Qt::AlignLeft | Qt::TextWordWrap, text)
          .size());

  auto* ok = new QPushButton(QStringLiteral("OK"), this);
  ok->setObjectName(QStringLiteral("okButton"));
  ok->setDefault(true);
  connect(ok, &QPushButton::clicked, this, &QDialog::accept);

  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(ok);
  buttons->addStretch();

  auto* layout = new QGridLayout(this);
  layout->setSizeConstraint(QLayout::SetFixedSize);
  layout->setHorizontalSpacing(2 * layout->horizontalSpacing());
  layout->setColumnStretch(1, 1);  // room to spare goes right of the text
  layout->addWidget(iconLabel, 0, 0, Qt::AlignLeft | Qt::AlignTop);
  layout->addWidget(message, 0, 1, Qt::AlignLeft | Qt::AlignTop);
  layout->addLayout(buttons, 1, 0, 1, 2);
  // Wide enough for the caption beside the caption bar's icon and buttons,
  // which the desktop draws in a bold face of its own.
  QFont captionFont = font();
  captionFont.setBold(true);
  const QMargins margins = layout->contentsMargins();
  layout->addItem(new QSpacerItem(QFontMetrics(captionFont).horizontalAdvance(caption) + 150 -
                                      margins.left() - margins.right(),
                                  0, QSizePolicy::Fixed, QSizePolicy::Minimum),
                  2, 0, 1, 2);
  ok->setFocus();
  // Fixed in size before the window exists: a desktop that looks at the size
  // limits only when it first frames the window offers no maximise box then.
  layout->activate();

  PlaceByFrame(*this, 2);
}

void TMessageBox::changeEvent(QEvent* event) {
  QDialog::changeEvent(event);
  if (event->type() == QEvent::WindowStateChange && (windowState() & Qt::WindowMinimized)) {
    // After the desktop has finished minimising; it restores the windows the
    // box belongs to along with it.
    QTimer::singleShot(0, this, [this] { showNormal(); });
  }
}

}  // namespace vantrel
