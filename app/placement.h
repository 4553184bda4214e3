// SPDX-License-Identifier: MIT
// Where the program's top-level windows stand on the screen, by their frame,
// and the one rule for placing a window again once its frame is known.
#ifndef VANTREL_APP_PLACEMENT_H_
#define VANTREL_APP_PLACEMENT_H_

#include <QMargins>
#include <QPoint>
#include <QRect>
#include <QSize>

class QWidget;

namespace vantrel {

// The top-left corner of a frame of size `outer` centred across `screen`,
// with 1/aboveShare of the free height above it (2 centres it, 3 puts a
// third above and two thirds below). Each share is rounded toward zero, and
// free room below zero counts as zero, so the frame never starts left of or
// above the screen's corner.
QPoint FramePosition(const QRect& screen, const QSize& outer, int aboveShare);

// Places a top-level widget as FramePosition says each time it is shown, by
// its frame, on its screen. A desktop that draws frames may tell their size
// only after the window is mapped; the window is then placed again with it,
// unless it has been moved or resized meanwhile. A window larger than the
// screen's available area is made smaller to fit, as far as its minimum size
// allows, and its frame is kept within that area.
void PlaceByFrame(QWidget& window, int aboveShare);

// The wait for a window's frame, which PlaceByFrame and TForm (forms.h)
// follow: a desktop that draws frames may tell their size only after the
// window is mapped, without moving it.
class TFrameWait {
 public:
  // Begins a wait, with the frame margins the window was just placed by.
  void Start(const QMargins& placedBy) noexcept;
  // Called on the window's events: true at the first call that finds the
  // window's frame margins other than those, which ends the wait; false while
  // no wait runs and before the window has a native window.
  bool Arrived(const QWidget& window);

 private:
  bool waiting_ = false;
  QMargins placedBy_;
};

}  // namespace vantrel

#endif  // VANTREL_APP_PLACEMENT_H_
