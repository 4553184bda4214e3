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

// The joined text: the prefix, then up to kMaxItems byte texts and their
// commas. The continued lines: every line holds the prefix and at least one
// byte text, and there are never more lines than texts.
TStatementLines::TStatementLines(std::string_view directivePrefix)
    : prefixCapacity_(directivePrefix.size()),
      joined_(new char[prefixCapacity_ + kMaxItems * kItemWidth]),
      continued_(new char[kMaxItems * (prefixCapacity_ + kItemWidth)]) {}

std::span<const std::string_view> TranslateRecordLine(std::string_view line,
                                                      std::string_view directivePrefix,
                                                      TDataFormat format,
                                                      TStatementLines& room) noexcept {
  assert(directivePrefix.size() <= room.prefixCapacity_);
  line = line.substr(0, MaxInputLine);
  if (CharAt(line, kStartPos) != ':') return {};
  const int count = ByteCount(line);
  if (count == 0) return {};

  // The prefix and every byte text joined by commas, as one line would hold
  // them. The texts stop where the data run into the end of the line, which
  // the cut to MaxInputLine bounds at kMaxItems whatever the count; all but
  // the last are whole, kItemWidth characters apart with their commas.
  const std::size_t prefixSize = directivePrefix.size();
  char* const joined = room.joined_.get();
  std::memcpy(joined, directivePrefix.data(), prefixSize);
  char* out = joined + prefixSize;
  const bool suffix = format == dfSuffixHex;
  std::size_t n = 0;  // byte texts
  for (int i = 0; i < count; ++i, ++n) {
    const std::size_t pos = kFirstDataPos + 2 * static_cast<std::size_t>(i);
    if (i > 0) *out++ = ',';
    *out++ = '0';
    if (!suffix) *out++ = 'x';
    const unsigned char d1 = CharAt(line, pos);
    if (d1 == 0) {
      ++n;
      break;
    }
    *out++ = static_cast<char>(d1);
    const unsigned char d2 = CharAt(line, pos + 1);
    if (d2 == 0) {
      ++n;
      break;
    }
    *out++ = static_cast<char>(d2);
    if (suffix) *out++ = 'h';
  }
  const std::size_t joinedSize = static_cast<std::size_t>(out - joined);
  if (joinedSize <= MaxOutputLine || n <= 1) {
    room.lines_[0] = {joined, joinedSize};
    return {room.lines_.data(), 1};
  }

  // Too wide: k lines of at most ItemsPerLine texts each, shared out as
  // evenly as possible, the longer lines first.
  const std::size_t perLine = ItemsPerLine(prefixSize);
  const std::size_t lines = (n + perLine - 1) / perLine;
  const std::size_t base = n / lines;
  const std::size_t longer = n % lines;
  const char* const items = joined + prefixSize;
  const char* const itemsEnd = joined + joinedSize;
  char* next = room.continued_.get();
  std::size_t item = 0;
  for (std::size_t k = 0; k < lines; ++k) {
    const std::size_t share = base + (k < longer ? 1 : 0);
    const char* const from = items + item * kItemWidth;
    item += share;
    // Up to the comma after this line's last text, or the end of the last one.
    const char* const to = item < n ? items + item * kItemWidth - 1 : itemsEnd;
    const std::size_t size = prefixSize + static_cast<std::size_t>(to - from);
    std::memcpy(next, directivePrefix.data(), prefixSize);
    std::memcpy(next + prefixSize, from, static_cast<std::size_t>(to - from));
    room.lines_[k] = {next, size};
    next += size;
  }
  return {room.lines_.data(), lines};
}

}  // namespace vantrel
