// SPDX-License-Identifier: MIT
// The conversion run: an Intel HEX file in, a file of data statements out;
// and the check run beside it, which reads the same way and writes nothing.
//
// ConvertHexFile opens the input and the output, and writes the statement
// lines of every input line, each followed by CR LF. Lines, buffers (of the
// options' blockSize), line ends and error codes are those of text_file.h.
// The output is made or emptied in place (OutputTextFile::Create), the
// window's way; with `discardOnFailure`, or where the run may reject its
// input (amSkip, amOrg, `strict`), it replaces its name only when the run
// succeeds (OutputTextFile::Replace), the command line's way. Each line is
// read as a record and handed to the writer of the address mode's output
// kind as its feed asks (output_kinds.h): amData writes every line as
// TranslateRecordLine makes it (the window's conversion), amSkip the data
// records before the end-of-file record, amOrg their bytes with ORG lines,
// amAssembler and amCArray the image of those bytes, written at the end in
// address order as the preset (`assembler`) or a C array (`arrayName`)
// needs, with `fill`, `maxFill` and `bytesPerLine` (image_writer.h); what an
// image writer refuses (EImageRefused) is refused before a line is written,
// and a run with an error writes nothing of its image. Lines end as
// `lineEnd` says: CR LF, the window's, or LF.
// With a diagnostics sink, `strict`, or in every mode but amData, every line
// is checked as CheckHexFile does; in amData without `strict` and with
// `warnings` false, only the lines whose statements would not assemble and
// those that may end the file, which gives the same errors. In amData a
// finding is an error only on a line whose statements would not assemble
// (StatementsAreValid, record_line.h: a non-digit among the bytes written, a
// line shorter than its count); that line is not written, and where the
// checker finds nothing there, the run reports "statement would not
// assemble". Every other finding is a warning and leaves the output as it
// is; address and start records written as data get one warning (line 0)
// with their count. In the other modes the checker's errors are errors (a
// malformed line yields nothing). With `strict`, every diagnostic is an
// error. Diagnostics reach the sink with those levels; a run with an error
// does not keep its output (OutputTextFile::Discard) and raises
// ERejectedInput once every line is read, except where the output cannot be
// taken back (a held descriptor, a device, a FIFO): that gets every good
// line, and the exception tells how many bytes reached it.
//
// It returns once every line is handled and both files are closed. The first
// failed file operation ends the run with EInOutError; both files are closed
// on every way out. An output made in place then keeps the full blocks
// written before the failure, or, with `discardOnFailure`, is discarded,
// whatever the failure (a failed close of the output included); one that was
// to replace its name never gets it. Refused before the output is touched: a
// missing input (nothing is created), an output that is the input file itself
// (regular files only: a terminal or /dev/null may be both), a read-only
// output, an output that another run is writing (a held output that is a
// regular file is locked too). With `inProgress`, the output is recorded
// there while a signal handler must take it back (output_in_progress.h).
#ifndef VANTREL_CONVERT_CONVERSION_H_
#define VANTREL_CONVERT_CONVERSION_H_

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "convert/errors.h"
#include "convert/hex/record_check.h"
#include "convert/io/output_in_progress.h"
#include "convert/io/system_calls.h"
#include "convert/io/text_file.h"
#include "convert/output/byte_format.h"
#include "convert/output/output_kinds.h"

namespace vantrel {

// A file of a run: a path that the run opens, or a descriptor that the caller
// holds open (standard input or output) and that the run uses as it is.
struct TRunFile {
  std::string path;  // used when descriptor < 0
  int descriptor = -1;

  static TRunFile Named(std::string path) { return {std::move(path), -1}; }
  static TRunFile Held(int descriptor) { return {{}, descriptor}; }
};

// What shapes a run's output, what it reports, and the system calls it makes.
struct TConversionOptions {
  std::string directiveText = "DB";
  TDataFormat format = dfPrefixHex;
  TAddressMode addresses = amData;
  std::string orgDirective = "ORG";
  // amAssembler and amCArray: the preset, or the array's name; the byte of
  // gaps and pads, the most fill a run may write, the bytes of a line.
  const TAssemblerPreset* assembler = nullptr;
  std::string arrayName{};
  std::uint8_t fill = 0xFF;
  std::uint64_t maxFill = 16 * 1024 * 1024;
  unsigned bytesPerLine = 16;
  TLineEnd lineEnd = TLineEnd::CrLf;
  TDiagnosticSink diagnostics{};  // empty: no diagnostics are reported
  // False: only errors are wanted. In amData without `strict`, a line whose
  // statements are valid is then written from its text alone, as the window
  // writes it, and no warning is reported or counted.
  bool warnings = true;
  bool strict = false;
  bool discardOnFailure = false;
  TOutputInProgress* inProgress = nullptr;
  // The size of the blocks in which both files are read and written: the
  // window's 128 bytes, or the command line's CommandLineBufferSize.
  std::size_t blockSize = TextBufferSize;
  SystemCalls* calls = &RealSystemCalls();
};

// A run whose input had errors: its output was not kept, or, where it could
// not be taken back (a held descriptor, a device, a FIFO), it got every good
// line, `delivered` bytes in all.
class ERejectedInput : public Exception {
 public:
  explicit ERejectedInput(std::size_t errors, std::optional<std::uint64_t> delivered = {});
  std::size_t Errors() const noexcept { return errors_; }
  const std::optional<std::uint64_t>& Delivered() const noexcept { return delivered_; }

