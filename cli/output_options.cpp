// SPDX-License-Identifier: MIT
#include "cli/output_options.h"

#include <charconv>

#include "convert/output/assembler_presets.h"

namespace vantrel::cli {
namespace {

// A whole number, decimal or with 0x; nullopt for anything else or too large.
std::optional<std::uint64_t> ParseNumber(std::string_view text) {
  int base = 10;
  // A bare "0x" is too short to count as a prefix; it stays decimal, parsing stops at the x, and
  // the end test below refuses it.
  if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
    base = 16;
    text.remove_prefix(2);
  }
  // Tested after the prefix is gone, so "0x-5" is refused as well as "-5".
  if (text.empty() || text[0] == '-' || text[0] == '+') return std::nullopt;
  std::uint64_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, base);
  // Parsing must use up the whole text: "12z" leaves end at the z. A value beyond 64 bits arrives
  // as an error code.
  if (error != std::errc{} || end != text.data() + text.size()) return std::nullopt;
  return value;
}

}  // namespace

std::optional<std::uint8_t> ParseByte(std::string_view text) {
  const auto value = ParseNumber(text);
  // The range is tested before the cast, which would turn 256 into 0.
  if (!value || *value > 0xFF) return std::nullopt;
  return static_cast<std::uint8_t>(*value);
}

std::optional<std::uint64_t> ParseSize(std::string_view text) {
  unsigned shift = 0;
  if (!text.empty()) {
    switch (text.back()) {
      case 'K':
        shift = 10;
        break;
      case 'M':
        shift = 20;
        break;
      case 'G':
        shift = 30;
        break;
      default:
        break;
    }
  }
  // "16M" becomes 16 shifted by 20, which is 16777216. A lone "K" leaves an empty text, which
  // ParseNumber refuses.
  if (shift != 0) text.remove_suffix(1);
  const auto value = ParseNumber(text);
  // Comparing with the shifted-down maximum catches overflow before it happens: with G the largest
  // number accepted is 17179869183.
  if (!value || *value > (UINT64_MAX >> shift)) return std::nullopt;
  return *value << shift;
}

std::optional<unsigned> ParseBytesPerLine(std::string_view text) {
  const auto value = ParseNumber(text);
  if (!value || *value < 1 || *value > 255) return std::nullopt;
  return static_cast<unsigned>(*value);
}

std::optional<TLineEnd> ParseLineEnd(std::string_view text) {
  if (text == "crlf") return TLineEnd::CrLf;
  if (text == "lf") return TLineEnd::Lf;
  return std::nullopt;
}

bool IsCIdentifier(std::string_view text) {
  const auto letter = [](char c) {
    // Explicit ranges keep the answer independent of the locale and refuse bytes outside ASCII.
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
  };
  if (text.empty() || !letter(text[0])) return false;
  for (const char c : text) {
    if (!letter(c) && !(c >= '0' && c <= '9')) return false;
  }
  return true;
}

std::string AssemblerHelpText() {
  std::string text =
      "The presets of --assembler=NAME, each with its assembler and the command\n"
      "its output is made for (OUT the output, P the product, OBJ a file\n"
      "between):\n\n";
  for (const TAssemblerPreset& preset : kAssemblerPresets) {
    std::string command(preset.command);
    for (const auto& [mark, name] : {std::pair{"%O", "OUT"}, {"%P", "P"}, {"%R", "OBJ"}}) {
      // Each search resumes where the last replacement began; the loop ends because no replacement
      // name contains a mark.
      for (std::size_t at = 0; (at = command.find(mark, at)) != std::string::npos;)
        command.replace(at, 2, name);
    }
    std::string line = "  " + std::string(preset.name);
    // Pads to column 10, where the command on the next line also starts; a name of 8 or more
    // characters gets one space.
    line.append(line.size() < 10 ? 10 - line.size() : 1, ' ');
    text += line + std::string(preset.assembler) + "\n          " + command +
            (preset.product == TProduct::Binary ? "  (binary)\n" : "  (Intel HEX)\n");
  }
  return text;
}

}  // namespace vantrel::cli
