// SPDX-License-Identifier: MIT
// Checks the theme icons that the build rendered against the chip picture's
// XPM source, read here with a parser of its own: every icon pixel must have
// the colour of the picture pixel it was enlarged from, "None" fully
// transparent, every other colour opaque.
#include <gtest/gtest.h>

#include <QColor>
#include <QImage>
#include <QString>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

struct XpmPicture {
  int width = 0;
  int height = 0;
  std::vector<std::string> rows;
  std::map<std::string, std::string> colours;  // pixel key -> colour text ("#RRGGBB", "None")
  int keyLength = 0;
};

// Collects the C string literals of an XPM file in order.
std::vector<std::string> StringLiterals(const std::string& text) {
  std::vector<std::string> literals;
  std::string::size_type pos = 0;
  while ((pos = text.find('"', pos)) != std::string::npos) {
    const auto end = text.find('"', pos + 1);
    if (end == std::string::npos) break;
    literals.push_back(text.substr(pos + 1, end - pos - 1));
    pos = end + 1;
  }
  return literals;
}

XpmPicture ReadXpm(const std::string& path) {
  std::ifstream file(path);
  std::stringstream text;
  text << file.rdbuf();
  const std::vector<std::string> literals = StringLiterals(text.str());
  XpmPicture picture;
  if (literals.empty()) return picture;
  int colourCount = 0;
  std::istringstream header(literals[0]);
  header >> picture.width >> picture.height >> colourCount >> picture.keyLength;
  if (literals.size() != static_cast<size_t>(1 + colourCount + picture.height)) return {};
  for (int i = 1; i <= colourCount; ++i) {
    const std::string& entry = literals[i];
    std::istringstream rest(entry.substr(picture.keyLength));
    std::string kind, value;
    rest >> kind >> value;
    if (kind == "c") picture.colours[entry.substr(0, picture.keyLength)] = value;
  }
  picture.rows.assign(literals.begin() + 1 + colourCount, literals.end());
  return picture;
}

class ThemeIcon : public testing::TestWithParam<int> {};

TEST_P(ThemeIcon, EnlargesEveryPixelOfThePicture) {
  const XpmPicture picture = ReadXpm(VANTREL_ICON_XPM);
  ASSERT_EQ(picture.width, 32);
  ASSERT_EQ(picture.height, 32);
  ASSERT_EQ(picture.rows.size(), 32u);

  const int size = GetParam();
  const QString path = QStringLiteral("%1/%2x%2/apps/vantrel.png").arg(VANTREL_ICON_DIR).arg(size);
  const QImage icon = QImage(path).convertToFormat(QImage::Format_ARGB32);
  ASSERT_FALSE(icon.isNull()) << path.toStdString();
  ASSERT_EQ(icon.width(), size);
  ASSERT_EQ(icon.height(), size);

  const int factor = size / picture.width;
  int transparent = 0;
  int mismatches = 0;
  for (int y = 0; y < size; ++y) {
    for (int x = 0; x < size; ++x) {
      const std::string key =
          picture.rows[y / factor].substr((x / factor) * picture.keyLength, picture.keyLength);
      ASSERT_TRUE(picture.colours.count(key)) << "key '" << key << "'";
      const std::string& colour = picture.colours.at(key);
      const QRgb pixel = icon.pixel(x, y);
      bool same;
      if (colour == "None") {
        same = qAlpha(pixel) == 0;
        ++transparent;
      } else {
        const QColor expected(QString::fromStdString(colour));
        same = qAlpha(pixel) == 255 && QColor(pixel).rgb() == expected.rgb();
      }
      if (!same && ++mismatches <= 5) {
        ADD_FAILURE() << size << " px icon, pixel " << x << "," << y << ": expected " << colour
                      << ", got #" << std::hex << pixel;
      }
    }
  }
  EXPECT_EQ(mismatches, 0);
  // The chip lies on a transparent ground and covers part of the square.
  EXPECT_GT(transparent, 0);
  EXPECT_LT(transparent, size * size);
}

INSTANTIATE_TEST_SUITE_P(Sizes, ThemeIcon, testing::Values(VANTREL_ICON_SIZES),
                         [](const testing::TestParamInfo<int>& test) {
                           return std::to_string(test.param) + "px";
                         });

}  // namespace
