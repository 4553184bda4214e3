// SPDX-License-Identifier: MIT
#include "convert/record_check.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <map>
#include <new>
#include <utility>

#include "convert/record_layout.h"

namespace vantrel {
namespace {

// The value of two hex digits, by their two codes (the first in the high
// byte), or -1 where either is not a digit: a record's digits read a pair at a
// time.
const auto kHexPairValues = [] {
  std::array<std::int16_t, 0x10000> values{};
  for (unsigned pair = 0; pair < values.size(); ++pair) {
    const int high = HexDigit(static_cast<unsigned char>(pair >> 8));
    const int low = HexDigit(static_cast<unsigned char>(pair & 0xFF));
    values[pair] = static_cast<std::int16_t>(high < 0 || low < 0 ? -1 : high << 4 | low);
  }
  return values;
}();

struct TTypeInfo {
  const char* name;
  unsigned dataBytes;
  bool zeroOffset;  // the load offset must be 0000
};

// Names, required lengths and offsets of the record types other than data,
// by type; data records may have any length and offset.
constexpr std::array<TTypeInfo, 6> kTypes = {{
    {"data record", 0, false},
    {"end-of-file record", 0, false},
    {"extended segment address record", 2, true},
    {"start segment address record", 4, true},
    {"extended linear address record", 2, true},
    {"start linear address record", 4, true},
}};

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

// Bytes at consecutive addresses, as many as the owner says. The room grows in
// powers of two through realloc, which moves a large block without copying
// it, so appending costs amortised constant time per byte.
class TByteStore {
 public:
  TByteStore() = default;
  ~TByteStore() { std::free(data_); }
  TByteStore(TByteStore&& other) noexcept : data_(std::exchange(other.data_, nullptr)) {}
  TByteStore& operator=(TByteStore&&) = delete;

  const std::uint8_t* Bytes() const noexcept { return data_; }

  // Adds `n` bytes behind the `size` held.
  void Append(std::size_t size, const std::uint8_t* bytes, std::size_t n) {
    if (Room(size + n) > Room(size)) {
      void* grown = std::realloc(data_, Room(size + n));
      if (grown == nullptr) throw std::bad_alloc();
      data_ = static_cast<std::uint8_t*>(grown);
    }
    std::memcpy(data_ + size, bytes, n);
  }

 private:
  static std::size_t Room(std::size_t size) noexcept {
    return size == 0 ? 0 : std::bit_ceil(std::max<std::size_t>(size, 16));
  }

  std::uint8_t* data_ = nullptr;
};

}  // namespace

// The data bytes placed so far and the lines that gave them, as pieces: each
// piece holds the bytes of [start, end) and stands for records of `length`
// bytes at consecutive addresses whose lines follow one another at a fixed
// `lineStep` (1 for adjacent lines, 2 with an empty line between records).
// The byte at address a is byte phase + (a - start) of that sequence, so it
// belongs to record k = (phase + a - start) / length, on line
// `line` + k * lineStep. Pieces never overlap. A record's bytes at addresses
// that no piece holds are its own: where the record continues the piece that
// ends there, they lengthen it, else they start a new piece (also for the part
// of a record that fills a gap between held bytes). So a file of records that
// follow one another needs one piece per break in that order, not one per
// record; the held ranges are the pieces that meet, joined.
class TRecordChecker::TDataMap {
 public:
  // The first byte of a record, in the record's order, whose address is held
  // already: the first one with another value, else the first one.
  struct TOverlap {
    bool found = false;
    bool differs = false;
    unsigned index = 0;  // within the record
    std::uint64_t address = 0;
    std::uint8_t held = 0;
  };

  TOverlap Compare(const TAddressRanges& ranges, const std::uint8_t* bytes) const {
    TOverlap overlap;
    for (const TAddressRange& range : ranges) {
      if (FollowsLastPiece(range)) continue;
      for (auto it = FirstEndingAfter(range.start); it != pieces_.end() && it->first < range.end;
           ++it) {
        const std::uint64_t from = std::max(it->first, range.start);
        const std::uint64_t to = std::min(it->second.end, range.end);
        const std::uint8_t* held = it->second.bytes.Bytes() + (from - it->first);
        const std::uint8_t* given = bytes + range.firstByte + (from - range.start);
        for (std::uint64_t k = 0; k < to - from; ++k) {
          if (held[k] == given[k] && overlap.found) continue;
          overlap = {true, held[k] != given[k],
                     static_cast<unsigned>(range.firstByte + (from - range.start) + k), from + k,
                     held[k]};
          if (overlap.differs) return overlap;
        }
      }
    }
    return overlap;
  }

