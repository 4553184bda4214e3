// SPDX-License-Identifier: MIT
// Record checking: tells whether an Intel HEX file is well-formed, line by
// line, without converting anything.
//
// Input: the file's lines in order, each without its line end, with its number
// (from 1) and its full length. The text holds the line's first
// min(fullLength, MaxInputLine) characters or more; characters are 8-bit
// codes compared as unsigned values. For a line longer than its text, the
// reader may also tell where the first character past the text that is not a
// hex digit stands, and what it is. Then one call of Finish.
//
// Output: each problem found is handed to the sink at once, as a diagnostic
// with a level, a line and a column (both from 1) and a short message.
// Diagnostics come in line order and, within a line, in column order. An error
// is a line that no reader can take as it stands, or data that contradicts
// earlier data; a warning is a file that readers take, each in its own way,
// but that says less or more than it should. ErrorCount, WarningCount and
// RecordCount give the totals.
//
// Empty lines are skipped wherever they stand. Small and capital hex letters
// and record types 00 to 05 are well-formed. A line gets at most one of these
// errors, which end its check (the first one only before the end-of-file
// record: after it, such a line is text, below):
//   column 1     record does not start with ':'  (not for a comment, below)
//   its column   character 'G' is not a hex digit   (the first one, past the
//                text too where the reader told of one; codes outside '!' to
//                '~' are shown as 0x09)
//   past its end record is too short: 9 characters, the shortest has 11
//   last digit   odd number of hex digits (15)
//   column 2     count says 4 data bytes, the line holds 3
//   past text    line is too long to check: 17 characters, 12 retained
//                (only when the caller kept less than the count needs)
// A record that passes them may still get, in this order:
//   column 2     error: extended linear address record has 4 data bytes,
//                expected 2   (02 and 04 need 2, 03 and 05 need 4, 01 needs 0)
//   column 4     error: extended linear address record has load offset 0x00A9,
//                expected 0x0000   (02 to 05)
//   column 8     error: unknown record type 0x06   (before the end-of-file record)
//   data column  error: data at 0x0102 differs from line 3 (0xAA here, 0x55 there)
//                warning: data at 0x0102 repeats line 3
//                error: data at 0x0102 cannot be compared: line 3 has changed
//                since it was read   (only with a line source, below)
//   column 10    error: start address differs from line 2 (0x00010000 here,
//                0x0000:0x1234 there)
//                warning: start address repeats line 2
//                (a start record, 03 or 05, after the first one; the value of
//                an 05 is shown as 0x00010000, of an 03 as CS:IP, 0x0000:0x1234)
//   checksum     error: checksum is 0x1F, expected 0x1E
//
// After the end-of-file record every line that is not empty gets a warning at
// column 1, "record after the end-of-file record on line 7" or, for a line
// that does not start with ':', "text after the end-of-file record on line 7"
// and nothing else. A record there is still checked for its shape, length,
// load offset and checksum, with the errors above, since a malformed line is
// an error wherever it stands; a type of a tool's own is no error there, and
// its data is not placed.
//
// Lines before the end-of-file record that start with '#' or ';' are
// comments that tools write above the records: no error each, but one
// warning for them all, from Finish, at the first of them, column 1:
//   36 lines before the end-of-file record start with '#' or ';', from this
//   one on: read as comments   (or, for one: line starts with '#' or ';':
//   read as a comment)
// Finish reports, at the line after the last one (line 1 for an empty file),
// column 1, a file without a single record (a line starting with ':') as an
// error, "input holds no record" (and nothing else); and a file without an
// end-of-file record as a warning:
//   missing end-of-file record
// or, when a byte 26 ended the input and left lines unread (a byte 26 that
// leaves none ends the file as its physical end does):
//   input ends at a byte 26 before the end-of-file record, 3 lines unread
// A byte 26 after the end-of-file record gives nothing, whatever follows it:
// by both rules the file has ended there.
//
// What a record means once its shape is sound: 02 and 04 records set the base
// of the data records after them as address_tracker.h tells. Each data byte
// belongs to the first record that gives its address. A later record that
// gives an address again is reported once, at its first byte whose value
// differs from the one already there (an error), or when every such byte has
// the same value, at the first of them (a warning); either names the line
// that gave that byte first. A record with a wrong checksum is still read as
// written, and so is an address record with a load offset other than 0000;
// one of the wrong length changes no base, but an end-of-file record of the
// wrong length still ends the file. The first start record (03 or 05) of the
// right length before the end-of-file record gives the start address; every
// later one is compared with it: the same type and value is a repeat, any
// other an error.
//
// Memory: which line gave each address, kept as runs: records that follow one
// another on lines a fixed step apart, at addresses a fixed step apart, up or
// down, of one length or of two lengths in turn, make one run. A gap between
// the records of a run, as at every other address, holds up to 256 bytes; a
// record that later falls into such a gap splits the run around it. The runs
// are found through an ordered index (ordered_index.h), so a record costs
// about log64 of the runs. Memory grows with the runs (for a file in address
// order, one per address record or other break in that order), not with the
// records.
//
// The data bytes themselves are kept only without a line source: a byte for
// each address given, at most 4 GiB. A checker made with a TLineSource keeps
// none; each line then comes with its offset in the input, and when a record
// gives an address again the checker reads the earlier record's line again
// through the source. That line is taken only if it is still the record that
// was checked: the same length, a record of type 00 with the same count, load
// offset and checksum (right or wrong) as before, and the source must not know
// of a change to the input since it was read; else the new record gets the
// "cannot be compared" error at its first byte whose earlier record is no
// longer there. CheckLine throws std::bad_alloc when memory runs out, and what
// the source throws; the checker must then not be used again. Nothing else is
// thrown.
#ifndef VANTREL_CONVERT_HEX_RECORD_CHECK_H_
#define VANTREL_CONVERT_HEX_RECORD_CHECK_H_

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "convert/hex/address_tracker.h"
#include "convert/hex/hex_record.h"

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

