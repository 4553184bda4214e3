// SPDX-License-Identifier: MIT
// The seam on Win32: POSIX-shaped requests answered with CreateFileW,
// ReadFile, WriteFile, SetEndOfFile and GetFileInformationByHandleEx (see
// system_calls.h for the rules).
#include <io.h>
#include <windows.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "convert/io/system_calls.h"

namespace vantrel {
namespace {

// Answers the text files' POSIX-shaped requests with Win32 calls. A path is widened to UTF-16 and
// opened by CreateFileW; a descriptor is turned back into its HANDLE and checked before use. A
// failed Win32 call passes its GetLastError code through here into errno, offset by
// kWindowsErrorBase, except where the text files act on a POSIX value. NamesNothing and
// SystemErrorText later read that offset form. GetLastError has to be read before another Win32
// call can overwrite it.
int Failed(DWORD code) {
  // Access denied, code 5, becomes 0x20000005 and so cannot be mistaken for EIO, which is 5.
  errno = kWindowsErrorBase + static_cast<int>(code);
  return -1;
}

// The UTF-16 name of a UTF-8 one; false when it is not UTF-8.
bool Widened(const char* path, std::wstring& wide) {
  // Length -1 counts the terminating NUL too: "ab" gives 3 and an empty path 1, so 0 can only mean
  // failure.
  const int n = ::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, path, -1, nullptr, 0);
  if (n <= 0) return false;
  wide.resize(static_cast<std::size_t>(n));
  ::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, path, -1, wide.data(), n);
  wide.pop_back();  // the terminating NUL, which c_str() gives back
  return true;
}

// The standard streams are the process's own handles, whatever the C
// runtime made of them; other descriptors are the runtime's.
HANDLE HandleOf(int fd) {
  switch (fd) {
    case 0:
      return ::GetStdHandle(STD_INPUT_HANDLE);
    case 1:
      return ::GetStdHandle(STD_OUTPUT_HANDLE);
    case 2:
      return ::GetStdHandle(STD_ERROR_HANDLE);
    default:
      // The runtime answers -1 for a descriptor that is not open, which is INVALID_HANDLE_VALUE.
      return fd < 0 ? INVALID_HANDLE_VALUE : reinterpret_cast<HANDLE>(::_get_osfhandle(fd));
  }
}

bool Usable(HANDLE handle) {
  // GetStdHandle gives null when the process has no such stream; -2 is the runtime's mark for a
  // descriptor with no stream behind it.
  return handle != INVALID_HANDLE_VALUE && handle != nullptr &&
         handle != reinterpret_cast<HANDLE>(static_cast<intptr_t>(-2));
}

