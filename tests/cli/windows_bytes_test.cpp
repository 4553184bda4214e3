// SPDX-License-Identifier: MIT
// The Windows program under wine against the Linux program: for the same
// input files and options, both must write the same output bytes, the same
// diagnostics and the same exit status, whether the output is a named file,
// standard output or the output of standard input. The inputs are the shapes
// firmware toolchains write: LF, CR and CR LF line ends, small letters,
// records too long for one line, the address and start records, gaps and
// addresses that go back, and the repository's sample.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/child_process.h"
#include "tests/support/hex_records.h"
#include "tests/support/temp_dir.h"
#include "wine_environment.h"

namespace vantrel {
namespace {

using testing::HexRecord;
using testing::ReadFile;
using testing::TempDir;
using testing::THexLetters;
using testing::TStream;
using testing::UpperAddress;
using testing::WriteFile;

struct TRun {
  int status = -1;
  std::string out;
  std::string err;
};

// Runs `program` (with wine before it, for the Windows one) in `folder`,
// standard input from `stdinFile` or /dev/null; standard output and error go
// to files, as a build script's redirections send them.
TRun RunProgram(bool underWine, const std::string& program, const std::vector<std::string>& args,
                const std::string& folder, const std::string& stdinFile) {
  TempDir capture;
  const std::string outPath = capture / "out";
  const std::string errPath = capture / "err";
  testing::TChildSetup setup{
      .folder = folder,
      .in = stdinFile.empty() ? TStream::Null() : TStream::ReadFrom(folder + "/" + stdinFile),
      .out = TStream::WriteTo(outPath),
      .err = TStream::WriteTo(errPath)};
  if (underWine) {
    setup.argv.assign(std::begin(kWineCommand), std::end(kWineCommand));
    for (const char* assignment : kWineEnvironment)
      setup.environment.push_back(testing::Assignment(assignment));
  }
  setup.argv.push_back(program);
  setup.argv.insert(setup.argv.end(), args.begin(), args.end());
  const testing::TChildRun ran = testing::RunToEnd(std::move(setup), std::chrono::seconds(60));
  TRun run;
  if (!ran.error.empty() || ran.exit.signal != 0 || ran.exit.timedOut) {
    ADD_FAILURE() << program << ": " << (ran.error.empty() ? ran.exit.Describe() : ran.error);
    return run;
  }
  run.status = ran.exit.status;
  run.out = ReadFile(outPath);
  run.err = ReadFile(errPath);
  return run;
}

struct TInput {
  const char* name;
  std::string bytes;
};

std::vector<std::uint8_t> Bytes(unsigned count, unsigned seed) {
  std::vector<std::uint8_t> data(count);
  for (unsigned i = 0; i < count; ++i)
    data[i] = static_cast<std::uint8_t>(i * 37 + seed);
  return data;
}

std::vector<TInput> Inputs() {
  const auto lower = [](std::string_view end) {
    return testing::TRecordOptions{.letters = THexLetters::Lower, .lineEnd = end};
  };
  std::vector<TInput> inputs = {
      {"LF", HexRecord(4, 0, UpperAddress(0), {.lineEnd = "\n"}) +
                 HexRecord(0, 0, Bytes(16, 3), {.lineEnd = "\n"}) +
                 HexRecord(0, 0x10, Bytes(6, 5), {.lineEnd = "\n"}) + ":00000001FF\n"},
      {"CR", HexRecord(2, 0, UpperAddress(0x1000), {.lineEnd = "\r"}) +
                 HexRecord(0, 0, Bytes(4, 7), {.lineEnd = "\r"}) + ":00000001FF\r"},
      {"CR LF", HexRecord(0, 0x100, Bytes(12, 9), {.lineEnd = "\r\n"}) +
                    HexRecord(0, 0x10C, Bytes(3, 1), {.lineEnd = "\r\n"}) + ":00000001FF\r\n"},
      {"mixed line ends, the last without one",
       HexRecord(0, 0, Bytes(5, 2), {.lineEnd = "\r\n"}) +
           HexRecord(0, 5, Bytes(5, 4), {.lineEnd = "\n"}) +
           HexRecord(0, 10, Bytes(5, 6), {.lineEnd = "\r"}) + HexRecord(0, 15, Bytes(1, 8))},
      {"small letters", HexRecord(4, 0, UpperAddress(0xABCD), lower("\n")) +
                            HexRecord(0, 0xFFF0, Bytes(16, 0xAB), lower("\r\n")) + ":00000001ff\n"},
      {"long records", HexRecord(0, 0, Bytes(32, 11), {.lineEnd = "\n"}) +
                           HexRecord(0, 0x20, Bytes(255, 13), {.lineEnd = "\r\n"}) +
                           ":00000001FF\r\n"},
      {"address and start records, gaps and a step back",
       HexRecord(4, 0, UpperAddress(0x0800), {.lineEnd = "\n"}) +
           HexRecord(0, 0x30, Bytes(3, 1), {.lineEnd = "\n"}) +
           HexRecord(0, 0x40, Bytes(2, 2), {.lineEnd = "\n"}) +
           HexRecord(0, 0x10, Bytes(2, 3), {.lineEnd = "\n"}) +
           HexRecord(2, 0, UpperAddress(0x2000), {.lineEnd = "\n"}) +
           HexRecord(0, 0xFFFE, Bytes(4, 4), {.lineEnd = "\n"}) +
           HexRecord(3, 0, Bytes(4, 5), {.lineEnd = "\n"}) +
           HexRecord(5, 0, Bytes(4, 6), {.lineEnd = "\n"}) + ":00000001FF\n"},
      {"a bad checksum and a byte 26", ":0300300002337A1F\r\n:00000001FF\r\n\x1A\x1A"},
  };
  inputs.push_back({"the sample", ReadFile(std::string(VANTREL_SOURCE_DIR) + "/samples/demo.hex")});
  return inputs;
}

TEST(WindowsProgram, WritesTheLinuxProgramsBytes) {
  const std::vector<std::vector<std::string>> settings = {
      {},
      {"-f", "0FFh"},
      {"--addresses=skip"},
      {"--addresses=org", "-f", "0ffh"},
      {"--addresses=org", "-d", ".byte", "--org-directive=.org"},
      {"--strict"},
  };
  for (const TInput& input : Inputs()) {
    for (const auto& options : settings) {
      std::string shown = input.name;
      for (const std::string& option : options)
        shown += " " + option;
      SCOPED_TRACE(shown);
      TempDir linuxDir;
      TempDir windowsDir;
      WriteFile(linuxDir / "prog.hex", input.bytes);
      WriteFile(windowsDir / "prog.hex", input.bytes);
      for (const bool fromStdin : {false, true}) {
        std::vector<std::string> args = options;
        const std::vector<std::string> files =
            fromStdin ? std::vector<std::string>{"-"}
                      : std::vector<std::string>{"-o", "out.asm", "prog.hex"};
        args.insert(args.end(), files.begin(), files.end());
        const std::string stdinFile = fromStdin ? "prog.hex" : "";
        const TRun onLinux = RunProgram(false, VANTREL_LINUX_EXE, args, linuxDir.path(), stdinFile);
        const TRun onWindows =
            RunProgram(true, VANTREL_WINDOWS_EXE, args, windowsDir.path(), stdinFile);
        EXPECT_EQ(onWindows.status, onLinux.status) << (fromStdin ? "standard input" : "named");
        EXPECT_EQ(onWindows.err, onLinux.err);
        EXPECT_EQ(onWindows.out, onLinux.out);
        if (!fromStdin) {
          EXPECT_EQ(testing::Exists(windowsDir / "out.asm"), testing::Exists(linuxDir / "out.asm"));
          if (testing::Exists(linuxDir / "out.asm")) {
            EXPECT_EQ(ReadFile(windowsDir / "out.asm"), ReadFile(linuxDir / "out.asm"));
          }
        }
      }
    }
  }
}

}  // namespace
}  // namespace vantrel
