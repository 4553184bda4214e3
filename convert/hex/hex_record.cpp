// SPDX-License-Identifier: MIT
#include "convert/hex/hex_record.h"

#include <algorithm>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace vantrel {
namespace {

#if defined(__SSE2__)
// x <= n, unsigned, for every byte: min(x, n) == x.
__m128i AtMost(__m128i x, char n) noexcept {
  return _mm_cmpeq_epi8(_mm_min_epu8(x, _mm_set1_epi8(n)), x);
}

// A byte of ones for each of the 16 characters at `c` that is a hex digit.
__m128i HexDigitMask(__m128i c) noexcept {
  const __m128i isDigit = AtMost(_mm_sub_epi8(c, _mm_set1_epi8('0')), 9);
  const __m128i letter = _mm_sub_epi8(_mm_or_si128(c, _mm_set1_epi8(0x20)), _mm_set1_epi8('a'));
  return _mm_or_si128(isDigit, AtMost(letter, 5));
}
#endif

#if defined(__SSE2__)
// Decodes the 16 hex digits at `digits` (small or capital letters) into the
// 8 bytes at `bytes`, the high digit of each first, and adds to `sum` those
// of the bytes that `counted` (a byte of ones for each) picks; false when one
// of the characters is not a hex digit.
bool DecodeSixteenDigits(const char* digits, std::uint8_t* bytes, __m128i counted,
                         unsigned& sum) noexcept {
  const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(digits));
  const __m128i digit = _mm_sub_epi8(c, _mm_set1_epi8('0'));
  const __m128i isDigit = AtMost(digit, 9);
  // Capital letters become small ones; 'a' to 'f' then count from 0.
  const __m128i letter = _mm_sub_epi8(_mm_or_si128(c, _mm_set1_epi8(0x20)), _mm_set1_epi8('a'));
  const __m128i isLetter = AtMost(letter, 5);
  const __m128i values =
      _mm_or_si128(_mm_and_si128(isDigit, digit),
                   _mm_and_si128(isLetter, _mm_add_epi8(letter, _mm_set1_epi8(10))));
  // Each pair as a 16-bit lane holds its high digit in the low byte.
  const __m128i high = _mm_slli_epi16(_mm_and_si128(values, _mm_set1_epi16(0x00FF)), 4);
  const __m128i low = _mm_srli_epi16(values, 8);
  const __m128i packed = _mm_packus_epi16(_mm_or_si128(high, low), _mm_setzero_si128());
  _mm_storel_epi64(reinterpret_cast<__m128i*>(bytes), packed);
  const __m128i added = _mm_sad_epu8(_mm_and_si128(packed, counted), _mm_setzero_si128());
  sum += static_cast<unsigned>(_mm_cvtsi128_si32(added));
  return _mm_movemask_epi8(_mm_or_si128(isDigit, isLetter)) == 0xFFFF;
}
#endif

// Decodes the `pairs` pairs of hex digits at `digits` into `bytes`, the high
// digit of each first, and gives the bytes' sum in `sum`; false when one of
// the characters is not a hex digit (the bytes are then of no use). With
// SSE2, sixteen digits at a time, the last sixteen overlapping those before
// them (their bytes counted once); a pair at a time otherwise and for fewer
// than sixteen.
bool DecodeDigitPairs(const char* digits, std::size_t pairs, std::uint8_t* bytes,
                      unsigned& sum) noexcept {
  sum = 0;
#if defined(__SSE2__)
  constexpr std::size_t kPairs = 8;  // a block of sixteen digits
  if (pairs >= kPairs) {
    bool digitsOnly = true;
    const __m128i all = _mm_set_epi32(0, 0, -1, -1);
    std::size_t i = 0;
    for (; i + kPairs <= pairs; i += kPairs)
      digitsOnly &= DecodeSixteenDigits(digits + 2 * i, bytes + i, all, sum);
    if (i < pairs) {
      // Eight zeros, then ones: from place `left`, the last `left` bytes.
      static constexpr std::uint8_t kLastOnes[2 * kPairs] = {
          0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
      const std::size_t left = pairs - i;
      const __m128i last = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(kLastOnes + left));
      digitsOnly &=
          DecodeSixteenDigits(digits + 2 * (pairs - kPairs), bytes + pairs - kPairs, last, sum);
    }
    return digitsOnly;
  }
#endif
  int all = 0;  // negative when some character is not a digit
  for (std::size_t i = 0; i < pairs; ++i) {
    const int high = HexDigit(static_cast<unsigned char>(digits[2 * i]));
    const int low = HexDigit(static_cast<unsigned char>(digits[2 * i + 1]));
    all |= high | low;
    bytes[i] = static_cast<std::uint8_t>(high << 4 | low);
    sum += bytes[i];
  }
  return all >= 0;
}

}  // namespace

