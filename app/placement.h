// SPDX-License-Identifier: MIT
// Where the program's top-level windows stand on the screen, by their frame.
//
// FramePosition(screen, outer, aboveShare) is the top-left corner of a frame
// of size `outer` centred across `screen`, with 1/aboveShare of the free
// height above it (2 centres it, 3 puts a third above and two thirds below).
// Each share is rounded toward zero, and free room below zero counts as zero,
// so the frame never starts left of or above the screen's corner.
//
// PlaceByFrame(window, aboveShare) places a top-level widget that way each
// time it is shown, by its frame, on its screen. A desktop that draws frames
// may tell their size only after the window is mapped; the window is then
// placed again with it, unless it has been moved or resized meanwhile. A
// window larger than the screen's available area is made smaller to fit, as
// far as its minimum size allows, and its frame is kept within that area.
#ifndef VANTREL_APP_PLACEMENT_H_
#define VANTREL_APP_PLACEMENT_H_

#include <QPoint>
#include <QRect>
#include <QSize>

class QWidget;

namespace vantrel {

QPoint FramePosition(const QRect& screen, const QSize& outer, int aboveShare);

void PlaceByFrame(QWidget& window, int aboveShare);

}  // namespace vantrel

#endif  // VANTREL_APP_PLACEMENT_H_
