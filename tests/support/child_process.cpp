// SPDX-License-Identifier: MIT
#include "tests/support/child_process.h"

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <pwd.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string_view>
#include <thread>

namespace vantrel::testing {
namespace {

// The steps a child takes before its program runs, for the report of the one
// that failed.
enum TStep : int {
  // The first three values equal the descriptor numbers 0 to 2, so Start() can pass its stream
  // index `i` straight to FailStep() as the step.
  kStandardInput,
  kStandardOutput,
  kStandardError,
  kFolder,
  kLimit,
  kUser,
  kExec,
};
// Indexed by TStep, so the names must stay in the order of the enumerators: step 3 gives "chdir",
// step 6 "execve".
constexpr const char* kStepNames[] = {
    "standard input", "standard output", "standard error", "chdir", "setrlimit", "setuid", "execve",
};

// Sent through the report pipe as raw bytes from the forked child to the test. It is small enough
// for a pipe write to be atomic, so Start() reads either a whole report or none.
struct TReport {
  int step;
  int error;
};

// In the child, where only system calls may be made: tells the test which
// step failed and ends.
[[noreturn]] void FailStep(int report, int step) {
  // Takes errno before write() can change it.
  const TReport failure{step, errno};
  [[maybe_unused]] const ssize_t ignored = ::write(report, &failure, sizeof failure);
  ::_exit(127);
}

// `name` found on `path` (PATH's folders) as an executable file; empty if none.
std::string FoundOnPath(const std::string& name, std::string_view path) {
  // An empty entry means the current folder, as in a shell: "/a::/b" tries /a, then ".", then /b.
  // A path that is empty as a whole still gives one round, with ".".
  for (std::size_t at = 0;;) {
    const std::size_t end = std::min(path.find(':', at), path.size());
    std::string folder(path.substr(at, end - at));
    const std::string candidate = (folder.empty() ? "." : folder) + "/" + name;
    if (::access(candidate.c_str(), X_OK) == 0) return candidate;
    if (end == path.size()) return {};
    at = end + 1;
  }
}

void CloseIfOpen(int& fd) {
  if (fd >= 0) ::close(fd);
  // The -1 makes a second call harmless, so cleanup paths may overlap without closing a number
  // that has since been given to another file.
  fd = -1;
}

}  // namespace

TStream TStream::ReadFrom(std::string file) {
  return {TKind::File, std::move(file), O_RDONLY};
}

TStream TStream::WriteTo(std::string file, std::optional<int> flags) {
  return {TKind::File, std::move(file), flags.value_or(O_WRONLY | O_CREAT | O_TRUNC)};
}

std::pair<std::string, std::optional<std::string>> Assignment(std::string_view nameAndValue) {
  // Splits at the first '=': "A=b=c" gives "A" and "b=c". Without one, the whole text is the name
  // and the value is an empty string, which sets the variable to nothing rather than removing it.
  const std::size_t equals = std::min(nameAndValue.find('='), nameAndValue.size());
  return {std::string(nameAndValue.substr(0, equals)),
          std::string(nameAndValue.substr(std::min(equals + 1, nameAndValue.size())))};
}

std::optional<TUser> UnprivilegedUser() {
  const passwd* account = ::getpwnam("nobody");
  if (account == nullptr) return std::nullopt;
  return TUser{account->pw_uid, account->pw_gid};
}

std::string TExit::Describe() const {
  std::string text = signal != 0 ? "died of signal " + std::to_string(signal)
                                 : "exit status " + std::to_string(status);
  return timedOut ? text + ", killed at the deadline" : text;
}

TChildProcess::TChildProcess(TChildSetup setup) : setup_(std::move(setup)) {}

TChildProcess::TChildProcess(TChildSetup setup, std::function<int()> body)
    : setup_(std::move(setup)), body_(std::move(body)) {}

TChildProcess::~TChildProcess() {
  // `exit_` is set once the child has been reaped. From then on its pid may belong to another
  // process, so it must not be signalled.
  if (pid_ > 0 && !exit_) {
    ::kill(pid_, SIGKILL);
    int status = 0;
    while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
  }
  CloseIfOpen(outPipe_);
  CloseIfOpen(errPipe_);
}

bool TChildProcess::Start() {
  if (pid_ > 0) {
    error_ = "the child was started already";
    return false;
  }
  // Everything the child needs is made here: between fork and exec it only
  // makes system calls.
  std::vector<std::string> environment;
  for (char** variable = environ; *variable != nullptr; ++variable)
    environment.emplace_back(*variable);
  for (const auto& [name, value] : setup_.environment) {
    std::erase_if(environment, [&name](const std::string& entry) {
      // The '=' must follow the name directly: for "PATH" this matches "PATH=/bin" but leaves
      // "PATHEXT=x" alone.
      return entry.size() > name.size() && entry.compare(0, name.size(), name) == 0 &&
             entry[name.size()] == '=';
    });
    if (value) environment.push_back(name + "=" + *value);
  }
  // Pointers are taken only after the last change to `environment`, since growing or erasing the
  // vector moves its strings and would leave them dangling.
  std::vector<char*> envp;
  for (std::string& entry : environment)
    envp.push_back(entry.data());
  envp.push_back(nullptr);

  std::string program;
  std::vector<char*> argv;
  if (!body_) {
    if (setup_.argv.empty()) {
      error_ = "no program to run";
      return false;
    }
    program = setup_.argv[0];
    if (program.find('/') == std::string::npos) {
      std::string path = "/usr/bin:/bin";
      for (const std::string& entry : environment) {
        // The search uses the child's PATH, with the setup's changes applied, not the test's own.
        if (entry.starts_with("PATH=")) path = entry.substr(5);
      }
      program = FoundOnPath(program, path);
      if (program.empty()) {
        error_ = setup_.argv[0] + " is not on PATH (" + path + ")";
        return false;
      }
    }
    for (std::string& arg : setup_.argv)
      argv.push_back(arg.data());
    argv.push_back(nullptr);
  }

  int outEnds[2] = {-1, -1};
  int errEnds[2] = {-1, -1};
  int reportEnds[2] = {-1, -1};
  const auto closeAll = [&] {
    for (int* ends : {outEnds, errEnds, reportEnds}) {
      CloseIfOpen(ends[0]);
      CloseIfOpen(ends[1]);
    }
  };
  // Close-on-exec matters most for the report pipe: a successful execve closes the child's write
  // end, and that end of file tells the test that every step worked.
  if ((setup_.out.kind == TStream::TKind::Captured && ::pipe2(outEnds, O_CLOEXEC) != 0) ||
      (setup_.err.kind == TStream::TKind::Captured && ::pipe2(errEnds, O_CLOEXEC) != 0) ||
      ::pipe2(reportEnds, O_CLOEXEC) != 0) {
    error_ = std::string("pipe2: ") + std::strerror(errno);
    closeAll();
    return false;
  }
  std::fflush(nullptr);  // nothing buffered is written twice by a function child
  std::cout.flush();

  const pid_t pid = ::fork();
  if (pid < 0) {
    error_ = std::string("fork: ") + std::strerror(errno);
    closeAll();
    return false;
  }
  if (pid == 0) {
    const int report = reportEnds[1];
    ::close(reportEnds[0]);
    if (outEnds[0] >= 0) ::close(outEnds[0]);
    if (errEnds[0] >= 0) ::close(errEnds[0]);
    // Each stream's descriptor, moved above 2 first so that none replaces
    // another before it is taken; then put in place.
    const TStream* streams[] = {&setup_.in, &setup_.out, &setup_.err};
    const int pipes[] = {-1, outEnds[1], errEnds[1]};
    int sources[3] = {-1, -1, -1};
    for (int i = 0; i < 3; ++i) {
      const TStream& stream = *streams[i];
      int fd = -1;
      switch (stream.kind) {
        // An inherited stream stays as fork left it. Standard error that follows standard output
        // has to wait until descriptor 1 is in place. Both keep a source of -1, which the next
        // loop skips.
        case TStream::TKind::Inherited:
        case TStream::TKind::StandardOutput:
          continue;
        case TStream::TKind::Null:
          fd = ::open("/dev/null", i == 0 ? O_RDONLY : O_WRONLY);
          break;
        case TStream::TKind::File:
          fd = ::open(stream.path.c_str(), stream.flags, 0644);
          break;
        case TStream::TKind::Descriptor:
          fd = stream.fd;
          break;
        case TStream::TKind::Captured:
          fd = pipes[i];
          break;
      }
      if (fd < 0 || (sources[i] = ::fcntl(fd, F_DUPFD_CLOEXEC, 3)) < 0) FailStep(report, i);
    }
    for (int i = 0; i < 3; ++i) {
      // dup2 clears close-on-exec on the new descriptor, so 0 to 2 survive execve while the copies
      // in `sources` vanish there.
      if (sources[i] >= 0 && ::dup2(sources[i], i) < 0) FailStep(report, i);
    }
    if (setup_.err.kind == TStream::TKind::StandardOutput && ::dup2(1, 2) < 0) {
      FailStep(report, kStandardError);
    }
    if (!setup_.folder.empty() && ::chdir(setup_.folder.c_str()) != 0) FailStep(report, kFolder);
    for (const int fd : setup_.closed)
      ::close(fd);
    if (setup_.umask) ::umask(*setup_.umask);
    // What the test ignores goes back to the default; the setup's choice wins.
    for (int signal = 1; signal < NSIG; ++signal) {
      struct sigaction now {};
      // These two signals can be neither caught nor ignored. Handlers the test installed need no
      // reset for a program, since execve does that itself, but an ignored signal would stay
      // ignored.
      if (signal == SIGKILL || signal == SIGSTOP || ::sigaction(signal, nullptr, &now) != 0) {
        continue;
      }
      if (now.sa_handler == SIG_IGN) ::signal(signal, SIG_DFL);
    }
    for (const int signal : setup_.ignoredSignals)
      ::signal(signal, SIG_IGN);
    // The blocked set is inherited through both fork and execve, so it has to be emptied
    // explicitly.
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    for (const auto& [resource, value] : setup_.limits) {
      const rlimit limit{value, value};
      if (::setrlimit(resource, &limit) != 0) FailStep(report, kLimit);
    }
    // The user changes after the limits, because raising a hard limit needs privilege. Within this
    // step setuid comes last, since setgroups and setgid need the privilege it gives up.
    if (setup_.user && (::setgroups(0, nullptr) != 0 || ::setgid(setup_.user->gid) != 0 ||
                        ::setuid(setup_.user->uid) != 0)) {
      FailStep(report, kUser);
    }
    // A pending alarm is not inherited through fork but is kept by execve, so it is set here in
    // the child.
    if (setup_.alarmSeconds != 0) ::alarm(setup_.alarmSeconds);
    // With no execve to close the report pipe, it is closed by hand; otherwise Start() would wait
    // until the body ended. A body that throws exits with 255. _exit skips the exit handlers
    // copied from the test, hence the explicit flushes.
    if (body_) {
      ::close(report);
      int code = 255;
      try {
        code = body_();
      } catch (...) {
      }
      std::fflush(nullptr);
      std::cout.flush();
      ::_exit(code);
    }
    ::execve(program.c_str(), argv.data(), envp.data());
    // Reached only when execve failed, as it does not return on success.
    FailStep(report, kExec);
  }

  pid_ = pid;
  // The test must drop its copies of the write ends, or its reads would never see end of file,
  // even after the child ended.
  CloseIfOpen(outEnds[1]);
  CloseIfOpen(errEnds[1]);
  CloseIfOpen(reportEnds[1]);
  TReport failure{};
  ssize_t got;
  // Blocks until the child reports a failed step or the pipe closes; 0 bytes mean that the program
  // or body is under way.
  while ((got = ::read(reportEnds[0], &failure, sizeof failure)) < 0 && errno == EINTR) {
  }
  CloseIfOpen(reportEnds[0]);
  outPipe_ = outEnds[0];
  errPipe_ = errEnds[0];
  if (got == static_cast<ssize_t>(sizeof failure)) {
    error_ = std::string(body_ ? "the child" : setup_.argv[0]) + ": " + kStepNames[failure.step] +
             ": " + std::strerror(failure.error);
    int status = 0;
    while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
    // The failed child is recorded as ended, with status 127. `pid_` stays set, so this object
    // cannot be started again.
    Reap(status);
    CloseIfOpen(outPipe_);
    CloseIfOpen(errPipe_);
    return false;
  }
  for (const int fd : {outPipe_, errPipe_}) {
    // Read() drains a pipe until read() has nothing more, which would block without O_NONBLOCK
    // while the child is still alive.
    if (fd >= 0) ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
  }
  return true;
}

void TChildProcess::Reap(int status) {
  TExit ended;
  if (WIFEXITED(status)) ended.status = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) ended.signal = WTERMSIG(status);
  exit_ = ended;
}

