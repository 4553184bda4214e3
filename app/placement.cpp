// SPDX-License-Identifier: MIT
#include "app/placement.h"

#include <QEvent>
#include <QMargins>
#include <QObject>
#include <QScreen>
#include <QWidget>
#include <QWindow>
#include <algorithm>

namespace vantrel {
namespace {

// Keeps `start` of a stretch `length` long within [low, low + room), or at
// low when it does not fit.
int KeepWithin(int start, int length, int low, int room) {
  return std::max(low, std::min(start, low + room - length));
}

class TFramePlacer : public QObject {
 public:
  TFramePlacer(QWidget& window, int aboveShare)
      : QObject(&window), window_(window), aboveShare_(aboveShare) {
    window.installEventFilter(this);
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched != &window_) return false;
    if (event->type() == QEvent::Show) {
      Place();
    } else if (waitingForFrame_) {
      const QWindow* handle = window_.windowHandle();
      if (handle && handle->frameMargins() != margins_) {
        waitingForFrame_ = false;
        if (window_.geometry() == placed_) Place();
      }
    }
    return false;
  }

 private:
  void Place() {
    const QScreen* screen = window_.screen();
    if (!screen) return;
    const QWindow* handle = window_.windowHandle();
    margins_ = handle ? handle->frameMargins() : QMargins();
    const QRect area = screen->availableGeometry();
    const QSize room = area.size().shrunkBy(margins_);
    if (window_.width() > room.width() || window_.height() > room.height()) {
      window_.resize(window_.size().boundedTo(room).expandedTo(window_.minimumSize()));
    }
    const QSize outer = window_.size().grownBy(margins_);
    const QPoint corner = FramePosition(screen->geometry(), outer, aboveShare_);
    window_.move(KeepWithin(corner.x(), outer.width(), area.left(), area.width()),
                 KeepWithin(corner.y(), outer.height(), area.top(), area.height()));
    placed_ = window_.geometry();
    waitingForFrame_ = true;
  }

  QWidget& window_;
  const int aboveShare_;
  bool waitingForFrame_ = false;
  QMargins margins_;  // the frame margins of the last placement
  QRect placed_;      // the geometry that placement gave
};

}  // namespace

QPoint FramePosition(const QRect& screen, const QSize& outer, int aboveShare) {
  const int freeWidth = std::max(0, screen.width() - outer.width());
  const int freeHeight = std::max(0, screen.height() - outer.height());
  return screen.topLeft() + QPoint(freeWidth / 2, freeHeight / aboveShare);
}

void PlaceByFrame(QWidget& window, int aboveShare) {
  new TFramePlacer(window, aboveShare);
}

}  // namespace vantrel
