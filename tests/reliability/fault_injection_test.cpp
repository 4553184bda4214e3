// SPDX-License-Identifier: MIT
// Every system call of a run fails in turn, with every errno the file system
// gives in practice, and the run must report it, release both files and leave
// the output holding only the full 128-byte blocks written before the failure.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "convert/conversion.h"
#include "convert/errors.h"
#include "convert/io/text_file.h"
#include "tests/support/fault_injection.h"
#include "tests/support/hex_records.h"
#include "tests/support/output_shapes.h"
#include "tests/support/temp_dir.h"

namespace vantrel {
namespace {

using testing::FaultInjectingSystemCalls;
using testing::HexRecord;
using testing::TCallKind;
using testing::TCallRecord;
using testing::TempDir;

// A firmware image of several KiB as a linker writes it, with what hand-edited
// files add: comments, blank lines, CR-only line ends, overlong lines and
// records too long for one output line. Lines fall across block edges
// everywhere.
std::string RealisticInput() {
  std::string hex = HexRecord(4, 0, {0x08, 0x00}, {.lineEnd = "\r\n"});
  for (int i = 0; i < 160; ++i) {
    std::vector<std::uint8_t> data;
    const int size = i % 13 == 5 ? 32 : i % 9 == 4 ? 1 + i % 16 : 16;
    for (int b = 0; b < size; ++b)
      data.push_back(static_cast<std::uint8_t>(i * 31 + b * 7));
    hex += HexRecord(0, (i * 16) & 0xFFFF, data, {.lineEnd = i % 7 == 3 ? "\r" : "\r\n"});
    if (i % 40 == 17) hex += "; checksum patched by hand\r\n\r\n";
    if (i % 50 == 30) hex += ":10" + std::string(150, '7') + "\r\n";
  }
  return hex + ":00000001FF\r\n";
}

// What a failure of a call gives, by errno: a code and its message, or a
// retry (code 0) after which the run succeeds.
struct ErrnoCase {
  int err;
  const char* name;
  int code;      // when the call works on the output
  int readCode;  // when the call works on the input (open, fstat, read, close)
};

const ErrnoCase kErrnos[] = {
    {ENOSPC, "ENOSPC", 112, 112}, {EIO, "EIO", 29, 30},   {EACCES, "EACCES", 5, 5},
    {EMFILE, "EMFILE", 4, 4},     {EINTR, "EINTR", 0, 0},
};

std::string MessageOf(int code) {
  switch (code) {
    case 4:
      return "Too many open files";
    case 5:
      return "File access denied";
    default:
      return "I/O error " + std::to_string(code);
  }
}

// Compares file contents; on a mismatch tells the sizes and the first
// differing offset instead of printing kilobytes of both.
::testing::AssertionResult SameBytes(const std::string& actual, const std::string& expected) {
  if (actual == expected) return ::testing::AssertionSuccess();
  std::size_t at = 0;
  while (at < actual.size() && at < expected.size() && actual[at] == expected[at])
    ++at;
  return ::testing::AssertionFailure() << actual.size() << " bytes where " << expected.size()
                                       << " were expected, first difference at offset " << at;
}

// The outcome of one run: the error it raised, if any.
struct Outcome {
  bool failed = false;
  int code = 0;
  std::string message;
};

// Runs one conversion and tells how it ended.
Outcome OutcomeOf(const TRunFile& input, const TRunFile& output,
                  const TConversionOptions& options) {
  try {
    ConvertHexFile(input, output, options);
    return {};
  } catch (const EInOutError& e) {
    return {true, e.ErrorCode(), e.Message()};
  }
}

// Converts `input`; `checked`, every line is checked as the command line
// does by default, which reads records given again back from the input.
Outcome Convert(const std::string& input, const std::string& output, SystemCalls& calls,
                bool checked = false) {
  TConversionOptions options{.directiveText = "DB", .format = dfPrefixHex, .calls = &calls};
  if (checked) options.diagnostics = [](const TDiagnostic&) {};
  return OutcomeOf(TRunFile::Named(input), TRunFile::Named(output), options);
}

class FaultInjection : public ::testing::Test {
 protected:
  void SetUp() override {
    testing::WriteFile(input_, inputText_);
    FaultInjectingSystemCalls clean;
    ConvertHexFile(TRunFile::Named(input_), TRunFile::Named(output_),
                   {.directiveText = "DB", .format = dfPrefixHex, .calls = &clean});
    cleanCalls_ = clean.Calls().size();
    cleanOutput_ = testing::ReadFile(output_);
    ::unlink(output_.c_str());
    // The premise: many blocks in and out, so failures fall everywhere.
    ASSERT_GT(inputText_.size(), 40 * TextBufferSize);
    ASSERT_GT(cleanOutput_.size(), 80 * TextBufferSize);
  }

