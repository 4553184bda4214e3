// SPDX-License-Identifier: MIT
#include "app/program_common/command_line.h"

#include <signal.h>
#include <unistd.h>
#ifdef _WIN32
#include <windows.h>
#endif

#include <cerrno>
#include <cstddef>
#include <cstdio>

#include "convert/io/system_calls.h"
#include "convert/version.h"

namespace vantrel {

// Builds the usage and version texts and writes to standard output by descriptor. PrintHelp turns
// the error code of that write into an exit status and leaves the wording to its caller's
// callback.
int UsageError(std::string_view program, std::string_view problem) {
  // A string_view need not end in a null byte, so each is printed with an explicit length, which
  // printf takes as an int.
  const int programLength = static_cast<int>(program.size());
  std::fprintf(stderr, "%.*s: %.*s\nTry '%.*s --help' for more information.\n", programLength,
               program.data(), static_cast<int>(problem.size()), problem.data(), programLength,
               program.data());
  return 2;
}

std::string VersionText(std::string_view program) {
  return std::string(program) + " " + VANTREL_VERSION + "\n";
}

int WriteToStandardOutput(std::string_view text) noexcept {
#ifndef _WIN32
  struct sigaction ignore {};
  struct sigaction previous {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  // Noted so that the action is put back only if it was really replaced and `previous` filled in.
  const bool replaced = sigaction(SIGPIPE, &ignore, &previous) == 0;
#endif
  int error = 0;
  // A write may take only part: if 60 of 100 bytes go out, the next call sends the remaining 40.
  // On EINTR neither `done` nor `error` changes, so the same bytes are tried again. Empty text
  // writes nothing and returns 0.
  for (std::size_t done = 0; done < text.size() && error == 0;) {
    // Straight to the descriptor, as the statements go: on Windows to the
    // handle, so that a failure carries the code Windows gave.
    const ssize_t n =
        RealSystemCalls().Write(STDOUT_FILENO, text.data() + done, text.size() - done);
    if (n > 0) {
      done += static_cast<std::size_t>(n);
    } else if (n < 0 && errno != EINTR) {
      error = errno;
    } else if (n == 0) {
#ifdef _WIN32
      error = kWindowsErrorBase + ERROR_WRITE_FAULT;
#else
      error = EIO;  // no progress and no reason given
#endif
    }
  }
#ifndef _WIN32
  if (replaced) sigaction(SIGPIPE, &previous, nullptr);
#endif
  return error;
}

int PrintHelp(std::string_view text, const std::function<void(int error)>& reportFailure) {
  const int error = WriteToStandardOutput(text);
  if (error == 0) return 0;
  reportFailure(error);
  return 1;
}

}  // namespace vantrel