  // The line that gave the held byte at `address`.
  std::size_t LineOf(std::uint64_t address) const {
    const auto it = std::prev(pieces_.upper_bound(address));
    const TPiece& piece = it->second;
    return piece.line + (piece.phase + (address - it->first)) / piece.length * piece.lineStep;
  }

  // Places the bytes of `range` that no piece holds yet, as given by the
  // record of `count` bytes on `line`; `bytes` holds all of that record's.
  void Place(const TAddressRange& range, const std::uint8_t* bytes, std::size_t line,
             unsigned count) {
    if (FollowsLastPiece(range)) {
      Own(last_, range.start, range.end, bytes + range.firstByte, line, count, range.firstByte);
      return;
    }
    std::uint64_t pos = range.start;
    auto it = FirstEndingAfter(pos);
    while (pos < range.end) {
      if (it != pieces_.end() && it->first <= pos) {
        pos = it->second.end;  // held already
        ++it;
        continue;
      }
      const std::uint64_t to = it != pieces_.end() && it->first < range.end ? it->first : range.end;
      const auto index = static_cast<unsigned>(range.firstByte + (pos - range.start));
      Own(pos, to, bytes + index, line, count, index);
      pos = to;
    }
  }

  std::vector<THeldRange> HeldRanges() const {
    std::vector<THeldRange> ranges;
    for (const auto& [start, piece] : pieces_) {
      if (!ranges.empty() && ranges.back().end == start) {
        ranges.back().end = piece.end;
      } else {
        ranges.push_back({start, piece.end});
      }
    }
    return ranges;
  }

  std::size_t RunCount() const noexcept { return pieces_.size(); }

 private:
  struct TPiece {
    std::uint64_t end;
    std::size_t line;        // of the record that holds the byte at the piece's start
    std::uint32_t lineStep;  // 0 while the piece holds part of one record only
    std::uint8_t length;     // of each record
    std::uint8_t phase;      // the index within its record of the byte at the start
    TByteStore bytes;
  };
  using TPieces = std::map<std::uint64_t, TPiece>;

  // True when `range` starts where the piece placed last ends and no piece
  // holds any of its addresses: a file in address order, record after record.
  bool FollowsLastPiece(const TAddressRange& range) const {
    return last_ != pieces_.end() && last_->second.end == range.start && range.end <= lastLimit_;
  }

  // Makes `it` the piece placed last, and notes where the next one starts.
  void SetLast(TPieces::iterator it) {
    last_ = it;
    const auto next = std::next(it);
    lastLimit_ = next == pieces_.end() ? UINT64_MAX : next->first;
  }

  TPieces::const_iterator FirstEndingAfter(std::uint64_t address) const {
    auto it = pieces_.upper_bound(address);
    if (it != pieces_.begin() && std::prev(it)->second.end > address) --it;
    return it;
  }

  // Makes [from, to) the bytes `given` of the record of `count` bytes on
  // `line`, starting at its byte `index`.
  void Own(std::uint64_t from, std::uint64_t to, const std::uint8_t* given, std::size_t line,
           unsigned count, unsigned index) {
    auto it = pieces_.lower_bound(from);
    Own(it == pieces_.begin() ? pieces_.end() : std::prev(it), from, to, given, line, count, index);
  }

  // The same with the piece before `from` known: `before`, or end() for none.
  void Own(TPieces::iterator before, std::uint64_t from, std::uint64_t to,
           const std::uint8_t* given, std::size_t line, unsigned count, unsigned index) {
    auto it = before;
    if (it != pieces_.end()) {
      TPiece& piece = it->second;
      if (piece.end == from && piece.length == count) {
        // The record that the piece's order puts at `from`, and where in it.
        const std::uint64_t place = piece.phase + (from - it->first);
        const std::uint64_t k = place / count;
        bool continues = false;
        if (place % count == index && line > piece.line) {
          if (piece.lineStep == 0 && k == 1 && line - piece.line <= UINT32_MAX) {
            piece.lineStep = static_cast<std::uint32_t>(line - piece.line);
            continues = true;
          } else {
            continues = piece.lineStep != 0 && line == piece.line + k * piece.lineStep;
          }
        }
        if (continues) {
          piece.bytes.Append(from - it->first, given, to - from);
          piece.end = to;
          if (it != last_) SetLast(it);
          return;
        }
      }
    }
    TPiece piece{
        to,          line, 0, static_cast<std::uint8_t>(count), static_cast<std::uint8_t>(index),
        TByteStore()};
    piece.bytes.Append(0, given, to - from);
    SetLast(pieces_.emplace_hint(before == pieces_.end() ? pieces_.begin() : std::next(before),
                                 from, std::move(piece)));
  }