  // True when the call at `index` works on the input file: its open, fstat,
  // reads and close.
  bool ReadsInput(const FaultInjectingSystemCalls& calls, std::size_t index) const {
    const TCallRecord& call = calls.Calls()[index];
    return call.kind != TCallKind::Stat && call.path == input_;
  }

  // True once the output has been opened before call `index`.
  bool OutputOpenedBefore(const FaultInjectingSystemCalls& calls, std::size_t index) const {
    for (std::size_t i = 0; i < index; ++i) {
      const TCallRecord& call = calls.Calls()[i];
      if (call.kind == TCallKind::Open && call.path == output_ && call.result >= 0) return true;
    }
    return false;
  }

  // What every run leaves, failed or not: no descriptor open, the input as it
  // was, and nothing pending that spoils the next run.
  void ExpectCleanAftermath(int descriptorsBefore) {
    EXPECT_EQ(testing::OpenDescriptorCount(), descriptorsBefore) << "a file was left open";
    EXPECT_TRUE(SameBytes(testing::ReadFile(input_), inputText_)) << "the input was changed";
    ConvertHexFile(TRunFile::Named(input_), TRunFile::Named(dir_ / "next.TXT"),
                   {.directiveText = "DB", .format = dfPrefixHex});
    EXPECT_TRUE(SameBytes(testing::ReadFile(dir_ / "next.TXT"), cleanOutput_)) << "the next run";
  }

  // Fails each call of a clean run of `cleanCalls` calls in turn with every
  // errno, and looks at what each run reports and leaves.
  void FailEveryCallInTurn(bool checked, std::size_t cleanCalls);

