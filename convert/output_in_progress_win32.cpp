// SPDX-License-Identifier: MIT
// The output in progress on Windows: the handler's lock, and the file taken
// back with Win32 calls (output_in_progress.h).
#include <io.h>
#include <windows.h>

#include <string>

#include "convert/output_in_progress.h"

namespace vantrel {
namespace {

// `info` is filled only when this returns true, so callers test the result before reading it.
bool InformationOf(HANDLE handle, BY_HANDLE_FILE_INFORMATION& info) {
  return handle != INVALID_HANDLE_VALUE && ::GetFileInformationByHandle(handle, &info);
}

}  // namespace

void TOutputInProgress::DiscardInHandler() const noexcept {
  guard_.lock();  // kept: the program ends
  const int fd = fd_.load();
  const char* path = path_.load();
  if (fd < 0 || path == nullptr) return;
  const HANDLE opened = reinterpret_cast<HANDLE>(::_get_osfhandle(fd));
  // The room counts the terminator; a longer name or invalid UTF-8 leaves `named` false, and the
  // file is emptied instead of deleted.
  wchar_t wide[MAX_PATH * 4];
  const bool named =
      ::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, path, -1, wide, MAX_PATH * 4) > 0;
  BY_HANDLE_FILE_INFORMATION mine;
  BY_HANDLE_FILE_INFORMATION found;
  bool soleName = false;
  if (named && InformationOf(opened, mine)) {
    // Access 0 is enough to query attributes. The flags open a directory or the link itself, not
    // its target, so that the attribute test below can refuse both.
    const HANDLE byName = ::CreateFileW(
        wide, 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
        FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    soleName =
        InformationOf(byName, found) &&
        (found.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) == 0 &&
        found.dwVolumeSerialNumber == mine.dwVolumeSerialNumber &&
        found.nFileIndexHigh == mine.nFileIndexHigh && found.nFileIndexLow == mine.nFileIndexLow &&
        found.nNumberOfLinks == 1;
    if (byName != INVALID_HANDLE_VALUE) ::CloseHandle(byName);
  }
  // `wide` is read only when soleName is true, which requires that the conversion succeeded.
  if (!soleName || !::DeleteFileW(wide)) {
    LARGE_INTEGER start{};
    // SetEndOfFile cuts at the file pointer, so the pointer must first go to 0.
    if (::SetFilePointerEx(opened, start, nullptr, FILE_BEGIN)) ::SetEndOfFile(opened);
  }
}

TOutputInProgress::TBlock::TBlock(const TOutputInProgress* record) noexcept {
  if (record) {
    guard_ = &record->guard_;
    // std::mutex is not recursive: a thread must not nest blocks on one record.
    guard_->lock();
    blocked_ = true;
  }
}

TOutputInProgress::TBlock::~TBlock() {
  if (blocked_) guard_->unlock();
}

}  // namespace vantrel
