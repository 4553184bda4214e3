#include "convert/record_check.h"

#include <array>
#include <cstdio>
#include <iterator>
#include <utility>

namespace vantrel {
namespace {

// Positions in a record line.
constexpr std::size_t kCountPos = 1;
constexpr std::size_t kAddressPos = 3;
constexpr std::size_t kTypePos = 7;
constexpr std::size_t kDataPos = 9;
// ':' and the digits of count, address, type and checksum.
constexpr std::size_t kShortestRecord = 1 + 2 + 4 + 2 + 2;

enum TRecordType : unsigned {
  rtData = 0,
  rtEndOfFile = 1,
  rtExtendedSegment = 2,
  rtStartSegment = 3,
  rtExtendedLinear = 4,
  rtStartLinear = 5,
};

struct TTypeInfo {
  const char* name;
  unsigned dataBytes;
};

// Names and required lengths of the address records, by type; data records
// may have any length.
constexpr std::array<TTypeInfo, 6> kTypes = {{
    {"data record", 0},
    {"end-of-file record", 0},
    {"extended segment address record", 2},
    {"start segment address record", 4},
    {"extended linear address record", 2},
    {"start linear address record", 4},
}};

constexpr std::uint64_t k64KiB = 0x10000;
constexpr std::uint64_t k4GiB = 0x100000000;

int DigitValue(unsigned char c) noexcept {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// The byte whose two digits start at `pos`; the digits are known to be hex.
unsigned ByteAt(std::string_view text, std::size_t pos) noexcept {
  return static_cast<unsigned>(DigitValue(static_cast<unsigned char>(text[pos])) * 16 +
                               DigitValue(static_cast<unsigned char>(text[pos + 1])));
}

std::string Hex(std::uint64_t value, int digits) {
  char buffer[24];
  std::snprintf(buffer, sizeof buffer, "0x%0*llX", digits, static_cast<unsigned long long>(value));
  return buffer;
}

// An address with at least four digits: 0x0102, 0x1FFFF.
std::string Address(std::uint64_t value) {
  return Hex(value, 4);
}

std::string Plural(std::size_t n, const char* one, const char* many) {
  return std::to_string(n) + ' ' + (n == 1 ? one : many);
}

std::string ShowCharacter(unsigned char c) {
  if (c > ' ' && c < 0x7F) return std::string("'") + static_cast<char>(c) + '\'';
  return Hex(c, 2);
}

}  // namespace

TRecordChecker::TRecordChecker(TDiagnosticSink sink) : sink_(std::move(sink)) {}

void TRecordChecker::Report(std::size_t line, std::size_t column, std::string message) {
  ++errorCount_;
  if (sink_) sink_(TDiagnostic{line, column, std::move(message)});
}

void TRecordChecker::CheckLine(std::string_view text, std::size_t lineNumber,
                               std::size_t fullLength) {
  if (fullLength < text.size()) fullLength = text.size();
  if (fullLength == 0) return;
  if (text.empty() || text[0] != ':') {
    Report(lineNumber, 1, "record does not start with ':'");
    return;
  }
  ++recordCount_;

  // Shape: every later field depends on it, so a line stops at its first fault.
  for (std::size_t pos = 1; pos < text.size(); ++pos) {
    const auto c = static_cast<unsigned char>(text[pos]);
    if (DigitValue(c) < 0) {
      Report(lineNumber, pos + 1, "character " + ShowCharacter(c) + " is not a hex digit");
      return;
    }
  }
  if (fullLength < kShortestRecord) {
    Report(lineNumber, fullLength + 1,
           "record is too short: " + Plural(fullLength, "character", "characters") +
               ", the shortest has " + std::to_string(kShortestRecord));
    return;
  }
  const std::size_t digits = fullLength - 1;
  if (digits % 2 != 0) {
    Report(lineNumber, fullLength, "odd number of hex digits (" + std::to_string(digits) + ")");
    return;
  }
  const unsigned count = ByteAt(text, kCountPos);
  const std::size_t held = (fullLength - kShortestRecord) / 2;
  if (held != count) {
    Report(lineNumber, kCountPos + 1,
           "count says " + Plural(count, "data byte", "data bytes") + ", the line holds " +
               std::to_string(held));
    return;
  }
  if (text.size() < fullLength) {
    // Only when the caller kept less than a record can hold.
    Report(lineNumber, text.size() + 1,
           "line is too long to check: " + std::to_string(fullLength) + " characters, " +
               std::to_string(text.size()) + " retained");
    return;
  }

  // Fields, each reported on its own.
  const bool afterEnd = endOfFileLine_ != 0;
  if (afterEnd) {
    Report(lineNumber, 1,
           "record after the end-of-file record on line " + std::to_string(endOfFileLine_));
  }
  const unsigned type = ByteAt(text, kTypePos);
  const std::uint32_t offset = ByteAt(text, kAddressPos) << 8 | ByteAt(text, kAddressPos + 2);
  if (type < kTypes.size() && type != rtData && count != kTypes[type].dataBytes) {
    Report(lineNumber, kCountPos + 1,
           std::string(kTypes[type].name) + " has " +
               Plural(count, "data byte", "data bytes") + ", expected " +
               std::to_string(kTypes[type].dataBytes));
    if (type == rtEndOfFile && !afterEnd) endOfFileLine_ = lineNumber;
  } else if (type >= kTypes.size()) {
    Report(lineNumber, kTypePos + 1, "unknown record type " + Hex(type, 2));
  } else if (!afterEnd) {
    switch (type) {
      case rtData:
        CheckData(lineNumber, count, offset);
        break;
      case rtEndOfFile:
        endOfFileLine_ = lineNumber;
        break;
      case rtExtendedSegment:
        base_ = static_cast<std::uint64_t>(ByteAt(text, kDataPos) << 8 |
                                           ByteAt(text, kDataPos + 2)) * 16;
        segmented_ = true;
        break;
      case rtExtendedLinear:
        base_ = static_cast<std::uint64_t>(ByteAt(text, kDataPos) << 8 |
                                           ByteAt(text, kDataPos + 2)) << 16;
        segmented_ = false;
        break;
      default:  // start addresses place no data
        break;
    }
  }

  unsigned sum = 0;
  for (std::size_t pos = kCountPos; pos + 2 < fullLength; pos += 2) sum += ByteAt(text, pos);
  const unsigned expected = (0x100 - (sum & 0xFF)) & 0xFF;
  const unsigned actual = ByteAt(text, fullLength - 2);
  if (actual != expected) {
    Report(lineNumber, fullLength - 1,
           "checksum is " + Hex(actual, 2) + ", expected " + Hex(expected, 2));
  }
}

void TRecordChecker::CheckData(std::size_t lineNumber, unsigned count, std::uint32_t offset) {
  if (count == 0) return;
  // The record's bytes as at most two address ranges, split where the segment
  // or the address space wraps; `firstByte` is the index of a range's first
  // byte within the record.
  struct TRange {
    std::uint64_t start, end;
    unsigned firstByte;
  };
  std::array<TRange, 2> ranges{};
  std::size_t used = 0;
  if (segmented_) {
    const std::uint64_t end = std::uint64_t{offset} + count;
    if (end <= k64KiB) {
      ranges[used++] = {base_ + offset, base_ + end, 0};
    } else {
      ranges[used++] = {base_ + offset, base_ + k64KiB, 0};
      ranges[used++] = {base_, base_ + (end - k64KiB), static_cast<unsigned>(k64KiB - offset)};
    }
  } else {
    const std::uint64_t start = base_ + offset;
    const std::uint64_t end = start + count;
    if (end <= k4GiB) {
      ranges[used++] = {start, end, 0};
    } else {
      ranges[used++] = {start, k4GiB, 0};
      ranges[used++] = {0, end - k4GiB, static_cast<unsigned>(k4GiB - start)};
    }
  }

  bool reported = false;
  for (std::size_t i = 0; i < used; ++i) {
    std::uint64_t overlapAt = 0;
    std::size_t overlapLine = 0;
    if (Claim(ranges[i].start, ranges[i].end, lineNumber, overlapAt, overlapLine) && !reported) {
      const std::uint64_t byte = ranges[i].firstByte + (overlapAt - ranges[i].start);
      Report(lineNumber, kDataPos + 1 + 2 * byte,
             "data at " + Address(overlapAt) + " overlaps line " + std::to_string(overlapLine));
      reported = true;
    }
  }
}

bool TRecordChecker::Claim(std::uint64_t start, std::uint64_t end, std::size_t lineNumber,
                           std::uint64_t& overlapAt, std::size_t& overlapLine) {
  // The first span that ends after `start`: the one before the first span that
  // starts after it, if that reaches past `start`, else that one.
  auto it = claimed_.upper_bound(start);
  if (it != claimed_.begin() && std::prev(it)->second.end > start) --it;

  bool overlaps = false;
  std::uint64_t pos = start;
  while (pos < end) {
    if (it != claimed_.end() && it->first <= pos) {
      // An earlier record holds `pos`: skip what it holds.
      if (!overlaps) {
        overlaps = true;
        overlapAt = pos;
        overlapLine = it->second.line;
      }
      pos = it->second.end;
      ++it;
      continue;
    }
    const std::uint64_t gapEnd = it != claimed_.end() && it->first < end ? it->first : end;
    claimed_.emplace_hint(it, pos, TSpan{gapEnd, lineNumber});
    pos = gapEnd;
  }
  return overlaps;
}

void TRecordChecker::Finish(std::size_t lastLineNumber) {
  if (endOfFileLine_ == 0) Report(lastLineNumber + 1, 1, "missing end-of-file record");
}

std::string FormatDiagnostic(std::string_view fileName, const TDiagnostic& diagnostic) {
  std::string text(fileName);
  text += ':';
  text += std::to_string(diagnostic.line);
  text += ':';
  text += std::to_string(diagnostic.column);
  text += ": error: ";
  text += diagnostic.message;
  return text;
}

std::string CheckSummary(std::string_view fileName, std::size_t errorCount,
                         std::size_t recordCount) {
  std::string text(fileName);
  text += ": ";
  if (errorCount == 0) {
    text += "well-formed, ";
    text += Plural(recordCount, "record", "records");
  } else {
    text += Plural(errorCount, "error", "errors");
  }
  return text;
}

}  // namespace vantrel