  TempDir dir_;
  const std::string input_ = dir_ / "firmware.hex";
  const std::string output_ = dir_ / "firmware.TXT";
  const std::string inputText_ = RealisticInput();
  std::size_t cleanCalls_ = 0;
  std::string cleanOutput_;
};

TEST_F(FaultInjection, EveryCallFailsInTurnWithEveryErrno) {
  FailEveryCallInTurn(false, cleanCalls_);
}

// A checked run reads the records that later ones give again back from the
// input (a positioned read, and a look at whether the file changed): those
// calls fail in turn too, as reads of the input.
TEST_F(FaultInjection, EveryCallOfACheckedRunFailsInTurn) {
  ::unlink(output_.c_str());
  FaultInjectingSystemCalls clean;
  ASSERT_FALSE(Convert(input_, output_, clean, true).failed);
  ASSERT_TRUE(SameBytes(testing::ReadFile(output_), cleanOutput_));
  std::size_t rereads = 0;
  for (const TCallRecord& call : clean.Calls())
    rereads += call.kind == TCallKind::Pread && call.path == input_;
  ASSERT_GT(rereads, 0u) << "the premise: records given again, read back";
  FailEveryCallInTurn(true, clean.Calls().size());
}

void FaultInjection::FailEveryCallInTurn(bool checked, std::size_t cleanCalls) {
  for (const ErrnoCase& e : kErrnos) {
    for (std::size_t k = 1; k <= cleanCalls; ++k) {
      ::unlink(output_.c_str());
      const int descriptors = testing::OpenDescriptorCount();
      FaultInjectingSystemCalls calls;
      calls.FailCall(k, e.err);
      const Outcome outcome = Convert(input_, output_, calls, checked);

      ASSERT_GE(calls.Calls().size(), k) << "the run made fewer calls than a clean one";
      const TCallRecord& failed = calls.Calls()[k - 1];
      SCOPED_TRACE(std::string(e.name) + " on call " + std::to_string(k) + " of " +
                   std::to_string(cleanCalls) + ", a " + testing::CallKindName(failed.kind));
      ASSERT_TRUE(failed.injected);

      if (e.code == 0) {
        EXPECT_FALSE(outcome.failed) << outcome.message;
        EXPECT_TRUE(SameBytes(testing::ReadFile(output_), cleanOutput_));
      } else {
        int code = ReadsInput(calls, k - 1) ? e.readCode : e.code;
        // EACCES from taking the output's lock means another run holds it.
        if (failed.kind == TCallKind::Fcntl && e.err == EACCES) code = 32;
        EXPECT_TRUE(outcome.failed);
        EXPECT_EQ(outcome.code, code);
        EXPECT_EQ(outcome.message, MessageOf(code));
        std::size_t wentOn = 0;  // calls after the failure other than releasing the files
        for (std::size_t i = k; i < calls.Calls().size(); ++i)
          wentOn += calls.Calls()[i].kind != TCallKind::Close;
        EXPECT_EQ(wentOn, 0u) << "the run went on after the failure";
        if (!OutputOpenedBefore(calls, k - 1)) {
          EXPECT_FALSE(testing::Exists(output_)) << "output created before the failure";
        } else {
          // Only a failed close of the output comes after its last, short block.
          const bool closingOutput = failed.kind == TCallKind::Close && failed.path == output_;
          const std::string kept = testing::ReadFile(output_);
          EXPECT_TRUE(SameBytes(kept, calls.WrittenTo(output_)));
          EXPECT_TRUE(SameBytes(kept, cleanOutput_.substr(0, kept.size())));
          if (closingOutput) {
            EXPECT_TRUE(SameBytes(kept, cleanOutput_));
          } else {
            EXPECT_EQ(kept.size() % TextBufferSize, 0u) << "a partial block was kept";
          }
        }
      }
      ExpectCleanAftermath(descriptors);
      if (HasFatalFailure()) return;
    }
  }
}

TEST_F(FaultInjection, ShortWritesAreCompletedAndNeverKeptAfterAFailure) {
  // The calls that write a full block, from a clean run.
  FaultInjectingSystemCalls probe;
  ConvertHexFile(TRunFile::Named(input_), TRunFile::Named(output_),
                 {.directiveText = "DB", .format = dfPrefixHex, .calls = &probe});
  std::vector<std::size_t> writes;
  for (std::size_t i = 0; i < probe.Calls().size(); ++i) {
    const TCallRecord& call = probe.Calls()[i];
    if (call.kind == TCallKind::Write && call.bytes.size() == TextBufferSize)
      writes.push_back(i + 1);
  }
  ASSERT_GT(writes.size(), 80u);

  enum {
    kCompleted,
    kThenDiskFull,
    kThenTruncateFails
  } const modes[] = {kCompleted, kThenDiskFull, kThenTruncateFails};
  for (const std::size_t k : writes) {
    for (const auto mode : modes) {
      SCOPED_TRACE("write call " + std::to_string(k) + " cut short, mode " + std::to_string(mode));
      ::unlink(output_.c_str());
      const int descriptors = testing::OpenDescriptorCount();
      FaultInjectingSystemCalls calls;
      calls.LimitCall(k, 50);
      // The rest of the block finds the disk full; taking the part back may fail too.
      if (mode != kCompleted) calls.FailCall(k + 1, ENOSPC);
      if (mode == kThenTruncateFails) calls.FailCall(k + 2, EIO);
      const Outcome outcome = Convert(input_, output_, calls);
      const std::string kept = testing::ReadFile(output_);
      const std::string written = calls.WrittenTo(output_);
      switch (mode) {
        case kCompleted:
          EXPECT_FALSE(outcome.failed) << outcome.message;
          EXPECT_TRUE(SameBytes(kept, cleanOutput_));
          break;
        case kThenDiskFull:
          EXPECT_EQ(outcome.code, 112);
          EXPECT_EQ(kept.size() % TextBufferSize, 0u) << "a partial block was kept";
          EXPECT_EQ(kept.size(), written.size() - 50);
          EXPECT_TRUE(SameBytes(kept, cleanOutput_.substr(0, kept.size())));
          break;
        case kThenTruncateFails:  // the write's error is the one reported
          ASSERT_GT(calls.Calls().size(), k + 1);
          EXPECT_EQ(calls.Calls()[k + 1].kind, TCallKind::Ftruncate);
          EXPECT_EQ(outcome.code, 112);
          EXPECT_EQ(outcome.message, "I/O error 112");
          EXPECT_TRUE(SameBytes(kept, written));
          break;
      }
      ExpectCleanAftermath(descriptors);
    }
  }
}

// A file size limit (ulimit -f) cuts a write short at a byte that is no
// block edge and fails the next one with EFBIG. Both programs ignore SIGXFSZ
// from their start, so that the write fails instead of the process dying;
// this test does the same for the run in its own process. The programs
// themselves are run under a real limit by the command-line and window tests.
TEST_F(FaultInjection, FileSizeLimitKeepsOnlyFullBlocks) {
  const auto previous = std::signal(SIGXFSZ, SIG_IGN);
  rlimit saved{};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
  for (const rlim_t limit : {rlim_t{1000}, rlim_t{5 * TextBufferSize}, rlim_t{5000}}) {
    SCOPED_TRACE(limit);
    ::unlink(output_.c_str());
    const int descriptors = testing::OpenDescriptorCount();
    rlimit low = saved;
    low.rlim_cur = limit;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &low), 0);
    const Outcome outcome = Convert(input_, output_, RealSystemCalls());
    ::setrlimit(RLIMIT_FSIZE, &saved);
    EXPECT_EQ(outcome.code, 223);
    EXPECT_EQ(outcome.message, "I/O error 223");
    const std::string kept = testing::ReadFile(output_);
    EXPECT_TRUE(SameBytes(kept, cleanOutput_.substr(0, limit / TextBufferSize * TextBufferSize)));
    ExpectCleanAftermath(descriptors);
  }
  std::signal(SIGXFSZ, previous);
}

