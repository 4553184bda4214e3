// SPDX-License-Identifier: MIT
#include "convert/conversion.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#ifdef _WIN32
#include <io.h>
#include <windows.h>
#else
#include <sys/resource.h>
#endif
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <utility>
#include <vector>

#include "convert/errors.h"
#include "convert/output/record_line.h"
#ifndef _WIN32
#include "tests/support/child_process.h"
#endif
#include "tests/support/platform.h"
#include "tests/support/temp_dir.h"

namespace vantrel {
namespace {

using testing::kNullDevice;
using testing::TempDir;

constexpr const char* kRecords =
    ":020000040800F2\r\n"
    ":0300300002337A1E\r\n"
    ":00000001FF\r\n";
constexpr const char* kStatements =
    " DB 0x08,0x00\r\n"
    " DB 0x02,0x33,0x7A\r\n";

class ConversionRun : public ::testing::Test {
 protected:
  // Converts `bytes` and returns the output file's bytes.
  std::string Convert(const std::string& bytes, std::string_view directive = "DB",
                      TDataFormat format = dfPrefixHex) {
    testing::WriteFile(input_, bytes);
    ConvertHexFile(TRunFile::Named(input_), TRunFile::Named(output_),
                   {.directiveText = std::string(directive), .format = format});
    return testing::ReadFile(output_);
  }

