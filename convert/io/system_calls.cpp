// SPDX-License-Identifier: MIT
#include "convert/io/system_calls.h"

#include <fcntl.h>
#include <stdio.h>  // renameat2
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace vantrel {
namespace {

// Forwards the text files' requests to the POSIX calls, so a result and its errno reach the caller
// just as the system left them. Nothing is retried here: callers repeat an interrupted call
// through RetryOnEintr. The object keeps no state, so RealSystemCalls can share one instance, and
// the two functions after it read the errno values that failed calls leave.
class PosixSystemCalls final : public SystemCalls {
 public:
  int Open(const char* path, int flags, mode_t mode) override { return ::open(path, flags, mode); }
  ssize_t Read(int fd, void* buffer, std::size_t count) override {
    return ::read(fd, buffer, count);
  }
  ssize_t Pread(int fd, void* buffer, std::size_t count, std::int64_t offset) override {
    return ::pread(fd, buffer, count, static_cast<off_t>(offset));
  }
  std::int64_t Lseek(int fd, std::int64_t offset, int whence) override {
    return ::lseek(fd, static_cast<off_t>(offset), whence);
  }
  ssize_t Write(int fd, const void* buffer, std::size_t count) override {
    return ::write(fd, buffer, count);
  }
  int Close(int fd) override { return ::close(fd); }
  int Stat(const char* path, TFileStatus* status) override { return ::stat(path, status); }
  int Lstat(const char* path, TFileStatus* status) override { return ::lstat(path, status); }
  int Fstat(int fd, TFileStatus* status) override { return ::fstat(fd, status); }
  int Ftruncate(int fd, off_t length) override { return ::ftruncate(fd, length); }
  int Fcntl(int fd, int command, struct flock* lock) override { return ::fcntl(fd, command, lock); }
  int Unlink(const char* path) override { return ::unlink(path); }
  int Rename(const char* from, const char* to, unsigned flags) override {
    // Translated bit by bit, so the interface's flags need not equal the system's: 0 stays 0, a
    // plain replacing rename.
    const unsigned system = ((flags & kRenameNoReplace) != 0 ? RENAME_NOREPLACE : 0) |
                            ((flags & kRenameExchange) != 0 ? RENAME_EXCHANGE : 0);
    // AT_FDCWD resolves relative names against the working folder, as rename does.
    return ::renameat2(AT_FDCWD, from, AT_FDCWD, to, system);
  }
  ssize_t Readlink(const char* path, char* buffer, std::size_t size) override {
    return ::readlink(path, buffer, size);
  }
  int Fchmod(int fd, mode_t mode) override { return ::fchmod(fd, mode); }
  int Fchown(int fd, uid_t owner, gid_t group) override { return ::fchown(fd, owner, group); }
};

}  // namespace

SystemCalls& RealSystemCalls() noexcept {
  // Built on the first call; the reference stays valid until the program exits.
  static PosixSystemCalls calls;
  return calls;
}

bool NamesNothing(int err) noexcept {
  // ENOTDIR covers a path that runs through a file, such as "a.txt/b".
  return err == ENOENT || err == ENOTDIR;
}

std::string SystemErrorText(int err) {
  return std::strerror(err);
}

}  // namespace vantrel