TEST_F(FaultInjection, ReadsCutShortAnywhereGiveTheSameOutput) {
  for (const std::vector<std::size_t>& sizes :
       std::vector<std::vector<std::size_t>>{{1}, {2}, {3, 125}, {127}, {7, 1, 60, 128}}) {
    std::string trace = "read sizes";
    for (std::size_t size : sizes) {
      trace += ' ';
      trace += std::to_string(size);
    }
    SCOPED_TRACE(trace);
    FaultInjectingSystemCalls calls;
    calls.LimitReads(sizes);
    EXPECT_FALSE(Convert(input_, output_, calls).failed);
    EXPECT_TRUE(SameBytes(testing::ReadFile(output_), cleanOutput_));
  }
}

// The options' block size is the size of every read and write: every write
// but the last moves a whole block, to a file or to a pipe that a reader
// drains, and every read asks for one (a regular file gives whole ones until
// its end); the output's bytes are the same whatever the size. The window's
// 128 bytes, the command line's blocks, and sizes that no line fits.
TEST(BlockSizes, EveryReadAndWriteTakesTheRunsBlock) {
  TempDir dir;
  const std::string input = dir / "big.hex";
  std::string hex;
  for (int i = 0; i < 7000; ++i) {
    if (i % 4096 == 0) hex += HexRecord(4, 0, {0, static_cast<std::uint8_t>(i / 4096)});
    std::vector<std::uint8_t> data(16);
    for (int b = 0; b < 16; ++b)
      data[b] = static_cast<std::uint8_t>(i * 13 + b);
    hex += HexRecord(0, (i * 16) & 0xFFFF, data, {.lineEnd = i % 3 ? "\r\n" : "\n"});
  }
  testing::WriteFile(input, hex + ":00000001FF\r\n");
  std::string expected;
  {
    ConvertHexFile(TRunFile::Named(input), TRunFile::Named(dir / "window.TXT"), {});
    expected = testing::ReadFile(dir / "window.TXT");
  }
  ASSERT_GT(expected.size(), 2 * CommandLineBufferSize);

  const struct {
    std::size_t block;
    bool toPipe;
  } cases[] = {{TextBufferSize, false},
               {CommandLineBufferSize, false},
               {CommandLineBufferSize, true},
               {1, false},
               {1000, false},
               {100000, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.block) + (c.toPipe ? "-byte blocks to a pipe" : "-byte blocks"));
    FaultInjectingSystemCalls calls;
    TConversionOptions options{
        .discardOnFailure = !c.toPipe, .blockSize = c.block, .calls = &calls};
    std::string output;
    int pipeEnds[2] = {-1, -1};
    if (c.toPipe) {
      ASSERT_EQ(::pipe2(pipeEnds, O_CLOEXEC), 0);
      std::thread reader([&] {
        char chunk[4096];
        for (ssize_t n; (n = ::read(pipeEnds[0], chunk, sizeof chunk)) > 0;)
          output.append(chunk, static_cast<std::size_t>(n));
      });
      ConvertHexFile(TRunFile::Named(input), TRunFile::Held(pipeEnds[1]), options);
      ::close(pipeEnds[1]);
      reader.join();
      ::close(pipeEnds[0]);
    } else {
      ConvertHexFile(TRunFile::Named(input), TRunFile::Named(dir / "out.TXT"), options);
      output = testing::ReadFile(dir / "out.TXT");
    }
    EXPECT_TRUE(SameBytes(output, expected));
    std::vector<std::size_t> writes;
    std::vector<std::size_t> reads;
    for (const TCallRecord& call : calls.Calls()) {
      if (call.kind == TCallKind::Write) writes.push_back(call.bytes.size());
      if (call.kind == TCallKind::Read && call.result > 0) reads.push_back(call.bytes.size());
    }
    ASSERT_FALSE(writes.empty());
    EXPECT_EQ(writes.size(), (expected.size() + c.block - 1) / c.block);
    for (std::size_t i = 0; i + 1 < writes.size(); ++i)
      ASSERT_EQ(writes[i], c.block) << "write " << i;
    EXPECT_LE(writes.back(), c.block);
    EXPECT_EQ(reads.size(), (testing::ReadFile(input).size() + c.block - 1) / c.block);
    for (std::size_t i = 0; i + 1 < reads.size(); ++i)
      ASSERT_EQ(reads[i], c.block) << "read " << i;
  }
}

