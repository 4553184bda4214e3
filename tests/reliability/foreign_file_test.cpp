// SPDX-License-Identifier: MIT
// Another program renames a file of its own onto the output's name at any
// moment of a run that fails, or that a signal ends: between any two of the
// run's system calls, between those of its clean-up, and between those of the
// signal handler's. The run must never remove or empty that file: it takes
// back only what it can prove its own. (The moments are chosen through the
// system-call seam, so every gap is met, the one between a check and a
// removal included.)
#include <gtest/gtest.h>
#include <pthread.h>
#include <signal.h>

#include <cerrno>
#include <cstdio>
#include <string>
#include <vector>

#include "convert/conversion.h"
#include "convert/io/output_in_progress.h"
#include "tests/support/fault_injection.h"
#include "tests/support/hex_records.h"
#include "tests/support/output_shapes.h"
#include "tests/support/temp_dir.h"

namespace vantrel {
namespace {

using testing::FaultInjectingSystemCalls;
using testing::TCallKind;
using testing::TCallRecord;
using testing::TempDir;

constexpr const char* kForeign = "the other program's file\n";
constexpr const char* kOlder = "an older output\r\n";

// Records enough for several blocks of 128 bytes, then one with a wrong
// checksum: an error with --addresses=skip, found once every block before it
// is written.
std::string InputWithALateError() {
  std::string hex;
  for (int i = 0; i < 12; ++i)
    hex += ":100000003E01D380C30001AA550FF0123456789AEE\r\n";
  return hex + ":0300300002337A1F\r\n:00000001FF\r\n";
}

class ForeignFile : public ::testing::Test {
 protected:
  void SetUp() override { testing::WriteFile(input_, InputWithALateError()); }

  // Puts the other program's file under the output's name.
  void RenameForeignOntoOutput() const {
    testing::WriteFile(foreign_, kForeign);
    ASSERT_EQ(std::rename(foreign_.c_str(), output_.c_str()), 0);
  }

  // The other program's file holds the name, as it was; no temporary name
  // is left; the file behind a link is as it was or emptied by the run.
  void ExpectForeignFileKept() const {
    EXPECT_EQ(testing::ReadFile(output_), kForeign) << "the other program's file was touched";
    EXPECT_FALSE(testing::Exists(foreign_));
    EXPECT_EQ(testing::TemporaryNamesIn(dir_.path()), std::vector<std::string>{});
    if (testing::Exists(target_)) {
      const std::string behind = testing::ReadFile(target_);
      EXPECT_TRUE(behind == kOlder || behind.empty()) << behind;
    }
  }

