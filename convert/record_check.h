// Record checking: tells whether an Intel HEX file is well-formed, line by
// line, without converting anything.
//
// Input: the file's lines in order, each without its line end, with its number
// (from 1) and its full length. The text holds the line's first
// min(fullLength, MaxInputLine) characters or more; characters are 8-bit
// codes compared as unsigned values. Then one call of Finish.
//
// Output: each problem found is handed to the sink at once, as a diagnostic
// with a line and a column (both from 1) and a short message. Diagnostics come
// in line order and, within a line, in column order. Nothing is thrown and the
// checker never fails; ErrorCount and RecordCount give the totals.
//
// Well-formed: empty lines (skipped), small and capital hex letters, record
// types 00 to 05. Each line gets at most one of these, which end its check:
//   column 1     record does not start with ':'
//   its column   character 'G' is not a hex digit   (the first one; codes
//                outside '!' to '~' are shown as 0x09)
//   past its end record is too short: 9 characters, the shortest has 11
//   last digit   odd number of hex digits (15)
//   column 2     count says 4 data bytes, the line holds 3
//   past text    line is too long to check: 17 characters, 12 retained
//                (only when the caller kept less than the count needs)
// A line that passes them may still get, in this order:
//   column 1     record after the end-of-file record on line 7
//   column 2     extended linear address record has 4 data bytes, expected 2
//                (02 and 04 need 2, 03 and 05 need 4, 01 needs 0)
//   column 8     unknown record type 0x06
//   data column  data at 0x0102 overlaps line 3
//   checksum     checksum is 0x1F, expected 0x1E
// and Finish reports a file without an end-of-file record, at the line after
// the last one (line 1 for an empty file), column 1:
//   missing end-of-file record
//
// What a record means once its shape is sound: 02 and 04 records set the base
// of the data records after them as address_tracker.h tells. Data
// that covers a byte already covered by an earlier data record is reported
// once per record, at the first such byte, naming the earliest line that holds
// it. A record with a wrong checksum is still read as written. An address
// record of the wrong length changes no base, but an end-of-file record of the
// wrong length still ends the file. Records after the end-of-file record are
// checked for their shape, type and checksum only.
#ifndef VANTREL_CONVERT_RECORD_CHECK_H_
#define VANTREL_CONVERT_RECORD_CHECK_H_

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>

#include "convert/address_tracker.h"

namespace vantrel {

enum class TSeverity { Error, Warning };

struct TDiagnostic {
  std::size_t line = 0;    // from 1
  std::size_t column = 0;  // from 1
  std::string message;     // lower-case start, no full stop
  TSeverity severity = TSeverity::Error;
  friend bool operator==(const TDiagnostic&, const TDiagnostic&) = default;
};

// Receives each diagnostic as it is found. May be empty: then only the totals
// are kept.
using TDiagnosticSink = std::function<void(const TDiagnostic&)>;

class TRecordChecker {
 public:
  explicit TRecordChecker(TDiagnosticSink sink);

  // Checks one line. `fullLength` is the line's length before it was cut to
  // what `text` holds; a smaller value is read as text.size().
  void CheckLine(std::string_view text, std::size_t lineNumber, std::size_t fullLength);
  void CheckLine(std::string_view text, std::size_t lineNumber) {
    CheckLine(text, lineNumber, text.size());
  }

  // Ends the file; `lastLineNumber` is the number of its last line, 0 for an
  // empty file. Call it once, after the last line.
  void Finish(std::size_t lastLineNumber);

  // Diagnostics reported so far.
  std::size_t ErrorCount() const noexcept { return errorCount_; }
  // Lines that start with ':', well-formed or not.
  std::size_t RecordCount() const noexcept { return recordCount_; }

 private:
  struct TSpan {
    std::uint64_t end;  // one past the last byte
    std::size_t line;
  };

  void Report(std::size_t line, std::size_t column, std::string message);
  void CheckData(std::size_t lineNumber, unsigned count, std::uint16_t offset);
  // Marks the bytes of [start, end) that no earlier record holds as held by
  // `lineNumber`. True if some were held, with the first such and its line.
  bool Claim(std::uint64_t start, std::uint64_t end, std::size_t lineNumber,
             std::uint64_t& overlapAt, std::size_t& overlapLine);

  TDiagnosticSink sink_;
  std::size_t errorCount_ = 0;
  std::size_t recordCount_ = 0;
  std::size_t endOfFileLine_ = 0;  // 0 until an end-of-file record is seen
  TAddressTracker addresses_;
  std::map<std::uint64_t, TSpan> claimed_;  // disjoint: start -> end and line
};

// "prog.hex:3:16: error: checksum is 0xF8, expected 0xF7"
std::string FormatDiagnostic(std::string_view fileName, const TDiagnostic& diagnostic);

// "prog.hex: well-formed, 12 records" for no errors, else "prog.hex: 3 errors"
// (singular for one).
std::string CheckSummary(std::string_view fileName, std::size_t errorCount,
                         std::size_t recordCount);

}  // namespace vantrel

#endif  // VANTREL_CONVERT_RECORD_CHECK_H_