// Lines built in the output's buffer (LineRoom, EndLineInRoom) go out in the
// same writes as the same lines given to WriteLine: whole blocks to a file,
// whatever the block size and wherever a line ends; to a character device,
// one write at each line's end.
TEST(BlockSizes, LinesBuiltInTheBufferGoOutAsWriteLinesLinesDo) {
  TempDir dir;
  std::vector<std::string> lines;
  for (std::size_t i = 0; i < 300; ++i)
    lines.push_back(" DB " + std::string(i * 7 % 110, static_cast<char>('a' + i % 26)));
  // The writes of `lines` to `path`, each built in the buffer where `inRoom`
  // and the buffer has the room, else given to WriteLine; and how many were
  // built there.
  const auto writesOf = [&](const std::string& path, std::size_t block, bool inRoom) {
    FaultInjectingSystemCalls calls;
    std::size_t built = 0;
    {
      OutputTextFile output(calls, nullptr, block);
      output.Create(path, {});
      for (const std::string& line : lines) {
        char* const room = inRoom ? output.LineRoom(line.size()) : nullptr;
        if (room != nullptr) {
          line.copy(room, line.size());
          output.EndLineInRoom(line.size());
          ++built;
        } else {
          output.WriteLine(line);
        }
      }
      output.Close();
    }
    std::vector<std::string> writes;
    for (const TCallRecord& call : calls.Calls()) {
      if (call.kind == TCallKind::Write) writes.push_back(call.bytes);
    }
    return std::make_pair(writes, built);
  };
  for (const std::size_t block :
       {TextBufferSize, std::size_t{1}, std::size_t{1000}, CommandLineBufferSize}) {
    SCOPED_TRACE(std::to_string(block) + "-byte blocks");
    const auto [given, none] = writesOf(dir / "given.TXT", block, false);
    const auto [built, taken] = writesOf(dir / "built.TXT", block, true);
    EXPECT_EQ(built, given);
    if (block > 200) {
      EXPECT_GT(taken, 0u) << "so that some lines were built in the buffer";
    }
  }
  const auto [given, none] = writesOf("/dev/null", CommandLineBufferSize, false);
  const auto [built, taken] = writesOf("/dev/null", CommandLineBufferSize, true);
  EXPECT_EQ(taken, lines.size());
  EXPECT_EQ(built, given);
  ASSERT_EQ(built.size(), lines.size());
  for (std::size_t i = 0; i < lines.size(); ++i)
    EXPECT_EQ(built[i], lines[i] + "\r\n");
}

// Refusals and a missing input: whatever call fails, the file the refusal
// protects stays as it was, and a retried call changes nothing.
TEST_F(FaultInjection, RefusalsHoldWhateverCallFails) {
  const std::string locked = dir_ / "locked.TXT";
  const std::string link = dir_ / "link.hex";
  ASSERT_EQ(::link(input_.c_str(), link.c_str()), 0);
  const std::string lockedText = "precious";
  const struct {
    const char* name;
    std::string input;
    std::string output;
    std::string kept;  // the file that must not change, or "" when none may appear
    int code;
  } cases[] = {
      {"output is the input", input_, input_, input_, 32},
      {"output is a hard link to the input", input_, link, input_, 32},
      {"read-only output", input_, locked, locked, 5},
      {"missing input", dir_ / "missing.hex", output_, "", 2},
      {"missing input folder", dir_ / "gone/missing.hex", output_, "", 3},
  };
  // Each run starts from the same files, so one fault does not spoil the next case.
  const auto restore = [&] {
    testing::WriteFile(input_, inputText_);
    ::chmod(locked.c_str(), 0644);
    testing::WriteFile(locked, lockedText);
    ::chmod(locked.c_str(), 0444);
    ::unlink(output_.c_str());
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FaultInjectingSystemCalls probe;
    restore();
    const Outcome clean = Convert(c.input, c.output, probe);
    ASSERT_TRUE(clean.failed);
    ASSERT_EQ(clean.code, c.code);
    const std::string keptBefore = c.kept.empty() ? "" : testing::ReadFile(c.kept);

    for (const ErrnoCase& e : kErrnos) {
      for (std::size_t k = 1; k <= probe.Calls().size(); ++k) {
        SCOPED_TRACE(std::string(e.name) + " on call " + std::to_string(k) + ", a " +
                     testing::CallKindName(probe.Calls()[k - 1].kind));
        restore();
        const int descriptors = testing::OpenDescriptorCount();
        FaultInjectingSystemCalls calls;
        calls.FailCall(k, e.err);
        const Outcome outcome = Convert(c.input, c.output, calls);
        EXPECT_TRUE(outcome.failed);
        if (e.code == 0) {
          EXPECT_EQ(outcome.code, clean.code);
          EXPECT_EQ(outcome.message, clean.message);
        }
        if (c.kept.empty()) {
          EXPECT_FALSE(testing::Exists(output_)) << "output created";
        } else {
          EXPECT_TRUE(SameBytes(testing::ReadFile(c.kept), keptBefore))
              << "the protected file changed";
        }
        ExpectCleanAftermath(descriptors);
      }
    }
  }
}