// The status of an open file. GetFileInformationByHandleEx rather than
// GetFileInformationByHandle, which Wine refuses for the standard handles it
// makes of a process's inherited files; FileIdInfo needs Windows 8.
int Describe(HANDLE handle, TFileStatus* status) {
  FILE_BASIC_INFO basic;
  FILE_STANDARD_INFO standard;
  FILE_ID_INFO id;
  if (!::GetFileInformationByHandleEx(handle, FileBasicInfo, &basic, sizeof basic) ||
      !::GetFileInformationByHandleEx(handle, FileStandardInfo, &standard, sizeof standard) ||
      !::GetFileInformationByHandleEx(handle, FileIdInfo, &id, sizeof id)) {
    return Failed(::GetLastError());
  }
  // A reparse point gets no type bits, so S_ISREG is false for it and NamesFile never takes a link
  // for the file itself.
  const bool link = (basic.FileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
  unsigned mode = link ? 0 : standard.Directory ? S_IFDIR : S_IFREG;
  mode |= S_IRUSR | S_IRGRP | S_IROTH;
  // OutputTextFile refuses a regular file with none of these bits set, which is how the read-only
  // attribute protects it.
  if ((basic.FileAttributes & FILE_ATTRIBUTE_READONLY) == 0) mode |= S_IWUSR | S_IWGRP | S_IWOTH;
  std::uint64_t low = 0;
  std::uint64_t high = 0;
  static_assert(sizeof id.FileId == 2 * sizeof low);
  std::memcpy(&low, id.FileId.Identifier, sizeof low);
  std::memcpy(&high, id.FileId.Identifier + sizeof low, sizeof high);
  *status = {};
  status->st_mode = mode;
  status->st_dev = id.VolumeSerialNumber;
  // With a high half of 0 the XOR leaves the low half unchanged, so an NTFS index passes through
  // as it is.
  status->st_ino = low ^ high;  // NTFS keeps the index in the low half; ReFS may use both
  status->st_nlink = standard.NumberOfLinks;
  status->st_size = standard.EndOfFile.QuadPart;
  status->st_mtime = basic.LastWriteTime.QuadPart;
  status->st_ctime = basic.ChangeTime.QuadPart;
  return 0;
}

int StatNamed(const char* path, TFileStatus* status, DWORD extraFlags) {
  std::wstring wide;
  if (!Widened(path, wide)) return Failed(ERROR_INVALID_NAME);
  // Access 0 asks for attributes only, so a file that another program shares with nobody can still
  // be described. Backup semantics are needed to open a folder. With no extra flag a link is
  // followed; Lstat's flag opens the link itself.
  const HANDLE handle =
      ::CreateFileW(wide.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                    nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | extraFlags, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return Failed(::GetLastError());
  const int result = Describe(handle, status);
  // Kept across CloseHandle, so that the caller sees the errno Describe set.
  const int err = errno;
  ::CloseHandle(handle);
  errno = err;
  return result;
}

// Keeps no state: the handle is looked up from the descriptor at each call.
class Win32SystemCalls final : public SystemCalls {
 public:
  int Open(const char* path, int flags, mode_t) override {
    std::wstring wide;
    if (!Widened(path, wide)) return Failed(ERROR_INVALID_NAME);
    // O_RDONLY is 0 and cannot be tested as a bit, so the access mode is masked out and compared
    // whole.
    const int accessMode = flags & (O_RDONLY | O_WRONLY | O_RDWR);
    const bool writing = accessMode != O_RDONLY;
    DWORD access = 0;
    if ((flags & O_PATH) == 0) {
      access = accessMode == O_WRONLY ? GENERIC_WRITE
               : accessMode == O_RDWR ? GENERIC_READ | GENERIC_WRITE
                                      : GENERIC_READ;
    }
    const DWORD share = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
    // O_EXCL counts only together with O_CREAT; alone it still opens an existing file.
    const DWORD disposition = (flags & O_CREAT) == 0  ? OPEN_EXISTING
                              : (flags & O_EXCL) != 0 ? CREATE_NEW
                                                      : OPEN_ALWAYS;
    // Backup semantics let an O_PATH open succeed on a folder, which CreateFileW otherwise
    // refuses.
    const DWORD attributes =
        (flags & O_PATH) != 0 ? FILE_FLAG_BACKUP_SEMANTICS : FILE_ATTRIBUTE_NORMAL;
    const HANDLE handle =
        ::CreateFileW(wide.c_str(), access, share, nullptr, disposition, attributes, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
      const DWORD err = ::GetLastError();
      // OutputTextFile::Create goes on to open the existing file only on EEXIST; any other errno
      // ends the run there.
      if (err == ERROR_FILE_EXISTS || err == ERROR_ALREADY_EXISTS) {
        errno = EEXIST;
        return -1;
      }
      return Failed(err);
    }
    // From here the descriptor owns the handle, and _close releases both.
    const int fd = ::_open_osfhandle(reinterpret_cast<intptr_t>(handle),
                                     (writing ? _O_WRONLY : _O_RDONLY) | _O_BINARY);
    // Without a descriptor the handle is still owned here and would leak if not closed.
    if (fd < 0) {
      ::CloseHandle(handle);
      errno = EMFILE;
    }
    return fd;
  }

  ssize_t Read(int fd, void* buffer, std::size_t count) override {
    const HANDLE handle = HandleOf(fd);
    if (!Usable(handle)) return BadDescriptor();
    DWORD n = 0;
    if (::ReadFile(handle, buffer, Chunk(count), &n, nullptr)) return n;
    const DWORD err = ::GetLastError();
    // A pipe whose writer has gone is at its end, as POSIX reads it.
    if (err == ERROR_BROKEN_PIPE || err == ERROR_HANDLE_EOF) return 0;
    return Failed(err);
  }

  // A positioned read on a handle opened for synchronous reading moves its
  // file position; it is put back, as pread leaves it.
  ssize_t Pread(int fd, void* buffer, std::size_t count, std::int64_t offset) override {
    const HANDLE handle = HandleOf(fd);
    if (!Usable(handle)) return BadDescriptor();
    LARGE_INTEGER here{};
    if (!::SetFilePointerEx(handle, LARGE_INTEGER{}, &here, FILE_CURRENT))
      return Failed(::GetLastError());
    // The offset is split into 32-bit halves: 0x100000010 gives Offset 0x10 and OffsetHigh 1.
    OVERLAPPED at{};
    at.Offset = static_cast<DWORD>(static_cast<std::uint64_t>(offset));
    at.OffsetHigh = static_cast<DWORD>(static_cast<std::uint64_t>(offset) >> 32);
    DWORD n = 0;
    const bool read = ::ReadFile(handle, buffer, Chunk(count), &n, &at);
    // Taken before the position is put back, since that call may overwrite the last error.
    const DWORD err = read ? NO_ERROR : ::GetLastError();
    // Reported even when the read succeeded: the next Read would otherwise go on from the wrong
    // place.
    if (!::SetFilePointerEx(handle, here, nullptr, FILE_BEGIN)) return Failed(::GetLastError());
    if (read) return n;
    if (err == ERROR_HANDLE_EOF) return 0;  // at or past the end
    return Failed(err);
  }

  std::int64_t Lseek(int fd, std::int64_t offset, int whence) override {
    const HANDLE handle = HandleOf(fd);
    if (!Usable(handle)) return BadDescriptor();
    const DWORD method = whence == SEEK_SET   ? FILE_BEGIN
                         : whence == SEEK_CUR ? FILE_CURRENT
                                              : FILE_END;
    LARGE_INTEGER distance{};
    distance.QuadPart = offset;
    LARGE_INTEGER now{};
    if (!::SetFilePointerEx(handle, distance, &now, method)) return Failed(::GetLastError());
    return now.QuadPart;
  }

  ssize_t Write(int fd, const void* buffer, std::size_t count) override {
    const HANDLE handle = HandleOf(fd);
    if (!Usable(handle)) return BadDescriptor();
    DWORD n = 0;
    // May write less than asked; OutputTextFile::Flush loops until its block is out.
    if (::WriteFile(handle, buffer, Chunk(count), &n, nullptr)) return n;
    return Failed(::GetLastError());
  }

  int Close(int fd) override { return ::_close(fd); }

  int Stat(const char* path, TFileStatus* status) override { return StatNamed(path, status, 0); }
  int Lstat(const char* path, TFileStatus* status) override {
    return StatNamed(path, status, FILE_FLAG_OPEN_REPARSE_POINT);
  }

  int Fstat(int fd, TFileStatus* status) override {
    const HANDLE handle = HandleOf(fd);
    if (!Usable(handle)) return BadDescriptor();
    ::SetLastError(NO_ERROR);
    const DWORD type = ::GetFileType(handle);
    *status = {};
    if (type == FILE_TYPE_CHAR || type == FILE_TYPE_PIPE) {
      // The character type makes OutputTextFile flush after each line, as on a terminal.
      status->st_mode = (type == FILE_TYPE_CHAR ? S_IFCHR : S_IFIFO) | S_IRUSR | S_IWUSR;
      status->st_nlink = 1;
      return 0;
    }
    // FILE_TYPE_UNKNOWN is also a valid answer, so only the last error, cleared beforehand, tells
    // a failure.
    if (type == FILE_TYPE_UNKNOWN && ::GetLastError() != NO_ERROR) return Failed(::GetLastError());
    return Describe(handle, status);
  }

  // Moves the end of the file and leaves the file position where it was, as
  // ftruncate does.
  int Ftruncate(int fd, off_t length) override {
    const HANDLE handle = HandleOf(fd);
    if (!Usable(handle)) return BadDescriptor();
    LARGE_INTEGER here{};
    LARGE_INTEGER end{};
    end.QuadPart = length;
    // SetEndOfFile cuts at the current position, so the position has to move to the new end first.
    if (!::SetFilePointerEx(handle, LARGE_INTEGER{}, &here, FILE_CURRENT) ||
        !::SetFilePointerEx(handle, end, nullptr, FILE_BEGIN) || !::SetEndOfFile(handle)) {
      // Saved before the position is restored, so the first failure is the one reported.
      const DWORD err = ::GetLastError();
      ::SetFilePointerEx(handle, here, nullptr, FILE_BEGIN);
      return Failed(err);
    }
    if (!::SetFilePointerEx(handle, here, nullptr, FILE_BEGIN)) return Failed(::GetLastError());
    return 0;
  }

  int Fcntl(int fd, int, struct flock* lock) override {
    const HANDLE handle = HandleOf(fd);
    if (!Usable(handle)) return BadDescriptor();
    OVERLAPPED at{};
    // Bit 62 alone is set, so Offset is 0 and OffsetHigh 0x40000000. Unlocking has to name the
    // same single byte. The command and the caller's range are not used.
    at.Offset = static_cast<DWORD>(kWindowsLockOffset);
    at.OffsetHigh = static_cast<DWORD>(kWindowsLockOffset >> 32);
    if (lock->l_type == F_UNLCK)
      return ::UnlockFileEx(handle, 0, 1, 0, &at) ? 0 : Failed(::GetLastError());
    if (::LockFileEx(handle, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &at))
      return 0;
    const DWORD err = ::GetLastError();
    if (err == ERROR_LOCK_VIOLATION || err == ERROR_IO_PENDING) {
      errno = EAGAIN;
      return -1;
    }
    // Pipes and devices have no locks, as a file system without them.
    if (err == ERROR_INVALID_FUNCTION || err == ERROR_NOT_SUPPORTED) {
      // OutputTextFile::Lock takes ENOLCK as leave to write unlocked.
      errno = ENOLCK;
      return -1;
    }
    return Failed(err);
  }

  int Unlink(const char* path) override {
    std::wstring wide;
    if (!Widened(path, wide)) return Failed(ERROR_INVALID_NAME);
    return ::DeleteFileW(wide.c_str()) ? 0 : Failed(::GetLastError());
  }

  int Rename(const char* from, const char* to, unsigned flags) override {
    if ((flags & kRenameExchange) != 0) {
      // On EINVAL, OutputTextFile::Commit checks that the name still holds the vetted file, closes
      // it and renames plainly.
      errno = EINVAL;  // as a file system without exchange answers
      return -1;
    }
    std::wstring wideFrom;
    std::wstring wideTo;
    if (!Widened(from, wideFrom) || !Widened(to, wideTo)) return Failed(ERROR_INVALID_NAME);
    // Copying is not allowed for, so a move to another volume fails instead of turning into a copy
    // that others could see half done.
    const DWORD how = (flags & kRenameNoReplace) != 0 ? 0 : MOVEFILE_REPLACE_EXISTING;
    if (::MoveFileExW(wideFrom.c_str(), wideTo.c_str(), how)) return 0;
    const DWORD err = ::GetLastError();
    if (err == ERROR_FILE_EXISTS || err == ERROR_ALREADY_EXISTS) {
      errno = EEXIST;
      return -1;
    }
    return Failed(err);
  }

  ssize_t Readlink(const char*, char*, std::size_t) override {
    // The POSIX answer for a name that is no link; DanglingLinkTarget then returns false at its
    // first hop.
    errno = EINVAL;
    return -1;
  }
  int Fchmod(int, mode_t) override { return 0; }
  int Fchown(int, uid_t, gid_t) override { return 0; }

 private:
  static int BadDescriptor() {
    errno = EBADF;
    return -1;
  }
  static DWORD Chunk(std::size_t count) {
    // Win32 counts are 32 bits wide: 4 GiB would wrap to 0 and a read would look like the end of
    // the file. A 3 GiB request moves at most 1 GiB, and the caller asks again for the rest.
    return count > 0x40000000 ? 0x40000000 : static_cast<DWORD>(count);
  }
};

}  // namespace

SystemCalls& RealSystemCalls() noexcept {
  static Win32SystemCalls calls;
  return calls;
}

bool NamesNothing(int err) noexcept {
  // The Windows codes are 2 for a missing file and 3 for a missing folder, here 0x20000002 and
  // 0x20000003.
  return err == ENOENT || err == kWindowsErrorBase + ERROR_FILE_NOT_FOUND ||
         err == kWindowsErrorBase + ERROR_PATH_NOT_FOUND;
}

std::string SystemErrorText(int err) {
  // Values below the base are plain errno values, such as EEXIST or EBADF set above.
  if (err < kWindowsErrorBase) return std::strerror(err);
  char* text = nullptr;
  // With ALLOCATE_BUFFER the system stores a pointer to its own buffer in `text`, hence the cast;
  // LocalFree has to release it. IGNORE_INSERTS leaves placeholders such as %1 alone, as no
  // arguments are given.
  const DWORD n = ::FormatMessageA(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, static_cast<DWORD>(err - kWindowsErrorBase), 0, reinterpret_cast<char*>(&text), 0,
      nullptr);
  std::string words = n > 0 && text ? std::string(text, n) : std::string();
  if (text) ::LocalFree(text);
  // System messages end in a full stop and a line break: "Access is denied.\r\n" becomes "Access
  // is denied", fit to stand inside a longer message.
  while (!words.empty() && (words.back() == '\n' || words.back() == '\r' || words.back() == '.' ||
                            words.back() == ' ')) {
    words.pop_back();
  }
  // A code without a text still gives something to look up: 12345 reads "Windows error 12345".
  if (words.empty()) words = "Windows error " + std::to_string(err - kWindowsErrorBase);
  return words;
}

}  // namespace vantrel
