// SPDX-License-Identifier: MIT
// The system calls the buffered text files make, behind one interface, so that
// tests can make any single call fail and see what a run leaves behind.
//
// Each member has the signature and the result of the POSIX call of the same
// name: a failure returns -1 and sets errno. Pread and Lseek take and give
// 64-bit offsets on every platform. RealSystemCalls() passes every
// call straight to the system; it is what a run uses unless told otherwise.
// Names are UTF-8 on every platform.
//
// On Windows (system_calls_win32.cpp) the same requests are answered with
// Win32 calls, so the text files keep one set of rules:
//   - a descriptor is a C runtime descriptor over a HANDLE (0, 1 and 2 are the
//     standard streams); reads and writes go to the HANDLE, never through the
//     runtime's text mode;
//   - Open makes a CreateFileW: O_CREAT | O_EXCL is CREATE_NEW, O_CREAT alone
//     OPEN_ALWAYS, otherwise OPEN_EXISTING. Its share mode allows others
//     reading, writing and deletion, so that a run opens a file that another
//     handle writes and refuses it for what it is, as on Linux; O_PATH opens
//     for no access at all;
//   - TFileStatus holds the few fields the text files read: st_mode (its type
//     bits, and write bits unless the file is read-only), st_dev (the volume
//     serial), st_ino (the 64-bit file index), st_nlink, and for a file on a
//     disk st_size and st_mtime and st_ctime (its last write and change times
//     in units of 100 ns); st_uid and st_gid are 0;
//   - Rename is MoveFileExW, replacing `to` unless kRenameNoReplace asks not
//     to; kRenameExchange gives EINVAL, as on a file system without it;
//     Readlink gives EINVAL (no name is a link that the text files follow),
//     and Fchmod and Fchown do nothing (a file's only mode is its read-only
//     attribute, which no file the run makes has);
//   - Pread reads at the offset and puts the handle's file position back, so
//     that it moves no more than POSIX pread moves it;
//   - Fcntl's write lock is LockFileEx on the one byte at kWindowsLockOffset,
//     far past the end of any file, so it keeps other runs out, as the OFD
//     lock does, and no reader or other program: a lock that another handle
//     holds gives EAGAIN. A program that opened the file sharing no writing
//     makes the open itself fail, with code 32 as it comes;
//   - errno of a failed call is kWindowsErrorBase plus the GetLastError code,
//     so no Windows code reads as an errno value the text files act on (4 is
//     EINTR there), and IoErrorCode gives the code as it came. Three answers are
//     POSIX's own, as the text files expect them: EEXIST for a name that
//     CREATE_NEW finds taken, EAGAIN for a lock held elsewhere, EBADF for a
//     descriptor that is not open.
#ifndef VANTREL_CONVERT_IO_SYSTEM_CALLS_H_
#define VANTREL_CONVERT_IO_SYSTEM_CALLS_H_

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <string>

namespace vantrel {

#ifdef _WIN32
using uid_t = unsigned;
using gid_t = unsigned;
inline constexpr int kWindowsErrorBase = 0x20000000;
inline constexpr std::uint64_t kWindowsLockOffset = std::uint64_t{1} << 62;

struct TFileStatus {
  unsigned st_mode = 0;
  std::uint64_t st_dev = 0;
  std::uint64_t st_ino = 0;
  std::uint32_t st_nlink = 0;
  uid_t st_uid = 0;
  gid_t st_gid = 0;
  std::int64_t st_size = 0;
  std::int64_t st_mtime = 0;
  std::int64_t st_ctime = 0;
};

// The lock request of Fcntl, which Windows answers with the share mode.
struct flock {
  short l_type = 0;
  short l_whence = 0;
  off_t l_start = 0;
  off_t l_len = 0;
};
inline constexpr int F_OFD_SETLK = 37;
inline constexpr short F_WRLCK = 1;
inline constexpr short F_UNLCK = 2;
inline constexpr int O_CLOEXEC = 0;   // handles are not inherited unless asked
inline constexpr int O_NOCTTY = 0;    // no controlling terminals
inline constexpr int O_NONBLOCK = 0;  // opening never waits
inline constexpr int O_PATH = 0x40000000;
inline constexpr int O_NOFOLLOW = 0;  // no symbolic links to refuse
#ifndef S_ISLNK
#define S_ISLNK(mode) ((void)(mode), false)  // Lstat gives a link no type bits
#endif
#else
using TFileStatus = struct stat;
#endif

// Rename's flags: renameat2's RENAME_NOREPLACE and RENAME_EXCHANGE.
inline constexpr unsigned kRenameNoReplace = 1;
inline constexpr unsigned kRenameExchange = 2;

class SystemCalls {
 public:
  virtual ~SystemCalls() = default;

