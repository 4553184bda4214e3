// SPDX-License-Identifier: MIT
// Starts the child processes of the tests: a program (fork and execve) or a
// function of the test itself (fork alone), with its standard streams, working
// folder, environment, signal dispositions, resource limits and user as the
// test sets them in a TChildSetup, and nothing inherited by chance: every
// signal ignored in the test is at its default in the child (but those of
// ignoredSignals), no signal is blocked, and standard input is /dev/null
// unless the test gives another.
//
// Start() fails, with Error() telling which step and why, when the program
// cannot be found or any step in the child before the program runs fails; the
// child has then ended. A started child is watched by Running(), read from
// while it runs by Read() (the streams it writes into pipes of the test's:
// TStream::Captured), signalled by Signal() and waited for by Wait(), which
// kills it (SIGKILL) when it outlives its time. The destructor kills and reaps
// a child that still runs. A function child may only be started from a test
// program of one thread; its result is its exit status.
#ifndef VANTREL_TESTS_SUPPORT_CHILD_PROCESS_H_
#define VANTREL_TESTS_SUPPORT_CHILD_PROCESS_H_

#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/types.h>

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vantrel::testing {

// What one of the child's standard streams is.
struct TStream {
  enum class TKind {
    Inherited,       // the test's own
    Null,            // /dev/null
    File,            // `path`, opened with `flags` (and mode 0644 when created)
    Descriptor,      // the test's descriptor `fd`, which stays the test's
    Captured,        // a pipe that the test reads: Out() and Err()
    StandardOutput,  // for standard error: where standard output goes (2>&1)
  };
  TKind kind = TKind::Null;
  std::string path{};
  int flags = 0;
  int fd = -1;

  static TStream Inherited() { return {TKind::Inherited}; }
  static TStream Null() { return {TKind::Null}; }
  static TStream ReadFrom(std::string file);
  // Created or emptied, as the shell's > does; flags replace that.
  static TStream WriteTo(std::string file, std::optional<int> flags = std::nullopt);
  static TStream Descriptor(int descriptor) { return {TKind::Descriptor, {}, 0, descriptor}; }
  static TStream Captured() { return {TKind::Captured}; }
  static TStream StandardOutput() { return {TKind::StandardOutput}; }
};

// The account a child runs as.
struct TUser {
  uid_t uid;
  gid_t gid;
};
// nobody's account, where the system has one.
std::optional<TUser> UnprivilegedUser();

struct TChildSetup {
  // The program and its arguments; argv[0] is the program's path, or a name
  // without a slash that is looked up on PATH. Empty for a function child.
  std::vector<std::string> argv{};
  std::string folder{};  // the working folder; empty: the test's
  // Changes to the test's environment: a value sets the variable, none
  // removes it; applied in order.
  std::vector<std::pair<std::string, std::optional<std::string>>> environment{};
  TStream in = TStream::Null();
  TStream out = TStream::Captured();
  TStream err = TStream::Captured();
  std::vector<int> ignoredSignals{};             // as nohup ignores SIGHUP
  std::vector<std::pair<int, rlim_t>> limits{};  // setrlimit: resource, soft and hard
  unsigned alarmSeconds = 0;                     // an alarm that survives exec; 0: none
  std::optional<TUser> user{};                   // setgid, setuid: as that user
  std::vector<int> closed{};      // descriptors closed once the streams are in place (2>&-)
  std::optional<mode_t> umask{};  // the file mode creation mask; none: the test's
};

// "NAME=VALUE" as a change of TChildSetup::environment that sets NAME.
std::pair<std::string, std::optional<std::string>> Assignment(std::string_view nameAndValue);

// How a child ended.
struct TExit {
  int status = -1;  // the exit status; -1 when it did not exit
  int signal = 0;   // the signal it died of; 0 when it exited
  bool timedOut = false;

  bool Exited(int expected) const { return status == expected && signal == 0 && !timedOut; }
  std::string Describe() const;
};

class TChildProcess {
 public:
  explicit TChildProcess(TChildSetup setup);
  // A child that runs `body` in a copy of the test and exits with its result.
  TChildProcess(TChildSetup setup, std::function<int()> body);
  ~TChildProcess();
  TChildProcess(const TChildProcess&) = delete;
  TChildProcess& operator=(const TChildProcess&) = delete;

  bool Start();
  const std::string& Error() const { return error_; }
  pid_t Pid() const { return pid_; }

  // Whether the child has not ended yet.
  bool Running();
  // Takes what the child wrote into its captured streams, waiting up to
  // `wait` for the first bytes; false once they are all at their end.
  bool Read(std::chrono::milliseconds wait);
  const std::string& Out() const { return out_; }
  const std::string& Err() const { return err_; }
  void Signal(int signal) const;
  // Waits up to `limit` for the end, taking the captured streams meanwhile,
  // then kills the child if it still runs.
  TExit Wait(std::chrono::milliseconds limit);

 private:
  void Reap(int status);

  TChildSetup setup_;
  std::function<int()> body_;
  std::string error_;
  pid_t pid_ = -1;
  int outPipe_ = -1;
  int errPipe_ = -1;
  std::string out_;
  std::string err_;
  std::optional<TExit> exit_;
};

// Starts the child, waits up to `limit` for its end and gives how it ended,
// with what it wrote into its captured streams.
struct TChildRun {
  TExit exit;
  std::string out;
  std::string err;
  std::string error;  // why the child could not start; empty when it did
};
TChildRun RunToEnd(TChildSetup setup, std::chrono::milliseconds limit = std::chrono::seconds(60));

// Runs a tool to its end (two minutes at most), no shell in between, in
// `folder` (empty: the test's), its standard output and error into the file
// `log`. Returns "" on exit status 0, else what went wrong with the log's text.
std::string RunTool(const std::vector<std::string>& argv, const std::string& log,
                    const std::string& folder = {});

}  // namespace vantrel::testing

#endif  // VANTREL_TESTS_SUPPORT_CHILD_PROCESS_H_
