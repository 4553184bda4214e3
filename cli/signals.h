// SPDX-License-Identifier: MIT
// How vantrel-convert meets the signals (POSIX, signals.cpp) or console
// events (Windows, signals_win32.cpp) that end it, and a closed pipe on
// standard output.
//
// HandleSignals(), called once at the start, before any output is made:
// SIGINT, SIGTERM and SIGHUP (app/program_common/ending_signals.h), or
// Ctrl+C, Ctrl+Break and closing the console, take back the output in
// progress (OutputInProgress, TOutputInProgress::DiscardInHandler) and end
// the program: by the signal, so that the shell sees it (status 128 + its
// number), a signal the program was started with ignored staying ignored; on
// Windows with STATUS_CONTROL_C_EXIT (0xC000013A), as Ctrl+C ends a program
// by default. On POSIX it first ignores SIGPIPE and SIGXFSZ
// (convert/io/write_signals.h): a closed FIFO named by -o and a file size
// limit are errors of the write ("I/O error 232", "I/O error 223").
//
// OnStandardOutputError(err), for a write to standard output that failed
// with `err`: a closed pipe ends the program quietly, by SIGPIPE as it ends
// cat, unless the program was started with SIGPIPE ignored, which asks for
// the error instead; on Windows (ERROR_NO_DATA, ERROR_BROKEN_PIPE, or
// ERROR_PIPE_NOT_CONNECTED under Wine) with status 1. It returns when the
// program goes on, standard error flushed or not.
#ifndef VANTREL_CLI_SIGNALS_H_
#define VANTREL_CLI_SIGNALS_H_

#include "convert/io/output_in_progress.h"

namespace vantrel::cli {

void HandleSignals() noexcept;
TOutputInProgress& OutputInProgress() noexcept;
void OnStandardOutputError(int err) noexcept;

}  // namespace vantrel::cli

#endif  // VANTREL_CLI_SIGNALS_H_
