// SPDX-License-Identifier: MIT
// vantrel-render-icon: writes the chip picture of ui/pictures/chip_icon.xpm as a
// PNG file for the desktop's icon theme, at the build.
//
//   vantrel-render-icon SIZE OUTPUT
//
// SIZE is a whole multiple of the picture's own size: every pixel of the
// picture becomes a square block of SIZE / 32 pixels, so the icon stays the
// same pixel art at every size and keeps its transparency.
#include <QImage>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

#include "ui/pictures/chip_icon.xpm"

int Fail(const std::string& problem) {
  std::fprintf(stderr, "vantrel-render-icon: %s\n", problem.c_str());
  return 1;
}

// Repeats each pixel in a factor x factor block: nearest-neighbour scaling
// without any rounding of sample positions.
QImage Enlarge(const QImage& picture, int factor) {
  QImage large(picture.width() * factor, picture.height() * factor, QImage::Format_ARGB32);
  for (int y = 0; y < large.height(); ++y) {
    for (int x = 0; x < large.width(); ++x) {
      large.setPixel(x, y, picture.pixel(x / factor, y / factor));
    }
  }
  return large;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) return Fail("usage: vantrel-render-icon SIZE OUTPUT");
  const QImage picture = QImage(chip_icon_xpm).convertToFormat(QImage::Format_ARGB32);
  if (picture.isNull() || picture.width() != picture.height()) {
    return Fail("the chip picture is missing or not square");
  }
  char* end = nullptr;
  const long size = std::strtol(argv[1], &end, 10);
  if (*end != '\0' || size < picture.width() || size % picture.width() != 0 || size > 1024) {
    return Fail(std::string("SIZE must be a multiple of ") + std::to_string(picture.width()) +
                " up to 1024, not '" + argv[1] + "'");
  }
  const QImage icon = Enlarge(picture, static_cast<int>(size / picture.width()));
  if (!icon.save(QString::fromLocal8Bit(argv[2]), "PNG")) {
    return Fail(std::string("cannot write ") + argv[2]);
  }
  return 0;
}
