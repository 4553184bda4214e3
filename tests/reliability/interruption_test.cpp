// SPDX-License-Identifier: MIT
// A signal may end the command line between any two system calls of a run.
// Its handler calls TOutputInProgress::DiscardInHandler: here a seam does the
// same before each call in turn and then ends the run, and the output must be
// as the signal would leave it: untouched before the run made or emptied it,
// taken back from then until its last block is written, complete after that.
#include <gtest/gtest.h>
#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "convert/conversion.h"
#include "convert/output_in_progress.h"
#include "tests/support/fault_injection.h"
#include "tests/support/output_shapes.h"
#include "tests/support/temp_dir.h"

namespace vantrel {
namespace {

using testing::TCallKind;
using testing::TCallRecord;
using testing::TempDir;

// Ends a run the way a signal's death would, after the handler's work.
struct TKilled {};

// Passes every call to the system; before call number `at`, does what the
// handler of a signal arriving then would do, and ends the run. It also
// notes, for every call, whether the guarded signal was blocked meanwhile.
class SignalBeforeCall final : public SystemCalls {
 public:
  SignalBeforeCall(std::size_t at, const TOutputInProgress& record) : at_(at), record_(record) {}

  std::vector<bool> blocked;  // per call, from the first

  int Open(const char* path, int flags, mode_t mode) override {
    Before();
    return RealSystemCalls().Open(path, flags, mode);
  }
  ssize_t Read(int fd, void* buffer, std::size_t count) override {
    Before();
    return RealSystemCalls().Read(fd, buffer, count);
  }
  ssize_t Pread(int fd, void* buffer, std::size_t count, std::int64_t offset) override {
    Before();
    return RealSystemCalls().Pread(fd, buffer, count, offset);
  }
  std::int64_t Lseek(int fd, std::int64_t offset, int whence) override {
    Before();
    return RealSystemCalls().Lseek(fd, offset, whence);
  }
  ssize_t Write(int fd, const void* buffer, std::size_t count) override {
    Before();
    return RealSystemCalls().Write(fd, buffer, count);
  }
  int Close(int fd) override {
    Before();
    return RealSystemCalls().Close(fd);
  }
  int Stat(const char* path, struct stat* status) override {
    Before();
    return RealSystemCalls().Stat(path, status);
  }
  int Lstat(const char* path, struct stat* status) override {
    Before();
    return RealSystemCalls().Lstat(path, status);
  }
  int Fstat(int fd, struct stat* status) override {
    Before();
    return RealSystemCalls().Fstat(fd, status);
  }
  int Ftruncate(int fd, off_t length) override {
    Before();
    return RealSystemCalls().Ftruncate(fd, length);
  }
  int Fcntl(int fd, int command, struct flock* lock) override {
    Before();
    return RealSystemCalls().Fcntl(fd, command, lock);
  }
  int Unlink(const char* path) override {
    Before();
    return RealSystemCalls().Unlink(path);
  }

 private:
  void Before() {
    sigset_t mask;
    ::pthread_sigmask(SIG_BLOCK, nullptr, &mask);
    blocked.push_back(sigismember(&mask, SIGTERM) == 1);
    if (blocked.size() != at_) return;
    record_.DiscardInHandler();
    throw TKilled{};
  }

  std::size_t at_;
  const TOutputInProgress& record_;
};

sigset_t Terminate() {
  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGTERM);
  return signals;
}

std::string Records(int count) {
  std::string hex;
  for (int i = 0; i < count; ++i)
    hex += ":100000003E01D380C30001AA550FF0123456789AEE\r\n";
  return hex + ":00000001FF\r\n";
}

TEST(Interruption, TakesBackTheOutputFromItsMakingToItsLastBlock) {
  TempDir dir;
  const std::string input = dir / "prog.hex";
  const std::string output = dir / "prog.TXT";
  const std::string target = dir / "target.TXT";
  testing::WriteFile(input, Records(20));
  const std::string older = "an older output\r\n";
  using enum testing::TOutputShape;
  for (const auto& s : testing::kOutputShapes) {
    SCOPED_TRACE(s.name);
    const auto prepare = [&] {
      ASSERT_EQ(testing::MakeOutputShape(s.shape, output, target, older), 0);
    };
    TOutputInProgress record(Terminate());
    const auto run = [&](SystemCalls& calls) {
      ConvertHexFile(TRunFile::Named(input), TRunFile::Named(output),
                     {.inProgress = &record, .calls = &calls});
    };
    prepare();
    testing::FaultInjectingSystemCalls probe;
    run(probe);
    const std::vector<TCallRecord>& clean = probe.Calls();
    const std::string complete = testing::ReadFile(output);
    // The call that makes or empties the output, the exclusive open that
    // tries to make it, and its last write.
    std::size_t made = 0;
    std::size_t exclusive = 0;
    std::size_t lastWrite = 0;
    for (std::size_t i = 0; i < clean.size(); ++i) {
      if (clean[i].kind == TCallKind::Open && clean[i].path == output && exclusive == 0) {
        exclusive = i + 1;
      }
      const bool makes = testing::MakesOutput(s.shape, clean[i], output);
      if (makes && made == 0) made = i + 1;
      if (clean[i].kind == TCallKind::Write) lastWrite = i + 1;
    }
    ASSERT_GT(made, 0u);
    ASSERT_GT(lastWrite, made + 3);

    for (std::size_t k = 1; k <= clean.size() + 1; ++k) {
      SCOPED_TRACE("signal before call " + std::to_string(k) + " of " +
                   std::to_string(clean.size()));
      prepare();
      SignalBeforeCall calls(k, record);
      bool killed = false;
      try {
        run(calls);
      } catch (const TKilled&) {
        killed = true;
      }
      EXPECT_EQ(killed, k <= clean.size());
      // What the handler's work left, whatever the run's unwinding did after.
      const std::string& named = s.shape == kNew || s.shape == kExisting ? output : target;
      if (k <= made) {
        if (s.shape == kNew) {
          EXPECT_FALSE(testing::Exists(output)) << "a file was made";
        } else {
          EXPECT_EQ(testing::ReadFile(named), older) << "a file it did not empty changed";
        }
      } else if (k <= lastWrite) {
        if (s.shape == kNew || s.shape == kExisting) {
          EXPECT_FALSE(testing::Exists(output)) << "a partial output was kept";
        } else {
          EXPECT_EQ(testing::ReadFile(output), "") << "a partial output was kept";
          EXPECT_EQ(testing::ReadFile(target), "");
        }
      } else {
        EXPECT_EQ(testing::ReadFile(output), complete) << "the complete output was lost";
      }
      // The guarded signal waits only over the calls that may make or empty
      // the file, never over one that may wait itself (opening an existing
      // file, which may be a FIFO; reading).
      // (The calls up to the signal are those of the clean run.)
      for (std::size_t i = 0; i < calls.blocked.size() && i < k; ++i)
        EXPECT_EQ(calls.blocked[i], i + 1 == made || i + 1 == exclusive) << "call " << i + 1;
      if (HasFailure()) return;
    }
  }
}

}  // namespace
}  // namespace vantrel