bool TChildProcess::Running() {
  if (pid_ <= 0 || exit_) return false;
  int status = 0;
  // WNOHANG gives 0 while the child still runs, and its pid once, when it has ended; that call
  // also reaps it, so the status must be kept at once.
  const pid_t done = ::waitpid(pid_, &status, WNOHANG);
  if (done == pid_) {
    Reap(status);
    return false;
  }
  if (done < 0 && errno != EINTR) {
    exit_ = TExit{};  // not ours to wait for any more: how it ended is unknown
    return false;
  }
  return true;
}

bool TChildProcess::Read(std::chrono::milliseconds wait) {
  pollfd ready[2];
  std::string* into[2];
  int* pipes[2];
  nfds_t count = 0;
  for (auto [fd, text] : {std::pair{&outPipe_, &out_}, std::pair{&errPipe_, &err_}}) {
    if (*fd < 0) continue;
    ready[count] = {*fd, POLLIN, 0};
    into[count] = text;
    pipes[count++] = fd;
  }
  if (count == 0) return false;
  // A timeout or an interrupted poll is no end of the streams, so the caller is told to go on.
  if (::poll(ready, count, static_cast<int>(wait.count())) <= 0) return true;
  for (nfds_t i = 0; i < count; ++i) {
    // Tests for any event, not just POLLIN, because a closed pipe may report only POLLHUP and its
    // end must still be read.
    if (ready[i].revents == 0) continue;
    char block[4096];
    for (;;) {
      const ssize_t n = ::read(*pipes[i], block, sizeof block);
      if (n > 0) {
        into[i]->append(block, static_cast<std::size_t>(n));
        continue;
      }
      if (n < 0 && errno == EINTR) continue;
      if (n == 0) CloseIfOpen(*pipes[i]);  // the end: no writer is left
      break;                               // or nothing more for now
    }
  }
  return outPipe_ >= 0 || errPipe_ >= 0;
}

