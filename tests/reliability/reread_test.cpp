// SPDX-License-Identifier: MIT
// Checked runs read the records that a later record gives again back from a
// regular input instead of keeping their bytes: only where data is given
// again, from wherever a held descriptor stood, and never taking a record of
// an input that has changed since the run read it.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "convert/conversion.h"
#include "convert/hex/record_check.h"
#include "tests/support/child_process.h"
#include "tests/support/fault_injection.h"
#include "tests/support/hex_records.h"
#include "tests/support/temp_dir.h"

namespace vantrel {

void PrintTo(const TDiagnostic& d, std::ostream* os) {
  *os << d.line << ':' << d.column << (d.severity == TSeverity::Error ? ": error: " : ": warning: ")
      << d.message;
}

namespace {

using testing::FaultInjectingSystemCalls;
using testing::HexRecord;
using testing::TCallKind;
using testing::TempDir;

TDiagnostic E(std::size_t line, std::size_t column, std::string message) {
  return {line, column, std::move(message), TSeverity::Error};
}

TDiagnostic W(std::size_t line, std::size_t column, std::string message) {
  return {line, column, std::move(message), TSeverity::Warning};
}

// 200 records of 16 bytes at 0x0000 to 0x0C7F; then line 202 gives 0x0100
// to 0x010F again with the same values, line 203 gives 0x0808 with another.
// Lines are CR LF.
std::string FileWithData(bool givenAgain) {
  std::string text;
  std::vector<std::uint8_t> data(16);
  const auto fill = [&](std::uint32_t address) {
    for (std::size_t b = 0; b < data.size(); ++b)
      data[b] = static_cast<std::uint8_t>(address + b * 3);
  };
  for (std::uint32_t i = 0; i < 200; ++i) {
    fill(16 * i);
    text += HexRecord(0, static_cast<std::uint16_t>(16 * i), data, {.lineEnd = "\r\n"});
  }
  text += HexRecord(4, 0, {0, 0}, {.lineEnd = "\r\n"});
  if (givenAgain) {
    fill(0x100);
    text += HexRecord(0, 0x100, data, {.lineEnd = "\r\n"});
    text += HexRecord(0, 0x808, {0xEE}, {.lineEnd = "\r\n"});
  }
  return text + ":00000001FF\r\n";
}

// Line 17 gave 0x0100 first, line 129 gave 0x0808 (0x0800 + 8 * 3).
const std::vector<TDiagnostic> kGivenAgain = {
    W(202, 10, "data at 0x0100 repeats line 17"),
    E(203, 10, "data at 0x0808 differs from line 129 (0xEE here, 0x18 there)")};

std::size_t Count(const FaultInjectingSystemCalls& calls, TCallKind kind) {
  std::size_t n = 0;
  for (const auto& call : calls.Calls())
    n += call.kind == kind;
  return n;
}

struct TChecked {
  std::vector<TDiagnostic> diagnostics;
  std::size_t preads = 0;
  std::size_t lseeks = 0;
};

TChecked Check(const TRunFile& input) {
  TChecked result;
  FaultInjectingSystemCalls calls;
  CheckHexFile(
      input, [&](const TDiagnostic& d) { result.diagnostics.push_back(d); }, calls);
  result.preads = Count(calls, TCallKind::Pread);
  result.lseeks = Count(calls, TCallKind::Lseek);
  return result;
}

// The read end of a pipe that `writer`, a child, fills with `text`.
int PipeOf(const std::string& text, std::unique_ptr<testing::TChildProcess>& writer) {
  int ends[2];
  if (::pipe2(ends, O_CLOEXEC) != 0) return -1;
  writer = std::make_unique<testing::TChildProcess>(
      testing::TChildSetup{.out = testing::TStream::Descriptor(ends[1]),
                           .err = testing::TStream::Inherited()},
      [&text] {
        std::size_t done = 0;
        while (done < text.size()) {
          const ssize_t n = ::write(1, text.data() + done, text.size() - done);
          if (n <= 0) return 1;
          done += static_cast<std::size_t>(n);
        }
        return 0;
      });
  const bool started = writer->Start();
  ::close(ends[1]);
  if (!started) {
    ::close(ends[0]);
    return -1;
  }
  return ends[0];
}

// The same input named, as standard input that is the file standing after a
// line the caller read, and through a pipe: the same diagnostics; only the
// file is read again, and only where data is given again.
TEST(Reread, OnlyRecordsGivenAgainAreReadBackAndOnlyFromAFile) {
  for (const bool givenAgain : {false, true}) {
    SCOPED_TRACE(givenAgain ? "data given again" : "no data given again");
    TempDir dir;
    const std::string text = FileWithData(givenAgain);
    const std::vector<TDiagnostic> expected = givenAgain ? kGivenAgain : std::vector<TDiagnostic>{};
    testing::WriteFile(dir / "in.hex", text);
    const TChecked named = Check(TRunFile::Named(dir / "in.hex"));
    EXPECT_EQ(named.diagnostics, expected);
    EXPECT_EQ(named.preads > 0, givenAgain);
    EXPECT_EQ(named.lseeks, 0u);

    // The caller has read a line of its own before the records.
    const std::string before = "# made by a script\n";
    testing::WriteFile(dir / "held.hex", before + text);
    const int fd = ::open((dir / "held.hex").c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::lseek(fd, static_cast<off_t>(before.size()), SEEK_SET),
              static_cast<off_t>(before.size()));
    const TChecked held = Check(TRunFile::Held(fd));
    ::close(fd);
    EXPECT_EQ(held.diagnostics, expected);
    EXPECT_EQ(held.preads > 0, givenAgain);
    EXPECT_EQ(held.lseeks, givenAgain ? 1u : 0u);  // where the descriptor stood, once

    std::unique_ptr<testing::TChildProcess> writer;
    const int pipeEnd = PipeOf(text, writer);
    ASSERT_GE(pipeEnd, 0) << (writer ? writer->Error() : "no pipe");
    const TChecked piped = Check(TRunFile::Held(pipeEnd));
    ::close(pipeEnd);
    EXPECT_TRUE(writer->Wait(std::chrono::seconds(30)).Exited(0));
    EXPECT_EQ(piped.diagnostics, expected);
    EXPECT_EQ(piped.preads, 0u);
  }
}

// Passes every call to the system; before the first positioned read, it
// changes the input as another program might meanwhile.
class ChangeBeforeReread final : public SystemCalls {
 public:
  explicit ChangeBeforeReread(std::function<void()> change) : change_(std::move(change)) {}

