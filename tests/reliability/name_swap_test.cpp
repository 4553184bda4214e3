// SPDX-License-Identifier: MIT
// Another process swaps the output's name with that of a file the run must
// refuse, over and over, while runs go on. Whatever name the run meets at
// whatever moment, the input and a read-only file are never changed: every
// refusal is decided on the file the run actually opened.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

#include "convert/conversion.h"
#include "convert/errors.h"
#include "tests/support/temp_dir.h"

namespace vantrel {
namespace {

using testing::TempDir;

// The bytes of the open file `fd`, whatever name it has by now.
std::string ContentOf(int fd) {
  std::string bytes;
  char block[4096];
  for (ssize_t n; (n = ::pread(fd, block, sizeof block, static_cast<off_t>(bytes.size()))) > 0;)
    bytes.append(block, static_cast<std::size_t>(n));
  return bytes;
}

constexpr const char* kRecords =
    ":020000040800F2\r\n"
    ":0300300002337A1E\r\n"
    ":00000001FF\r\n";

TEST(NameSwap, RefusalsHoldWhileTheOutputNameIsSwapped) {
  TempDir dir;
  const std::string input = dir / "prog.hex";
  const std::string locked = dir / "locked.TXT";
  testing::WriteFile(input, kRecords);
  testing::WriteFile(locked, "precious");
  ASSERT_EQ(::chmod(locked.c_str(), 0444), 0);
  // A second name for the input, so that a swap can put the input under the
  // output's name while the run opens the input by its own.
  const std::string inputAlias = dir / "alias.hex";
  ASSERT_EQ(::link(input.c_str(), inputAlias.c_str()), 0);

  const struct {
    const char* name;
    std::string output;
    std::string victim;  // the name swapped with the output's
    int refusal;
  } cases[] = {{"the input", dir / "a.TXT", inputAlias, 32},
               {"a read-only file", dir / "b.TXT", locked, 5}};
  // The swaps move names, so the two files are watched through descriptors.
  const int inputFd = ::open(input.c_str(), O_RDONLY | O_CLOEXEC);
  const int lockedFd = ::open(locked.c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(inputFd, 0);
  ASSERT_GE(lockedFd, 0);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string& output = c.output;
    testing::WriteFile(output, "old output");
    std::atomic<bool> stop{false};
    std::thread swapper([&] {
      while (!stop.load(std::memory_order_relaxed))
        ::renameat2(AT_FDCWD, output.c_str(), AT_FDCWD, c.victim.c_str(), RENAME_EXCHANGE);
    });
    int refused = 0, converted = 0, tries = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(3);
    for (; tries < 3000 && (refused == 0 || converted == 0 || tries < 300) &&
           std::chrono::steady_clock::now() < deadline;
         ++tries) {
      try {
        ConvertHexFile(TRunFile::Named(input), TRunFile::Named(output),
                       {.directiveText = "DB", .format = dfPrefixHex});
        ++converted;
      } catch (const EInOutError& e) {
        ASSERT_EQ(e.ErrorCode(), c.refusal) << e.Message();
        ++refused;
      }
    }
    stop = true;
    swapper.join();
    EXPECT_EQ(ContentOf(inputFd), kRecords) << "the input was changed";
    EXPECT_EQ(ContentOf(lockedFd), "precious") << "the read-only file was changed";
    // The premise: the swaps met the runs both ways.
    EXPECT_GT(refused, 0) << tries << " tries";
    EXPECT_GT(converted, 0) << tries << " tries";
  }
  ::close(inputFd);
  ::close(lockedFd);
}

// The same for a command's series: the name of the first input's output is
// swapped with a second name of the other input, and the other input is
// never written.
TEST(NameSwap, AnotherInputIsRefusedWhileTheOutputNameIsSwapped) {
  TempDir dir;
  const std::string first = dir / "first.hex";
  const std::string second = dir / "second.hex";
  const std::string secondAlias = dir / "alias.hex";
  const std::string output = dir / "first.TXT";
  testing::WriteFile(first, kRecords);
  testing::WriteFile(second, kRecords);
  ASSERT_EQ(::link(second.c_str(), secondAlias.c_str()), 0);
  testing::WriteFile(output, "old output");
  const int secondFd = ::open(second.c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(secondFd, 0);
  std::atomic<bool> stop{false};
  std::thread swapper([&] {
    while (!stop.load(std::memory_order_relaxed))
      ::renameat2(AT_FDCWD, output.c_str(), AT_FDCWD, secondAlias.c_str(), RENAME_EXCHANGE);
  });
  int refused = 0, converted = 0, tries = 0;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(3);
  for (; tries < 3000 && (refused == 0 || converted == 0 || tries < 300) &&
         std::chrono::steady_clock::now() < deadline;
       ++tries) {
    TConversionSeries series({TRunFile::Named(first), TRunFile::Named(second)}, {});
    try {
      series.Convert(0, TRunFile::Named(output), {});
      ++converted;
    } catch (const EInOutError& e) {
      ASSERT_EQ(e.Message(), kOutputIsAnotherInput);
      ++refused;
    }
  }
  stop = true;
  swapper.join();
  EXPECT_EQ(ContentOf(secondFd), kRecords) << "the other input was changed";
  EXPECT_GT(refused, 0) << tries << " tries";
  EXPECT_GT(converted, 0) << tries << " tries";
  ::close(secondFd);
}

}  // namespace
}  // namespace vantrel