void TChildProcess::Signal(int signal) const {
  if (pid_ > 0 && !exit_) ::kill(pid_, signal);
}

TExit TChildProcess::Wait(std::chrono::milliseconds limit) {
  if (pid_ <= 0) return {};
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (Running()) {
    if (std::chrono::steady_clock::now() > deadline) {
      ::kill(pid_, SIGKILL);
      int status = 0;
      while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
      }
      Reap(status);
      exit_->timedOut = true;
      break;
    }
    // Reading while waiting keeps a child that writes more than a pipe holds from blocking
    // forever. With no pipe left open Read() returns at once, so the sleep keeps the loop from
    // spinning.
    if (!Read(std::chrono::milliseconds(20))) {
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
  }
  // What the child wrote is in the pipes now; a process it left behind may
  // hold them open still, so nothing more is waited for.
  Read(std::chrono::milliseconds(0));
  // Each way out of the loop has set `exit_`: Running() when it returns false, or the kill above.
  return *exit_;
}

TChildRun RunToEnd(TChildSetup setup, std::chrono::milliseconds limit) {
  TChildProcess child(std::move(setup));
  TChildRun run;
  if (!child.Start()) {
    run.error = child.Error();
    return run;
  }
  run.exit = child.Wait(limit);
  run.out = child.Out();
  run.err = child.Err();
  return run;
}

std::string RunTool(const std::vector<std::string>& argv, const std::string& log,
                    const std::string& folder) {
  // Both streams share one open file and thus one offset, so output and errors land in the log in
  // the order written instead of overwriting each other.
  const TChildRun run = RunToEnd({.argv = argv,
                                  .folder = folder,
                                  .out = TStream::WriteTo(log),
                                  .err = TStream::StandardOutput()},
                                 std::chrono::minutes(2));
  if (!run.error.empty()) return argv[0] + " could not be started: " + run.error;
  if (run.exit.Exited(0)) return {};
  std::ifstream file(log, std::ios::binary);
  const std::string text{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
  return argv[0] + ": " + run.exit.Describe() + ":\n" + text;
}

}  // namespace vantrel::testing
