// SPDX-License-Identifier: MIT
// The interface of every output: a writer of one run's lines into its output
// file, fed either by the records of the input in order, or by data bytes
// placed at their addresses in order (what a row of kOutputKinds says).
//
// Begin comes first and End last; in between, TakeRecord (or TakeValidRecord)
// for each record that the writer's feed hands on, or Place for each run of
// placed bytes.
// Writers raise what the output file raises (EInOutError) and, when built,
// std::bad_alloc; nothing else.
#ifndef VANTREL_CONVERT_OUTPUT_STATEMENT_WRITER_H_
#define VANTREL_CONVERT_OUTPUT_STATEMENT_WRITER_H_

#include <cstdint>
#include <span>
#include <string_view>

#include "convert/hex/hex_record.h"
#include "convert/hex/record_check.h"
#include "convert/output/byte_format.h"
#include "convert/output/record_line.h"

namespace vantrel {

class OutputTextFile;

// What shapes the lines of a run.
struct TAssemblerPreset;

struct TWriterSettings {
  std::string_view directiveText{};  // opens every data statement
  TDataFormat format = dfPrefixHex;
  std::string_view orgDirective{};  // opens every line that places the data after it
  // The image writers' (image_writer.h): the assembler of a preset, the name
  // of a C array, the byte that fills gaps and pads, the most fill bytes a
  // run may write, the bytes of each data line, and where their warnings go
  // (diagnostics of line 0: the input as a whole).
  const TAssemblerPreset* assembler = nullptr;
  std::string_view arrayName{};
  std::uint8_t fill = 0xFF;
  std::uint64_t maxFill = 16 * 1024 * 1024;
  unsigned bytesPerLine = 16;
  const TDiagnosticSink* diagnostics = nullptr;
};

class TStatementWriter {
 public:
  virtual ~TStatementWriter() = default;

  virtual void Begin() {}
  // A record as read (its text only, or decoded: the feed decides).
  virtual void TakeRecord(const THexRecord&) {}
  // TakeRecord where the record's statements are valid (StatementsAreValid,
  // record_line.h), else nothing; true when they are.
  virtual bool TakeValidRecord(const THexRecord& record) {
    if (!StatementsAreValid(record.text)) return false;
    TakeRecord(record);
    return true;
  }
  // `bytes` at `address` and up, following the bytes placed before them or
  // not; `digits` are their hex digits as the input writes them, two for
  // each byte, small letters kept.
  virtual void Place(std::uint32_t /*address*/, std::span<const std::uint8_t> /*bytes*/,
                     std::string_view /*digits*/) {}
  virtual void End() {}
};

}  // namespace vantrel

#endif  // VANTREL_CONVERT_OUTPUT_STATEMENT_WRITER_H_
