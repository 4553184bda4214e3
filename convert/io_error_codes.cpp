// SPDX-License-Identifier: MIT
#include "convert/io_error_codes.h"

#include <cerrno>

#include "convert/errors.h"

namespace vantrel {

// Turns the errno of a failed file operation into a Windows error number through a single switch,
// keeping no state; the operation matters only for ENOENT and EIO, and all other values map the
// same way whichever file was in use.
int IoErrorCode(int err, TFileOperation operation) noexcept {
  switch (err) {
    case ENOENT:
      // The errno alone does not tell a missing file from a missing folder, so opening the input
      // gives 2 here in both cases.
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
        // CreateOutput, Write and CloseOutput end up here.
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
    case EHOSTDOWN:
    case EHOSTUNREACH:
    case ETIMEDOUT:
      return ecNetworkError;
    case ESTALE:
    case ENOLINK:
      return ecNetworkNameDeleted;
    case ENOSPC:
    case EDQUOT:
      return ecDiskFull;
    case EINVAL:
    case EILSEQ:
      return ecInvalidName;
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
    // EINTR would also come out as 31, so a caller has to retry an interrupted call instead of
    // passing it in.
    default:
      return ecGeneralFailure;
  }
}

}  // namespace vantrel
