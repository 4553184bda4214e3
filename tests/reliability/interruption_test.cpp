// SPDX-License-Identifier: MIT
// A signal may end the command line between any two system calls of a run.
// Its handler calls TOutputInProgress::DiscardInHandler: here a seam does the
// same before each call in turn and then ends the run, and the output must be
// as the signal would leave it: every name as it was before the run, a file
// written in place emptied, a complete output once it has its name. A signal
// that comes while the guarded signals are blocked is held back until they
// are unblocked again, as the system holds it back.
#include <gtest/gtest.h>
#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "convert/conversion.h"
#include "convert/io/output_in_progress.h"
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

// The files of a folder and their bytes (a symbolic link by its target's).
std::map<std::string, std::string> FolderState(const std::string& folder) {
  std::map<std::string, std::string> state;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    const std::string name = entry.path().filename().string();
    std::error_code ignored;
    state[name] = std::filesystem::exists(entry.path(), ignored)
                      ? testing::ReadFile(entry.path().string())
                      : "(a link that leads nowhere)";
  }
  return state;
}

// Passes every call to the system. Before call number `at`, or, when the
// guarded signal is blocked then, before the first call after that with it
// unblocked, does what the handler of a signal arriving then would do, notes
// what it left in `folder`, and ends the run. It also notes, for every call,
// whether the guarded signal was blocked meanwhile.
class SignalBeforeCall final : public SystemCalls {
 public:
  SignalBeforeCall(std::size_t at, const TOutputInProgress& record, std::string folder)
      : at_(at), record_(record), folder_(std::move(folder)) {}

  std::vector<bool> blocked;  // per call, from the first
  bool delivered = false;
  std::map<std::string, std::string> left;  // the folder once the handler ran

  // A signal still held back when the run ends, or one that comes after the
  // last call, is delivered then.
  void AtTheEnd() {
    if (!delivered) Deliver();
  }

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
  int Rename(const char* from, const char* to, unsigned flags) override {
    Before();
    return RealSystemCalls().Rename(from, to, flags);
  }
  ssize_t Readlink(const char* path, char* buffer, std::size_t size) override {
    Before();
    return RealSystemCalls().Readlink(path, buffer, size);
  }
  int Fchmod(int fd, mode_t mode) override {
    Before();
    return RealSystemCalls().Fchmod(fd, mode);
  }
  int Fchown(int fd, uid_t owner, gid_t group) override {
    Before();
    return RealSystemCalls().Fchown(fd, owner, group);
  }

 private:
  void Before() {
    sigset_t mask;
    ::pthread_sigmask(SIG_BLOCK, nullptr, &mask);
    const bool waits = sigismember(&mask, SIGTERM) == 1;
    blocked.push_back(waits);
    if (blocked.size() < at_ || delivered || waits) return;
    Deliver();
    throw TKilled{};
  }

  void Deliver() {
    delivered = true;
    record_.DiscardInHandler();
    left = FolderState(folder_);
  }

  std::size_t at_;
  const TOutputInProgress& record_;
  std::string folder_;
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

// The run as the command line makes it: its output reaches the name only
// when the run succeeds, in blocks of 128 bytes so that it writes many.
TEST(Interruption, TakesBackTheOutputUntilItHasItsName) {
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
                     {.discardOnFailure = true, .inProgress = &record, .calls = &calls});
    };
    prepare();
    const std::map<std::string, std::string> before = FolderState(dir.path());
    testing::FaultInjectingSystemCalls probe;
    run(probe);
    const std::vector<TCallRecord>& clean = probe.Calls();
    const std::map<std::string, std::string> complete = FolderState(dir.path());
    // The call that makes the new file or empties the output, the last
    // write, and the rename that gives the new file its name (none in place).
    const bool replaces = s.shape == kNew || s.shape == kExisting;
    std::size_t made = 0;
    std::size_t lastWrite = 0;
    std::size_t renamed = 0;
    for (std::size_t i = 0; i < clean.size(); ++i) {
      const bool makes = testing::MakesOutput(s.shape, clean[i], output);
      if (makes && made == 0) made = i + 1;
      if (clean[i].kind == TCallKind::Write) lastWrite = i + 1;
      if (clean[i].kind == TCallKind::Rename && renamed == 0) renamed = i + 1;
    }
    ASSERT_GT(made, 0u);
    ASSERT_GT(lastWrite, made + 3);
    ASSERT_EQ(renamed > lastWrite, replaces);
    // The calls that the guarded signal waits over: the making of the new
    // file with the taking of its identity, or the emptying; and the giving
    // of its name, with the removal of the file it replaces. Never one that
    // may wait itself (opening an existing file, which may be a FIFO;
    // reading).
    std::vector<bool> waits(clean.size(), false);
    waits[made - 1] = true;
    if (replaces) {
      waits[made] = true;  // the new file's fstat
      waits[renamed - 1] = true;
      if (s.shape == kExisting) waits[renamed] = waits[renamed + 1] = true;  // lstat, unlink
    }
    const std::size_t whole = replaces ? renamed : lastWrite;  // complete after this call

    for (std::size_t k = 1; k <= clean.size() + 1; ++k) {
      SCOPED_TRACE("signal before call " + std::to_string(k) + " of " +
                   std::to_string(clean.size()));
      prepare();
      SignalBeforeCall calls(k, record, dir.path());
      bool killed = false;
      try {
        run(calls);
      } catch (const TKilled&) {
        killed = true;
      }
      calls.AtTheEnd();
      ASSERT_TRUE(calls.delivered);
      // Killed at the first call from k on that the signal does not wait over.
      const auto firstFree =
          std::find(waits.begin() + static_cast<std::ptrdiff_t>(k - 1), waits.end(), false);
      EXPECT_EQ(killed, k <= clean.size() && firstFree != waits.end());
      // The handler ran before call `delivered`, or after the last one.
      const std::size_t delivered =
          k > clean.size() ? k : static_cast<std::size_t>(firstFree - waits.begin()) + 1;
      std::map<std::string, std::string> expected = before;
      if (delivered > whole) {
        expected = complete;
      } else if (!replaces && delivered > made) {
        expected["prog.TXT"] = "";
        expected["target.TXT"] = "";
      }
      EXPECT_EQ(calls.left, expected);
      // (The calls up to the signal are those of the clean run.)
      for (std::size_t i = 0; i < calls.blocked.size() && i < k; ++i)
        EXPECT_EQ(calls.blocked[i], waits[i]) << "call " << i + 1;
      if (HasFailure()) return;
    }
  }
}

}  // namespace
}  // namespace vantrel
