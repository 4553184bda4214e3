// SPDX-License-Identifier: MIT
// libFuzzer target for the line reader and the whole run on a temporary file.
//
// Input: four bytes, then the directive's characters, then the input file.
//   byte 0: the format (its value modulo the number of byte formats: with two,
//   bit 0 picks 0xFF or 0FFh), bits 1 to 7 the directive's length
//   byte 1: the most bytes a read may deliver (0: no limit), as pipes and
//           signals cut reads short, so block edges fall anywhere
//   byte 2: the number of the system call of the run to fail (0: none)
//   byte 3: bits 0 to 6: which errno that call fails with; bit 7: the call
//           before it, if a read or a write, moves at most 50 bytes, as a
//           write does when the disk fills up in its middle
// Checks that the reader splits the file as a plain model of the line rules
// does, that nothing after a byte 26 is ever read, that every yielded line
// starts with the prefix and is at most MaxOutputLine characters unless it
// holds a single byte, that the output file is exactly each yielded line plus
// CR LF, also when every line is checked as the command line does (with at
// least what CheckHexFile finds reported), where such a run fails exactly
// when a line's statements would not assemble, that the org mode gives its
// output a name exactly when the check finds no error (a rejected one leaves
// the file there as it was, and no temporary name), and, when a call fails, that
// both files are released and the output keeps whole written blocks only.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "convert/conversion.h"
#include "convert/errors.h"
#include "convert/io/text_file.h"
#include "convert/output/record_line.h"
#include "tests/support/fault_injection.h"

namespace {

using vantrel::MaxInputLine;
using vantrel::MaxOutputLine;
using vantrel::TextBufferSize;
using vantrel::testing::FaultInjectingSystemCalls;
using vantrel::testing::TCallKind;
using vantrel::testing::TCallRecord;

constexpr int kErrnos[] = {ENOSPC, EIO, EACCES, EMFILE, EINTR};

void Require(bool condition, const char* what) {
  if (!condition) {
    std::fprintf(stderr, "invariant broken: %s\n", what);
    std::abort();
  }
}

// A folder of its own for the files of every input, removed at exit.
class Scratch {
 public:
  Scratch() {
    const char* base = std::getenv("TMPDIR");
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/vantrel-fuzz-XXXXXX";
    Require(::mkdtemp(pattern.data()) != nullptr, "a scratch folder");
    folder_ = pattern;
  }
  ~Scratch() {
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
  }
  std::string Path(const char* name) const { return folder_ + "/" + name; }

 private:
  std::string folder_;
};

const Scratch& TheScratch() {
  static const Scratch scratch;
  return scratch;
}

void WriteFile(const std::string& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  Require(static_cast<bool>(out), "the input file is written");
}

std::optional<std::string> ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The line rules, plainly: the input ends at the first byte 26; a line ends
// at a CR or an LF, and a CR takes one LF straight after it along;
// MaxInputLine characters are kept.
std::vector<std::string> ModelLines(std::string_view bytes) {
  bytes = bytes.substr(0, bytes.find('\x1A'));
  std::vector<std::string> lines;
  std::size_t pos = 0;
  while (pos < bytes.size()) {
    const std::size_t end = std::min(bytes.find_first_of("\r\n", pos), bytes.size());
    lines.emplace_back(bytes.substr(pos, std::min(end - pos, MaxInputLine)));
    pos = end;
    if (pos < bytes.size()) {
      const bool cr = bytes[pos++] == '\r';
      if (cr && pos < bytes.size() && bytes[pos] == '\n') ++pos;
    }
  }
  return lines;
}

// The files that a run writing as the command line does left under the
// temporary names it writes under (".NAME.XXXXXXXXXXXX.tmp").
std::size_t TemporaryNamesLeft() {
  std::size_t left = 0;
  const std::string folder = TheScratch().Path("");
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    const std::string name = entry.path().filename().string();
    left += name.starts_with(".") && name.ends_with(".tmp");
  }
  return left;
}

