// SPDX-License-Identifier: MIT
// Record checking: whether an Intel HEX file is well-formed, record by
// record, without converting anything.
//
// Input: the file's records in order (hex_record.h), then one call of Finish.
// Output: each problem found goes to the sink at once, as a diagnostic with
// the level that kDiagnosticKinds gives it (diagnostics.h), a line and a
// column (both from 1) and a short message, in line order and within a line
// in column order. An error is a line that no reader can take as it stands,
// or data that contradicts earlier data; a warning is a file that readers
// take, each in its own way, but that says less or more than it should.
// Blank lines, small and capital hex letters and record types 00 to 05 are
// well-formed.
//
// A line's shape (its start, digits, length and count) is checked first, and
// its first fault ends its check; before the end-of-file record a line that
// does not start with ':' is an error, after it only its warning. A record of
// sound shape is then checked, in this order, for its length and load offset
// (address and start records), its type (before the end-of-file record), the
// data it gives again, a start address given again, and its checksum. After
// the end-of-file record every line that is not blank gets a warning; a record
// there is still checked for its shape, length, load offset and checksum, a
// type of a tool's own is no error, and its data is not placed.
// Lines before the end-of-file record that start with '#' or ';' are
// comments that tools write above the records: no error each, but one
// warning for them all from Finish, at the first of them. Finish also reports
// a file without a single record (a line starting with ':') as an error, and
// then nothing else; a file without an end-of-file record as a warning.
//
// What a record means once its shape is sound: 02 and 04 records set the base
// of the data records after them as address_tracker.h tells. Each data byte
// belongs to the first record that gives its address; a later record that
// gives an address again is reported once, at its first byte with another
// value (an error) or, when every such byte has the same value, at the first
// of them (a warning), naming the line that gave that byte first. A record
// with a wrong checksum is still read as written, and so is an address record
// with a load offset other than 0000; one of the wrong length changes no base,
// but an end-of-file record of the wrong length still ends the file. The first
// start record (03 or 05) of the right length before the end-of-file record
// gives the start address; a later one of the same type and value is a
// repeat, any other an error.
//
// Comparisons: a checker made with TComparisons::Deferred (a check of a whole
// file, whose records no one takes one by one) compares data given again only
// at the end, by sorting what it holds by address instead of looking each
// record up in it, which costs about as much for records in any order; then
// only records that meet are compared. Its diagnostics are the same, in the
// same order, but from the first record out of address order on (one that
// starts below the end of a record before it) they are held back: until
// Finish, or until 16,384 of them wait or a record wraps, when it compares
// what it has and goes on as TComparisons::AtOnce does. Until then ErrorCount
// does not count what the comparisons will find. With a source, a record
// that gives an address again is itself read again at the end, after the
// earlier record; when its own line has changed meanwhile, the "cannot be
// compared" error names that line.
//
// Memory: which line gave each address, kept as runs of records that follow
// one another by fixed steps (of address and of line, up or down, of one
// length or of two in turn, gaps of up to 256 bytes), found through an ordered
// index (ordered_index.h), or while comparisons are deferred, kept in the
// order they began: it grows with the breaks in the file's order, not with
// its records. The data bytes themselves are kept only without a line source
// (TLineSource), at most a byte for each address given; deferred, a byte for
// each byte given, and again for the records compared at the end.
//
// CheckRecord and Finish throw std::bad_alloc when memory runs out, and what
// the source throws, having handed the sink what they held back; the checker
// must then not be used again. Nothing else is thrown.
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
#include "convert/hex/diagnostics.h"
#include "convert/hex/hex_record.h"

namespace vantrel {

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

enum class TComparisons : bool { AtOnce, Deferred };

class TRecordChecker {
 public:
  // With a `source`, which must outlive the checker, the data bytes are read
  // again from the input instead of kept: when a record gives an address
  // again, the earlier record's line is read again at its offset, and taken
  // only if it is still the record that was checked (the same length, type
  // 00, count, load offset and checksum state, and the source knows of no
  // change); else the new record gets the "cannot be compared" error.
  explicit TRecordChecker(TDiagnosticSink sink, TLineSource* source = nullptr,
                          TComparisons comparisons = TComparisons::AtOnce);
  ~TRecordChecker();
  TRecordChecker(const TRecordChecker&) = delete;
  TRecordChecker& operator=(const TRecordChecker&) = delete;

  // Checks the next record (decoded by TRecordReader::Read).
  void CheckRecord(const THexRecord& record);

  // Ends the file; `lastLineNumber` is the number of its last line read, 0 for
  // an empty file. Without an end-of-file record, reports at the line after
  // the last, column 1, that it is missing, or that a byte 26 ended the input
  // before it and left lines unread; a byte 26 that leaves none ends the file
  // as its physical end does. `unreadLines` is the number of lines that a byte 26 left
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
  // The same ranges one at a time, none of them held: `each` gets every
  // range in address order.
  void ForEachHeldRange(const std::function<void(const THeldRange&)>& each) const;
  // The end of the last of those ranges, 0 when there is none.
  std::uint64_t HeldEnd() const noexcept;
  std::size_t RunCount() const noexcept;
  std::uint64_t KeptBytes() const noexcept;

 private:
  class TDataMap;
  struct TOverlap;

  // A diagnostic, counted in the totals.
  TDiagnostic Counted(TFinding finding, std::size_t line, std::size_t column, std::string message);
  void Report(TFinding finding, std::size_t line, std::size_t column, std::string message);
  void Check(const THexRecord& record);
  // Hands the sink the diagnostics held back (held_ is empty without one);
  // ReleaseHeld does so on a failure, and raises nothing.
  void SendHeld();
  void ReleaseHeld() noexcept;
  // To the sink, or held back while a deferred comparison may report on an
  // earlier line.
  void Emit(TDiagnostic diagnostic);
  TDiagnostic DataFinding(std::size_t line, const TOverlap& overlap);
  // Compares what a deferred check has deferred and reports it with the
  // diagnostics held back, in line order: at the end of the file, only where
  // records meet; before it, everything, and the check then compares at once.
  void CompareDeferred(bool atTheEnd);
  // At the end of a deferred check: verifies, else compares.
  void EndDeferral();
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
  std::vector<TDiagnostic> held_;  // held back, in line order
};

// "prog.hex:3:16: error: checksum is 0xF8, expected 0xF7", or "...: warning: ...".
std::string FormatDiagnostic(std::string_view fileName, const TDiagnostic& diagnostic);

// "prog.hex: well-formed, 12 records" without errors or warnings, and with
// warnings only "prog.hex: well-formed, 12 records, 1 warning"; with errors
// "prog.hex: 3 errors" or "prog.hex: 3 errors, 2 warnings" (singular for one).
std::string CheckSummary(std::string_view fileName, const TCheckTotals& totals);

// The address ranges of the data as srec_info lists them, a line for each,
// ended: "Data:   0100 - 010F" for the first range and "        0200 - 02FF"
// for the others (the last address of each range included), with `digits`
// hex digits: AddressRangeDigits gives 4 while every address is below
// 0x10000 (the highest range's end at most 0x10000), 8 from there.
int AddressRangeDigits(std::uint64_t highestEnd) noexcept;
std::string AddressRangeLine(const THeldRange& range, bool first, int digits);

}  // namespace vantrel

#endif  // VANTREL_CONVERT_HEX_RECORD_CHECK_H_
