// SPDX-License-Identifier: MIT
#include "convert/conversion.h"

#include <fcntl.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <optional>
#include <span>

#include "convert/errors.h"
#include "convert/hex/address_tracker.h"
#include "convert/hex/hex_record.h"
#include "convert/hex/record_layout.h"
#include "convert/io/text_file.h"
#include "convert/output/record_line.h"
#include "convert/output/statement_writer.h"

namespace vantrel {
namespace {

void OpenInput(InputTextFile& input, const TRunFile& file) {
  if (file.descriptor >= 0) {
    input.Attach(file.descriptor);
  } else {
    input.Open(file.path);
  }
}

// Hands the records of a run to its writer as the output kind's feed asks.
class TWriterFeed {
 public:
  TWriterFeed(const TOutputKind& kind, TStatementWriter& writer)
      : feed_(kind.feed), writer_(writer) {}

  // `record` is decoded; `wellFormed`: the checker found no error in it.
  void Take(const THexRecord& record, bool wellFormed) {
    if (feed_ == TFeed::EveryRecord) {
      writer_.TakeRecord(record);
      return;
    }
    if (ended_ || !wellFormed || !record.IsRecord()) return;
    if (record.type == rtEndOfFile) {
      ended_ = true;
    } else if (record.type != rtData) {
      addresses_.TakeRecord(record);
    } else if (feed_ == TFeed::DataRecords) {
      writer_.TakeRecord(record);
    } else {
      const std::string_view digits = record.DataDigits();
      for (const TAddressRange& range :
           addresses_.Ranges(record.loadOffset, static_cast<unsigned>(record.data.size()))) {
        const auto count = static_cast<std::size_t>(range.end - range.start);
        writer_.Place(static_cast<std::uint32_t>(range.start),
                      record.data.subspan(range.firstByte, count),
                      digits.substr(2 * std::size_t{range.firstByte}, 2 * count));
      }
    }
  }

 private:
  TFeed feed_;
  TStatementWriter& writer_;
  TAddressTracker addresses_;
  bool ended_ = false;  // the end-of-file record was read
};

// The lines of a regular input read again for its checker, so that the
// checker keeps no data bytes. They come through a block of their own, read
// from a little before the offset asked for, since records are asked for
// again in their order, up or down. A block is trusted only when the file has
// not changed since the run opened it.
class TInputRereads final : public TLineSource {
 public:
  explicit TInputRereads(InputTextFile& input) : input_(input) {}

  std::ptrdiff_t ReadAgain(std::uint64_t offset, char* into, std::size_t size) override {
    const std::uint64_t blockEnd = start_ + held_;
    if (offset < start_ || (offset + size > blockEnd && !(atEnd_ && offset <= blockEnd))) {
      block_.resize(kBlockSize);
      start_ = offset > kBlockSize / 4 ? offset - kBlockSize / 4 : 0;
      held_ = input_.ReadAt(start_, block_.data(), block_.size());
      atEnd_ = held_ < block_.size();
      if (!input_.Unchanged()) {
        held_ = 0;
        atEnd_ = false;
        return -1;
      }
    }
    const std::uint64_t end = start_ + held_;
    const std::size_t n =
        offset >= end ? 0 : static_cast<std::size_t>(std::min(end - offset, std::uint64_t{size}));
    std::memcpy(into, block_.data() + (offset - start_), n);
    return static_cast<std::ptrdiff_t>(n);
  }

