// SPDX-License-Identifier: MIT
#include "ui/controls.h"

#include <qdrawutil.h>
#include <QFocusEvent>
#include <QFontMetrics>
#include <QRadioButton>
#include <QStyleOptionButton>
#include <QStylePainter>

namespace vantrel {

TEdit::TEdit(QWidget* parent) : QLineEdit(parent) {}

void TEdit::focusInEvent(QFocusEvent* event) {
  QLineEdit::focusInEvent(event);
  // A returning pop-up menu gives the focus back without a new selection.
  if (event->reason() != Qt::MouseFocusReason && event->reason() != Qt::PopupFocusReason) {
    selectAll();
  }
}

TBitBtn::TBitBtn(QWidget* parent) : QPushButton(parent) {
  setIconSize(QSize(16, 16));
}

void TBitBtn::paintEvent(QPaintEvent* /*event*/) {
  QStylePainter painter(this);
  QStyleOptionButton option;
  initStyleOption(&option);
  painter.drawControl(QStyle::CE_PushButtonBevel, option);

  // The style centres glyph and caption with 4 pixels between them; held
  // down, they move by one pixel, less what the style moves them itself.
  QStyleOptionButton label = option;
  label.rect = style()->subElementRect(QStyle::SE_PushButtonContents, &option, this);
  if (isDown()) {
    label.rect.translate(1 - style()->pixelMetric(QStyle::PM_ButtonShiftHorizontal, &option, this),
                         1 - style()->pixelMetric(QStyle::PM_ButtonShiftVertical, &option, this));
  }
  painter.drawControl(QStyle::CE_PushButtonLabel, label);

  if (hasFocus()) {
    QStyleOptionFocusRect focus;
    focus.initFrom(this);
    focus.rect = style()->subElementRect(QStyle::SE_PushButtonFocusRect, &option, this);
    focus.backgroundColor = palette().color(QPalette::Button);
    painter.drawPrimitive(QStyle::PE_FrameFocusRect, focus);
  }
}

TRadioButton::TRadioButton(QWidget* parent) : QRadioButton(parent) {}

bool TRadioButton::hitButton(const QPoint& pos) const {
  return rect().contains(pos);
}

TRadioGroup::TRadioGroup(QWidget* parent) : QGroupBox(parent) {}

void TRadioGroup::paintEvent(QPaintEvent* /*event*/) {
  QStylePainter painter(this);
  const QFontMetrics metrics = fontMetrics();
  // An etched frame: styles that draw their own frame put it below the title.
  qDrawShadeRect(&painter, rect().adjusted(0, metrics.height() / 2, 0, 0), palette(), true, 1, 0);

  // The title interrupts the top edge, 8 pixels from the left.
  const QString text = title();
  const QRect titleRect(8, 0, metrics.horizontalAdvance(text) + 4, metrics.height());
  painter.fillRect(titleRect, palette().window());
  painter.drawItemText(titleRect, Qt::AlignCenter, palette(), isEnabled(), text,
                       QPalette::WindowText);
}

int TRadioGroup::ItemIndex() const {
  const auto items = findChildren<QRadioButton*>(Qt::FindDirectChildrenOnly);
  for (int i = 0; i < items.size(); ++i) {
    if (items[i]->isChecked()) return i;
  }
  return -1;
}

}  // namespace vantrel