  virtual int Open(const char* path, int flags, mode_t mode) = 0;
  virtual ssize_t Read(int fd, void* buffer, std::size_t count) = 0;
  virtual ssize_t Pread(int fd, void* buffer, std::size_t count, std::int64_t offset) = 0;
  virtual std::int64_t Lseek(int fd, std::int64_t offset, int whence) = 0;
  virtual ssize_t Write(int fd, const void* buffer, std::size_t count) = 0;
  virtual int Close(int fd) = 0;
  virtual int Stat(const char* path, TFileStatus* status) = 0;
  virtual int Lstat(const char* path, TFileStatus* status) = 0;
  virtual int Fstat(int fd, TFileStatus* status) = 0;
  virtual int Ftruncate(int fd, off_t length) = 0;
  // fcntl with a lock argument (F_OFD_SETLK and the like).
  virtual int Fcntl(int fd, int command, struct flock* lock) = 0;
  virtual int Unlink(const char* path) = 0;
  // renameat2 in the working folder: `flags` 0 replaces what `to` names,
  // kRenameNoReplace fails with EEXIST where `to` exists, kRenameExchange
  // swaps the two names. A file system without the flag gives EINVAL.
  virtual int Rename(const char* from, const char* to, unsigned flags) = 0;
  virtual ssize_t Readlink(const char* path, char* buffer, std::size_t size) = 0;
  virtual int Fchmod(int fd, mode_t mode) = 0;
  virtual int Fchown(int fd, uid_t owner, gid_t group) = 0;
};

SystemCalls& RealSystemCalls() noexcept;

// Makes a system call again for as long as a signal interrupts it; returns
// its result, with errno set when that is a failure (-1). Not for close: Linux
// releases the descriptor even when close is interrupted.
template <typename Call>
auto RetryOnEintr(Call call) {
  decltype(call()) result;
  while ((result = call()) < 0 && errno == EINTR) {
  }
  return result;
}

// Which file a path names: equal for every path, link or hard link to it.
// On Windows: the volume serial and the file index. Wine gives a handle that
// it inherited from Linux (a redirected standard stream) volume serial 0, so
// there a serial of 0 matches any, and the file index alone tells.
struct TFileIdentity {
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
#ifdef _WIN32
  friend bool operator==(const TFileIdentity& a, const TFileIdentity& b) noexcept {
    return a.inode == b.inode && (a.device == b.device || a.device == 0 || b.device == 0);
  }
#else
  friend bool operator==(const TFileIdentity&, const TFileIdentity&) = default;
#endif
};

inline TFileIdentity IdentityOf(const TFileStatus& status) noexcept {
  return {status.st_dev, status.st_ino};
}

// Whether `name` itself (a link not followed) is the regular file `file`: 0
// when it is, -1 when it is another file or none that is regular, the errno
// of a failed lstat otherwise. Safe in a signal handler.
inline int NamesFile(SystemCalls& calls, const char* name, const TFileIdentity& file) noexcept {
  TFileStatus status;
  if (RetryOnEintr([&] { return calls.Lstat(name, &status); }) != 0) return errno;
  return S_ISREG(status.st_mode) && IdentityOf(status) == file ? 0 : -1;
}

// Whether `err`, set by a failed Open, says the name leads nowhere: no such
// file, or a missing folder on its path.
bool NamesNothing(int err) noexcept;

// The system's own words for `err`, as errno of a failed call holds it.
std::string SystemErrorText(int err);

}  // namespace vantrel

#endif  // VANTREL_CONVERT_IO_SYSTEM_CALLS_H_
