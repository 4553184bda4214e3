// SPDX-License-Identifier: MIT
#include "ui/pictures.h"

#include <QBitmap>
#include <QImage>

namespace vantrel {
namespace {

#include "ui/pictures/chip_icon.xpm"
#include "ui/pictures/convert_glyph.xpm"

}  // namespace

// Turns the XPM arrays included above into a window icon and a button glyph with separate enabled
// and disabled images.
QImage ChipIcon() {
  return QImage(chip_icon_xpm);
}

QIcon ConvertGlyph() {
  const QImage bitmap(convert_glyph_xpm);
  QIcon glyph;
  // A picture that failed to load has width 0, so it too leaves here with a null icon, before a
  // pixel is read.
  if (bitmap.width() < 32 || bitmap.height() < 16) return glyph;
  // The transparent colour is whatever the bottom-left pixel holds.
  const QImage opaque = bitmap.convertToFormat(QImage::Format_RGB32);
  const QRgb transparent = opaque.pixel(0, bitmap.height() - 1);
  QPixmap pixmap = QPixmap::fromImage(opaque);
  // Masked before the cut, so that both halves carry the transparency.
  pixmap.setMask(QBitmap::fromImage(opaque.createMaskFromColor(transparent, Qt::MaskInColor)));
  const QPixmap normal = pixmap.copy(0, 0, 16, 16);
  const QPixmap disabled = pixmap.copy(16, 0, 16, 16);
  glyph.addPixmap(normal, QIcon::Normal);
  glyph.addPixmap(normal, QIcon::Active);
  glyph.addPixmap(normal, QIcon::Selected);
  glyph.addPixmap(disabled, QIcon::Disabled);
  return glyph;
}

}  // namespace vantrel