 private:
  static constexpr std::size_t kBlockSize = 64 * 1024;
  InputTextFile& input_;
  std::vector<char> block_;
  std::uint64_t start_ = 0;
  std::size_t held_ = 0;
  bool atEnd_ = false;  // the block reaches the end of the file
};

// Reads every line of `input` as a record, checks it and hands it to
// each(record, wellFormed), well-formed meaning that the checker found no
// error in it; then ends the check as the input ended, counting the lines
// that a byte 26 left unread where that matters.
template <typename BeforeCheck, typename EachRecord>
void CheckEveryLine(InputTextFile& input, TRecordChecker& checker, BeforeCheck&& before,
                    EachRecord&& each) {
  input.NoteNonDigits();
  TRecordReader reader;
  std::size_t lineNumber = 0;
  while (!input.AtEnd()) {
    input.ReadLine();
    const THexRecord& record = reader.Read(input.LastLine(), ++lineNumber);
    before(record);
    const std::size_t errorsBefore = checker.ErrorCount();
    checker.CheckRecord(record);
    each(record, checker.ErrorCount() == errorsBefore);
  }
  const std::size_t unread =
      !checker.HasEndOfFile() && input.AtByte26() ? input.CountLinesAfterByte26() : 0;
  checker.Finish(lineNumber, unread);
}

// Runs `body`. The checker's memory grows with the input's address ranges: a
// file that needs more than there is fails like a file that cannot be read.
template <typename Body>
auto FailingForMemoryAsTheInput(Body&& body) {
  try {
    return body();
  } catch (const std::bad_alloc&) {
    throw EInOutError(ecNotEnoughMemory, TFileSide::Input, ENOMEM);
  }
}

// The error of a line whose statements would not assemble where the checker
// finds nothing on it.
constexpr const char* kWouldNotAssemble = "statement would not assemble";

// amData without warnings and not strict: the only errors are on the lines
// whose statements would not assemble, and what the checker reports on such a
// line follows from the line and from whether an end-of-file record came
// before it (record_check.h). So every other line is written from its text
// alone, as the window's conversion writes it, and the checker sees only
// those lines and the ones that may be an end-of-file record; its warnings are
// not wanted. The records are counted as the checker counts them.
void ConvertShowingErrorsOnly(InputTextFile& input, TStatementWriter& writer,
                              const TDiagnosticSink& diagnostics, TCheckTotals& totals) {
  bool lineInvalid = false;
  bool lineReported = false;
  TRecordChecker checker([&](const TDiagnostic& found) {
    if (!lineInvalid) return;
    lineReported = true;
    TDiagnostic shown = found;
    shown.severity = TSeverity::Error;
    ++totals.errors;
    if (diagnostics) diagnostics(shown);
  });
  input.NoteNonDigits();
  TRecordReader reader;
  std::size_t lineNumber = 0;
  while (!input.AtEnd()) {
    const std::string_view text = input.ReadLine();
    ++lineNumber;
    const bool isRecord = !text.empty() && text[0] == kRecordStart;
    totals.records += isRecord ? 1 : 0;
    const bool mayEndTheFile = isRecord && text.size() > kTypePos + 1 && text[kTypePos] == '0' &&
                               text[kTypePos + 1] == '1';
    bool valid = false;
    if (!mayEndTheFile) {
      // Written at once where valid, tested and built in one pass.
      if (writer.TakeValidRecord(reader.TextOnly(text, lineNumber))) continue;
    } else {
      valid = StatementsAreValid(text);
    }
    const THexRecord& record = reader.Read(input.LastLine(), lineNumber);
    // A sound record's digits and count are whole, as in the checked run.
    lineInvalid = record.shape != TRecordShape::Sound && !valid;
    lineReported = false;
    checker.CheckRecord(record);
    if (lineInvalid) {
      if (!lineReported) {
        ++totals.errors;
        if (diagnostics) diagnostics({record.line, 1, kWouldNotAssemble, TSeverity::Error});
      }
      lineInvalid = false;
      continue;
    }
    writer.TakeRecord(record);
  }
  writer.End();
}

void Convert(InputTextFile& input, OutputTextFile& output, const TConversionOptions& options,
             TCheckTotals& totals) {
  const TOutputKind& kind = OutputKind(options.addresses);
  // What an image writer reports reaches the run's sink and totals.
  const TDiagnosticSink writerDiagnostics = [&](const TDiagnostic& found) {
    ++(found.severity == TSeverity::Error ? totals.errors : totals.warnings);
    if (options.diagnostics) options.diagnostics(found);
  };
  TWriterSettings settings;
  settings.directiveText = options.directiveText;
  settings.format = options.format;
  settings.orgDirective = options.orgDirective;
  settings.assembler = options.assembler;
  settings.arrayName = options.arrayName;
  settings.fill = options.fill;
  settings.maxFill = options.maxFill;
  settings.bytesPerLine = options.bytesPerLine;
  settings.diagnostics = &writerDiagnostics;
  output.SetLineEnd(options.lineEnd);
  const std::unique_ptr<TStatementWriter> writer = kind.make(settings, output);
  writer->Begin();
  if (options.addresses == amData && !options.diagnostics && !options.strict) {
    // The window's conversion: nothing of a record but its text is read.
    TRecordReader reader;
    std::size_t lineNumber = 0;
    while (!input.AtEnd())
      writer->TakeRecord(reader.TextOnly(input.ReadLine(), ++lineNumber));
    writer->End();
    return;
  }
  if (options.addresses == amData && !options.warnings && !options.strict) {
    ConvertShowingErrorsOnly(input, *writer, options.diagnostics, totals);
    return;
  }

  // Every line is checked, and the checker's diagnostics get the run's levels.
  // A regular file is read again where data is given twice; other inputs
  // have their data bytes kept.
  std::optional<TInputRereads> rereads;
  if (input.IsRegular()) rereads.emplace(input);
  // In amData, a line whose statements would not assemble: what the checker
  // finds there is an error, and where it finds nothing, the run says so.
  bool lineInvalid = false;
  bool lineReported = false;
  TRecordChecker checker(
      [&](const TDiagnostic& found) {
        TDiagnostic shown = found;
        if (options.strict) {
          shown.severity = TSeverity::Error;
        } else if (options.addresses == amData) {
          shown.severity = lineInvalid ? TSeverity::Error : TSeverity::Warning;
          lineReported = lineReported || lineInvalid;
        }
        ++(shown.severity == TSeverity::Error ? totals.errors : totals.warnings);
        if (options.diagnostics) options.diagnostics(shown);
      },
      rereads ? &*rereads : nullptr);
  TWriterFeed feed(kind, *writer);
  std::size_t addressRecords = 0;  // amData: address and start records written as data
  CheckEveryLine(
      input, checker,
      [&](const THexRecord& record) {
        if (options.addresses != amData) return;
        // A sound record's digits and count are whole: only other shapes need the test.
        lineInvalid = record.shape != TRecordShape::Sound && !StatementsAreValid(record.text);
        lineReported = false;
      },
      [&](const THexRecord& record, bool wellFormed) {
        if (lineInvalid && !lineReported) {
          writerDiagnostics({record.line, 1, kWouldNotAssemble, TSeverity::Error});
        }
        // The run fails; an output that cannot be taken back gets good lines only.
        if (std::exchange(lineInvalid, false)) return;
        if (options.addresses == amData && record.shape == TRecordShape::Sound &&
            record.type >= rtExtendedSegment && record.type <= rtStartLinear &&
            !checker.HasEndOfFile()) {
          ++addressRecords;
        }
        feed.Take(record, wellFormed);
      });
  if (addressRecords != 0) {
    writerDiagnostics(
        {0, 0,
         std::to_string(addressRecords) +
             (addressRecords == 1 ? " address or start record" : " address and start records") +
             " written as data (--addresses=org or --assembler places them)",
         options.strict ? TSeverity::Error : TSeverity::Warning});
  }
  if (totals.errors == 0 || !kind.wholeImage) writer->End();
  totals.records = checker.RecordCount();
}

// What a run learnt of its files, for a series: the identities of those that
// are regular files.
struct TRunFiles {
  bool inputOpened = false;
  std::optional<TFileIdentity> input;
  std::optional<TFileIdentity> output;    // set when the run succeeded
  std::optional<TFileIdentity> replaced;  // ... and the file its output replaced
};

TCheckTotals Run(const TRunFile& inputFile, const TRunFile& outputFile,
                 const TConversionOptions& options, std::span<const TRefusedOutput> others,
                 TRunFiles& files) {
  InputTextFile input(*options.calls, options.blockSize);
  OutputTextFile output(*options.calls, options.inProgress, options.blockSize);
  OpenInput(input, inputFile);
  files.inputOpened = true;
  if (input.IsRegular()) files.input = input.Identity();
  std::vector<TRefusedOutput> refused = {{input.Identity(), kOutputIsTheInput}};
  refused.insert(refused.end(), others.begin(), others.end());
  TCheckTotals totals;
  // An output that a run may not keep reaches its name only when the run
  // succeeds; the window's is made or emptied in place.
  const bool mayReject = options.addresses != amData || options.strict;
  // What cannot be taken back (a held descriptor, a device, a FIFO) gets
  // every line, and the caller hears of the errors all the same.
  bool kept = outputFile.descriptor >= 0;
  try {
    if (kept) {
      output.Attach(outputFile.descriptor, refused);
    } else if (options.discardOnFailure || mayReject) {
      output.Replace(outputFile.path, refused);
    } else {
      output.Create(outputFile.path, refused);
    }
    kept = kept || !output.IsRegular();
    FailingForMemoryAsTheInput([&] { Convert(input, output, options, totals); });
    input.Close();
    if (totals.errors == 0 || kept) output.Close();
  } catch (...) {
    if (options.discardOnFailure) output.Discard();
    throw;
  }
  if (totals.errors > 0) {
    if (kept) throw ERejectedInput(totals.errors, output.BytesWritten());
    output.Discard();
    throw ERejectedInput(totals.errors);
  }
  if (output.IsRegular()) files.output = output.Identity();
  files.replaced = output.Replaced();
  return totals;
}

// The identity of a series' input when it is a regular file. A missing file
// (or a held descriptor that is not open) has none; other failures raise.
std::optional<TFileIdentity> InputIdentity(const TRunFile& file, std::size_t index,
                                           SystemCalls& calls) {
  const auto fail = [index](int err) {
    throw EUnidentifiedInput(index, IoErrorCode(err, TFileOperation::OpenInput), err);
  };
  TFileStatus status;
  if (file.descriptor >= 0) {
    if (RetryOnEintr([&] { return calls.Fstat(file.descriptor, &status); }) != 0) {
      if (errno == EBADF) return std::nullopt;
      fail(errno);
    }
  } else {
    if (file.path.find('\0') != std::string::npos) return std::nullopt;  // refused at its turn
    const int fd =
        RetryOnEintr([&] { return calls.Open(file.path.c_str(), O_PATH | O_CLOEXEC, 0); });
    if (fd < 0) {
      if (NamesNothing(errno)) return std::nullopt;
      fail(errno);
    }
    const int found = RetryOnEintr([&] { return calls.Fstat(fd, &status); });
    const int err = errno;
    calls.Close(fd);
    if (found != 0) fail(err);
  }
  if (!S_ISREG(status.st_mode)) return std::nullopt;
  return IdentityOf(status);
}

}  // namespace

EUnidentifiedInput::EUnidentifiedInput(std::size_t input, int errorCode, int systemError)
    : EInOutError(errorCode, TFileSide::Input, systemError), input_(input) {}

ERejectedInput::ERejectedInput(std::size_t errors, std::optional<std::uint64_t> delivered)
    : Exception(std::to_string(errors) + (errors == 1 ? " error" : " errors")),
      errors_(errors),
      delivered_(delivered) {}

TCheckTotals ConvertHexFile(const TRunFile& inputFile, const TRunFile& outputFile,
                            const TConversionOptions& options) {
  TRunFiles files;
  return Run(inputFile, outputFile, options, {}, files);
}

TConversionSeries::TConversionSeries(std::vector<TRunFile> inputs,
                                     const TConversionOptions& options)
    : inputs_(std::move(inputs)), options_(options), inputFiles_(inputs_.size()) {
  // A single input is guarded by its own run.
  if (inputs_.size() < 2) return;
  for (std::size_t i = 0; i < inputs_.size(); ++i)
    inputFiles_[i] = InputIdentity(inputs_[i], i, *options_.calls);
}

TCheckTotals TConversionSeries::Convert(std::size_t input, const TRunFile& output,
                                        TDiagnosticSink diagnostics) {
  std::vector<TRefusedOutput> refused;
  for (std::size_t j = 0; j < inputFiles_.size(); ++j) {
    if (j != input && inputFiles_[j]) refused.push_back({*inputFiles_[j], kOutputIsAnotherInput});
  }
  for (const TFileIdentity& file : written_)
    refused.push_back({file, kOutputOfAnEarlierInput});
  TConversionOptions options = options_;
  options.diagnostics = std::move(diagnostics);
  TRunFiles files;
  // From its turn on, an input is the file its run read.
  const auto learn = [&] {
    if (files.inputOpened) inputFiles_[input] = files.input;
    if (files.output) written_.push_back(*files.output);
    // A file that an output replaced lost its name to it: what a held
    // descriptor still writes there would reach no name.
    if (files.replaced) written_.push_back(*files.replaced);
  };
  try {
    const TCheckTotals totals = Run(inputs_[input], output, options, refused, files);
    learn();
    return totals;
  } catch (...) {
    learn();
    throw;
  }
}

TCheckTotals CheckHexFile(const TRunFile& inputFile, const TDiagnosticSink& sink,
                          SystemCalls& calls, std::size_t blockSize,
                          const TCheckFinished& finished) {
  InputTextFile input(calls, blockSize);
  OpenInput(input, inputFile);
  return FailingForMemoryAsTheInput([&] {
    std::optional<TInputRereads> rereads;
    if (input.IsRegular()) rereads.emplace(input);
    // No record is taken one by one: the comparisons can wait for the end.
    TRecordChecker checker(sink, rereads ? &*rereads : nullptr, TComparisons::Deferred);
    CheckEveryLine(
        input, checker, [](const THexRecord&) {}, [](const THexRecord&, bool) {});
    input.Close();
    if (finished) finished(checker);
    return checker.Totals();
  });
}

std::string SuggestOutputName(std::string_view inputPath) {
  constexpr std::size_t kDropped = 3;
  const std::size_t kept = inputPath.size() > kDropped ? inputPath.size() - kDropped : 0;
  // Dropping characters up to or past the end of the folder would move the
  // output into another folder, or make a name of the folder's own. On
  // Windows '\' ends a folder too, and so does a drive's ':' ("C:ab").
#ifdef _WIN32
  std::size_t folderEnd = inputPath.find_last_of("/\\");
  if (folderEnd == std::string_view::npos && inputPath.size() >= 2 && inputPath[1] == ':')
    folderEnd = 1;
#else
  const std::size_t folderEnd = inputPath.rfind('/');
#endif
  if (folderEnd != std::string_view::npos && folderEnd >= kept)
    return std::string(inputPath) + ".TXT";
  std::string name(inputPath.substr(0, kept));
  name += "TXT";
  return name;
}

}  // namespace vantrel
