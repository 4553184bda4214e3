// SPDX-License-Identifier: MIT
// The standard descriptors on Windows (standard_descriptors.h): a standard
// handle that is missing or no longer valid is set to the null device, and
// so is the C runtime's descriptor 0, 1 or 2 where it is not open, so that
// no file the program opens later is given that number (the system-call seam
// takes descriptors 0 to 2 for the standard handles).
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include "convert/io/standard_descriptors.h"

namespace vantrel {
namespace {

bool Valid(HANDLE handle) {
  if (handle == nullptr || handle == INVALID_HANDLE_VALUE) return false;
  ::SetLastError(NO_ERROR);
  return ::GetFileType(handle) != FILE_TYPE_UNKNOWN || ::GetLastError() == NO_ERROR;
}

}  // namespace

bool OpenClosedStandardDescriptors() noexcept {
  constexpr DWORD kStandard[] = {STD_INPUT_HANDLE, STD_OUTPUT_HANDLE, STD_ERROR_HANDLE};
  for (int fd = 0; fd <= 2; ++fd) {
    const DWORD access = fd == 0 ? GENERIC_READ : GENERIC_WRITE;
    if (!Valid(::GetStdHandle(kStandard[fd]))) {
      const HANDLE null = ::CreateFileW(L"NUL", access, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                        OPEN_EXISTING, 0, nullptr);
      if (null == INVALID_HANDLE_VALUE || !::SetStdHandle(kStandard[fd], null)) return false;
    }
    if (::_get_osfhandle(fd) != -1) continue;
    // The lowest free number is taken: this one, since those below are open.
    const int opened = ::_open("NUL", (fd == 0 ? _O_RDONLY : _O_WRONLY) | _O_BINARY);
    if (opened < 0) return false;
    if (opened != fd) {
      const bool moved = ::_dup2(opened, fd) == 0;
      ::_close(opened);
      if (!moved) return false;
    }
  }
  return true;
}

}  // namespace vantrel
