// SPDX-License-Identifier: MIT
// What the checker reports: the diagnostic, and kDiagnosticKinds, the one
// table of what it finds, each with its level, what is found (as README.md and
// the manual page say it, `literal` in backticks) and examples of its
// message. The checker takes each finding's level from this table; a test
// holds the documentation's tables to it.
#ifndef VANTREL_CONVERT_HEX_DIAGNOSTICS_H_
#define VANTREL_CONVERT_HEX_DIAGNOSTICS_H_

#include <array>
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

namespace vantrel {

// Ties each finding to a fixed level and to the wording that documents it, all as compile-time
// data. An enumerator's value is its row number in the table, so LevelOf indexes the row directly
// instead of searching, and the static_assert stops the build when the orders of rows and
// enumerators part. A diagnostic carries a position, a text and a severity but not the finding
// behind it, so a sink can tell findings apart only by their message.
enum class TSeverity { Error, Warning };

struct TDiagnostic {
  std::size_t line = 0;    // from 1
  std::size_t column = 0;  // from 1
  std::string message;     // lower-case start, no full stop
  TSeverity severity = TSeverity::Error;
  // Compares the message and severity as well as the position, so two diagnostics that differ only
  // in wording are unequal.
  friend bool operator==(const TDiagnostic&, const TDiagnostic&) = default;
};

// Receives each diagnostic as it is found. May be empty: then only the totals
// are kept.
using TDiagnosticSink = std::function<void(const TDiagnostic&)>;

// Each thing the checker finds, in the order of kDiagnosticKinds.
enum class TFinding : unsigned char {
  // The values run from 0 without gaps because each is a row number: an enumerator put in the
  // middle shifts those after it and needs its row at the same place.
  fdNoStart,
  fdNoRecord,
  // TRecordReader::Read looks for a non-digit before it tests the length, so ":0G" counts as this
  // and not as too short.
  fdNonDigit,
  fdTooShort,
  // A line of 16 characters passes the minimum of 11 but leaves 15 digits after the ':', which
  // cannot pair up into bytes.
  fdOddDigits,
  // The bytes held follow from the full length: 17 characters give (17 - 11) / 2 = 3, which a
  // count of 4 contradicts.
  fdCountMismatch,
  // Found only once the count agrees with the full length: with 17 characters and a count of 3 the
  // line is whole, but 12 kept characters do not reach its last bytes.
  fdTooLongToCheck,
  // TAddressTracker::TakeRecord ignores an address record without exactly two data bytes, so the
  // earlier base stays in force.
  fdWrongLength,
  // Unlike a wrong length, this does not keep TakeRecord from setting the base, as it never looks
  // at the load offset.
  fdNonZeroOffset,
  fdUnknownType,
  fdDataDiffers,
  fdDataChanged,
  fdStartDiffers,
  // The record's shape is still Sound, with its fields decoded. The expected value brings the sum
  // of all bytes to 0 modulo 256: if the others sum to 0xE2, it is 0x100 - 0xE2 = 0x1E.
  fdChecksum,
  fdDataRepeats,
  fdStartRepeats,
  fdAfterEnd,
  fdMissingEnd,
  fdComments,
  fdByte26,
};

// The views own no text; the table's rows point them at string literals, which last as long as the
// program.
struct TDiagnosticKind {
  TFinding finding;
  TSeverity level;
  std::string_view found;
  // A row with one example leaves the second view empty, so code that walks both must skip an
  // empty one.
  std::array<std::string_view, 2> messages;  // examples; the second may be empty
  // Stands last with a default so that a row names it only to opt out, as fdTooLongToCheck does.
  bool documented = true;                    // false: a caller's fault, not the file's
};

// The array's size is deduced from the rows, so adding one needs no count changed. It must stay
// constexpr for the static_assert and LevelOf to read it at compile time. A row holds one level:
// the warning that fdNoRecord's text mentions for an option cannot come from here.
inline constexpr std::array kDiagnosticKinds = {
    TDiagnosticKind{TFinding::fdNoStart,
                    TSeverity::Error,
                    "a line before the end-of-file record that does not start with `:` (nor "
                    "with `#` or `;`)",
                    {"record does not start with ':'"}},
    TDiagnosticKind{TFinding::fdNoRecord,
                    TSeverity::Error,
                    "an input without a single record (a warning with `--addresses=data`)",
                    {"input holds no record"}},
    TDiagnosticKind{TFinding::fdNonDigit,
                    TSeverity::Error,
                    "a character that is not a hex digit (the first one, wherever it stands on "
                    "the line)",
                    {"character 'G' is not a hex digit"}},
    TDiagnosticKind{TFinding::fdTooShort,
                    TSeverity::Error,
                    "fewer than 11 characters",
                    {"record is too short: 9 characters, the shortest has 11"}},
    TDiagnosticKind{TFinding::fdOddDigits,
                    TSeverity::Error,
                    "an odd number of digits",
                    {"odd number of hex digits (15)"}},
    TDiagnosticKind{TFinding::fdCountMismatch,
                    TSeverity::Error,
                    "a count that disagrees with the line's length",
                    {"count says 4 data bytes, the line holds 3"}},
    TDiagnosticKind{TFinding::fdTooLongToCheck,
                    TSeverity::Error,
                    "a line cut shorter than its count needs, by a caller that kept too little",
                    {"line is too long to check: 17 characters, 12 retained"},
                    false},
    TDiagnosticKind{TFinding::fdWrongLength,
                    TSeverity::Error,
                    "an address or start record of the wrong length",
                    {"extended linear address record has 4 data bytes, expected 2"}},
    TDiagnosticKind{TFinding::fdNonZeroOffset,
                    TSeverity::Error,
                    "an address or start record whose load offset is not 0000",
                    {"extended segment address record has load offset 0x00A9, expected 0x0000"}},
    TDiagnosticKind{TFinding::fdUnknownType,
                    TSeverity::Error,
                    "a record type other than 00 to 05",
                    {"unknown record type 0x06"}},
    TDiagnosticKind{TFinding::fdDataDiffers,
                    TSeverity::Error,
                    "data at an address already given, with another value",
                    {"data at 0x0102 differs from line 3 (0xAA here, 0x55 there)"}},
    TDiagnosticKind{TFinding::fdDataChanged,
                    TSeverity::Error,
                    "data at an address already given, where the file no longer holds the "
                    "record that gave it (the file changed during the run)",
                    {"data at 0x0102 cannot be compared: line 3 has changed since it was read"}},
    TDiagnosticKind{TFinding::fdStartDiffers,
                    TSeverity::Error,
                    "a start record (03 or 05) after the first one, with another value or of "
                    "the other type",
                    {"start address differs from line 2 (0x00010000 here, 0x0000:0x1234 there)"}},
    TDiagnosticKind{TFinding::fdChecksum,
                    TSeverity::Error,
                    "a wrong checksum",
                    {"checksum is 0x1F, expected 0x1E"}},
    TDiagnosticKind{TFinding::fdDataRepeats,
                    TSeverity::Warning,
                    "the same bytes given again at the same addresses",
                    {"data at 0x0102 repeats line 3"}},
    TDiagnosticKind{TFinding::fdStartRepeats,
                    TSeverity::Warning,
                    "a start record given again with the same type and value",
                    {"start address repeats line 2"}},
    TDiagnosticKind{TFinding::fdAfterEnd,
                    TSeverity::Warning,
                    "a record or text after the end-of-file record (blank lines are fine)",
                    {"record after the end-of-file record on line 7",
                     "text after the end-of-file record on line 7"}},
    TDiagnosticKind{TFinding::fdMissingEnd,
                    TSeverity::Warning,
                    "no end-of-file record",
                    {"missing end-of-file record"}},
    TDiagnosticKind{TFinding::fdComments,
                    TSeverity::Warning,
                    "lines before the end-of-file record that start with `#` or `;`: one "
                    "warning for them all, at the first",
                    {"36 lines before the end-of-file record start with '#' or ';', from this "
                     "one on: read as comments",
                     "line starts with '#' or ';': read as a comment"}},
    TDiagnosticKind{TFinding::fdByte26,
                    TSeverity::Warning,
                    "a byte 26 that ends the input before the end-of-file record",
                    {"input ends at a byte 26 before the end-of-file record, 3 lines unread"}},
};

// Without this check a swapped pair of rows would still compile, and LevelOf would quietly give
// one finding the level of the other.
static_assert(
    [] {
      for (std::size_t i = 0; i < kDiagnosticKinds.size(); ++i) {
        if (static_cast<std::size_t>(kDiagnosticKinds[i].finding) != i) return false;
      }
      return true;
    }(),
    "kDiagnosticKinds must list the findings in the order of TFinding");

// Gives fdChecksum, value 13, the level in row 13, Error, and fdDataRepeats, value 14, that in row
// 14, Warning. The index is not checked at run time, so the argument must be a named enumerator
// with a row, not a number cast to TFinding.
constexpr TSeverity LevelOf(TFinding finding) noexcept {
  return kDiagnosticKinds[static_cast<std::size_t>(finding)].level;
}

}  // namespace vantrel

#endif  // VANTREL_CONVERT_HEX_DIAGNOSTICS_H_
