// SPDX-License-Identifier: MIT
// The program's two pictures, drawn as pixel art in ui/pictures/ and built
// into the program.
#ifndef VANTREL_UI_PICTURES_H_
#define VANTREL_UI_PICTURES_H_

#include <QIcon>
#include <QImage>

namespace vantrel {

// The 32 x 32 chip picture, transparent around the chip; the main window's
// icon and the application's. Null if the picture cannot be read. An image,
// so that it can be had before the QApplication exists.
QImage ChipIcon();

// The Convert button's glyph from its 32 x 16 bitmap of two 16 x 16 images:
// the left one for the Normal, Active and Selected modes, the right one for
// the Disabled mode. The colour of the bitmap's bottom-left pixel is its
// transparent colour.
QIcon ConvertGlyph();

}  // namespace vantrel

#endif  // VANTREL_UI_PICTURES_H_
