// SPDX-License-Identifier: MIT
// The signals that a failed write raises, for both programs.
//
// IgnoreWriteSignals() sets SIGPIPE and SIGXFSZ to be ignored in the whole
// process. A write to a pipe or socket whose reader has gone then fails with
// EPIPE, and a write past the file-size limit (RLIMIT_FSIZE) with EFBIG,
// instead of the signal ending the process: the failure is reported like any
// other failed write. Calling it again changes nothing. Ignored signals stay
// ignored in child processes, across exec. It returns whether SIGPIPE was
// ignored already, as a parent may have left it: a program that ends by
// SIGPIPE where the shell expects that keeps to the parent's choice. On
// Windows, which has neither signal, it does nothing and returns false.
#ifndef VANTREL_CONVERT_IO_WRITE_SIGNALS_H_
#define VANTREL_CONVERT_IO_WRITE_SIGNALS_H_

namespace vantrel {

bool IgnoreWriteSignals() noexcept;

}  // namespace vantrel

#endif  // VANTREL_CONVERT_IO_WRITE_SIGNALS_H_
