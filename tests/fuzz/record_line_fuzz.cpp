// SPDX-License-Identifier: MIT
// libFuzzer target for TranslateRecordLine.
//
// Input: one byte (the format, as its value modulo the number of byte formats,
// so that with two bit 0 picks 0xFF or 0FFh; bits 1 to 7: the directive's
// length), the directive's characters, then the line. Checks the
// result against a plain model of the rule that builds every byte text and
// shares them out over lines, and checks what the rule promises on its own:
// every line opens with the prefix, is at most MaxOutputLine characters unless
// it holds a single byte, the lines' shares differ by one at most with the
// longer first, the result depends on the three arguments alone, and nothing
// past MaxInputLine characters matters.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "convert/output/record_line.h"

namespace {

using vantrel::MaxInputLine;
using vantrel::MaxOutputLine;
using vantrel::TDataFormat;
using Lines = std::vector<std::string>;

// The rule as it reads, without fixed rooms.
Lines ModelTranslate(std::string_view line, const std::string& prefix, TDataFormat format) {
  line = line.substr(0, MaxInputLine);
  const auto at = [line](std::size_t pos) -> unsigned char {
    return pos < line.size() ? static_cast<unsigned char>(line[pos]) : 0;
  };
  const auto digit = [](unsigned char c) {
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    const int value = c - 48;
    return value > 9 ? value - 7 : value;
  };
  if (at(0) != ':') return {};
  const int count = 16 * digit(at(1)) + digit(at(2));
  if (count == 0) return {};
  if (count < 0) return {prefix};
  const vantrel::TByteFormat& byteFormat = vantrel::ByteFormat(format);
  std::vector<std::string> items;
  for (int i = 1; i <= count; ++i) {
    const std::size_t pos = 9 + 2 * static_cast<std::size_t>(i - 1);
    std::string item(byteFormat.before);
    const bool whole = at(pos) != 0 && at(pos + 1) != 0;
    if (at(pos) != 0) item += static_cast<char>(at(pos));
    if (whole) item += static_cast<char>(at(pos + 1));
    if (whole) item += byteFormat.after;
    items.push_back(item);
    if (!whole) break;
  }
  const auto join = [&](std::size_t from, std::size_t to) {
    std::string text = prefix;
    for (std::size_t i = from; i < to; ++i)
      text += (i > from ? "," : "") + items[i];
    return text;
  };
  const std::size_t n = items.size();
  if (join(0, n).size() <= MaxOutputLine) return {join(0, n)};
  const long fit =
      (102 - static_cast<long>(prefix.size())) / static_cast<long>(byteFormat.TextWidth() + 1);
  const std::size_t perLine = static_cast<std::size_t>(std::max(1L, fit));
  const std::size_t k = (n + perLine - 1) / perLine;
  Lines lines;
  for (std::size_t j = 0, from = 0; j < k; ++j) {
    const std::size_t share = n / k + (j < n % k ? 1 : 0);
    lines.push_back(join(from, from + share));
    from += share;
  }
  return lines;
}

void Require(bool condition, const char* what) {
  if (!condition) {
    std::fprintf(stderr, "invariant broken: %s\n", what);
    std::abort();
  }
}

Lines Translate(std::string_view line, const std::string& prefix, TDataFormat format) {
  // The line in a buffer of exactly its size, so a read past its end is caught.
  const std::unique_ptr<char[]> copy(new char[line.size() + 1]);
  std::memcpy(copy.get(), line.data(), line.size());
  vantrel::TStatementLines room(prefix);
  Lines lines;
  for (const std::string_view text :
       vantrel::TranslateRecordLine({copy.get(), line.size()}, prefix, format, room)) {
    lines.emplace_back(text);
  }
  return lines;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const TDataFormat format = vantrel::kByteFormats[data[0] % vantrel::kByteFormats.size()].format;
  const std::string_view rest(reinterpret_cast<const char*>(data + 1), size - 1);
  const std::size_t directiveSize = std::min<std::size_t>(data[0] >> 1, rest.size());
  const std::string prefix = vantrel::DirectivePrefix(rest.substr(0, directiveSize));
  const std::string_view line = rest.substr(directiveSize);

  const Lines result = Translate(line, prefix, format);
  Require(result == ModelTranslate(line, prefix, format), "the result follows the rule");
  // The byte texts on each line, counted by their commas where the data hold
  // no comma of their own.
  const bool countable = line.find(',') == std::string_view::npos;
  std::size_t previousShare = SIZE_MAX;
  for (const std::string& text : result) {
    Require(text.compare(0, prefix.size(), prefix) == 0, "every line opens with the prefix");
    if (!countable || text.size() == prefix.size()) continue;
    const std::string_view items = std::string_view(text).substr(prefix.size());
    const std::size_t share =
        1 + static_cast<std::size_t>(std::count(items.begin(), items.end(), ','));
    Require(text.size() <= MaxOutputLine || share == 1,
            "a line is wider than MaxOutputLine only to hold a single byte");
    Require(previousShare == SIZE_MAX || (share <= previousShare && previousShare - share <= 1),
            "shares differ by one at most, the longer first");
    previousShare = share;
  }
  // The same line and a room used before give the same lines.
  vantrel::TStatementLines room(prefix);
  (void)vantrel::TranslateRecordLine(":FF" + std::string(600, 'F'), prefix, format, room);
  Lines again;
  for (const std::string_view text : vantrel::TranslateRecordLine(line, prefix, format, room))
    again.emplace_back(text);
  Require(again == result, "the result does not depend on what the room held");
  if (line.size() > MaxInputLine) {
    Require(Translate(line.substr(0, MaxInputLine), prefix, format) == result,
            "nothing past MaxInputLine characters reaches the result");
  }
  return 0;
}