// ---- Standard output and the series of a command ----

// The calls of a clean run: what FailCall numbers refer to.
std::vector<TCallRecord> CleanCalls(const std::function<void(SystemCalls&)>& run) {
  FaultInjectingSystemCalls probe;
  run(probe);
  return probe.Calls();
}

// True when another open file description can take the write lock of `path`.
bool Unlocked(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  struct flock lock {};
  lock.l_type = F_WRLCK;
  lock.l_whence = SEEK_SET;
  const bool free = fd >= 0 && ::fcntl(fd, F_OFD_GETLK, &lock) == 0 && lock.l_type == F_UNLCK;
  if (fd >= 0) ::close(fd);
  return free;
}

// Standard output on a regular file: its identity and its lock are taken
// through the seam, so a failure of either call is reported, and the
// refusals hold whichever call fails. The run never closes the descriptor,
// and leaves it unlocked on every way out (unless it is the unlock itself
// that fails, which leaves the lock to the descriptor's last close).
TEST_F(FaultInjection, HeldRegularOutputIsGuardedAndLockedWhateverCallFails) {
  const std::string held = dir_ / "held.TXT";
  enum {
    kFresh,
    kTheInput,
    kLockedByAnother
  } const kinds[] = {kFresh, kTheInput, kLockedByAnother};
  for (const auto kind : kinds) {
    SCOPED_TRACE(kind == kFresh ? "a fresh file" : kind == kTheInput ? "the input" : "locked");
    const std::string& path = kind == kTheInput ? input_ : held;
    int other = -1;  // the other run's descriptor, holding the lock
    const auto openHeld = [&] {
      if (kind != kTheInput) testing::WriteFile(held, kind == kFresh ? "" : "the other run's");
      return ::open(path.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
    };
    if (kind == kLockedByAnother) {
      testing::WriteFile(held, "the other run's");
      other = ::open(held.c_str(), O_WRONLY | O_CLOEXEC);
      struct flock lock {};
      lock.l_type = F_WRLCK;
      lock.l_whence = SEEK_SET;
      ASSERT_EQ(::fcntl(other, F_OFD_SETLK, &lock), 0);
    }
    const auto run = [&](int fd, SystemCalls& calls) {
      return OutcomeOf(TRunFile::Named(input_), TRunFile::Held(fd),
                       {.directiveText = "DB", .format = dfPrefixHex, .calls = &calls});
    };
    std::size_t cleanCount = 0;
    Outcome clean;
    {
      const int fd = openHeld();
      FaultInjectingSystemCalls probe;
      clean = run(fd, probe);
      cleanCount = probe.Calls().size();
      ::close(fd);
    }
    ASSERT_EQ(clean.failed, kind != kFresh) << clean.message;
    if (kind == kTheInput) {
      ASSERT_EQ(clean.message, kOutputIsTheInput);
    } else if (kind == kLockedByAnother) {
      ASSERT_EQ(clean.message, "I/O error 32");
    }
    const std::string before = testing::ReadFile(path);

    for (const ErrnoCase& e : kErrnos) {
      for (std::size_t k = 1; k <= cleanCount; ++k) {
        const int fd = openHeld();
        ASSERT_GE(fd, 0);
        const int descriptors = testing::OpenDescriptorCount();
        FaultInjectingSystemCalls calls;
        calls.FailCall(k, e.err);
        const Outcome outcome = run(fd, calls);
        const TCallRecord& failed = calls.Calls()[k - 1];
        SCOPED_TRACE(std::string(e.name) + " on call " + std::to_string(k) + ", a " +
                     testing::CallKindName(failed.kind));
        ASSERT_TRUE(failed.injected);
        bool unlockFailed = false;
        if (e.code == 0) {
          EXPECT_EQ(outcome.failed, clean.failed);
          EXPECT_EQ(outcome.message, clean.message);
        } else if (kind == kFresh) {
          // The second fcntl is the unlock at the end; EACCES from the first
          // means another run holds the lock.
          std::size_t fcntls = 0;
          for (std::size_t i = 0; i < k; ++i)
            fcntls += calls.Calls()[i].kind == TCallKind::Fcntl;
          unlockFailed = failed.kind == TCallKind::Fcntl && fcntls == 2;
          int code = ReadsInput(calls, k - 1) ? e.readCode : e.code;
          if (failed.kind == TCallKind::Fcntl && e.err == EACCES && !unlockFailed) code = 32;
          EXPECT_TRUE(outcome.failed);
          EXPECT_EQ(outcome.code, code);
          EXPECT_EQ(outcome.message, MessageOf(code));
        } else {
          EXPECT_TRUE(outcome.failed);  // refused, or failed before it could be
        }
        if (kind == kFresh) {
          // What the writes to the descriptor delivered, and nothing more.
          std::string written;
          for (const TCallRecord& call : calls.Calls()) {
            if (call.kind == TCallKind::Write && call.fd == fd && call.result > 0)
              written += call.bytes;
          }
          EXPECT_TRUE(SameBytes(testing::ReadFile(held), written));
          EXPECT_TRUE(SameBytes(written, cleanOutput_.substr(0, written.size())));
        } else {
          EXPECT_EQ(testing::ReadFile(path), before) << "the protected file changed";
        }
        EXPECT_EQ(::fcntl(fd, F_GETFD), FD_CLOEXEC) << "the held descriptor was closed";
        if (kind != kLockedByAnother && !unlockFailed) {
          EXPECT_TRUE(Unlocked(path)) << "the lock outlived the run";
        }
        ::close(fd);
        ExpectCleanAftermath(descriptors - 1);
        if (HasFatalFailure()) return;
      }
    }
    if (other >= 0) ::close(other);
  }
}

// The series takes every input's identity through the seam before the first
// conversion: whichever call fails, an output that is another input is
// refused, and an identity it cannot take stops the series before anything
// is written.
TEST_F(FaultInjection, SeriesRefusalsHoldWhateverCallFails) {
  const std::string second = dir_ / "second.hex";
  const std::string secondText = HexRecord(0, 0, {0x11, 0x22}) + "\r\n:00000001FF\r\n";
  const std::string link = dir_ / "link.TXT";
  const struct {
    const char* name;
    bool held;  // the first conversion writes a held descriptor on the second input
  } cases[] = {{"a hard link to the other input", false}, {"held, on the other input", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    testing::WriteFile(second, secondText);
    ::unlink(link.c_str());
    ASSERT_EQ(::link(second.c_str(), link.c_str()), 0);
    const int heldFd = ::open(second.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
    ASSERT_GE(heldFd, 0);
    const TRunFile firstOutput = c.held ? TRunFile::Held(heldFd) : TRunFile::Named(link);
    // Both conversions; the messages of each, "" for one that converted.
    const auto run = [&](SystemCalls& calls) {
      std::vector<std::string> messages;
      try {
        TConversionSeries series({TRunFile::Named(input_), TRunFile::Named(second)},
                                 {.calls = &calls});
        for (std::size_t i = 0; i < 2; ++i) {
          try {
            series.Convert(i, i == 0 ? firstOutput : TRunFile::Named(dir_ / "second.TXT"), {});
            messages.push_back("");
          } catch (const EInOutError& e) {
            messages.push_back(e.Message());
          }
        }
      } catch (const EUnidentifiedInput& e) {
        messages.push_back("unidentified " + std::to_string(e.Input()) + ": " + e.Message());
      }
      return messages;
    };
    const std::vector<TCallRecord> clean = CleanCalls([&](SystemCalls& calls) {
      EXPECT_EQ(run(calls), (std::vector<std::string>{kOutputIsAnotherInput, ""}));
    });
    ::unlink((dir_ / "second.TXT").c_str());

    for (const ErrnoCase& e : kErrnos) {
      for (std::size_t k = 1; k <= clean.size(); ++k) {
        SCOPED_TRACE(std::string(e.name) + " on call " + std::to_string(k) + ", a " +
                     testing::CallKindName(clean[k - 1].kind));
        const int descriptors = testing::OpenDescriptorCount();
        FaultInjectingSystemCalls calls;
        calls.FailCall(k, e.err);
        const std::vector<std::string> messages = run(calls);
        ASSERT_FALSE(messages.empty());
        if (e.code == 0) {
          EXPECT_EQ(messages, (std::vector<std::string>{kOutputIsAnotherInput, ""}));
        } else if (messages[0].starts_with("unidentified")) {
          // Only the identity calls come before the first conversion.
          EXPECT_FALSE(testing::Exists(dir_ / "second.TXT")) << "converted all the same";
          EXPECT_EQ(messages[0].substr(messages[0].find(": ") + 2), MessageOf(e.readCode));
        } else {
          EXPECT_NE(messages[0], "") << "the other input was written";
        }
        EXPECT_TRUE(SameBytes(testing::ReadFile(second), secondText)) << "the other input changed";
        ::unlink((dir_ / "second.TXT").c_str());
        ExpectCleanAftermath(descriptors);
        if (HasFatalFailure()) return;
      }
    }
    ::close(heldFd);
  }
}

// With discardOnFailure, as the command line runs, a failure leaves every
// name as it was before the run: a new output never gets its name, a file
// that the output was to replace stays as it was, and the temporary name the
// run wrote under goes; a file written in place (through a symbolic link, or
// with other names) is emptied through its descriptor. A failure before the
// run made or emptied anything leaves every file as it was.
TEST_F(FaultInjection, DiscardedOutputLeavesNothingWhateverCallFails) {
  const std::string target = dir_ / "target.TXT";  // the file behind a link
  const std::string older = "an older output\r\n";
  using enum testing::TOutputShape;
  for (const auto& s : testing::kOutputShapes) {
    SCOPED_TRACE(s.name);
    const auto prepare = [&] {
      ASSERT_EQ(testing::MakeOutputShape(s.shape, output_, target, older), 0);
    };
    const auto run = [&](SystemCalls& calls) {
      return OutcomeOf(TRunFile::Named(input_), TRunFile::Named(output_),
                       {.discardOnFailure = true, .calls = &calls});
    };
    prepare();
    const std::vector<TCallRecord> clean =
        CleanCalls([&](SystemCalls& calls) { EXPECT_FALSE(run(calls).failed); });
    // The call that makes the new file or empties the output: from it on,
    // the run has something to take back.
    std::size_t made = 0;
    for (std::size_t i = 0; i < clean.size() && made == 0; ++i) {
      const bool makes = testing::MakesOutput(s.shape, clean[i], output_);
      if (makes) made = i + 1;
    }
    ASSERT_GT(made, 0u);
    const bool replaces = s.shape == kNew || s.shape == kExisting;
    // The file that the output replaces is held open until it is replaced:
    // closing it after that can fail without harm.
    std::size_t replacedClose = 0;
    if (s.shape == kExisting) {
      const auto opened = std::find_if(clean.begin(), clean.end(), [&](const TCallRecord& c) {
        return c.kind == TCallKind::Open && c.path == output_;
      });
      ASSERT_NE(opened, clean.end());
      for (std::size_t i = 0; i < clean.size(); ++i) {
        if (clean[i].kind == TCallKind::Close && clean[i].fd == opened->fd) replacedClose = i + 1;
      }
      ASSERT_GT(replacedClose, made);
    }

    for (const ErrnoCase& e : kErrnos) {
      for (std::size_t k = 1; k <= clean.size(); ++k) {
        SCOPED_TRACE(std::string(e.name) + " on call " + std::to_string(k) + ", a " +
                     testing::CallKindName(clean[k - 1].kind));
        prepare();
        const int descriptors = testing::OpenDescriptorCount();
        FaultInjectingSystemCalls calls;
        calls.FailCall(k, e.err);
        const Outcome outcome = run(calls);
        const std::string& named = replaces ? output_ : target;
        // No room for a new name in the folder: the existing file is
        // written in place.
        const bool inPlace = s.shape == kExisting && k == made && e.err == EACCES;
        if (e.code == 0 || inPlace || k == replacedClose) {
          EXPECT_FALSE(outcome.failed) << outcome.message;
          EXPECT_TRUE(SameBytes(testing::ReadFile(output_), cleanOutput_));
        } else {
          EXPECT_TRUE(outcome.failed);
          if (s.shape == kNew) {
            EXPECT_FALSE(testing::Exists(output_)) << "a partial output got the name";
          } else if (s.shape == kExisting || k <= made) {
            EXPECT_TRUE(SameBytes(testing::ReadFile(named), older))
                << "a file it did not empty changed";
          } else {
            EXPECT_TRUE(testing::Exists(output_)) << "the name was removed";
            EXPECT_TRUE(SameBytes(testing::ReadFile(output_), "")) << "a partial output was kept";
            EXPECT_TRUE(SameBytes(testing::ReadFile(target), ""));
          }
        }
        EXPECT_EQ(testing::TemporaryNamesIn(dir_.path()), std::vector<std::string>{})
            << "a temporary name was left";
        ExpectCleanAftermath(descriptors);
        if (HasFatalFailure()) return;
      }
    }
  }
}

}  // namespace
}  // namespace vantrel