struct TCheckTotals {
  std::size_t errors = 0;
  std::size_t warnings = 0;
  std::size_t records = 0;  // lines that start with ':', well-formed or not
  friend bool operator==(const TCheckTotals&, const TCheckTotals&) = default;
};

// Gives back what the input held at an offset, so that a checker need not
// keep the data bytes it has seen (see Memory above).
class TLineSource {
 public:
  virtual ~TLineSource() = default;
  // Copies the input's characters from `offset` on into `into`, at most
  // `size`, and returns how many it copied: fewer only at the end of the
  // input. Returns -1 when the input may have changed since it was read. A
  // failed read raises its error.
  virtual std::ptrdiff_t ReadAgain(std::uint64_t offset, char* into, std::size_t size) = 0;
};

// [start, end) of addresses.
struct THeldRange {
  std::uint64_t start = 0;
  std::uint64_t end = 0;
  friend bool operator==(const THeldRange&, const THeldRange&) = default;
};

class TRecordChecker {
 public:
  // With a `source`, which must outlive the checker, the data bytes are read
  // again from the input instead of kept.
  explicit TRecordChecker(TDiagnosticSink sink, TLineSource* source = nullptr);
  ~TRecordChecker();
  TRecordChecker(const TRecordChecker&) = delete;
  TRecordChecker& operator=(const TRecordChecker&) = delete;

  // Checks the next record (decoded by TRecordReader::Read).
  void CheckRecord(const THexRecord& record);

  // Ends the file; `lastLineNumber` is the number of its last line read, 0 for
  // an empty file. `unreadLines` is the number of lines that a byte 26 left
  // unread (InputTextFile::CountLinesAfterByte26), 0 when the input ended at
  // its physical end. Call it once, after the last line.
  void Finish(std::size_t lastLineNumber, std::size_t unreadLines = 0);

  // True once an end-of-file record has been seen: a byte 26 after it leaves
  // nothing to count.
  bool HasEndOfFile() const noexcept { return endOfFileLine_ != 0; }

  // Diagnostics reported so far, by level.
  std::size_t ErrorCount() const noexcept { return totals_.errors; }
  // Lines that start with ':', well-formed or not.
  std::size_t RecordCount() const noexcept { return totals_.records; }
  const TCheckTotals& Totals() const noexcept { return totals_; }

  // What the checker holds, to show what its memory follows: the addresses
  // of the data placed so far as separate ranges (no two meet), in address
  // order; the number of runs that hold them; and the data bytes it keeps.
  std::vector<THeldRange> HeldRanges() const;
  std::size_t RunCount() const noexcept;
  std::uint64_t KeptBytes() const noexcept;

 private:
  class TDataMap;

  void Report(TSeverity severity, std::size_t line, std::size_t column, std::string message);
  // The faults of a record's shape, and the fields of a sound one.
  void CheckShape(const THexRecord& record);
  void CheckFields(const THexRecord& record);
  void CheckData(const THexRecord& record);
  void CheckStartAddress(const THexRecord& record);

  TDiagnosticSink sink_;
  TCheckTotals totals_;
  std::size_t endOfFileLine_ = 0;  // 0 until an end-of-file record is seen
  // Lines before the end-of-file record that start with '#' or ';'.
  std::size_t commentLines_ = 0;
  std::size_t firstCommentLine_ = 0;
  TAddressTracker addresses_;
  // The first start record: its line (0 until one is seen), type and value.
  std::size_t startLine_ = 0;
  unsigned startType_ = 0;
  std::uint32_t startValue_ = 0;
  std::unique_ptr<TDataMap> data_;
};

// "prog.hex:3:16: error: checksum is 0xF8, expected 0xF7", or "...: warning: ...".
std::string FormatDiagnostic(std::string_view fileName, const TDiagnostic& diagnostic);

// "prog.hex: well-formed, 12 records" without errors or warnings, and with
// warnings only "prog.hex: well-formed, 12 records, 1 warning"; with errors
// "prog.hex: 3 errors" or "prog.hex: 3 errors, 2 warnings" (singular for one).
std::string CheckSummary(std::string_view fileName, const TCheckTotals& totals);

// The address ranges of the data as srec_info lists them, each line ended:
// "Data:   0100 - 010F" and "        0200 - 02FF" (the last address of each
// range included), 4 digits while every address is below 0x10000, 8 from
// there; empty for no range.
std::string AddressRangesText(const std::vector<THeldRange>& ranges);

}  // namespace vantrel

#endif  // VANTREL_CONVERT_HEX_RECORD_CHECK_H_
