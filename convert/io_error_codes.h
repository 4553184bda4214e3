// Error codes of failed file operations, in Windows numbering, their messages,
// and how a POSIX errno becomes one. Build scripts and users compare these
// numbers with what the same failure gives on Windows, so the conditions
// behind the four named messages keep their Windows codes and every other
// errno gets the code of the nearest Windows condition:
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
// EINTR is never mapped: the text files retry the call. A code's message is
// its own text where the table gives one, and "I/O error <code>" otherwise.
#ifndef VANTREL_CONVERT_IO_ERROR_CODES_H_
#define VANTREL_CONVERT_IO_ERROR_CODES_H_

namespace vantrel {

// The table: name, code, and the message of its own or nullptr. 100, 101 and
// 106 have texts but no conversion produces them.
#define VANTREL_IO_ERROR_TABLE(X)                              \
  X(ecFileNotFound, 2, "File not found")                       \
  X(ecPathNotFound, 3, "Invalid filename")                     \
  X(ecTooManyOpenFiles, 4, "Too many open files")              \
  X(ecAccessDenied, 5, "File access denied")                   \
  X(ecInvalidHandle, 6, nullptr)                               \
  X(ecNotEnoughMemory, 8, nullptr)                             \
  X(ecNotReady, 21, nullptr)                                   \
  X(ecWriteFault, 29, nullptr)                                 \
  X(ecReadFault, 30, nullptr)                                  \
  X(ecGeneralFailure, 31, nullptr)                             \
  X(ecSharingViolation, 32, nullptr)                           \
  X(ecNetworkError, 59, nullptr)                               \
  X(ecNetworkNameDeleted, 64, nullptr)                         \
  X(ecReadBeyondEndOfFile, 100, "Read beyond end of file")     \
  X(ecRunTimeDiskFull, 101, "Disk full")                       \
  X(ecInvalidNumericInput, 106, "Invalid numeric input")       \
  X(ecDiskFull, 112, nullptr)                                  \
  X(ecInvalidName, 123, nullptr)                               \
  X(ecBusy, 170, nullptr)                                      \
  X(ecNameTooLong, 206, nullptr)                               \
  X(ecFileTooLarge, 223, nullptr)                              \
  X(ecPipeClosing, 232, nullptr)                               \
  X(ecCannotResolveName, 1921, nullptr)

enum TIoErrorCode : int {
#define VANTREL_IO_ERROR_ENUM(name, code, message) name = code,
  VANTREL_IO_ERROR_TABLE(VANTREL_IO_ERROR_ENUM)
#undef VANTREL_IO_ERROR_ENUM
};

// The message of its own for `code`, or nullptr when it has none.
const char* IoErrorText(int code) noexcept;

// The file operation that failed; it decides the codes of ENOENT and EIO, and
// tells which file, the input or the output, a failure concerns.
enum class TFileOperation { OpenInput, Read, CloseInput, CreateOutput, Write, CloseOutput };

// The code for `err` (an errno value other than EINTR) after `operation` failed.
int IoErrorCode(int err, TFileOperation operation) noexcept;

}  // namespace vantrel

#endif  // VANTREL_CONVERT_IO_ERROR_CODES_H_
