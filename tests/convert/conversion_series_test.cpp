// SPDX-License-Identifier: MIT
// A command's conversions as one series: no output replaces another input or
// the output of an earlier conversion, whether it is named or held (standard
// output), and only regular files are told apart.
#include <fcntl.h>
#include <gtest/gtest.h>
#ifndef _WIN32
#include <sys/socket.h>
#endif
#include <unistd.h>

#include <string>
#include <vector>

#include "convert/conversion.h"
#include "convert/errors.h"
#include "tests/support/platform.h"
#include "tests/support/temp_dir.h"

namespace vantrel {
namespace {

using testing::ReadFile;
using testing::TempDir;
using testing::WriteFile;

constexpr const char* kA = ":020000040800F2\r\n:0300300002337A1E\r\n:00000001FF\r\n";
constexpr const char* kAOut = " DB 0x08,0x00\r\n DB 0x02,0x33,0x7A\r\n";
constexpr const char* kB = ":020000001122CB\r\n:00000001FF\r\n";
constexpr const char* kBOut = " DB 0x11,0x22\r\n";

class Series : public ::testing::Test {
 protected:
  void SetUp() override {
    WriteFile(a_, kA);
    WriteFile(b_, kB);
  }
  void TearDown() override {
    for (const int fd : held_)
      ::close(fd);
  }

  // A descriptor on `path` that the test holds, as a shell holds standard
  // output.
  int Hold(const std::string& path, int flags) {
    const int fd = ::open(path.c_str(), flags | O_CLOEXEC, 0644);
    EXPECT_GE(fd, 0) << path;
    held_.push_back(fd);
    return fd;
  }

  // Converts input `i` of `series` into `output`: "" when it converted, else
  // the message of the refusal or failure.
  static std::string Convert(TConversionSeries& series, std::size_t i, const TRunFile& output) {
    try {
      series.Convert(i, output, {});
      return "";
    } catch (const EInOutError& e) {
      return e.Message();
    }
  }

  TempDir dir_;
  const std::string a_ = dir_ / "a.hex";
  const std::string b_ = dir_ / "b.hex";
  const std::string out_ = dir_ / "out.TXT";
  std::vector<int> held_;
};

TEST_F(Series, RefusesAnOutputThatIsAnotherInputBeforeOrAfterItsTurn) {
  ASSERT_EQ(::link(b_.c_str(), (dir_ / "b-link.TXT").c_str()), 0);
  TConversionSeries series({TRunFile::Named(a_), TRunFile::Named(b_)}, {});
  EXPECT_EQ(Convert(series, 0, TRunFile::Named(dir_ / "b-link.TXT")), kOutputIsAnotherInput);
  EXPECT_EQ(Convert(series, 1, TRunFile::Named(dir_ / "./a.hex")), kOutputIsAnotherInput);
  EXPECT_EQ(ReadFile(a_), kA);
  EXPECT_EQ(ReadFile(b_), kB);
}

TEST_F(Series, RefusesTheOutputOfAnEarlierConversionThatSucceeded) {
  TConversionSeries series({TRunFile::Named(a_), TRunFile::Named(b_)}, {});
  EXPECT_EQ(Convert(series, 0, TRunFile::Named(out_)), "");
  EXPECT_EQ(Convert(series, 1, TRunFile::Named(dir_ / "./out.TXT")), kOutputOfAnEarlierInput);
  EXPECT_EQ(ReadFile(out_), kAOut);

  // A conversion that failed wrote nothing that a later one must keep.
  TConversionSeries failing({TRunFile::Named(dir_ / "missing.hex"), TRunFile::Named(b_)}, {});
  EXPECT_EQ(Convert(failing, 0, TRunFile::Named(dir_ / "next.TXT")), "File not found");
  EXPECT_EQ(Convert(failing, 1, TRunFile::Named(dir_ / "next.TXT")), "");
  EXPECT_EQ(ReadFile(dir_ / "next.TXT"), kBOut);
}

// A held output on a regular file (standard output redirected to a file) is
// known by its descriptor, whichever name the file has.
TEST_F(Series, HeldOutputIsOneOfTheOutputs) {
  {
    SCOPED_TRACE("held output appending to another input");
    TConversionSeries series({TRunFile::Named(a_), TRunFile::Named(b_)}, {});
    EXPECT_EQ(Convert(series, 0, TRunFile::Held(Hold(b_, O_WRONLY | O_APPEND))),
              kOutputIsAnotherInput);
    EXPECT_EQ(ReadFile(b_), kB);
  }
  {
    SCOPED_TRACE("held output, then the same file by name");
    TConversionSeries series({TRunFile::Named(a_), TRunFile::Named(b_)}, {});
    EXPECT_EQ(Convert(series, 0, TRunFile::Held(Hold(out_, O_WRONLY | O_CREAT | O_TRUNC))), "");
    EXPECT_EQ(Convert(series, 1, TRunFile::Named(out_)), kOutputOfAnEarlierInput);
    EXPECT_EQ(ReadFile(out_), kAOut);
  }
  {
    SCOPED_TRACE("the file by name, then held");
    TConversionSeries series({TRunFile::Named(a_), TRunFile::Named(b_)}, {});
    EXPECT_EQ(Convert(series, 0, TRunFile::Named(out_)), "");
    EXPECT_EQ(Convert(series, 1, TRunFile::Held(Hold(out_, O_WRONLY | O_APPEND))),
              kOutputOfAnEarlierInput);
    EXPECT_EQ(ReadFile(out_), kAOut);
  }
  {
    SCOPED_TRACE("a held input is an input as much as a named one");
    TConversionSeries series({TRunFile::Held(Hold(a_, O_RDONLY)), TRunFile::Named(b_)}, {});
    EXPECT_EQ(Convert(series, 1, TRunFile::Named(a_)), kOutputIsAnotherInput);
    EXPECT_EQ(ReadFile(a_), kA);
  }
}

// Two names of a device, or one socket both ways, lose nothing to each other.
TEST_F(Series, TellsApartRegularFilesOnly) {
  using testing::kNullDevice;
  TConversionSeries devices({TRunFile::Named(kNullDevice), TRunFile::Named(kNullDevice)}, {});
  EXPECT_EQ(Convert(devices, 0, TRunFile::Named(kNullDevice)), "");
  EXPECT_EQ(Convert(devices, 1, TRunFile::Held(Hold(kNullDevice, O_WRONLY))), "");
#ifndef _WIN32  // Windows has sockets of its own kind only, and no socketpair

  int ends[2];
  ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends), 0);
  held_.insert(held_.end(), {ends[0], ends[1]});
  ASSERT_EQ(::write(ends[0], kA, std::char_traits<char>::length(kA)),
            static_cast<ssize_t>(std::char_traits<char>::length(kA)));
  ASSERT_EQ(::shutdown(ends[0], SHUT_WR), 0);
  TConversionSeries socket({TRunFile::Held(ends[1]), TRunFile::Named(b_)}, {});
  EXPECT_EQ(Convert(socket, 0, TRunFile::Held(ends[1])), "");
  char back[256] = {};
  EXPECT_EQ(std::string(back, static_cast<std::size_t>(::read(ends[0], back, sizeof back))), kAOut);
#endif
}

}  // namespace
}  // namespace vantrel
