// SPDX-License-Identifier: MIT
// The helper that starts every child of the tests: what a child gets (streams,
// folder, environment, signal dispositions, user), how it ends, and how a
// start that cannot be made is told.
#include "tests/support/child_process.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>

#include "tests/support/temp_dir.h"

namespace vantrel::testing {
namespace {

// Starts real children, mostly small commands, and judges from their own output and exit what they
// were given and how they ended. RunToEnd serves where only the finished run matters: output,
// start error and TExit come back together. Where a test must act on a child midway, see a start
// fail or run a function in place of a program, it builds a TChildProcess, calls Start and then
// reads, signals or waits. State changed in the test process is put back before the run's result
// is asserted, since a failing ASSERT leaves the test at once.
TEST(ChildProcess, GetsTheStreamsFolderAndEnvironmentItIsGiven) {
  TempDir dir;
  WriteFile(dir / "in.txt", "from the file\n");
  ::setenv("VANTREL_CHILD_KEPT", "kept", 1);
  ::setenv("VANTREL_CHILD_REMOVED", "there", 1);
  // The shell's ${NAME-removed} gives "removed" only for a variable that is unset, not for an
  // empty one, so the output proves that std::nullopt takes the variable out of the inherited
  // environment.
  const TChildRun run = RunToEnd({
      .argv = {"sh", "-c",
               "pwd; echo \"$VANTREL_CHILD_KEPT ${VANTREL_CHILD_REMOVED-removed} "
               "$VANTREL_CHILD_SET\"; cat; echo to-err >&2"},
      .folder = dir.path(),
      .environment = {{"VANTREL_CHILD_REMOVED", std::nullopt}, {"VANTREL_CHILD_SET", "set"}},
      .in = TStream::ReadFrom(dir / "in.txt"),
  });
  ::unsetenv("VANTREL_CHILD_KEPT");
  ::unsetenv("VANTREL_CHILD_REMOVED");
  ASSERT_EQ(run.error, "");
  EXPECT_TRUE(run.exit.Exited(0)) << run.exit.Describe();
  EXPECT_EQ(run.out, dir.path() + "\nkept removed set\nfrom the file\n");
  EXPECT_EQ(run.err, "to-err\n");

  // Standard error after standard output, into one file; no input at all.
  const TChildRun merged = RunToEnd({.argv = {"sh", "-c", "echo out; echo err >&2; cat"},
                                     .out = TStream::WriteTo(dir / "both.txt"),
                                     .err = TStream::StandardOutput()});
  // cat copies its input until the end, so an exit with 0 also shows that a child given no input
  // meets end of file instead of waiting.
  EXPECT_TRUE(merged.exit.Exited(0)) << merged.exit.Describe();
  EXPECT_EQ(ReadFile(dir / "both.txt"), "out\nerr\n");
}

// The ignored and blocked signals of a process, from /proc/PID/status.
std::uint64_t SignalMask(const std::string& status, const std::string& field) {
  // The leading newline ties the field to the start of a line. The value starts after the newline,
  // the name, the colon and the tab: for "SigIgn" that is 6 + 3 = 9 characters on, followed by 16
  // hex digits.
  const std::size_t at = status.find("\n" + field + ":\t");
  // A missing field gives all ones, which fails both checks below; zero would pass for "nothing
  // blocked".
  return at == std::string::npos
             ? ~0ULL
             : std::stoull(status.substr(at + field.size() + 3, 16), nullptr, 16);
}

TEST(ChildProcess, StartsWithTheTestsIgnoredSignalsAtTheirDefaultAndNoneBlocked) {
  // The masks keep signal n in bit n - 1: SIGHUP, number 1, is 0x1.
  const auto bit = [](int signal) { return 1ULL << (signal - 1); };
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  struct sigaction pipe {};
  struct sigaction file {};
  // An ignored signal stays ignored across fork and exec, unlike one with a handler, so a child
  // would inherit these two unless the helper resets them. The old actions are kept to be restored
  // after the run.
  ASSERT_EQ(::sigaction(SIGPIPE, &ignore, &pipe), 0);
  ASSERT_EQ(::sigaction(SIGXFSZ, &ignore, &file), 0);
  sigset_t blocked, before;
  sigemptyset(&blocked);
  sigaddset(&blocked, SIGUSR1);
  // The mask of blocked signals is inherited through fork and exec as well.
  ASSERT_EQ(::sigprocmask(SIG_BLOCK, &blocked, &before), 0);
  // cat reads its own /proc entry, so the masks are those of the started program, not of the test.
  const TChildRun run =
      RunToEnd({.argv = {"cat", "/proc/self/status"}, .ignoredSignals = {SIGHUP}});
  ::sigprocmask(SIG_SETMASK, &before, nullptr);
  ::sigaction(SIGPIPE, &pipe, nullptr);
  ::sigaction(SIGXFSZ, &file, nullptr);
  ASSERT_TRUE(run.exit.Exited(0)) << run.error << run.exit.Describe();
  const std::uint64_t ignored = SignalMask(run.out, "SigIgn");
  // Only these three bits are compared, as whoever started the tests may have had other signals
  // ignored. SIGHUP must remain, because the setup asks for it.
  EXPECT_EQ(ignored & (bit(SIGPIPE) | bit(SIGXFSZ) | bit(SIGHUP)), bit(SIGHUP)) << run.out;
  EXPECT_EQ(SignalMask(run.out, "SigBlk"), 0U) << run.out;
}

TEST(ChildProcess, TellsWhyAStartFailed) {
  // Each message names the step that failed, so a case that fails for another reason than its own
  // does not pass.
  const struct {
    const char* name;
    TChildSetup setup;
    const char* said;
  } cases[] = {
      {"a program that does not exist", {.argv = {"/nonexistent/program"}}, "execve: No such file"},
      {"a name not on PATH", {.argv = {"no-such-program-anywhere"}}, "is not on PATH"},
      {"a folder that does not exist",
       {.argv = {"true"}, .folder = "/nonexistent/folder"},
       "chdir: No such file"},
      {"an input that does not exist",
       {.argv = {"true"}, .in = TStream::ReadFrom("/nonexistent/input")},
       "standard input: No such file"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TChildProcess child(c.setup);
    EXPECT_FALSE(child.Start());
    // Only a part of the message is looked for, which leaves room for the path and the rest of the
    // system's text around it.
    EXPECT_NE(child.Error().find(c.said), std::string::npos) << child.Error();
    EXPECT_FALSE(child.Running());
  }
}

TEST(ChildProcess, EndsByItsExitOrSignalOrIsKilledAtItsDeadline) {
  EXPECT_TRUE(RunToEnd({.argv = {"sh", "-c", "exit 7"}}).exit.Exited(7));
  // $$ is the shell's own process number: the shell ends itself by the signal and never reaches an
  // exit status, hence the -1 below.
  const TExit killed = RunToEnd({.argv = {"sh", "-c", "kill -TERM $$"}}).exit;
  EXPECT_EQ(killed.signal, SIGTERM);
  EXPECT_EQ(killed.status, -1);

  const auto start = std::chrono::steady_clock::now();
  const TExit late = RunToEnd({.argv = {"sleep", "30"}}, std::chrono::milliseconds(200)).exit;
  EXPECT_TRUE(late.timedOut);
  EXPECT_EQ(late.signal, SIGKILL);
  // The bound lies well above the 200 ms deadline, for slow machines, and below the 30 s of the
  // sleep, so it fails if the child was waited out.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));

  // Signalled while it runs, read while it runs.
  TChildProcess child({.argv = {"sh", "-c", "echo ready; exec sleep 30"}});
  ASSERT_TRUE(child.Start()) << child.Error();
  // Waiting for the first output makes sure the command is running before it is signalled. The
  // test of Running ends the loop if the child dies without a word.
  while (child.Running() && child.Out().empty())
    child.Read(std::chrono::milliseconds(50));
  EXPECT_EQ(child.Out(), "ready\n");
  child.Signal(SIGINT);
  EXPECT_EQ(child.Wait(std::chrono::seconds(10)).signal, SIGINT);
}

TEST(ChildProcess, RunsAFunctionAndExitsWithItsResult) {
  TempDir dir;
  // With a function there is no argv; the value it returns becomes the exit status.
  TChildProcess child({.out = TStream::WriteTo(dir / "out")}, [] {
    std::fputs("written by the function\n", stdout);  // flushed before the child ends
    return 42;
  });
  ASSERT_TRUE(child.Start()) << child.Error();
  EXPECT_TRUE(child.Wait(std::chrono::seconds(10)).Exited(42));
  EXPECT_EQ(ReadFile(dir / "out"), "written by the function\n");
}

TEST(ChildProcess, RunsAsTheUserItIsGiven) {
  // Changing to another user needs privileges, so an ordinary run skips this test instead of
  // failing it.
  if (::geteuid() != 0) GTEST_SKIP() << "only root can run a child as another user";
  const std::optional<TUser> nobody = UnprivilegedUser();
  ASSERT_TRUE(nobody) << "no account nobody";
  const TChildRun run = RunToEnd({.argv = {"id", "-u"}, .user = nobody});
  EXPECT_TRUE(run.exit.Exited(0)) << run.error << run.exit.Describe();
  EXPECT_EQ(run.out, std::to_string(nobody->uid) + "\n");
  // A function child changes user without an exec, so it checks itself from inside and reports
  // through its exit status. getgroups with size 0 only counts the supplementary groups; 0 means
  // that none of root's were kept.
  TChildProcess function({.user = nobody}, [&nobody] {
    return ::geteuid() == nobody->uid && ::getegid() == nobody->gid && ::getgroups(0, nullptr) == 0
               ? 0
               : 1;
  });
  ASSERT_TRUE(function.Start()) << function.Error();
  EXPECT_TRUE(function.Wait(std::chrono::seconds(10)).Exited(0));
}

}  // namespace
}  // namespace vantrel::testing
