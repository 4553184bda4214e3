// SPDX-License-Identifier: MIT
// What Ctrl+C leaves of an output on Windows: the console control handler
// calls TOutputInProgress::DiscardInHandler, which removes the recorded file
// where the name is its only one and empties it where it has other names.
// Each record is left allocated: DiscardInHandler keeps its lock, since the
// program ends right after it.
#include <fcntl.h>
#include <gtest/gtest.h>

#include <string>

#include "convert/output_in_progress.h"
#include "convert/system_calls.h"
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

TEST(OutputInProgressOnWindows, RemovesAFileWhoseNameIsItsOnlyOne) {
  TempDir dir;
  const std::string path = dir / "out.TXT";
  const int fd = Create(path, "partial\r\n");
  auto* record = new TOutputInProgress;
  record->Record(fd, path.c_str());
  record->DiscardInHandler();
  RealSystemCalls().Close(fd);
  EXPECT_FALSE(testing::Exists(path));
}

TEST(OutputInProgressOnWindows, EmptiesAFileWithAnotherName) {
  TempDir dir;
  const std::string path = dir / "out.TXT";
  const int fd = Create(path, "partial\r\n");
  ASSERT_EQ(::link(path.c_str(), (dir / "second.TXT").c_str()), 0);
  auto* record = new TOutputInProgress;
  record->Record(fd, path.c_str());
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
