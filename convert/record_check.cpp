#include "convert/record_check.h"

#include <array>
#include <cstdio>
#include <iterator>
#include <utility>

#include "convert/record_layout.h"

namespace vantrel {
namespace {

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

// The byte whose two digits start at `pos`; the digits are known to be hex.
unsigned ByteAt(std::string_view text, std::size_t pos) noexcept {
  return static_cast<unsigned>(HexDigit(static_cast<unsigned char>(text[pos])) * 16 +
                               HexDigit(static_cast<unsigned char>(text[pos + 1])));
}

// The 16-bit value whose four digits start at `pos`, the high byte first.
std::uint16_t WordAt(std::string_view text, std::size_t pos) noexcept {
  return static_cast<std::uint16_t>(ByteAt(text, pos) << 8 | ByteAt(text, pos + 2));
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
    if (HexDigit(c) < 0) {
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
  const std::uint16_t offset = WordAt(text, kAddressPos);
  if (type < kTypes.size() && type != rtData && count != kTypes[type].dataBytes) {
    Report(lineNumber, kCountPos + 1,
           std::string(kTypes[type].name) + " has " + Plural(count, "data byte", "data bytes") +
               ", expected " + std::to_string(kTypes[type].dataBytes));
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
        addresses_.SetSegmentBase(WordAt(text, kDataPos));
        break;
      case rtExtendedLinear:
        addresses_.SetLinearBase(WordAt(text, kDataPos));
        break;
      default:  // start addresses place no data
        break;
    }
  }

  unsigned sum = 0;
  for (std::size_t pos = kCountPos; pos + 2 < fullLength; pos += 2)
    sum += ByteAt(text, pos);
  const unsigned expected = (0x100 - (sum & 0xFF)) & 0xFF;
  const unsigned actual = ByteAt(text, fullLength - 2);
  if (actual != expected) {
    Report(lineNumber, fullLength - 1,
           "checksum is " + Hex(actual, 2) + ", expected " + Hex(expected, 2));
  }
}

void TRecordChecker::CheckData(std::size_t lineNumber, unsigned count, std::uint16_t offset) {
  bool reported = false;
  for (const TAddressRange& range : addresses_.Ranges(offset, count)) {
    std::uint64_t overlapAt = 0;
    std::size_t overlapLine = 0;
    if (Claim(range.start, range.end, lineNumber, overlapAt, overlapLine) && !reported) {
      const std::uint64_t byte = range.firstByte + (overlapAt - range.start);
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
