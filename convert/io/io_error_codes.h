// SPDX-License-Identifier: MIT
// How a POSIX errno becomes the error code of a failed file operation, in
// Windows numbering (the codes and their texts are in errors.h). Build scripts and users compare
// these numbers with what the same failure gives on Windows, so the conditions behind the four
// named messages keep their Windows codes and every other errno gets the code of the nearest
// Windows condition:
//
//   errno                                         code
//   ENOENT when opening the input                 2  File not found (3 when its folder is missing)
//   ENOENT when creating the output, ENOTDIR      3  Invalid filename
//   EMFILE, ENFILE                                4  Too many open files
//   EACCES, EPERM, EISDIR, EROFS                  5  File access denied
//   EBADF                                         6  invalid handle
//   ENOMEM                                        8  not enough memory
//   ENXIO, ENODEV                                 21 device not ready
//   EIO on the output (create, write, close)      29 write fault
//   EIO on the input (open, read, close)          30 read fault
//   ETXTBSY, EBUSY                                32 sharing violation
//   ENETDOWN, ENETUNREACH, ENETRESET, ECONNRESET,
//   ECONNABORTED, ENOTCONN, EHOSTDOWN,
//   EHOSTUNREACH, ETIMEDOUT                       59 unexpected network error
//   ESTALE, ENOLINK                               64 network name no longer available
//   ENOSPC, EDQUOT                                112 disk full
//   EINVAL, EILSEQ                                123 invalid name (and a path holding a NUL)
//   EAGAIN                                        170 busy
//   ENAMETOOLONG                                  206 file name too long
//   EFBIG, EOVERFLOW                              223 file too large
//   EPIPE                                         232 pipe being closed
//   ELOOP                                         1921 name cannot be resolved
//   any other errno                               31 general failure
//
// EINTR is never mapped: the text files retry the call. On Windows a failed
// system call reports its GetLastError code (system_calls.h), which is the
// code as it is; the table holds for the errno values of the C runtime.
#ifndef VANTREL_CONVERT_IO_IO_ERROR_CODES_H_
#define VANTREL_CONVERT_IO_IO_ERROR_CODES_H_

namespace vantrel {

// The file operation that failed; it decides the codes of ENOENT and EIO.
enum class TFileOperation { OpenInput, Read, CloseInput, CreateOutput, Write, CloseOutput };

// The code for `err` (an errno value other than EINTR) after `operation` failed.
int IoErrorCode(int err, TFileOperation operation) noexcept;

}  // namespace vantrel

#endif  // VANTREL_CONVERT_IO_IO_ERROR_CODES_H_