  int Open(const char* path, int flags, mode_t mode) override {
    return RealSystemCalls().Open(path, flags, mode);
  }
  ssize_t Read(int fd, void* buffer, std::size_t count) override {
    return RealSystemCalls().Read(fd, buffer, count);
  }
  ssize_t Pread(int fd, void* buffer, std::size_t count, std::int64_t offset) override {
    if (change_) std::exchange(change_, nullptr)();
    return RealSystemCalls().Pread(fd, buffer, count, offset);
  }
  std::int64_t Lseek(int fd, std::int64_t offset, int whence) override {
    return RealSystemCalls().Lseek(fd, offset, whence);
  }
  ssize_t Write(int fd, const void* buffer, std::size_t count) override {
    return RealSystemCalls().Write(fd, buffer, count);
  }
  int Close(int fd) override { return RealSystemCalls().Close(fd); }
  int Stat(const char* path, TFileStatus* status) override {
    return RealSystemCalls().Stat(path, status);
  }
  int Lstat(const char* path, TFileStatus* status) override {
    return RealSystemCalls().Lstat(path, status);
  }
  int Fstat(int fd, TFileStatus* status) override { return RealSystemCalls().Fstat(fd, status); }
  int Ftruncate(int fd, off_t length) override { return RealSystemCalls().Ftruncate(fd, length); }
  int Fcntl(int fd, int command, struct flock* lock) override {
    return RealSystemCalls().Fcntl(fd, command, lock);
  }
  int Unlink(const char* path) override { return RealSystemCalls().Unlink(path); }
  int Rename(const char* from, const char* to, unsigned flags) override {
    return RealSystemCalls().Rename(from, to, flags);
  }
  ssize_t Readlink(const char* path, char* buffer, std::size_t size) override {
    return RealSystemCalls().Readlink(path, buffer, size);
  }
  int Fchmod(int fd, mode_t mode) override { return RealSystemCalls().Fchmod(fd, mode); }
  int Fchown(int fd, uid_t owner, gid_t group) override {
    return RealSystemCalls().Fchown(fd, owner, group);
  }

