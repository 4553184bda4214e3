// SPDX-License-Identifier: MIT
// What the command lines of both programs share: the usage error, and the
// printing of the --help and --version texts.
//
// UsageError(program, problem) prints "PROGRAM: PROBLEM" and the hint "Try
// 'PROGRAM --help' for more information." on standard error, and returns 2,
// the exit status of a usage error. VersionText(program) is the line that
// --version prints: "PROGRAM VERSION".
//
// WriteToStandardOutput(text) writes all of `text` to standard output,
// unbuffered, and returns 0, or the error that stopped it: errno (EIO for a
// write that makes no progress), or on Windows the code that
// RealSystemCalls() gives (convert/io/system_calls.h). EINTR is retried. On
// POSIX, SIGPIPE is ignored while it writes, so a reader that has gone gives
// EPIPE instead of ending the process; its action is then put back.
//
// PrintHelp(text, reportFailure) prints a --help or --version text: it
// returns 0 when all of it got to standard output, and otherwise calls
// reportFailure with the error, which says so in the program's own words (or
// ends the program), and returns 1.
#ifndef VANTREL_APP_PROGRAM_COMMON_COMMAND_LINE_H_
#define VANTREL_APP_PROGRAM_COMMON_COMMAND_LINE_H_

#include <functional>
#include <string>
#include <string_view>

namespace vantrel {

int UsageError(std::string_view program, std::string_view problem);
std::string VersionText(std::string_view program);
int WriteToStandardOutput(std::string_view text) noexcept;
int PrintHelp(std::string_view text, const std::function<void(int error)>& reportFailure);

}  // namespace vantrel

#endif  // VANTREL_APP_PROGRAM_COMMON_COMMAND_LINE_H_