  TempDir dir_;
  const std::string input_ = dir_ / "prog.hex";
  const std::string output_ = dir_ / "prog.TXT";
};

#ifdef _WIN32
// On Windows a name may separate its folders with '\\': an output that
// replaces its name is made beside it in that folder, new or replacing.
TEST_F(ConversionRun, ReplacesAnOutputNamedWithBackslashes) {
  testing::WriteFile(input_, kRecords);
  std::string output = output_;
  std::replace(output.begin(), output.end(), '/', '\\');
  for (const char* before : {"", "an older output\r\n"}) {
    if (*before != '\0') testing::WriteFile(output_, before);
    ConvertHexFile(TRunFile::Named(input_), TRunFile::Named(output), {.discardOnFailure = true});
    EXPECT_EQ(testing::ReadFile(output_), kStatements) << before;
  }
}
#endif

TEST_F(ConversionRun, WritesOneStatementPerRecordWithData) {
  EXPECT_EQ(Convert(kRecords), kStatements);
  EXPECT_EQ(Convert(kRecords, "", dfSuffixHex), "  008h,000h\r\n  002h,033h,07Ah\r\n");
}

TEST_F(ConversionRun, LineRulesAsTheOutputShowsThem) {
  const std::string a = ":020000040800F2";
  const std::string b = ":0300300002337A1E";
  const std::string lineA = " DB 0x08,0x00\r\n";
  const std::string lineB = " DB 0x02,0x33,0x7A\r\n";
  const struct {
    const char* name;
    std::string input;
    std::string output;
  } cases[] = {
      {"empty input", "", ""},
      {"only the end-of-file record", ":00000001FF\r\n", ""},
      {"CR alone", a + "\r" + b + "\r", lineA + lineB},
      {"mixed line ends", a + "\r\n" + b + "\r", lineA + lineB},
      {"LF alone", a + "\n" + b + "\n" + a + "\n", lineA + lineB + lineA},
      {"CR LF, LF and CR mixed", a + "\r\n" + b + "\n" + a + "\r" + b,
       lineA + lineB + lineA + lineB},
      {"stray LF after CR LF", a + "\r\n\n" + b + "\r\n" + a, lineA + lineB + lineA},
      {"byte 26 first", "\x1A" + a + "\r\n", ""},
      {"byte 26 inside", a + "\r\n" + b + "\x1A\r\n" + a + "\r\n", lineA + lineB},
      {"last line without line end", a + "\r\n" + b, lineA + lineB},
      {"blank lines", "\r\n\r\n" + a + "\r\n\r\n\r\n" + b + "\r\n\r\n", lineA + lineB},
      {"comments and spaces", "; image\r\n " + a + "\r\n" + b + "\r\n", lineB},
      {"the rest of a long line is never a line",
       b + std::string(MaxInputLine - b.size(), '-') + a + "\r\n" + b + "\n", lineB + lineB},
  };
  for (const auto& c : cases)
    EXPECT_EQ(Convert(c.input), c.output) << c.name;
}

TEST_F(ConversionRun, ManyLinesGoThroughTheBuffersIntact) {
  std::string input, expected;
  for (int i = 0; i < 3000; ++i) {
    input += (i % 2 ? ":100000003E01D380C30001AA550FF0123456789AEE\r\n" : ":0300300002337A1E\n\r");
    expected += i % 2 ? " DB 0x3E,0x01,0xD3,0x80,0xC3,0x00,0x01,0xAA,0x55,0x0F,0xF0,0x12,0x34,0x56,"
                        "0x78,0x9A\r\n"
                      : " DB 0x02,0x33,0x7A\r\n";
  }
  // "\n\r" ends a line and then an empty one, which yields nothing.
  EXPECT_EQ(Convert(input), expected);
}

TEST_F(ConversionRun, ReplacesAnExistingOutputAndLeavesTheInputAlone) {
  testing::WriteFile(output_, std::string(10000, 'z'));
  EXPECT_EQ(Convert(kRecords), kStatements);
  EXPECT_EQ(testing::ReadFile(input_), kRecords);
}

#ifndef _WIN32
// Written as the command line writes it, an existing output is replaced by a
// new file with its permission bits: a reader that holds the old one open
// keeps what it held.
TEST_F(ConversionRun, ReplacingKeepsThePermissionsOfTheFileReplaced) {
  testing::WriteFile(input_, kRecords);
  for (const mode_t mode : {0600, 0640, 0664, 0700, 0755}) {
    SCOPED_TRACE(mode);
    testing::WriteFile(output_, "an older output\r\n");
    ASSERT_EQ(::chmod(output_.c_str(), mode), 0);
    const int reader = ::open(output_.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(reader, 0);
    struct stat before {};
    ASSERT_EQ(::fstat(reader, &before), 0);
    ConvertHexFile(TRunFile::Named(input_), TRunFile::Named(output_), {.discardOnFailure = true});
    struct stat after {};
    ASSERT_EQ(::stat(output_.c_str(), &after), 0);
    EXPECT_NE(after.st_ino, before.st_ino) << "written in place";
    EXPECT_EQ(after.st_mode & 07777, mode);
    EXPECT_EQ(testing::ReadFile(output_), kStatements);
    char held[64] = {};
    EXPECT_EQ(::pread(reader, held, sizeof held, 0), 17);
    EXPECT_EQ(std::string(held), "an older output\r\n");
    ::close(reader);
  }
}

// ... and, where the system lets it (root), its owner and group.
TEST_F(ConversionRun, ReplacingKeepsTheOwnerOfTheFileReplaced) {
  if (::geteuid() != 0) GTEST_SKIP() << "only root gives a file to another owner";
  testing::WriteFile(input_, kRecords);
  testing::WriteFile(output_, "an older output\r\n");
  ASSERT_EQ(::chown(output_.c_str(), 12345, 23456), 0);
  ConvertHexFile(TRunFile::Named(input_), TRunFile::Named(output_), {.discardOnFailure = true});
  struct stat after {};
  ASSERT_EQ(::stat(output_.c_str(), &after), 0);
  EXPECT_EQ(after.st_uid, 12345u);
  EXPECT_EQ(after.st_gid, 23456u);
  EXPECT_EQ(testing::ReadFile(output_), kStatements);
}
#endif

TEST_F(ConversionRun, WritesToACharacterDevice) {
  testing::WriteFile(input_, kRecords);
  EXPECT_NO_THROW(ConvertHexFile(TRunFile::Named(input_), TRunFile::Named(kNullDevice),
                                 {.directiveText = "DB", .format = dfPrefixHex}));
}

// What a refused or failed run raises and leaves behind.
class ConversionFailure : public ConversionRun {
 protected:
  void SetUp() override { testing::WriteFile(input_, kRecords); }

  // Runs and returns the error; fails the test when none is raised or a
  // descriptor is left open.
  EInOutError Fail(const std::string& input, const std::string& output) {
    const int descriptors = testing::OpenDescriptorCount();
    try {
      ConvertHexFile(TRunFile::Named(input), TRunFile::Named(output),
                     {.directiveText = "DB", .format = dfPrefixHex});
    } catch (const EInOutError& e) {
      EXPECT_EQ(testing::OpenDescriptorCount(), descriptors) << "a file was left open";
      EXPECT_EQ(testing::ReadFile(input_), kRecords) << "the input was changed";
      // Nothing stays pending: the next run on good files succeeds.
      EXPECT_EQ(Convert(kRecords), kStatements);
      return e;
    }
    ADD_FAILURE() << "no error for " << input << " -> " << output;
    return EInOutError(0, TFileSide::Input);
  }
};

TEST_F(ConversionFailure, MissingInputCreatesNoOutput) {
  const EInOutError e = Fail(dir_ / "missing.hex", dir_ / "never.TXT");
  EXPECT_EQ(e.ErrorCode(), 2);
  EXPECT_EQ(e.Message(), "File not found");
  EXPECT_FALSE(testing::Exists(dir_ / "never.TXT"));
}

TEST_F(ConversionFailure, MissingInputLeavesAnExistingOutputUnchanged) {
  testing::WriteFile(dir_ / "old.TXT", "keep me");
  EXPECT_EQ(Fail(dir_ / "missing.hex", dir_ / "old.TXT").ErrorCode(), 2);
  EXPECT_EQ(testing::ReadFile(dir_ / "old.TXT"), "keep me");
}

TEST_F(ConversionFailure, ErrorCodesAndMessages) {
  ::mkdir((dir_ / "folder").c_str(), 0755);
  const struct {
    const char* name;
    std::string input;
    std::string output;
    int code;
    const char* message;
  } cases[] = {
      {"input folder missing", dir_ / "nowhere/prog.hex", dir_ / "a.TXT", 3, "Invalid filename"},
      {"input under a file", input_ + "/prog.hex", dir_ / "a.TXT", 3, "Invalid filename"},
      {"input is a folder", dir_ / "folder", dir_ / "a.TXT", 5, "File access denied"},
      {"output folder missing", input_, dir_ / "nowhere/a.TXT", 3, "Invalid filename"},
      {"output under a file", input_, input_ + "/a.TXT", 3, "Invalid filename"},
      {"output is a folder", input_, dir_ / "folder", 5, "File access denied"},
#ifndef _WIN32  // no device that is always full
      {"disk full", input_, "/dev/full", 112, "I/O error 112"},
#endif
#ifndef _WIN32  // Windows gives its code as it is: Wine 2, Windows 206 or 3 by its path limit
      {"name too long", input_, dir_ / std::string(300, 'n'), 206, "I/O error 206"},
#endif
      {"NUL in a path", input_, dir_ / std::string("a\0b", 3), 123, "I/O error 123"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const EInOutError e = Fail(c.input, c.output);
    EXPECT_EQ(e.ErrorCode(), c.code);
    EXPECT_EQ(e.Message(), c.message);
  }
  EXPECT_FALSE(testing::Exists(dir_ / "a.TXT"));
}

TEST_F(ConversionFailure, ReadOnlyOutputIsNeverEmptiedEvenForRoot) {
  const std::string output = dir_ / "locked.TXT";
  testing::WriteFile(output, "precious");
  ASSERT_EQ(::chmod(output.c_str(), 0444), 0);
  const EInOutError e = Fail(input_, output);
  EXPECT_EQ(e.ErrorCode(), 5);
  EXPECT_EQ(e.Message(), "File access denied");
  EXPECT_EQ(testing::ReadFile(output), "precious");
}

TEST_F(ConversionFailure, OutputThatIsTheInputIsRefused) {
  std::vector<std::string> outputs = {input_, dir_ / "sub/../prog.hex"};
#ifndef _WIN32  // symbolic links need a privilege on Windows, and Wine makes none
  ASSERT_EQ(::symlink(input_.c_str(), (dir_ / "soft.hex").c_str()), 0);
  outputs.push_back(dir_ / "soft.hex");
#endif
  outputs.push_back(dir_ / "hard.hex");
  ASSERT_EQ(::link(input_.c_str(), (dir_ / "hard.hex").c_str()), 0);
  ::mkdir((dir_ / "sub").c_str(), 0755);
  for (const std::string& output : outputs) {
    SCOPED_TRACE(output);
    const EInOutError e = Fail(input_, output);
    EXPECT_EQ(e.ErrorCode(), 32);
    EXPECT_EQ(e.Message(), "Output file is the same as the input file");
  }
  // A read-only input named as its own output is refused for being the input.
  const std::string locked = dir_ / "locked.hex";
  testing::WriteFile(locked, kRecords);
  ASSERT_EQ(::chmod(locked.c_str(), 0444), 0);
  try {
    ConvertHexFile(TRunFile::Named(locked), TRunFile::Named(locked),
                   {.directiveText = "DB", .format = dfPrefixHex});
    ADD_FAILURE() << "no error";
  } catch (const EInOutError& e) {
    EXPECT_EQ(e.ErrorCode(), 32);
  }
  EXPECT_EQ(testing::ReadFile(locked), kRecords);
}

// A write lock on `path` as another run holds one while it writes, released
// when the object goes.
class TOtherRunsLock {
 public:
  explicit TOtherRunsLock(const std::string& path) {
#ifdef _WIN32
    handle_ = testing::LockAsARun(path);
#else
    fd_ = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
    struct flock lock {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    locked_ = fd_ >= 0 && ::fcntl(fd_, F_OFD_SETLK, &lock) == 0;
#endif
  }
  ~TOtherRunsLock() {
#ifdef _WIN32
    if (handle_ != INVALID_HANDLE_VALUE) ::CloseHandle(handle_);
#else
    if (fd_ >= 0) ::close(fd_);
#endif
  }
  TOtherRunsLock(const TOtherRunsLock&) = delete;
  TOtherRunsLock& operator=(const TOtherRunsLock&) = delete;

#ifdef _WIN32
  bool Held() const noexcept {
    return handle_ != INVALID_HANDLE_VALUE;
  }
#else
  bool Held() const noexcept {
    return locked_;
  }
#endif

 private:
#ifdef _WIN32
  HANDLE handle_ = INVALID_HANDLE_VALUE;
#else
  int fd_ = -1;
  bool locked_ = false;
#endif
};

// Another run writing the same output holds a write lock on it: this run is
// refused and the file stays as the other run leaves it.
TEST_F(ConversionFailure, OutputThatAnotherRunWritesIsRefused) {
  const std::string output = dir_ / "busy.TXT";
  testing::WriteFile(output, "the other run's output");
  const TOtherRunsLock other(output);
  ASSERT_TRUE(other.Held());
  const EInOutError e = Fail(input_, output);
  EXPECT_EQ(e.ErrorCode(), 32);
  EXPECT_EQ(e.Message(), "I/O error 32");
  EXPECT_EQ(testing::ReadFile(output), "the other run's output");
}

// Passes every call to the system and, at each write, asks from a
// description of its own whether another holder's write lock covers `path`.
class LockProbe final : public SystemCalls {
 public:
  explicit LockProbe(std::string path) : path_(std::move(path)) {}
  int Open(const char* path, int flags, mode_t mode) override {
    return RealSystemCalls().Open(path, flags, mode);
  }
  ssize_t Read(int fd, void* buffer, std::size_t count) override {
    return RealSystemCalls().Read(fd, buffer, count);
  }
  ssize_t Pread(int fd, void* buffer, std::size_t count, std::int64_t offset) override {
    return RealSystemCalls().Pread(fd, buffer, count, offset);
  }
  std::int64_t Lseek(int fd, std::int64_t offset, int whence) override {
    return RealSystemCalls().Lseek(fd, offset, whence);
  }
  ssize_t Write(int fd, const void* buffer, std::size_t count) override {
#ifdef _WIN32
    const HANDLE probe = testing::LockAsARun(path_);
    ++writes;
    if (probe == INVALID_HANDLE_VALUE) ++lockedWrites;
    if (probe != INVALID_HANDLE_VALUE) ::CloseHandle(probe);
#else
    const int probe = ::open(path_.c_str(), O_RDONLY | O_CLOEXEC);
    struct flock lock {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    if (probe >= 0 && ::fcntl(probe, F_OFD_GETLK, &lock) == 0) {
      ++writes;
      if (lock.l_type == F_WRLCK) ++lockedWrites;
    }
    if (probe >= 0) ::close(probe);
#endif
    return RealSystemCalls().Write(fd, buffer, count);
  }
  int Close(int fd) override {
    return RealSystemCalls().Close(fd);
  }
  int Stat(const char* path, TFileStatus* status) override {
    return RealSystemCalls().Stat(path, status);
  }
  int Lstat(const char* path, TFileStatus* status) override {
    return RealSystemCalls().Lstat(path, status);
  }
  int Fstat(int fd, TFileStatus* status) override {
    return RealSystemCalls().Fstat(fd, status);
  }
  int Ftruncate(int fd, off_t length) override {
    return RealSystemCalls().Ftruncate(fd, length);
  }
  int Fcntl(int fd, int command, struct flock* lock) override {
    return RealSystemCalls().Fcntl(fd, command, lock);
  }
  int Unlink(const char* path) override {
    return RealSystemCalls().Unlink(path);
  }
  int Rename(const char* from, const char* to, unsigned flags) override {
    return RealSystemCalls().Rename(from, to, flags);
  }
  ssize_t Readlink(const char* path, char* buffer, std::size_t size) override {
    return RealSystemCalls().Readlink(path, buffer, size);
  }
  int Fchmod(int fd, mode_t mode) override {
    return RealSystemCalls().Fchmod(fd, mode);
  }
  int Fchown(int fd, uid_t owner, gid_t group) override {
    return RealSystemCalls().Fchown(fd, owner, group);
  }

  int writes = 0;
  int lockedWrites = 0;

 private:
  std::string path_;
};

TEST_F(ConversionRun, HoldsTheOutputLockedWhileWritingAndReleasesIt) {
  std::string records;
  for (int i = 0; i < 40; ++i)
    records += ":100000003E01D380C30001AA550FF0123456789AEE\n";
  testing::WriteFile(input_, records);
  LockProbe probe(output_);
  ConvertHexFile(TRunFile::Named(input_), TRunFile::Named(output_),
                 {.directiveText = "DB", .format = dfPrefixHex, .calls = &probe});
  EXPECT_GT(probe.writes, 10);
  EXPECT_EQ(probe.lockedWrites, probe.writes);
  // Released with the file: another run can lock it now.
  EXPECT_TRUE(TOtherRunsLock(output_).Held());
}

// Standard output redirected to a file is locked as a named output is, for
// as long as the run writes it, and stays open afterwards.
TEST_F(ConversionRun, HoldsAHeldRegularOutputLockedWhileWritingAndReleasesIt) {
  std::string records;
  for (int i = 0; i < 40; ++i)
    records += ":100000003E01D380C30001AA550FF0123456789AEE\n";
  testing::WriteFile(input_, records);
  const int held = ::open(output_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  ASSERT_GE(held, 0);
  LockProbe probe(output_);
  ConvertHexFile(TRunFile::Named(input_), TRunFile::Held(held),
                 {.directiveText = "DB", .format = dfPrefixHex, .calls = &probe});
  EXPECT_GT(probe.writes, 10);
  EXPECT_EQ(probe.lockedWrites, probe.writes);
#ifdef _WIN32
  EXPECT_NE(::_get_osfhandle(held), -1) << "the held descriptor was closed";
#else
  EXPECT_EQ(::fcntl(held, F_GETFD), FD_CLOEXEC) << "the held descriptor was closed";
#endif
  EXPECT_TRUE(TOtherRunsLock(output_).Held()) << "the lock was kept";
  ::close(held);
}

TEST_F(ConversionFailure, HeldOutputThatAnotherRunWritesIsRefused) {
  const std::string output = dir_ / "busy.TXT";
  testing::WriteFile(output, "the other run's output");
  const TOtherRunsLock other(output);
  ASSERT_TRUE(other.Held());
  const int held = ::open(output.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
  ASSERT_GE(held, 0);
  try {
    ConvertHexFile(TRunFile::Named(input_), TRunFile::Held(held),
                   {.directiveText = "DB", .format = dfPrefixHex});
    ADD_FAILURE() << "no error";
  } catch (const EInOutError& e) {
    EXPECT_EQ(e.ErrorCode(), 32);
    EXPECT_EQ(e.Message(), "I/O error 32");
  }
  EXPECT_EQ(testing::ReadFile(output), "the other run's output");
  ::close(held);
}

// Where neither file is a regular one, sharing a file is no refusal.
TEST_F(ConversionRun, ADeviceMayBeInputAndOutput) {
  EXPECT_NO_THROW(ConvertHexFile(TRunFile::Named(kNullDevice), TRunFile::Named(kNullDevice),
                                 {.directiveText = "DB", .format = dfPrefixHex}));
}

TEST_F(ConversionFailure, DeniedInputWithoutRoot) {
#ifdef _WIN32
  GTEST_SKIP() << "a file that may not be read needs an access list; chmod only sets the "
                  "read-only attribute";
#else
  const std::string locked = dir_ / "locked.hex";
  testing::WriteFile(locked, kRecords);
  ASSERT_EQ(::chmod(locked.c_str(), 0), 0);
  // Root reads any file: the run is made by a child, which a suite run as
  // root makes nobody's, with the folder and the good input given to nobody
  // and the locked file left to root. Its exit status is the error's code.
  testing::TChildSetup setup{.out = testing::TStream::Inherited(),
                             .err = testing::TStream::Inherited()};
  if (::geteuid() == 0) {
    setup.user = testing::UnprivilegedUser();
    ASSERT_TRUE(setup.user) << "no account nobody to run the child as";
    for (const std::string& given : {dir_.path(), input_})
      ASSERT_EQ(::chown(given.c_str(), setup.user->uid, setup.user->gid), 0) << given;
  }
  testing::TChildProcess child(std::move(setup), [&] {
    const int code = Fail(locked, dir_ / "a.TXT").ErrorCode();
    return HasFailure() ? 200 : code;
  });
  ASSERT_TRUE(child.Start()) << child.Error();
  const testing::TExit exit = child.Wait(std::chrono::minutes(1));
  EXPECT_TRUE(exit.Exited(5)) << exit.Describe() << " (200: a check in the child failed, above)";
  EXPECT_FALSE(testing::Exists(dir_ / "a.TXT"));
#endif
}

#ifndef _WIN32
// Holds every descriptor but `spare` free ones under a lowered limit, so the
// run meets EMFILE where a user with too many open files would.
class DescriptorsExhausted {
 public:
  explicit DescriptorsExhausted(int spare) {
    ::getrlimit(RLIMIT_NOFILE, &saved_);
    rlimit low = saved_;
    low.rlim_cur = 256;
    ::setrlimit(RLIMIT_NOFILE, &low);
    for (int fd; (fd = ::open("/dev/null", O_RDONLY)) >= 0;)
      held_.push_back(fd);
    for (int i = 0; i < spare && !held_.empty(); ++i) {
      ::close(held_.back());
      held_.pop_back();
    }
  }
  ~DescriptorsExhausted() {
    for (int fd : held_)
      ::close(fd);
    ::setrlimit(RLIMIT_NOFILE, &saved_);
  }

 private:
  rlimit saved_{};
  std::vector<int> held_;
};

#endif

TEST_F(ConversionFailure, NoDescriptorsLeft) {
#ifdef _WIN32
  GTEST_SKIP() << "Windows has no limit on open handles (setrlimit RLIMIT_NOFILE) to lower";
#else
  for (int spare : {0, 1}) {  // the input cannot be opened; the output cannot be created
    SCOPED_TRACE(spare);
    int code = 0;
    {
      DescriptorsExhausted exhausted(spare);
      try {
        ConvertHexFile(TRunFile::Named(input_), TRunFile::Named(dir_ / "a.TXT"),
                       {.directiveText = "DB", .format = dfPrefixHex});
      } catch (const EInOutError& e) {
        code = e.ErrorCode();
        EXPECT_EQ(e.Message(), "Too many open files");
      }
    }
    EXPECT_EQ(code, 4);
    EXPECT_FALSE(testing::Exists(dir_ / "a.TXT"));
    // The input opened with the one spare descriptor was released again.
    EXPECT_EQ(Convert(kRecords), kStatements);
  }
#endif
}

TEST(SuggestOutputName, DropsThreeCharactersAndAppendsTxt) {
  const struct {
    std::string input;
    std::string output;
  } cases[] = {
      {"prog.hex", "prog.TXT"},
      {"prog.ihex", "prog.iTXT"},
      {"prog", "pTXT"},
      {"abc", "TXT"},
      {"ab", "TXT"},
      {"", "TXT"},
      {"/home/dev/fw/blink.HEX", "/home/dev/fw/blink.TXT"},
      {"/a/b.c/", "/a/b.c/.TXT"},
      // Never outside the input's folder.
      {"sub/a", "sub/a.TXT"},
      {"sub/ab", "sub/ab.TXT"},
      {"sub/abc", "sub/TXT"},
      {"/x", "/x.TXT"},
      {"a/b/c.hex", "a/b/c.TXT"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(SuggestOutputName(c.input), c.output) << c.input;
}

// On Windows a backslash and a drive's colon end a folder as '/' does; on
// POSIX they are bytes of a name like any other.
TEST(SuggestOutputName, WindowsFolderEnds) {
  const struct {
    std::string input;
    std::string windows;
    std::string posix;
  } cases[] = {
      {"fw\\ab", "fw\\ab.TXT", "fwTXT"},
      {"fw\\abc", "fw\\TXT", "fw\\TXT"},
      {"C:\\fw\\blink.hex", "C:\\fw\\blink.TXT", "C:\\fw\\blink.TXT"},
      {"C:ab", "C:ab.TXT", "CTXT"},
      {"C:a", "C:a.TXT", "TXT"},
      {"C:abc", "C:TXT", "C:TXT"},
      {"C:prog.hex", "C:prog.TXT", "C:prog.TXT"},
      {"\\\\server\\share\\x", "\\\\server\\share\\x.TXT", "\\\\server\\sharTXT"},
      {"a\\b/c", "a\\b/c.TXT", "a\\b/c.TXT"},
      {"a/b\\c", "a/b\\c.TXT", "a/TXT"},
  };
  for (const auto& c : cases) {
#ifdef _WIN32
    EXPECT_EQ(SuggestOutputName(c.input), c.windows) << c.input;
#else
    EXPECT_EQ(SuggestOutputName(c.input), c.posix) << c.input;
#endif
  }
}

}  // namespace
}  // namespace vantrel