 private:
  std::function<void()> change_;
};

// Writes `bytes` over the file at `offset`, in place.
void Overwrite(const std::string& path, off_t offset, const std::string& bytes) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::pwrite(fd, bytes.data(), bytes.size(), offset), static_cast<ssize_t>(bytes.size()));
  ::close(fd);
}

// Moves the file's modification time a second on: a change that a file
// system with coarse times might not show within the same tick.
void MoveModificationTime(const std::string& path) {
  struct stat st {};
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  const timespec times[2] = {st.st_atim, {st.st_mtim.tv_sec + 1, st.st_mtim.tv_nsec}};
  ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

// An input changed between the check of line 17 and its reading again: the
// record given again is not compared with whatever the file now holds, and
// the run says so, as an error of the check and a warning of a conversion
// in the data mode.
TEST(Reread, AnInputThatChangedMeanwhileIsNotTakenForTheRecordChecked) {
  const std::string text = FileWithData(true);
  const std::size_t line17 = 16 * (11 + 2 * 16 + 2);
  std::vector<std::uint8_t> other(16, 0x99);
  const std::string otherRecord = HexRecord(0, 0x100, other);
  const struct {
    const char* name;
    void (*change)(const std::string& path, std::size_t at, const std::string& record);
  } cases[] = {
      {"cut short before the record",
       [](const std::string& path, std::size_t at, const std::string&) {
         ASSERT_EQ(::truncate(path.c_str(), static_cast<off_t>(at + 5)), 0);
       }},
      {"grown at its end",
       [](const std::string& path, std::size_t, const std::string&) {
         const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
         ASSERT_EQ(::write(fd, "\r\n", 2), 2);
         ::close(fd);
       }},
      // Another record of the same shape with its checksum, in place: the
      // line alone cannot tell it from the one checked.
      {"the record rewritten in place",
       [](const std::string& path, std::size_t at, const std::string& record) {
         Overwrite(path, static_cast<off_t>(at), record);
         MoveModificationTime(path);
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const std::string path = dir / "in.hex";
    testing::WriteFile(path, text);
    ASSERT_EQ(text.substr(line17, 9), ":10010000");  // the premise: line 17 is there
    std::vector<TDiagnostic> seen;
    ChangeBeforeReread calls([&] { c.change(path, line17, otherRecord); });
    CheckHexFile(
        TRunFile::Named(path), [&](const TDiagnostic& d) { seen.push_back(d); }, calls);
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(
        seen.front(),
        E(202, 10, "data at 0x0100 cannot be compared: line 17 has changed since it was read"));

    // The conversion in the data mode keeps its output and warns.
    testing::WriteFile(path, text);
    std::vector<TDiagnostic> warned;
    ChangeBeforeReread again([&] { c.change(path, line17, otherRecord); });
    const TCheckTotals totals = ConvertHexFile(
        TRunFile::Named(path), TRunFile::Named(dir / "out.TXT"),
        {.diagnostics = [&](const TDiagnostic& d) { warned.push_back(d); }, .calls = &again});
    ASSERT_FALSE(warned.empty());
    EXPECT_EQ(
        warned.front(),
        W(202, 10, "data at 0x0100 cannot be compared: line 17 has changed since it was read"));
    EXPECT_EQ(totals.errors, 0u);
    EXPECT_TRUE(testing::Exists(dir / "out.TXT"));
  }
}

}  // namespace
}  // namespace vantrel
