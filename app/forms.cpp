// SPDX-License-Identifier: MIT
#include "app/forms.h"

#include <QCloseEvent>
#include <QEvent>
#include <QLabel>
#include <QRect>
#include <QScreen>
#include <QScrollArea>
#include <QVBoxLayout>
#include <QWindow>
#include <algorithm>
#include <utility>

#include "app/message_guard.h"
#include "app/placement.h"

namespace vantrel {

QFont ProgramFont() {
  static const bool substituted = [] {
    QFont::insertSubstitutions(QStringLiteral("MS Sans Serif"),
                               {QStringLiteral("Liberation Sans"), QStringLiteral("Arimo"),
                                QStringLiteral("Arial"), QStringLiteral("Helvetica")});
    return true;
  }();
  static_cast<void>(substituted);
  return QFont(QStringLiteral("MS Sans Serif"), 8);
}

TForm::TForm(QWidget* parent)
    : QWidget(parent, Qt::Window), scrollArea_(new QScrollArea(this)), client_(new QWidget) {
  ProgramFont();  // the face's substitute, before the design asks for it
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(scrollArea_);
  scrollArea_->setFrameShape(QFrame::NoFrame);
  scrollArea_->setFocusPolicy(Qt::NoFocus);  // the tab order holds the controls alone
  scrollArea_->setWidgetResizable(true);
  // Named before the design is loaded, so that loading leaves the name alone.
  client_->setObjectName(QStringLiteral("client"));
  client_->setAutoFillBackground(true);
  client_->setBackgroundRole(QPalette::Window);
  scrollArea_->setWidget(client_);
}

TForm::~TForm() = default;

void TForm::SetCloseHandler(std::function<void()> handler) {
  closeHandler_ = std::move(handler);
}

void TForm::DesignLoaded() {
  setWindowTitle(client_->windowTitle());
  setFont(client_->font());
  designOuterSize_ = client_->size();

  for (QLabel* label : client_->findChildren<QLabel*>())
    label->adjustSize();
  // The client never shrinks below the area its controls cover; a smaller
  // viewport gets scroll bars instead.
  QRect covered;
  for (QWidget* child : client_->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
    if (!child->isHidden()) covered |= child->geometry();
  }
  client_->setMinimumSize(std::max(0, covered.right() + 1), std::max(0, covered.bottom() + 1));
  resize(designOuterSize_);
}

void TForm::setVisible(bool visible) {
  if (visible && !placed_) {
    placed_ = true;
    PlaceFirstTime();
  }
  QWidget::setVisible(visible);
}

void TForm::PlaceFirstTime() {
  create();  // the window handle tells the frame margins where they are known
  FitOuterSize();
  // Margins known at once are the frame's; none may mean a frame still to come.
  if (fittedMargins_.isNull()) frame_.Start(fittedMargins_);
  // move() places the frame's top-left corner.
  move(FramePosition(screen()->geometry(), designOuterSize_, 2));
}

void TForm::FitOuterSize() {
  const QMargins margins = windowHandle() ? windowHandle()->frameMargins() : QMargins();
  fittedMargins_ = margins;
  fittedSize_ = designOuterSize_.shrunkBy(margins);
  resize(fittedSize_);
}

bool TForm::event(QEvent* event) {
  // Placed again once the frame is known, unless the user has resized the
  // window meanwhile.
  if (frame_.Arrived(*this) && size() == fittedSize_) PlaceFirstTime();
  return QWidget::event(event);
}

void TForm::closeEvent(QCloseEvent* event) {
  bool handled = false;
  MessageGuard([this, event, &handled] {
    if (closeHandler_) {
      event->ignore();
      closeHandler_();
      handled = true;
    }
  });
  if (!handled) QWidget::closeEvent(event);
}

}  // namespace vantrel