  TempDir dir_;
  const std::string input_ = dir_ / "prog.hex";
  const std::string output_ = dir_ / "prog.TXT";
  const std::string target_ = dir_ / "target.TXT";
  const std::string foreign_ = dir_ / "foreign.tmp~";
};

// The run fails (its input is rejected, or its last write finds the disk
// full) with the other program's file put under the output's name before
// each of its calls in turn.
TEST_F(ForeignFile, FailedRunNeverTakesIt) {
  enum { kRejected, kDiskFull } const failures[] = {kRejected, kDiskFull};
  for (const auto failure : failures) {
    SCOPED_TRACE(failure == kRejected ? "a rejected input" : "a full disk at the last write");
    for (const auto& s : testing::kOutputShapes) {
      SCOPED_TRACE(s.name);
      const auto prepare = [&] {
        ASSERT_EQ(testing::MakeOutputShape(s.shape, output_, target_, kOlder), 0);
      };
      const auto run = [&](FaultInjectingSystemCalls& calls) {
        try {
          ConvertHexFile(TRunFile::Named(input_), TRunFile::Named(output_),
                         {.addresses = failure == kRejected ? amSkip : amData,
                          .discardOnFailure = true,
                          .calls = &calls});
        } catch (const Exception&) {
          return true;
        }
        return false;
      };
      prepare();
      FaultInjectingSystemCalls probe;
      const bool probeFailed = run(probe);
      ASSERT_EQ(probeFailed, failure == kRejected);
      const std::vector<TCallRecord> clean = probe.Calls();
      std::size_t lastWrite = 0;
      for (std::size_t i = 0; i < clean.size(); ++i) {
        if (clean[i].kind == TCallKind::Write) lastWrite = i + 1;
      }
      ASSERT_GT(lastWrite, 0u);

      for (std::size_t k = 1; k <= clean.size(); ++k) {
        SCOPED_TRACE("the other program's file before call " + std::to_string(k) + ", a " +
                     testing::CallKindName(clean[k - 1].kind));
        prepare();
        FaultInjectingSystemCalls calls;
        calls.BeforeCall(k, [&] { RenameForeignOntoOutput(); });
        if (failure == kDiskFull) calls.FailCall(lastWrite, ENOSPC);
        EXPECT_TRUE(run(calls)) << "the run did not fail";
        ExpectForeignFileKept();
        if (HasFailure()) return;
      }
    }
  }
}

// A signal comes before each call of a run in turn; while its handler takes
// the output back, the other program's file is put under the output's name
// before each of the handler's own calls in turn.
TEST_F(ForeignFile, SignalHandlerNeverTakesIt) {
  sigset_t terminate;
  sigemptyset(&terminate);
  sigaddset(&terminate, SIGTERM);
  for (const auto& s : testing::kOutputShapes) {
    SCOPED_TRACE(s.name);
    const auto prepare = [&] {
      ASSERT_EQ(testing::MakeOutputShape(s.shape, output_, target_, kOlder), 0);
    };
    prepare();
    FaultInjectingSystemCalls probe;
    try {
      ConvertHexFile(TRunFile::Named(input_), TRunFile::Named(output_),
                     {.addresses = amSkip, .discardOnFailure = true, .calls = &probe});
    } catch (const ERejectedInput&) {
    }
    const std::size_t runCalls = probe.Calls().size();

    for (std::size_t k = 1; k <= runCalls; ++k) {
      // The handler makes at most three calls: lstat, unlink; or ftruncate.
      for (std::size_t j = 1; j <= 3; ++j) {
        SCOPED_TRACE("signal before call " + std::to_string(k) +
                     ", the other program's file before the handler's call " + std::to_string(j));
        prepare();
        FaultInjectingSystemCalls handlerCalls;
        handlerCalls.BeforeCall(j, [&] { RenameForeignOntoOutput(); });
        TOutputInProgress record(terminate, handlerCalls);
        FaultInjectingSystemCalls calls;
        bool handled = false;
        calls.BeforeCall(k, [&] {
          // No handler runs while the run holds the signal back.
          sigset_t mask;
          ::pthread_sigmask(SIG_BLOCK, nullptr, &mask);
          handled = true;
          if (sigismember(&mask, SIGTERM) == 1) return;
          record.DiscardInHandler();
          // The program would end here: the files as the handler leaves them.
          if (handlerCalls.Calls().size() >= j) {
            ExpectForeignFileKept();
          } else {
            RenameForeignOntoOutput();  // after the handler's last call
            ExpectForeignFileKept();
          }
        });
        try {
          ConvertHexFile(TRunFile::Named(input_), TRunFile::Named(output_),
                         {.addresses = amSkip,
                          .discardOnFailure = true,
                          .inProgress = &record,
                          .calls = &calls});
        } catch (const Exception&) {
        }
        ASSERT_TRUE(handled);
        if (HasFailure()) return;
      }
    }
  }
}

// Two runs of one output name: a second run, started and ended before each
// call of the first in turn. While both write the name at once, exactly one
// of them succeeds and the other is refused with code 32 ("I/O error 32"):
// the second finds the file the first is to replace locked, or the first
// finds the name taken by the second when it would give its new file the
// name, or the file it vetted replaced. Otherwise they follow each other (a
// first run that finds the file it opened replaced before it could look at it
// looks at the name again), and the name holds the later one's output. No
// temporary name is ever left.
TEST_F(ForeignFile, TwoRunsOfOneNameNeverBothSucceedAtOnce) {
  const std::string second = dir_ / "second.hex";
  testing::WriteFile(second, ":020000001122CB\r\n:00000001FF\r\n");
  const std::string secondOutput = " DB 0x11,0x22\r\n";
  const auto convert = [&](const std::string& input, SystemCalls& calls) -> int {
    try {
      ConvertHexFile(TRunFile::Named(input), TRunFile::Named(output_),
                     {.discardOnFailure = true, .calls = &calls});
      return 0;
    } catch (const EInOutError& e) {
      return e.ErrorCode();
    }
  };
  testing::WriteFile(input_, ":0300300002337A1E\r\n:00000001FF\r\n");
  const std::string firstOutput = " DB 0x02,0x33,0x7A\r\n";
  for (const bool existing : {false, true}) {
    SCOPED_TRACE(existing ? "an existing file" : "a new name");
    const auto prepare = [&] {
      ::unlink(output_.c_str());
      if (existing) testing::WriteFile(output_, kOlder);
    };
    prepare();
    FaultInjectingSystemCalls probe;
    ASSERT_EQ(convert(input_, probe), 0);
    // The call from which the first run holds the name (its look at the
    // name, and for an existing file the fstat that vets the file it
    // opened), and the rename that gives the name its new file.
    std::size_t held = 0;
    std::size_t renamed = 0;
    for (std::size_t i = 0; i < probe.Calls().size(); ++i) {
      const TCallRecord& call = probe.Calls()[i];
      if (call.kind == TCallKind::Open && call.path == output_ && held == 0) {
        held = existing ? i + 2 : i + 1;
      }
      if (call.kind == TCallKind::Rename && renamed == 0) renamed = i + 1;
    }
    ASSERT_EQ(probe.Calls()[held - 1].kind, existing ? TCallKind::Fstat : TCallKind::Open);
    ASSERT_GT(held, 0u);
    ASSERT_GT(renamed, held);

    for (std::size_t k = 1; k <= probe.Calls().size() + 1; ++k) {
      SCOPED_TRACE("the second run before call " + std::to_string(k));
      prepare();
      FaultInjectingSystemCalls calls;
      int secondCode = -1;
      calls.BeforeCall(k, [&] { secondCode = convert(second, RealSystemCalls()); });
      const int firstCode = convert(input_, calls);
      if (secondCode < 0) secondCode = convert(second, RealSystemCalls());  // after the last call
      if (k > held && k <= renamed) {
        EXPECT_EQ(firstCode == 0, secondCode != 0) << firstCode << " " << secondCode;
        EXPECT_EQ(firstCode + secondCode, 32);
        EXPECT_EQ(testing::ReadFile(output_), firstCode == 0 ? firstOutput : secondOutput);
      } else {
        EXPECT_EQ(firstCode, 0);
        EXPECT_EQ(secondCode, 0);
        EXPECT_EQ(testing::ReadFile(output_), k <= held ? firstOutput : secondOutput);
      }
      EXPECT_EQ(testing::TemporaryNamesIn(dir_.path()), std::vector<std::string>{});
      if (HasFailure()) return;
    }
  }
}

}  // namespace
}  // namespace vantrel
