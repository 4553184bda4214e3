// SPDX-License-Identifier: MIT
// What Ctrl+C leaves of an output on Windows: the console control handler
// calls TOutputInProgress::DiscardInHandler, which removes the run's
// temporary name where it holds the recorded file, and empties a file written
// in place through its handle.
// Each record is left allocated: DiscardInHandler keeps its lock, since the
// program ends right after it.
#include <fcntl.h>
#include <gtest/gtest.h>

#include <string>

#include "convert/io/output_in_progress.h"
#include "convert/io/system_calls.h"
#include "tests/support/platform.h"
#include "tests/support/temp_dir.h"

namespace vantrel {
namespace {

using testing::ReadFile;
using testing::TempDir;

// Creates `path` holding `bytes` through the seam, as a run creates its output.
int Create(const std::string& path, const std::string& bytes) {
  const int fd = RealSystemCalls().Open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0666);
  EXPECT_GE(fd, 0) << path;
  EXPECT_EQ(RealSystemCalls().Write(fd, bytes.data(), bytes.size()),
            static_cast<ssize_t>(bytes.size()));
  return fd;
}

// The identity of the file open as `fd`, as the run records it.
TFileStatus StatusOf(int fd) {
  TFileStatus status;
  EXPECT_EQ(RealSystemCalls().Fstat(fd, &status), 0);
  return status;
}

TEST(OutputInProgressOnWindows, RemovesTheTemporaryNameOfTheRecordedFile) {
  TempDir dir;
  const std::string path = dir / ".out.TXT.0123456789ab.tmp";
  const int fd = Create(path, "partial\r\n");
  const TFileStatus status = StatusOf(fd);
  auto* record = new TOutputInProgress;
  record->Record(fd, path.c_str(), status.st_dev, status.st_ino);
  record->DiscardInHandler();
  RealSystemCalls().Close(fd);
  EXPECT_FALSE(testing::Exists(path));
}

// A temporary name that holds another file than the one recorded is not the
// run's to remove.
TEST(OutputInProgressOnWindows, LeavesATemporaryNameThatHoldsAnotherFile) {
  TempDir dir;
  const std::string path = dir / ".out.TXT.0123456789ab.tmp";
  const int other = Create(dir / "other.TXT", "another file\r\n");
  const TFileStatus status = StatusOf(other);
  const int fd = Create(path, "not the run's\r\n");
  auto* record = new TOutputInProgress;
  record->Record(fd, path.c_str(), status.st_dev, status.st_ino);
  record->DiscardInHandler();
  RealSystemCalls().Close(fd);
  RealSystemCalls().Close(other);
  EXPECT_EQ(ReadFile(path), "not the run's\r\n");
}

// A file written in place is emptied through its handle, every name kept.
TEST(OutputInProgressOnWindows, EmptiesAFileWrittenInPlace) {
  TempDir dir;
  const std::string path = dir / "out.TXT";
  const int fd = Create(path, "partial\r\n");
  ASSERT_EQ(::link(path.c_str(), (dir / "second.TXT").c_str()), 0);
  auto* record = new TOutputInProgress;
  record->Record(fd);
  record->DiscardInHandler();
  RealSystemCalls().Close(fd);
  EXPECT_EQ(ReadFile(path), "");
  EXPECT_EQ(ReadFile(dir / "second.TXT"), "");
}

TEST(OutputInProgressOnWindows, LeavesAFileThatIsNoLongerRecorded) {
  TempDir dir;
  const std::string path = dir / "out.TXT";
  const int fd = Create(path, "complete\r\n");
  auto* record = new TOutputInProgress;
  record->Record(fd, path.c_str());
  record->Withdraw();
  record->DiscardInHandler();
  RealSystemCalls().Close(fd);
  EXPECT_EQ(ReadFile(path), "complete\r\n");
}

}  // namespace
}  // namespace vantrel