// No read of the input after one delivered a byte 26, and every descriptor
// opened was closed again.
void RequireSeamRules(const FaultInjectingSystemCalls& calls, const std::string& input) {
  bool sawEnd = false;
  std::vector<int> open;
  for (std::size_t i = 0; i < calls.Calls().size(); ++i) {
    const TCallRecord& call = calls.Calls()[i];
    if (call.kind == TCallKind::Read && call.path == input) {
      Require(!sawEnd, "nothing is read after a byte 26");
      sawEnd = call.bytes.find('\x1A') != std::string::npos;
    }
    if (call.kind == TCallKind::Open && call.result >= 0) open.push_back(call.fd);
    if (call.kind == TCallKind::Close) {
      const auto it = std::find(open.begin(), open.end(), call.fd);
      Require(it != open.end(), "only open descriptors are closed");
      open.erase(it);
    }
  }
  Require(open.empty(), "every descriptor opened is closed");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  constexpr std::size_t kHeader = 4;
  if (size < kHeader) return 0;
  const vantrel::TDataFormat format =
      vantrel::kByteFormats[data[0] % vantrel::kByteFormats.size()].format;
  const std::size_t readLimit = data[1];
  const std::size_t failCall = data[2];
  const int failErrno = kErrnos[(data[3] & 0x7F) % std::size(kErrnos)];
  const bool shortBeforeFailure = (data[3] & 0x80) != 0;
  const std::string_view rest(reinterpret_cast<const char*>(data + kHeader), size - kHeader);
  const std::size_t directiveSize = std::min<std::size_t>(data[0] >> 1, rest.size());
  const std::string_view directive = rest.substr(0, directiveSize);
  const std::string_view file = rest.substr(directiveSize);

  const std::string input = TheScratch().Path("in.hex");
  const std::string output = TheScratch().Path("out.TXT");
  WriteFile(input, file);
  ::unlink(output.c_str());
  const auto limitReads = [readLimit](FaultInjectingSystemCalls& calls) {
    if (readLimit != 0) calls.LimitReads({readLimit});
  };

  // The reader on its own, and what the rule makes of each line.
  FaultInjectingSystemCalls readerCalls;
  limitReads(readerCalls);
  std::vector<std::string> lines;
  std::string expected;
  {
    vantrel::InputTextFile reader(readerCalls);
    reader.Open(input);
    const std::string prefix = vantrel::DirectivePrefix(directive);
    vantrel::TStatementLines room(prefix);
    while (!reader.AtEnd()) {
      const std::string_view line = reader.ReadLine();
      Require(line.size() <= MaxInputLine, "at most MaxInputLine characters are kept");
      lines.emplace_back(line);
      for (const std::string_view statement :
           vantrel::TranslateRecordLine(line, prefix, format, room)) {
        Require(statement.substr(0, prefix.size()) == prefix, "the line starts with the prefix");
        Require(statement.size() <= MaxOutputLine || statement.size() <= prefix.size() + 4,
                "a line is wider than MaxOutputLine only to hold one byte");
        expected += statement;
        expected += "\r\n";
      }
    }
    reader.Close();
  }
  Require(lines == ModelLines(file), "the reader splits lines as the rules do");
  RequireSeamRules(readerCalls, input);

  // The whole run, cleanly.
  FaultInjectingSystemCalls runCalls;
  limitReads(runCalls);
  vantrel::ConvertHexFile(
      vantrel::TRunFile::Named(input), vantrel::TRunFile::Named(output),
      {.directiveText = std::string(directive), .format = format, .calls = &runCalls});
  Require(ReadFile(output) == expected, "the output is each yielded line and CR LF");
  RequireSeamRules(runCalls, input);
  std::vector<std::size_t> writes;
  for (std::size_t i = 0; i < runCalls.Calls().size(); ++i) {
    const TCallRecord& call = runCalls.Calls()[i];
    if (call.kind == TCallKind::Write && call.path == output) {
      writes.push_back(call.bytes.size());
    }
  }
  for (std::size_t i = 0; i < writes.size(); ++i) {
    Require(writes[i] == TextBufferSize || (i + 1 == writes.size() && writes[i] < TextBufferSize),
            "output reaches the file in blocks of 128 bytes, the rest at the end");
  }

  // Checked as the command line converts: in the data mode, the window's
  // bytes, or a failure exactly where a line's statements would not
  // assemble, with at least what CheckHexFile finds; in the org mode, an
  // output kept exactly when the check finds no error.
  const vantrel::TCheckTotals found = vantrel::CheckHexFile(vantrel::TRunFile::Named(input), {});
  const bool anyInvalid = std::any_of(lines.begin(), lines.end(), [](const std::string& line) {
    return !vantrel::StatementsAreValid(line);
  });
  std::size_t reported = 0;
  std::vector<std::string> errorsShown;  // line, column and message of each error
  const auto placed = [](const vantrel::TDiagnostic& d) {
    return std::to_string(d.line) + ":" + std::to_string(d.column) + ": " + d.message;
  };
  vantrel::TConversionOptions checked{.directiveText = std::string(directive), .format = format};
  checked.diagnostics = [&](const vantrel::TDiagnostic& d) {
    ++reported;
    if (d.severity == vantrel::TSeverity::Error) errorsShown.push_back(placed(d));
  };
  bool dataRejected = false;
  try {
    vantrel::ConvertHexFile(vantrel::TRunFile::Named(input), vantrel::TRunFile::Named(output),
                            checked);
  } catch (const vantrel::ERejectedInput&) {
    dataRejected = true;
  }
  Require(dataRejected == anyInvalid,
          "the data mode fails exactly where a line's statements would not assemble");
  Require(dataRejected || ReadFile(output) == expected,
          "a checked conversion that succeeds writes the window's bytes");
  Require(reported >= found.errors + found.warnings,
          "the data mode reports at least what the check finds");
  // Without warnings: the same errors, the same outcome, the same bytes.
  std::vector<std::string> errorsQuiet;
  vantrel::TConversionOptions quiet = checked;
  quiet.warnings = false;
  quiet.diagnostics = [&](const vantrel::TDiagnostic& d) {
    Require(d.severity == vantrel::TSeverity::Error, "without warnings only errors are reported");
    errorsQuiet.push_back(placed(d));
  };
  ::unlink(output.c_str());
  bool quietRejected = false;
  try {
    vantrel::ConvertHexFile(vantrel::TRunFile::Named(input), vantrel::TRunFile::Named(output),
                            quiet);
  } catch (const vantrel::ERejectedInput&) {
    quietRejected = true;
  }
  Require(quietRejected == dataRejected && errorsQuiet == errorsShown,
          "without warnings the data mode reports the errors of the run with warnings");
  Require(quietRejected || ReadFile(output) == expected,
          "without warnings a conversion that succeeds writes the window's bytes");
  checked.addresses = vantrel::amOrg;
  const std::optional<std::string> earlier = ReadFile(output);
  bool rejected = false;
  try {
    vantrel::ConvertHexFile(vantrel::TRunFile::Named(input), vantrel::TRunFile::Named(output),
                            checked);
  } catch (const vantrel::ERejectedInput& e) {
    rejected = true;
    Require(e.Errors() == found.errors, "the org mode is rejected for the check's errors");
  }
  Require(rejected == (found.errors > 0), "the org mode rejects an input exactly for errors");
  Require(!rejected || ReadFile(output) == earlier,
          "a rejected output leaves the file it would replace as it was");
  Require(TemporaryNamesLeft() == 0, "no temporary name is left");

  // The run again with one call failing.
  if (failCall == 0) return 0;
  ::unlink(output.c_str());
  FaultInjectingSystemCalls faultCalls;
  limitReads(faultCalls);
  faultCalls.FailCall(failCall, failErrno);
  if (shortBeforeFailure && failCall > 1) faultCalls.LimitCall(failCall - 1, 50);
  bool failed = false;
  try {
    vantrel::ConvertHexFile(
        vantrel::TRunFile::Named(input), vantrel::TRunFile::Named(output),
        {.directiveText = std::string(directive), .format = format, .calls = &faultCalls});
  } catch (const vantrel::EInOutError&) {
    failed = true;
  }
  RequireSeamRules(faultCalls, input);
  Require(ReadFile(input) == std::string(file), "the input is never changed");
  const bool hit = faultCalls.Calls().size() >= failCall;
  const auto kept = ReadFile(output);
  if (!failed) {
    Require(!hit || failErrno == EINTR, "a failed call ends the run");
    Require(kept == expected, "a retried call changes nothing");
    return 0;
  }
  Require(hit && failErrno != EINTR, "only a failed call fails the run");
  if (kept) {
    const TCallRecord& call = faultCalls.Calls()[failCall - 1];
    const bool closingOutput = call.kind == TCallKind::Close && call.path == output;
    const std::string written = faultCalls.WrittenTo(output);
    Require(expected.compare(0, kept->size(), *kept) == 0, "what is kept is the output's start");
    if (closingOutput) {
      Require(*kept == expected, "a failed close of the output keeps all of it");
    } else {
      Require(kept->size() == written.size() / TextBufferSize * TextBufferSize,
              "the file keeps the whole blocks written, and only those");
    }
  }
  return 0;
}
