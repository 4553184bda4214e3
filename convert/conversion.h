// The conversion run: an Intel HEX file in, a file of data statements out;
// and the check run beside it, which reads the same way and writes nothing.
//
// ConvertHexFile opens the input, creates (or empties) the output, and writes
// the statement lines of every input line, each followed by CR LF. Lines,
// buffers, line ends and error codes are those of text_file.h. By the address
// mode:
//   amData: every line as TranslateRecordLine makes it; other lines leave
//     nothing behind. This is the window's conversion.
//   amSkip: only data records (type 00) before the end-of-file record yield
//     statements, with the same lines as in amData.
//   amOrg: as amSkip, and an ORG line (" ORG 0x0100": the org directive's
//     prefix and the address in the run's byte format, 4 digits below 0x10000
//     and 8 from there, upper case) before the first data statement and
//     wherever a data byte does not follow the previous one: before a record
//     that does not follow on, and inside one where its addresses wrap
//     (address_tracker.h), whose statements then split there.
// With a diagnostics sink, or in amSkip and amOrg, every line is checked as
// CheckHexFile does. In amData what the check finds is a warning and leaves
// the output as it is; in the other modes the checker's errors are errors
// (a malformed line yields nothing). With `strict`, every diagnostic is an
// error. Diagnostics reach the sink with those levels; a run with an error
// does not keep its output (OutputTextFile::Discard) and raises ERejectedInput
// once every line is read.
//
// It returns once every line is handled and both files are closed. The first
// failed file operation ends the run with EInOutError; both files are closed
// on every way out. The output then keeps the full 128-byte blocks written
// before the failure, or, with `discardOnFailure`, is discarded. Refused
// before the output is touched: a missing input (nothing is created), an
// output that is the input file itself, a read-only output, an output that
// another run is writing.
//
// CheckHexFile reads the input's lines as ConvertHexFile does and hands each
// to a TRecordChecker (record_check.h), whose diagnostics go to the sink as
// they are found; it returns the totals. When a byte 26 ends the input before
// an end-of-file record, it reads on to count the lines left unread. A failed
// read raises EInOutError; so does running out of memory while checking, as
// ecNotEnoughMemory for the input with ENOMEM.
//
// SuggestOutputName proposes the output path for an input path: the path less
// its last three characters, plus "TXT" (prog.hex gives prog.TXT); where those
// three characters would reach the last '/', the path plus ".TXT" instead
// (sub/a gives sub/a.TXT), so that the output stays in the input's folder.
// Paths are the file system's own bytes; nothing is converted.
#ifndef VANTREL_CONVERT_CONVERSION_H_
#define VANTREL_CONVERT_CONVERSION_H_

#include <array>
#include <cstddef>
#include <string>
#include <string_view>
#include <utility>

#include "convert/byte_format.h"
#include "convert/errors.h"
#include "convert/record_check.h"
#include "convert/system_calls.h"

namespace vantrel {

// A file of a run: a path that the run opens, or a descriptor that the caller
// holds open (standard input or output) and that the run uses as it is.
struct TRunFile {
  std::string path;  // used when descriptor < 0
  int descriptor = -1;

  static TRunFile Named(std::string path) { return {std::move(path), -1}; }
  static TRunFile Held(int descriptor) { return {{}, descriptor}; }
};

// What an input's address and start records make of the output.
enum TAddressMode : unsigned char { amData, amSkip, amOrg };

struct TAddressModeName {
  TAddressMode mode;
  std::string_view name;  // as the command line spells it
};

inline constexpr std::array kAddressModes = {
    TAddressModeName{amData, "data"},
    TAddressModeName{amSkip, "skip"},
    TAddressModeName{amOrg, "org"},
};

// What shapes a run's output, what it reports, and the system calls it makes.
struct TConversionOptions {
  std::string directiveText = "DB";
  TDataFormat format = dfPrefixHex;
  TAddressMode addresses = amData;
  std::string orgDirective = "ORG";
  TDiagnosticSink diagnostics{};  // empty: no diagnostics are reported
  bool strict = false;
  bool discardOnFailure = false;
  SystemCalls* calls = &RealSystemCalls();
};

// A run whose input had errors: its output was not kept.
class ERejectedInput : public Exception {
 public:
  explicit ERejectedInput(std::size_t errors);
  std::size_t Errors() const noexcept { return errors_; }

 private:
  std::size_t errors_;
};

// The diagnostics of the run, with the levels it gave them.
TCheckTotals ConvertHexFile(const TRunFile& input, const TRunFile& output,
                            const TConversionOptions& options);

TCheckTotals CheckHexFile(const TRunFile& input, const TDiagnosticSink& sink,
                          SystemCalls& calls = RealSystemCalls());

std::string SuggestOutputName(std::string_view inputPath);

}  // namespace vantrel

#endif  // VANTREL_CONVERT_CONVERSION_H_
