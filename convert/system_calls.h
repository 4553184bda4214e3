// SPDX-License-Identifier: MIT
// The system calls the buffered text files make, behind one interface, so that
// tests can make any single call fail and see what a run leaves behind.
//
// Each member has the signature and the result of the POSIX call of the same
// name: a failure returns -1 and sets errno. RealSystemCalls() passes every
// call straight to the system; it is what a run uses unless told otherwise.
#ifndef VANTREL_CONVERT_SYSTEM_CALLS_H_
#define VANTREL_CONVERT_SYSTEM_CALLS_H_

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>

#include <cstddef>

namespace vantrel {

class SystemCalls {
 public:
  virtual ~SystemCalls() = default;

  virtual int Open(const char* path, int flags, mode_t mode) = 0;
  virtual ssize_t Read(int fd, void* buffer, std::size_t count) = 0;
  virtual ssize_t Write(int fd, const void* buffer, std::size_t count) = 0;
  virtual int Close(int fd) = 0;
  virtual int Stat(const char* path, struct stat* status) = 0;
  virtual int Lstat(const char* path, struct stat* status) = 0;
  virtual int Fstat(int fd, struct stat* status) = 0;
  virtual int Ftruncate(int fd, off_t length) = 0;
  // fcntl with a lock argument (F_OFD_SETLK and the like).
  virtual int Fcntl(int fd, int command, struct flock* lock) = 0;
  virtual int Unlink(const char* path) = 0;
};

SystemCalls& RealSystemCalls() noexcept;

}  // namespace vantrel

#endif  // VANTREL_CONVERT_SYSTEM_CALLS_H_