 private:
  std::size_t errors_;
  std::optional<std::uint64_t> delivered_;
};

// An input whose identity a series could not take: nothing was converted.
class EUnidentifiedInput : public EInOutError {
 public:
  EUnidentifiedInput(std::size_t input, int errorCode, int systemError);
  std::size_t Input() const noexcept { return input_; }

 private:
  std::size_t input_;
};

// The diagnostics of the run, with the levels it gave them.
TCheckTotals ConvertHexFile(const TRunFile& input, const TRunFile& output,
                            const TConversionOptions& options);

// CheckHexFile reads the input's lines as ConvertHexFile does, in blocks of
// `blockSize`, and hands each as a record to a TRecordChecker
// (record_check.h) that defers its comparisons (TComparisons::Deferred),
// whose diagnostics go to the sink in line order as they are settled; it
// returns the totals; with `finished`, it first calls it once the input is
// read, with the checker, whose totals it may read and whose address ranges
// it may walk (TRecordChecker::ForEachHeldRange) without their being held all
// at once. When a byte 26 ends the input before an end-of-file record, it
// reads on to count the lines left unread. A failed read raises EInOutError;
// so does running out of memory while checking, as ecNotEnoughMemory for the
// input with ENOMEM.
using TCheckFinished = std::function<void(const TRecordChecker&)>;
TCheckTotals CheckHexFile(const TRunFile& input, const TDiagnosticSink& sink,
                          SystemCalls& calls = RealSystemCalls(),
                          std::size_t blockSize = TextBufferSize,
                          const TCheckFinished& finished = {});

// TConversionSeries is the conversions of one command: several inputs, each
// into an output of its own, in order, each as ConvertHexFile makes it, and
// no output replacing a file that the command reads or has written. Besides
// ConvertHexFile's refusals, an output is refused (code 32) when it is
// another of the inputs (kOutputIsAnotherInput) or the output of an earlier
// conversion of the series that succeeded, or the file that such an output
// replaced (kOutputOfAnEarlierInput); a held output (standard output) is one
// of the outputs as much as a named one.
// Only regular files are told apart. Files are known by the identities of
// open descriptors, through the options' system calls, never by name: an
// output's from the descriptor it is written through, before anything
// touches it; with more than one input, every input's when the series is
// made (a named input through a descriptor opened with O_PATH, which reads
// nothing and does not wait for a FIFO's writer), and from its turn on that
// of the file the run read. A missing input has none, and fails at its turn.
// Any other failure to take an input's identity would leave an input
// unguarded, so the constructor raises EUnidentifiedInput and nothing is
// converted.
class TConversionSeries {
 public:
  TConversionSeries(std::vector<TRunFile> inputs, const TConversionOptions& options);

  // Converts input `input` (an index into the inputs) into `output` with the
  // series' options and `diagnostics` as the sink; raises as ConvertHexFile
  // does. Inputs are converted in order, each once.
  TCheckTotals Convert(std::size_t input, const TRunFile& output, TDiagnosticSink diagnostics);

 private:
  std::vector<TRunFile> inputs_;
  TConversionOptions options_;
  std::vector<std::optional<TFileIdentity>> inputFiles_;  // regular files only
  std::vector<TFileIdentity> written_;                    // outputs of conversions that succeeded
};

// SuggestOutputName proposes the output path for an input path: the path less
// its last three characters, plus "TXT" (prog.hex gives prog.TXT); where those
// three characters would reach the last '/', the path plus ".TXT" instead
// (sub/a gives sub/a.TXT), so that the output stays in the input's folder. On
// Windows a '\' ends a folder as '/' does, and so does the ':' of a drive
// letter (fw\ab gives fw\ab.TXT, C:ab gives C:ab.TXT).
// Paths are the file system's own bytes; nothing is converted.
std::string SuggestOutputName(std::string_view inputPath);

}  // namespace vantrel

#endif  // VANTREL_CONVERT_CONVERSION_H_
