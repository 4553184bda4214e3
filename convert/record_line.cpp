#include "record_line.h"

namespace vantrel {
namespace {

// Positions of a record line that the rule reads.
constexpr std::size_t kStartPos = 0;
constexpr std::size_t kCountHighPos = 1;
constexpr std::size_t kCountLowPos = 2;
constexpr std::size_t kFirstDataPos = 9;

// The character at `pos`, with the end of the line read as code 0.
unsigned char CharAt(std::string_view line, std::size_t pos) noexcept {
  return pos < line.size() ? static_cast<unsigned char>(line[pos]) : 0;
}

// Appends into the output room and silently drops whatever would go past its
// last character, so callers never check lengths themselves.
class BoundedText {
 public:
  explicit BoundedText(TOutputLine& room) noexcept : room_(room) {}

  bool Full() const noexcept { return size_ == room_.size(); }

  void Append(char c) noexcept {
    if (!Full()) room_[size_++] = c;
  }

  void Append(std::string_view text) noexcept {
    for (char c : text) {
      if (Full()) return;
      room_[size_++] = c;
    }
  }

  std::string_view View() const noexcept { return {room_.data(), size_}; }

 private:
  TOutputLine& room_;
  std::size_t size_ = 0;
};

}  // namespace

TDataFormat DataFormatFromIndex(int itemIndex) noexcept {
  return itemIndex == 1 ? dfSuffixHex : dfPrefixHex;
}

int HexDigitValue(unsigned char c) noexcept {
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

std::optional<std::string_view> TranslateRecordLine(std::string_view line,
                                                    std::string_view directivePrefix,
                                                    TDataFormat format,
                                                    TOutputLine& room) noexcept {
  if (CharAt(line, kStartPos) != ':') return std::nullopt;
  const int count = ByteCount(line);
  if (count == 0) return std::nullopt;

  BoundedText text(room);
  text.Append(directivePrefix);
  const bool suffix = format == dfSuffixHex;
  const std::string_view lead = suffix ? "0" : "0x";
  // A negative count adds nothing; a large one stops where the data or the
  // room run out, whichever comes first.
  for (int i = 0; i < count && !text.Full(); ++i) {
    const std::size_t pos = kFirstDataPos + 2 * static_cast<std::size_t>(i);
    text.Append(lead);
    const unsigned char d1 = CharAt(line, pos);
    if (d1 == 0) break;
    text.Append(static_cast<char>(d1));
    const unsigned char d2 = CharAt(line, pos + 1);
    if (d2 == 0) break;
    text.Append(static_cast<char>(d2));
    if (suffix) text.Append('h');
    if (i + 1 < count) text.Append(',');
  }
  return text.View();
}

}  // namespace vantrel
