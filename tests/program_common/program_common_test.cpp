// SPDX-License-Identifier: MIT
// The writing of --help and --version: a text too big for a pipe's buffer
// arrives whole, and a standard output that cannot take it gives the error
// instead of ending the program, with SIGPIPE's action as it was before.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <string>

#include "app/program_common/command_line.h"
#include "tests/support/child_process.h"

namespace vantrel {
namespace {

using testing::TChildProcess;
using testing::TExit;
using testing::TStream;

// What standard output is in the child.
enum class TTarget { Pipe, ClosedPipe, FullDevice };

struct TWriteCase {
  const char* name;
  TTarget target;
  bool pipeSignalCaught;  // SIGPIPE has a handler of the child's before the write
  int error;              // what WriteToStandardOutput returns
};

void PrintTo(const TWriteCase& c, std::ostream* os) {
  *os << c.name;
}

// Exit statuses of the child that are no error code.
constexpr int kActionChanged = 200;
constexpr int kNoAction = 201;

void CountPipeSignal(int) {}

class StandardOutputWrite : public ::testing::TestWithParam<TWriteCase> {};

TEST_P(StandardOutputWrite, GivesTheErrorAndPutsBackThePipeSignal) {
  const TWriteCase& c = GetParam();
  // Four times a pipe's default buffer: the reader takes it in several reads.
  std::string text;
  for (int i = 0; text.size() < 256 * 1024; ++i)
    text += "line " + std::to_string(i) + "\n";
  int ends[2] = {-1, -1};
  TStream out = TStream::Captured();
  if (c.target == TTarget::ClosedPipe) {
    ASSERT_EQ(::pipe2(ends, O_CLOEXEC), 0);
    ::close(ends[0]);  // nobody will ever read
    out = TStream::Descriptor(ends[1]);
  } else if (c.target == TTarget::FullDevice) {
    out = TStream::WriteTo("/dev/full", O_WRONLY);
  }
  TChildProcess child({.out = out}, [&] {
    if (c.pipeSignalCaught) {
      struct sigaction caught {};
      caught.sa_handler = CountPipeSignal;
      sigemptyset(&caught.sa_mask);
      if (sigaction(SIGPIPE, &caught, nullptr) != 0) return kNoAction;
    }
    struct sigaction before {};
    struct sigaction after {};
    if (sigaction(SIGPIPE, nullptr, &before) != 0) return kNoAction;
    const int error = WriteToStandardOutput(text);
    if (sigaction(SIGPIPE, nullptr, &after) != 0) return kNoAction;
    return after.sa_handler == before.sa_handler ? error : kActionChanged;
  });
  const bool started = child.Start();
  if (ends[1] >= 0) ::close(ends[1]);
  ASSERT_TRUE(started) << child.Error();
  const TExit exit = child.Wait(std::chrono::seconds(60));
  EXPECT_TRUE(exit.Exited(c.error)) << exit.Describe();
  if (c.target == TTarget::Pipe) {
    EXPECT_EQ(child.Out(), text);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Targets, StandardOutputWrite,
    ::testing::Values(TWriteCase{"PipeGetsTheWholeText", TTarget::Pipe, false, 0},
                      TWriteCase{"ClosedPipeAtTheDefaultAction", TTarget::ClosedPipe, false, EPIPE},
                      TWriteCase{"ClosedPipeWithAHandler", TTarget::ClosedPipe, true, EPIPE},
                      TWriteCase{"FullDevice", TTarget::FullDevice, false, ENOSPC}),
    [](const auto& test) { return std::string(test.param.name); });

}  // namespace
}  // namespace vantrel
