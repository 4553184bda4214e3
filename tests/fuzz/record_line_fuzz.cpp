// libFuzzer target for TranslateRecordLine.
//
// Input: one byte (bit 0: the format, 0xFF or 0FFh; bits 1 to 7: the
// directive's length), the directive's characters, then the line. Checks the
// result against a plain model of the rule that builds the whole text and cuts
// it, and checks what the rule promises on its own: at most MaxOutputLine
// characters, the directive prefix first, a result that depends on the three
// arguments alone, and no character past position 48 that matters.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "convert/record_line.h"

namespace {

using vantrel::MaxOutputLine;
using vantrel::TDataFormat;

// The rule as its description reads, without a fixed room.
std::optional<std::string> ModelTranslate(std::string_view line, std::string_view prefix,
                                          TDataFormat format) {
  const auto at = [line](std::size_t pos) -> unsigned char {
    return pos < line.size() ? static_cast<unsigned char>(line[pos]) : 0;
  };
  const auto digit = [](unsigned char c) {
    const int value = c - 48;
    return value > 9 ? value - 7 : value;
  };
  if (at(0) != ':') return std::nullopt;
  const int count = 16 * digit(at(1)) + digit(at(2));
  if (count == 0) return std::nullopt;
  const bool suffix = format == vantrel::dfSuffixHex;
  std::string text(prefix);
  for (int i = 1; i <= count && text.size() <= MaxOutputLine; ++i) {
    const std::size_t pos = 9 + 2 * static_cast<std::size_t>(i - 1);
    text += suffix ? "0" : "0x";
    if (at(pos) == 0) break;
    text += static_cast<char>(at(pos));
    if (at(pos + 1) == 0) break;
    text += static_cast<char>(at(pos + 1));
    if (suffix) text += 'h';
    if (i < count) text += ',';
  }
  return text.substr(0, MaxOutputLine);
}

void Require(bool condition, const char* what) {
  if (!condition) {
    std::fprintf(stderr, "invariant broken: %s\n", what);
    std::abort();
  }
}

std::optional<std::string> Translate(std::string_view line, std::string_view prefix,
                                     TDataFormat format, char roomFill) {
  // The line in a buffer of exactly its size, so a read past its end is caught.
  const std::unique_ptr<char[]> copy(new char[line.size() + 1]);
  std::memcpy(copy.get(), line.data(), line.size());
  vantrel::TOutputLine room;
  room.fill(roomFill);
  const auto result = vantrel::TranslateRecordLine({copy.get(), line.size()}, prefix, format, room);
  if (!result) return std::nullopt;
  Require(
      result->data() >= room.data() && result->data() + result->size() <= room.data() + room.size(),
      "the yielded line lies in the room");
  return std::string(*result);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const TDataFormat format = (data[0] & 1) ? vantrel::dfSuffixHex : vantrel::dfPrefixHex;
  const std::string_view rest(reinterpret_cast<const char*>(data + 1), size - 1);
  const std::size_t directiveSize = std::min<std::size_t>(data[0] >> 1, rest.size());
  const std::string prefix = vantrel::DirectivePrefix(rest.substr(0, directiveSize));
  const std::string_view line = rest.substr(directiveSize);

  const auto result = Translate(line, prefix, format, '\0');
  Require(result == ModelTranslate(line, prefix, format), "the result follows the rule");
  if (result) {
    Require(result->size() <= MaxOutputLine, "at most MaxOutputLine characters");
    Require(result->size() >= 2, "at least the two spaces of the prefix");
    Require(std::string_view(*result).substr(0, prefix.size()) ==
                std::string_view(prefix).substr(0, result->size()),
            "the line starts with the prefix or its first characters");
    Require(result->size() == MaxOutputLine || prefix.size() <= result->size(),
            "a line shorter than the room holds the whole prefix");
  }
  Require(Translate(line, prefix, format, '\xFF') == result,
          "the result does not depend on what the room held");
  Require(Translate(line.substr(0, 49), prefix, format, '7') == result,
          "no character past position 48 reaches the result");
  return 0;
}
