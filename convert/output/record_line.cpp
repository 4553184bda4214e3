// SPDX-License-Identifier: MIT
#include "convert/output/record_line.h"

#include <algorithm>
#include <bit>
#include <cassert>
#include <cstdint>
#include <cstring>
#include <utility>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "convert/hex/hex_record.h"

namespace vantrel {
namespace {

// The character at `pos`, with the end of the line read as code 0.
unsigned char CharAt(std::string_view line, std::size_t pos) noexcept {
  return pos < line.size() ? static_cast<unsigned char>(line[pos]) : 0;
}

// A whole byte text of the widest format with the comma after it.
constexpr std::size_t kMaxStride = kMaxByteTextWidth + 1;
// Room past the last byte text, which WriteByteTexts may write a word into.
constexpr std::size_t kTextSlack = 8;
static_assert(kInPlaceRoom >= MaxOutputLine + kTextSlack);

// How many whole byte texts, `stride` characters apart, fit after a prefix of
// `prefixSize` characters within MaxOutputLine; at least one, so that every
// line carries a byte.
std::size_t ItemsPerLine(std::size_t prefixSize, std::size_t stride) noexcept {
  const std::size_t room = MaxOutputLine + 1;  // the last text needs no comma
  return prefixSize < room ? std::max<std::size_t>(1, (room - prefixSize) / stride) : 1;
}

// `count` texts on lines of at most `perLine` each, shared out as evenly as
// possible, the longer lines first: `lines` lines (at least one), of `base`
// texts, and the first `longer` of them of one more.
struct TLineShares {
  std::size_t lines;
  std::size_t base;
  std::size_t longer;
};
TLineShares ShareOut(std::size_t count, std::size_t perLine) noexcept {
  const std::size_t lines = std::max<std::size_t>(1, (count + perLine - 1) / perLine);
  return {lines, count / lines, count % lines};
}

// Whether one of the `n` characters at `text` is of code 0, tested a word at
// a time.
bool HoldsCodeZero(const char* text, std::size_t n) noexcept {
  constexpr std::uint64_t kOnes = 0x0101010101010101u;
  constexpr std::uint64_t kHighs = 0x8080808080808080u;
  std::size_t i = 0;
  for (; i + sizeof(std::uint64_t) <= n; i += sizeof(std::uint64_t)) {
    std::uint64_t word;
    std::memcpy(&word, text + i, sizeof word);
    if (((word - kOnes) & ~word & kHighs) != 0) return true;
  }
  for (; i < n; ++i) {
    if (text[i] == 0) return true;
  }
  return false;
}

// Copies `prefix` to `to`. A prefix of four to eight characters, the usual
// " DB " among them, as two words that may overlap: a call of memcpy costs
// more than such a copy.
void CopyPrefix(char* to, std::string_view prefix) noexcept {
  const std::size_t n = prefix.size();
  if (n < 4 || n > 8) {
    std::memcpy(to, prefix.data(), n);
    return;
  }
  std::uint32_t head;
  std::uint32_t tail;
  std::memcpy(&head, prefix.data(), sizeof head);
  std::memcpy(&tail, prefix.data() + n - sizeof tail, sizeof tail);
  std::memcpy(to, &head, sizeof head);
  std::memcpy(to + n - sizeof tail, &tail, sizeof tail);
}

// A byte text of kByteFormats[Format] and its comma as a little-endian word,
// the places of its two digits 0: a constant, so that it is never put
// together in memory and loaded back for every record.
template <std::size_t Format>
constexpr std::uint64_t TextFrame() noexcept {
  constexpr std::string_view before = kByteFormats[Format].before;
  constexpr std::string_view after = kByteFormats[Format].after;
  std::uint64_t word = std::uint64_t{','} << 8 * (before.size() + 2 + after.size());
  for (std::size_t i = 0; i < before.size(); ++i)
    word |= std::uint64_t{static_cast<unsigned char>(before[i])} << 8 * i;
  for (std::size_t i = 0; i < after.size(); ++i)
    word |= std::uint64_t{static_cast<unsigned char>(after[i])} << 8 * (before.size() + 2 + i);
  return word;
}

// Writes the byte texts of the `count` data bytes whose digits `data` holds
// (two a byte, from its start) in the format of
// kByteFormats[Format], joined by commas, and returns how many it wrote. The
// texts stop where the data run into the end of the line, which the cut to
// MaxInputLine bounds at kMaxItems whatever the count; the last one is then
// partial. One instance per format, so that its texts are constants.
template <std::size_t Format>
std::size_t WriteByteTexts(std::string_view data, int count, char*& out) noexcept {
  constexpr std::string_view before = kByteFormats[Format].before;
  constexpr std::string_view after = kByteFormats[Format].after;
  // Written through a local pointer: stores through a char* may alias `out`.
  char* p = out;
  std::size_t n = 0;
  // The usual record: every data character on the line, none of code 0. Each
  // text is built with its comma in a word and stored whole; the next text
  // overwrites what the word held past the comma (the room has kTextSlack
  // bytes for the last one), and the last comma is taken back.
  // (The word is put together in a register: a little-endian machine's.)
  const std::size_t digits = 2 * static_cast<std::size_t>(count);
  if (std::endian::native == std::endian::little && count > 0 && digits <= data.size() &&
      !HoldsCodeZero(data.data(), digits)) {
    constexpr std::size_t kStride = before.size() + 2 + after.size() + 1;
    static_assert(kStride <= 8 && kTextSlack >= 8 - kStride);
    constexpr std::uint64_t frame = TextFrame<Format>();
    constexpr unsigned kShift = 8 * before.size();
    const char* digit = data.data();
    int i = 0;
#if defined(__SSE2__)
    // Eight texts a turn: each pair of digits widened to a word of its own
    // in a register, shifted into its place in the frame and stored.
    const __m128i zero = _mm_setzero_si128();
    const __m128i frames = _mm_set1_epi64x(static_cast<long long>(frame));
    const auto storeTwo = [&](__m128i pairs) {  // two pairs in the low 32-bit lanes
      const __m128i words =
          _mm_or_si128(_mm_slli_epi64(_mm_unpacklo_epi32(pairs, zero), kShift), frames);
      _mm_storel_epi64(reinterpret_cast<__m128i*>(p), words);
      _mm_storel_epi64(reinterpret_cast<__m128i*>(p + kStride), _mm_unpackhi_epi64(words, words));
      p += 2 * kStride;
    };
    for (; i + 8 <= count; i += 8, digit += 16) {
      const __m128i sixteen = _mm_loadu_si128(reinterpret_cast<const __m128i*>(digit));
      const __m128i low = _mm_unpacklo_epi16(sixteen, zero);   // pairs 0 to 3
      const __m128i high = _mm_unpackhi_epi16(sixteen, zero);  // pairs 4 to 7
      storeTwo(low);
      storeTwo(_mm_unpackhi_epi64(low, low));
      storeTwo(high);
      storeTwo(_mm_unpackhi_epi64(high, high));
    }
#endif
    for (; i + 2 <= count; i += 2, digit += 4) {  // two texts a turn
      std::uint32_t quad;
      std::memcpy(&quad, digit, sizeof quad);
      const std::uint64_t first = frame | std::uint64_t{quad & 0xFFFFu} << kShift;
      const std::uint64_t second = frame | std::uint64_t{quad >> 16} << kShift;
      std::memcpy(p, &first, sizeof first);
      std::memcpy(p + kStride, &second, sizeof second);
      p += 2 * kStride;
    }
    if (i < count) {
      std::uint16_t pair;
      std::memcpy(&pair, digit, sizeof pair);
      const std::uint64_t word = frame | std::uint64_t{pair} << kShift;
      std::memcpy(p, &word, sizeof word);
      p += kStride;
    }
    out = p - 1;
    return static_cast<std::size_t>(count);
  }
  for (int i = 0; i < count; ++i, ++n) {
    const std::size_t pos = 2 * static_cast<std::size_t>(i);
    if (i > 0) *p++ = ',';
    std::memcpy(p, before.data(), before.size());
    p += before.size();
    const unsigned char d1 = CharAt(data, pos);
    if (d1 == 0) {
      ++n;
      break;
    }
    *p++ = static_cast<char>(d1);
    const unsigned char d2 = CharAt(data, pos + 1);
    if (d2 == 0) {
      ++n;
      break;
    }
    *p++ = static_cast<char>(d2);
    std::memcpy(p, after.data(), after.size());
    p += after.size();
  }
  out = p;
  return n;
}

// WriteByteTexts for `format`, chosen among the instances of every format
// in place, so that the one called is inlined like the rest of the line's work.
template <std::size_t... Format>
std::size_t WriteByteTextsIn(TDataFormat format, std::string_view data, int count, char*& out,
                             std::index_sequence<Format...>) noexcept {
  std::size_t n = 0;
  static_cast<void>(
      ((format == Format ? (n = WriteByteTexts<Format>(data, count, out), true) : false) || ...));
  return n;
}

}  // namespace

int HexDigitValue(unsigned char c) noexcept {
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  int value = static_cast<int>(c) - 48;
  if (value > 9) value -= 7;
  return value;
}

int ByteCount(std::string_view line) noexcept {
  return 16 * HexDigitValue(CharAt(line, kCountPos)) + HexDigitValue(CharAt(line, kCountPos + 1));
}

// The count of a record line by the window's rule, `line` cut first to the
// MaxInputLine characters that the rule reads; 0 for a line that does not
// start with ':', which yields no statement either.
static int StatementCount(std::string_view& line) noexcept {
  line = line.substr(0, MaxInputLine);
  return CharAt(line, kStartPos) == kRecordStart ? ByteCount(line) : 0;
}

// Whether the texts of a positive `count` of bytes are whole on `line` and
// of hex digits only: StatementsAreValid for a line with a count.
static bool TextsAreDigits(std::string_view line, int count) noexcept {
  const auto digits = 2 * static_cast<std::size_t>(count);
  return line.size() >= kDataPos + digits && AllHexDigits(line.substr(kDataPos, digits));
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
      joined_(new char[prefixCapacity_ + kMaxItems * kMaxStride + kTextSlack]),
      continued_(new char[kMaxItems * (prefixCapacity_ + kMaxStride)]) {}

// The prefix, then the texts of `count` bytes whose digits `data` holds.
TByteTexts ByteTextsInRoom(std::string_view data, int count, std::string_view directivePrefix,
                           TDataFormat format, TStatementLines& room) noexcept {
  assert(directivePrefix.size() <= room.prefixCapacity_);
  const std::size_t prefixSize = directivePrefix.size();
  char* const joined = room.joined_.get();
  std::memcpy(joined, directivePrefix.data(), prefixSize);
  char* out = joined + prefixSize;
  const std::size_t n =
      WriteByteTextsIn(format, data, count, out, std::make_index_sequence<kByteFormats.size()>{});
  return {true,
          {joined, static_cast<std::size_t>(out - joined)},
          prefixSize,
          n,
          ByteFormat(format).TextWidth() + 1};
}

// The byte texts of one record line, by the window's rule.
static TByteTexts RecordByteTexts(std::string_view line, std::string_view directivePrefix,
                                  TDataFormat format, TStatementLines& room) noexcept {
  const int count = StatementCount(line);
  if (count == 0) return {};
  return ByteTextsInRoom(line.substr(std::min(kDataPos, line.size())), count, directivePrefix,
                         format, room);
}

bool StatementsAreValid(std::string_view line) noexcept {
  const int count = StatementCount(line);
  return count == 0 || (count > 0 && TextsAreDigits(line, count));
}

TByteTexts DigitByteTexts(std::string_view digits, std::string_view directivePrefix,
                          TDataFormat format, TStatementLines& room) noexcept {
  if (digits.empty()) return {};
  return ByteTextsInRoom(digits, static_cast<int>(digits.size() / 2), directivePrefix, format,
                         room);
}

std::span<const std::string_view> ShareOutLines(const TByteTexts& texts, std::size_t first,
                                                std::size_t count, TStatementLines& room) noexcept {
  const std::string_view prefix = texts.joined.substr(0, texts.prefixSize);
  const char* const items = texts.joined.data() + texts.prefixSize;
  const char* const itemsEnd = texts.joined.data() + texts.joined.size();
  // Text i starts at items + i * stride; the run ends at the comma after its
  // last text, or at the end of the last one.
  const auto textsEnd = [&](std::size_t end) {
    return end < texts.count ? items + end * texts.stride - 1 : itemsEnd;
  };
  const char* const from = items + first * texts.stride;
  const std::size_t width =
      texts.prefixSize + static_cast<std::size_t>(textsEnd(first + count) - from);
  if (first == 0 && count == texts.count && (width <= MaxOutputLine || count <= 1)) {
    room.lines_[0] = texts.joined;  // the whole record as it was built
    return {room.lines_.data(), 1};
  }

  // k lines of at most ItemsPerLine texts each (one line when they fit),
  // shared out as evenly as possible, the longer lines first.
  const std::size_t perLine = width <= MaxOutputLine ? std::max<std::size_t>(count, 1)
                                                     : ItemsPerLine(texts.prefixSize, texts.stride);
  const auto [lines, base, longer] = ShareOut(count, perLine);
  char* next = room.continued_.get();
  std::size_t item = first;
  for (std::size_t k = 0; k < lines; ++k) {
    const std::size_t share = base + (k < longer ? 1 : 0);
    const char* const start = items + item * texts.stride;
    item += share;
    const char* const stop = share == 0 ? start : textsEnd(item);
    const std::size_t size = texts.prefixSize + static_cast<std::size_t>(stop - start);
    std::memcpy(next, prefix.data(), texts.prefixSize);
    std::memcpy(next + texts.prefixSize, start, static_cast<std::size_t>(stop - start));
    room.lines_[k] = {next, size};
    next += size;
  }
  return {room.lines_.data(), lines};
}

std::span<const std::string_view> TranslateRecordLine(std::string_view line,
                                                      std::string_view directivePrefix,
                                                      TDataFormat format,
                                                      TStatementLines& room) noexcept {
  const TByteTexts texts = RecordByteTexts(line, directivePrefix, format, room);
  if (!texts.yields) return {};
  if (texts.joined.size() <= MaxOutputLine) {  // the usual record: one line as built
    room.lines_[0] = texts.joined;
    return {room.lines_.data(), 1};
  }
  return ShareOutLines(texts, 0, texts.count, room);
}

TRecordLinesInPlace::TRecordLinesInPlace(std::string_view directivePrefix,
                                         TDataFormat format) noexcept
    : prefix_(directivePrefix), format_(format) {
  const std::size_t stride = ByteFormat(format).TextWidth() + 1;
  const std::size_t prefixSize = directivePrefix.size();
  // A prefix that leaves no room for a text: never here.
  if (prefixSize + stride - 1 > MaxOutputLine) return;
  const std::size_t perLine = ItemsPerLine(prefixSize, stride);
  for (std::size_t texts = 1; texts < shares_.size(); ++texts) {
    if (prefixSize + texts * stride - 1 <= MaxOutputLine) continue;  // one line
    const TLineShares shares = ShareOut(texts, perLine);
    shares_[texts] = {static_cast<std::uint8_t>(shares.lines),
                      static_cast<std::uint8_t>(shares.base),
                      static_cast<std::uint8_t>(shares.longer)};
  }
}

std::size_t TRecordLinesInPlace::Take(std::string_view line) noexcept {
  taken_ = {};
  const int count = StatementCount(line);
  // The window's rule reads other characters of the count as digits too, so
  // a count may pass 255.
  if (count <= 0 || static_cast<std::size_t>(count) >= shares_.size() ||
      shares_[static_cast<std::size_t>(count)].lines == 0) {
    return 0;
  }
  // Every text whole: the data run on for every byte, none of code 0.
  const std::string_view data = line.substr(std::min(kDataPos, line.size()));
  const auto digits = 2 * static_cast<std::size_t>(count);
  if (data.size() < digits || HoldsCodeZero(data.data(), digits)) return 0;
  data_ = data;
  taken_ = shares_[static_cast<std::size_t>(count)];
  return taken_.lines;
}

std::size_t TRecordLinesInPlace::Write(std::size_t k, char* out) const noexcept {
  const std::size_t first = k * taken_.base + std::min<std::size_t>(k, taken_.longer);
  const std::size_t share = taken_.base + (k < taken_.longer ? 1 : 0);
  CopyPrefix(out, prefix_);
  char* end = out + prefix_.size();
  WriteByteTextsIn(format_, data_.substr(2 * first), static_cast<int>(share), end,
                   std::make_index_sequence<kByteFormats.size()>{});
  return static_cast<std::size_t>(end - out);
}

// The statement of `count` bytes whose digits `data` holds, written at `out`
// when it is sure to be one line; kNotInPlace otherwise.
static std::size_t LineInPlace(std::string_view data, int count, std::string_view directivePrefix,
                               TDataFormat format, char* out) noexcept {
  // Whole texts and their commas, less the last comma: the widest that the
  // count allows, reached only when the data run on for every byte.
  const std::size_t stride = ByteFormat(format).TextWidth() + 1;
  const std::size_t prefixSize = directivePrefix.size();
  if (count < 0 || prefixSize + static_cast<std::size_t>(count) * stride - 1 > MaxOutputLine)
    return kNotInPlace;
  CopyPrefix(out, directivePrefix);
  char* end = out + prefixSize;
  WriteByteTextsIn(format, data, count, end, std::make_index_sequence<kByteFormats.size()>{});
  return static_cast<std::size_t>(end - out);
}

std::size_t TranslateRecordLineInPlace(std::string_view line, std::string_view directivePrefix,
                                       TDataFormat format, char* out) noexcept {
  const int count = StatementCount(line);
  if (count == 0) return 0;
  return LineInPlace(line.substr(std::min(kDataPos, line.size())), count, directivePrefix, format,
                     out);
}

std::size_t TranslateValidRecordLineInPlace(std::string_view line, std::string_view directivePrefix,
                                            TDataFormat format, char* out) noexcept {
  const int count = StatementCount(line);
  if (count == 0) return 0;
  // As StatementsAreValid: the prefix alone, a line shorter than its count,
  // a character among the bytes that is not a hex digit.
  if (count < 0 || !TextsAreDigits(line, count)) return kInvalidStatements;
  return LineInPlace(line.substr(kDataPos), count, directivePrefix, format, out);
}

std::size_t DigitLineInPlace(std::string_view digits, std::string_view directivePrefix,
                             TDataFormat format, char* out) noexcept {
  if (digits.empty()) return 0;
  return LineInPlace(digits, static_cast<int>(digits.size() / 2), directivePrefix, format, out);
}

}  // namespace vantrel