  TPieces pieces_;
  TPieces::iterator last_ = pieces_.end();  // the piece placed or lengthened last
  std::uint64_t lastLimit_ = 0;             // where the piece after it starts
};

TRecordChecker::TRecordChecker(TDiagnosticSink sink)
    : sink_(std::move(sink)), data_(std::make_unique<TDataMap>()) {}

TRecordChecker::~TRecordChecker() = default;

void TRecordChecker::Report(TSeverity severity, std::size_t line, std::size_t column,
                            std::string message) {
  ++(severity == TSeverity::Error ? totals_.errors : totals_.warnings);
  if (sink_) sink_(TDiagnostic{line, column, std::move(message), severity});
}

void TRecordChecker::CheckLine(std::string_view text, std::size_t lineNumber,
                               std::size_t fullLength) {
  if (fullLength < text.size()) fullLength = text.size();
  if (fullLength == 0) return;
  const bool isRecord = !text.empty() && text[0] == kRecordStart;
  if (endOfFileLine_ != 0) {
    Report(TSeverity::Warning, lineNumber, 1,
           std::string(isRecord ? "record" : "text") + " after the end-of-file record on line " +
               std::to_string(endOfFileLine_));
  }
  if (!isRecord) {
    if (endOfFileLine_ == 0)
      Report(TSeverity::Error, lineNumber, 1, "record does not start with ':'");
    return;
  }
  ++totals_.records;

  // Shape: every later field depends on it, so a line stops at its first fault.
  // The digits are read once, all together: the record's bytes, and whether
  // some character is not a digit, which only then is looked for one by one.
  std::array<std::uint8_t, (kLongestRecord - 1) / 2> bytes;
  int values = 0;  // negative when some character is not a digit
  unsigned sum = 0;
  const std::size_t pairs = std::min((text.size() - 1) / 2, bytes.size());
  for (std::size_t i = 0; i < pairs; ++i) {
    const int value = kHexPairValues[static_cast<unsigned char>(text[kCountPos + 2 * i]) << 8 |
                                     static_cast<unsigned char>(text[kCountPos + 2 * i + 1])];
    values |= value;
    bytes[i] = static_cast<std::uint8_t>(value);
    sum += bytes[i];
  }
  for (std::size_t pos = kCountPos + 2 * pairs; pos < text.size(); ++pos)
    values |= HexDigit(static_cast<unsigned char>(text[pos]));
  for (std::size_t pos = 1; values < 0 && pos < text.size(); ++pos) {
    const auto c = static_cast<unsigned char>(text[pos]);
    if (HexDigit(c) < 0) {
      Report(TSeverity::Error, lineNumber, pos + 1,
             "character " + ShowCharacter(c) + " is not a hex digit");
      return;
    }
  }
  if (fullLength < kShortestRecord) {
    Report(TSeverity::Error, lineNumber, fullLength + 1,
           "record is too short: " + Plural(fullLength, "character", "characters") +
               ", the shortest has " + std::to_string(kShortestRecord));
    return;
  }
  const std::size_t digits = fullLength - 1;
  if (digits % 2 != 0) {
    Report(TSeverity::Error, lineNumber, fullLength,
           "odd number of hex digits (" + std::to_string(digits) + ")");
    return;
  }
  const unsigned count = FieldByte(text, kCountPos);
  const std::size_t held = (fullLength - kShortestRecord) / 2;
  if (held != count) {
    Report(TSeverity::Error, lineNumber, kCountPos + 1,
           "count says " + Plural(count, "data byte", "data bytes") + ", the line holds " +
               std::to_string(held));
    return;
  }
  if (text.size() < fullLength) {
    // Only when the caller kept less than a record can hold.
    Report(TSeverity::Error, lineNumber, text.size() + 1,
           "line is too long to check: " + std::to_string(fullLength) + " characters, " +
               std::to_string(text.size()) + " retained");
    return;
  }
  CheckFields(bytes.data(), pairs, sum, lineNumber, count);
}

void TRecordChecker::CheckFields(const std::uint8_t* bytes, std::size_t size, unsigned sum,
                                 std::size_t lineNumber, unsigned count) {
  sum -= bytes[size - 1];  // the sum of the bytes the checksum covers
  const std::uint8_t* const data = bytes + (kDataPos - kCountPos) / 2;

  // Fields, each reported on its own, in column order.
  const bool afterEnd = endOfFileLine_ != 0;
  const unsigned type = bytes[(kTypePos - kCountPos) / 2];
  const auto offset = static_cast<std::uint16_t>(bytes[1] << 8 | bytes[2]);
  if (type >= kTypes.size()) {
    // After the end-of-file record a type of a tool's own is no error: nothing
    // there is read, and the line has its warning already.
    if (!afterEnd) {
      Report(TSeverity::Error, lineNumber, kTypePos + 1, "unknown record type " + Hex(type, 2));
    }
  } else if (type != rtData) {
    const TTypeInfo& info = kTypes[type];
    const bool lengthRight = count == info.dataBytes;
    if (!lengthRight) {
      Report(TSeverity::Error, lineNumber, kCountPos + 1,
             std::string(info.name) + " has " + Plural(count, "data byte", "data bytes") +
                 ", expected " + std::to_string(info.dataBytes));
    }
    if (info.zeroOffset && offset != 0) {
      Report(TSeverity::Error, lineNumber, kAddressPos + 1,
             std::string(info.name) + " has load offset " + Hex(offset, 4) + ", expected 0x0000");
    }
    if (!afterEnd) {
      if (type == rtEndOfFile) {
        endOfFileLine_ = lineNumber;
      } else if (lengthRight) {
        addresses_.TakeRecord(type, static_cast<std::uint16_t>(data[0] << 8 | data[1]));
      }
    }
  } else if (!afterEnd) {
    CheckData(data, offset, lineNumber, count);
  }

  const unsigned actual = bytes[size - 1];
  const unsigned expected = (0x100 - (sum & 0xFF)) & 0xFF;
  if (actual != expected) {
    Report(TSeverity::Error, lineNumber, 2 * size,
           "checksum is " + Hex(actual, 2) + ", expected " + Hex(expected, 2));
  }
}

void TRecordChecker::CheckData(const std::uint8_t* bytes, std::uint16_t offset,
                               std::size_t lineNumber, unsigned count) {
  const TAddressRanges ranges = addresses_.Ranges(offset, count);

  const TDataMap::TOverlap overlap = data_->Compare(ranges, bytes);
  if (overlap.found) {
    const std::size_t column = kDataPos + 1 + 2 * std::size_t{overlap.index};
    const std::string where = "data at " + Address(overlap.address);
    const std::string line = std::to_string(data_->LineOf(overlap.address));
    if (overlap.differs) {
      Report(TSeverity::Error, lineNumber, column,
             where + " differs from line " + line + " (" + Hex(bytes[overlap.index], 2) +
                 " here, " + Hex(overlap.held, 2) + " there)");
    } else {
      Report(TSeverity::Warning, lineNumber, column, where + " repeats line " + line);
    }
  }
  for (const TAddressRange& range : ranges)
    data_->Place(range, bytes, lineNumber, count);
}

void TRecordChecker::Finish(std::size_t lastLineNumber, std::size_t unreadLines) {
  if (endOfFileLine_ != 0) return;
  if (unreadLines == 0) {
    Report(TSeverity::Warning, lastLineNumber + 1, 1, "missing end-of-file record");
  } else {
    Report(TSeverity::Warning, lastLineNumber + 1, 1,
           "input ends at a byte 26 before the end-of-file record, " +
               Plural(unreadLines, "line", "lines") + " unread");
  }
}

std::vector<THeldRange> TRecordChecker::HeldRanges() const {
  return data_->HeldRanges();
}

std::size_t TRecordChecker::RunCount() const noexcept {
  return data_->RunCount();
}

std::string FormatDiagnostic(std::string_view fileName, const TDiagnostic& diagnostic) {
  std::string text(fileName);
  text += ':';
  text += std::to_string(diagnostic.line);
  text += ':';
  text += std::to_string(diagnostic.column);
  text += diagnostic.severity == TSeverity::Error ? ": error: " : ": warning: ";
  text += diagnostic.message;
  return text;
}

std::string CheckSummary(std::string_view fileName, const TCheckTotals& totals) {
  std::string text(fileName);
  text += ": ";
  if (totals.errors == 0) {
    text += "well-formed, ";
    text += Plural(totals.records, "record", "records");
  } else {
    text += Plural(totals.errors, "error", "errors");
  }
  if (totals.warnings != 0) {
    text += ", ";
    text += Plural(totals.warnings, "warning", "warnings");
  }
  return text;
}

}  // namespace vantrel
