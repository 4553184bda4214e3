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
  // The outer max wins when the length exceeds the room. With low 0 and room 1000, start 900 and
  // length 300 give 700; length 1200 gives min(900, -200), hence 0.
  return std::max(low, std::min(start, low + room - length));
}

// Event filter that is a QObject child of the window it watches, so the window deletes it and
// window_ stays valid for its whole life.
class TFramePlacer : public QObject {
 public:
  TFramePlacer(QWidget& window, int aboveShare)
      : QObject(&window), window_(window), aboveShare_(aboveShare) {
    window.installEventFilter(this);
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched != &window_) return false;
    // A show places without any test. Otherwise Arrived() is asked first and ends the wait even if
    // the geometry then differs from placed_, so a window the user has moved is left where it is.
    if (event->type() == QEvent::Show) {
      Place();
    } else if (frame_.Arrived(window_) && window_.geometry() == placed_) {
      // Not moved or resized since.
      Place();
    }
    return false;
  }

 private:
  void Place() {
    const QScreen* screen = window_.screen();
    if (!screen) return;
    const QWindow* handle = window_.windowHandle();
    // Without a native window the margins count as zero; the wait started below catches the real
    // ones.
    const QMargins margins = handle ? handle->frameMargins() : QMargins();
    const QRect area = screen->availableGeometry();
    // Widget sizes leave out the frame, so its margins come off the available area first.
    const QSize room = area.size().shrunkBy(margins);
    if (window_.width() > room.width() || window_.height() > room.height()) {
      window_.resize(window_.size().boundedTo(room).expandedTo(window_.minimumSize()));
    }
    const QSize outer = window_.size().grownBy(margins);
    // Computed on the whole screen, then clamped into the available area by the move below.
    const QPoint corner = FramePosition(screen->geometry(), outer, aboveShare_);
    window_.move(KeepWithin(corner.x(), outer.width(), area.left(), area.width()),
                 KeepWithin(corner.y(), outer.height(), area.top(), area.height()));
    // Read after the resize and move, since eventFilter compares later geometry with it.
    placed_ = window_.geometry();
    frame_.Start(margins);
  }

  QWidget& window_;
  const int aboveShare_;
  TFrameWait frame_;
  QRect placed_;  // the geometry that placement gave
};

}  // namespace

QPoint FramePosition(const QRect& screen, const QSize& outer, int aboveShare) {
  const int freeWidth = std::max(0, screen.width() - outer.width());
  const int freeHeight = std::max(0, screen.height() - outer.height());
  // aboveShare must not be 0. A screen 1000 high and a frame 400 high leave 600 free, so a share
  // of 3 puts 200 above.
  return screen.topLeft() + QPoint(freeWidth / 2, freeHeight / aboveShare);
}

void PlaceByFrame(QWidget& window, int aboveShare) {
  new TFramePlacer(window, aboveShare);
}

void TFrameWait::Start(const QMargins& placedBy) noexcept {
  placedBy_ = placedBy;
  waiting_ = true;
}

bool TFrameWait::Arrived(const QWidget& window) {
  if (!waiting_) return false;
  const QWindow* handle = window.windowHandle();
  if (!handle || handle->frameMargins() == placedBy_) return false;
  waiting_ = false;
  return true;
}

}  // namespace vantrel
