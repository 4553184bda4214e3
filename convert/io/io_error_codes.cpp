// SPDX-License-Identifier: MIT
#include "convert/io/io_error_codes.h"

#include <cerrno>

#include "convert/errors.h"
#include "convert/io/system_calls.h"

namespace vantrel {

// Maps an errno value to a code through one switch in which every path returns, so no case runs
// into the next and the default gives any unlisted value a result.
int IoErrorCode(int err, TFileOperation operation) noexcept {
#ifdef _WIN32
  // Must precede the switch, whose default would swallow these values: kWindowsErrorBase + 5 comes
  // back as 5.
  if (err >= kWindowsErrorBase) return err - kWindowsErrorBase;
#endif
  switch (err) {
    case ENOENT:
      // For an output about to be created, ENOENT means that a folder on its path is missing, not
      // the file.
      return operation == TFileOperation::OpenInput ? ecFileNotFound : ecPathNotFound;
    case ENOTDIR:
      return ecPathNotFound;
    case EMFILE:
    case ENFILE:
      return ecTooManyOpenFiles;
    case EACCES:
    case EPERM:
    case EISDIR:
    case EROFS:
      return ecAccessDenied;
    case EBADF:
      return ecInvalidHandle;
    case ENOMEM:
      return ecNotEnoughMemory;
    case ENXIO:
    case ENODEV:
      return ecNotReady;
    case EIO:
      switch (operation) {
        case TFileOperation::OpenInput:
        case TFileOperation::Read:
        case TFileOperation::CloseInput:
          return ecReadFault;
        // Takes the three output operations; a new TFileOperation value would count as output
        // until listed above.
        default:
          return ecWriteFault;
      }
    case ETXTBSY:
    case EBUSY:
      return ecSharingViolation;
    case ENETDOWN:
    case ENETUNREACH:
    case ENETRESET:
    case ECONNRESET:
    case ECONNABORTED:
    case ENOTCONN:
#ifdef EHOSTDOWN  // not among the C runtime's errno values on Windows
    case EHOSTDOWN:
#endif
    case EHOSTUNREACH:
    case ETIMEDOUT:
      return ecNetworkError;
#ifdef ESTALE  // not among the C runtime's errno values on Windows
    case ESTALE:
#endif
    case ENOLINK:
      return ecNetworkNameDeleted;
    case ENOSPC:
#ifdef EDQUOT  // not among the C runtime's errno values on Windows
    case EDQUOT:
#endif
      return ecDiskFull;
    case EINVAL:
    case EILSEQ:
      return ecInvalidName;
    // EWOULDBLOCK has the same value on Linux, where a label for it would be a duplicate case.
    case EAGAIN:
      return ecBusy;
    case ENAMETOOLONG:
      return ecNameTooLong;
    case EFBIG:
    case EOVERFLOW:
      return ecFileTooLarge;
    case EPIPE:
      return ecPipeClosing;
    case ELOOP:
      return ecCannotResolveName;
    // EINTR would end here too, so callers must retry it first.
    default:
      return ecGeneralFailure;
  }
}

}  // namespace vantrel
