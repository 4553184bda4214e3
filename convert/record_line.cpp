#include "convert/record_line.h"

#include <algorithm>
#include <cassert>
#include <cstring>

namespace vantrel {
namespace {

// Positions of a record line that the rule reads.
constexpr std::size_t kStartPos = 0;
constexpr std::size_t kCountHighPos = 1;
constexpr std::size_t kCountLowPos = 2;
constexpr std::size_t kFirstDataPos = 9;

// A whole byte text with the comma after it: "0x3E," or "03Eh,".
constexpr std::size_t kItemWidth = 5;

// The character at `pos`, with the end of the line read as code 0.
unsigned char CharAt(std::string_view line, std::size_t pos) noexcept {
  return pos < line.size() ? static_cast<unsigned char>(line[pos]) : 0;
}

// How many whole byte texts fit after a prefix of `prefixSize` characters
// within MaxOutputLine; at least one, so that every line carries a byte.
std::size_t ItemsPerLine(std::size_t prefixSize) noexcept {
  const std::size_t room = MaxOutputLine + 1;  // the last text needs no comma
  return prefixSize < room ? std::max<std::size_t>(1, (room - prefixSize) / kItemWidth) : 1;
}

}  // namespace

TDataFormat DataFormatFromIndex(int itemIndex) noexcept {
  return itemIndex == 1 ? dfSuffixHex : dfPrefixHex;
}

int HexDigitValue(unsigned char c) noexcept {
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  int value = static_cast<int>(c) - 48;
  if (value > 9) value -= 7;
  return value;
}

int ByteCount(std::string_view line) noexcept {
  return 16 * HexDigitValue(CharAt(line, kCountHighPos)) +
         HexDigitValue(CharAt(line, kCountLowPos));
}

std::string DirectivePrefix(std::string_view directiveText) {
  std::string prefix;
  prefix.reserve(directiveText.size() + 2);
  prefix += ' ';
  prefix += directiveText;
  prefix += ' ';
  return prefix;
}

// Every line holds the prefix and at least one byte text, and there are never
// more lines than texts: room for kMaxItems prefixes, texts and commas.
TStatementLines::TStatementLines(std::string_view directivePrefix)
    : prefixCapacity_(directivePrefix.size()),
      text_(new char[kMaxItems * (prefixCapacity_ + kItemWidth)]) {}

std::span<const std::string_view> TranslateRecordLine(std::string_view line,
                                                      std::string_view directivePrefix,
                                                      TDataFormat format,
                                                      TStatementLines& room) noexcept {
  assert(directivePrefix.size() <= room.prefixCapacity_);
  line = line.substr(0, MaxInputLine);
  if (CharAt(line, kStartPos) != ':') return {};
  const int count = ByteCount(line);
  if (count == 0) return {};

  char* const text = room.text_.get();
  if (count < 0) {
    std::memcpy(text, directivePrefix.data(), directivePrefix.size());
    room.lines_[0] = {text, directivePrefix.size()};
    return {room.lines_.data(), 1};
  }

  // The byte texts, one after another without commas. They stop where the
  // data run into the end of the line, which the cut to MaxInputLine bounds
  // at kMaxItems whatever the count.
  const bool suffix = format == dfSuffixHex;
  char* const items = room.items_.data();
  std::size_t used = 0;
  std::size_t n = 0;
  for (int i = 0; i < count; ++i) {
    const std::size_t pos = kFirstDataPos + 2 * static_cast<std::size_t>(i);
    room.itemStarts_[n++] = static_cast<std::uint16_t>(used);
    items[used++] = '0';
    if (!suffix) items[used++] = 'x';
    const unsigned char d1 = CharAt(line, pos);
    if (d1 == 0) break;
    items[used++] = static_cast<char>(d1);
    const unsigned char d2 = CharAt(line, pos + 1);
    if (d2 == 0) break;
    items[used++] = static_cast<char>(d2);
    if (suffix) items[used++] = 'h';
  }
  room.itemStarts_[n] = static_cast<std::uint16_t>(used);

  // One line when everything fits; otherwise k lines of at most
  // ItemsPerLine texts each, shared out as evenly as possible.
  const std::size_t prefixSize = directivePrefix.size();
  const std::size_t oneLine = prefixSize + used + (n - 1);
  const std::size_t lines =
      oneLine <= MaxOutputLine ? 1 : (n + ItemsPerLine(prefixSize) - 1) / ItemsPerLine(prefixSize);
  const std::size_t base = n / lines;
  const std::size_t longer = n % lines;

  char* out = text;
  std::size_t item = 0;
  for (std::size_t k = 0; k < lines; ++k) {
    char* const begin = out;
    std::memcpy(out, directivePrefix.data(), prefixSize);
    out += prefixSize;
    const std::size_t last = item + base + (k < longer ? 1 : 0);
    for (; item < last; ++item) {
      const std::size_t start = room.itemStarts_[item];
      const std::size_t size = room.itemStarts_[item + 1] - start;
      std::memcpy(out, items + start, size);
      out += size;
      if (item + 1 < last) *out++ = ',';
    }
    room.lines_[k] = {begin, static_cast<std::size_t>(out - begin)};
  }
  return {room.lines_.data(), lines};
}

}  // namespace vantrel