bool AllHexDigits(std::string_view digits) noexcept {
  const char* const p = digits.data();
  const std::size_t n = digits.size();
  std::size_t i = 0;
#if defined(__SSE2__)
  constexpr std::size_t kBlock = 16;
  if (n >= kBlock) {
    __m128i all = _mm_set1_epi8(-1);
    for (; i + kBlock <= n; i += kBlock)
      all = _mm_and_si128(all,
                          HexDigitMask(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i))));
    // The last sixteen, overlapping those before them.
    if (i < n) {
      all = _mm_and_si128(
          all, HexDigitMask(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + n - kBlock))));
    }
    return _mm_movemask_epi8(all) == 0xFFFF;
  }
#endif
  int values = 0;  // negative when some character is not a digit
  for (; i < n; ++i)
    values |= HexDigit(static_cast<unsigned char>(p[i]));
  return values >= 0;
}

const THexRecord& TRecordReader::Read(const TInputLine& line, std::size_t lineNumber) noexcept {
  THexRecord& r = record_;
  const std::string_view text = line.text;
  // Set field by field: the record's fields of a shape that has them are set
  // below, the others cleared here.
  r.line = lineNumber;
  r.offset = line.offset;
  r.text = text;
  r.length = std::max(line.length, text.size());
  r.faultColumn = 0;
  r.nonDigit = 0;
  r.count = 0;
  r.type = 0;
  r.loadOffset = 0;
  r.data = {};
  r.checksum = r.expectedChecksum = 0;
  r.columns.checksum = 0;
  if (r.length == 0) {
    r.shape = TRecordShape::Blank;
    return r;
  }
  if (text.empty() || text[0] != kRecordStart) {
    r.shape = TRecordShape::NotARecord;
    r.faultColumn = 1;
    return r;
  }

  // The digits are read once, all together: the record's bytes, and whether
  // some character is not a digit, which only then is looked for one by one.
  const std::size_t pairs = std::min((text.size() - 1) / 2, bytes_.size());
  unsigned sum = 0;
  bool digitsOnly = DecodeDigitPairs(text.data() + kCountPos, pairs, bytes_.data(), sum);
  for (std::size_t pos = kCountPos + 2 * pairs; pos < text.size(); ++pos)
    digitsOnly &= HexDigit(static_cast<unsigned char>(text[pos])) >= 0;
  for (std::size_t pos = 1; !digitsOnly && pos < text.size(); ++pos) {
    const auto c = static_cast<unsigned char>(text[pos]);
    if (HexDigit(c) < 0) {
      r.shape = TRecordShape::NonDigit;
      r.faultColumn = pos + 1;
      r.nonDigit = c;
      return r;
    }
  }
  if (line.nonDigitAt != TInputLine::kNoPosition && line.nonDigitAt >= text.size() &&
      line.nonDigitAt < r.length) {
    // Past the characters kept: the input reader noted it.
    r.shape = TRecordShape::NonDigit;
    r.faultColumn = line.nonDigitAt + 1;
    r.nonDigit = line.nonDigit;
    return r;
  }
  if (r.length < kShortestRecord) {
    r.shape = TRecordShape::TooShort;
    r.faultColumn = r.length + 1;
    return r;
  }
  if ((r.length - 1) % 2 != 0) {
    r.shape = TRecordShape::OddDigits;
    r.faultColumn = r.length;
    return r;
  }
  r.count = bytes_[0];
  if (r.HeldDataBytes() != r.count) {
    r.shape = TRecordShape::CountMismatch;
    r.faultColumn = r.columns.count;
    return r;
  }
  if (text.size() < r.length) {
    // Only when the input reader kept less than a record can hold.
    r.shape = TRecordShape::TooLongToCheck;
    r.faultColumn = text.size() + 1;
    return r;
  }
  r.shape = TRecordShape::Sound;
  r.loadOffset = static_cast<std::uint32_t>(bytes_[1] << 8 | bytes_[2]);
  r.type = bytes_[(kTypePos - kCountPos) / 2];
  r.data = {bytes_.data() + (kDataPos - kCountPos) / 2, r.count};
  r.checksum = bytes_[pairs - 1];
  r.expectedChecksum = static_cast<std::uint8_t>(0x100 - ((sum - r.checksum) & 0xFF));
  r.columns.checksum = 2 * pairs;
  return r;
}

}  // namespace vantrel
