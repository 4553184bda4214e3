// SPDX-License-Identifier: MIT
// A SystemCalls for tests: passes every call to the system, records each call
// with what it did, and can make one chosen call fail with a chosen errno.
//
// Calls are numbered from 1 in the order they are made, whatever their kind.
// A test may also run an action of its own just before a chosen call.
// A failed call returns -1 with errno set and does nothing, except a failed
// close: it closes the descriptor all the same, since Linux releases it even
// when close reports an error, so an injected failure never leaks one. A read
// or write can also be made short, moving fewer bytes than asked for, as
// pipes, signals and a file size limit make them.
#ifndef VANTREL_TESTS_SUPPORT_FAULT_INJECTION_H_
#define VANTREL_TESTS_SUPPORT_FAULT_INJECTION_H_

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "convert/io/system_calls.h"

namespace vantrel::testing {

enum class TCallKind {
  Open,
  Read,
  Pread,
  Lseek,
  Write,
  Close,
  Stat,
  Lstat,
  Fstat,
  Ftruncate,
  Fcntl,
  Unlink,
  Rename,
  Readlink,
  Fchmod,
  Fchown
};

const char* CallKindName(TCallKind kind) noexcept;

struct TCallRecord {
  TCallKind kind = TCallKind::Open;
  std::string path;  // the path asked for, or the one the descriptor was opened under
  std::string to;    // Rename: the name it renames to; `path` is the one it renames
  int fd = -1;       // Open: the descriptor returned; the others: the one asked for
  long result = 0;   // what the call returned
  int err = 0;       // errno after a failure
  bool injected = false;
  std::string bytes;        // Read, Pread: the bytes delivered; Write: the bytes written
  std::int64_t offset = 0;  // Pread, Lseek: the offset asked for
};

class FaultInjectingSystemCalls final : public SystemCalls {
 public:
  // Makes call number `k` fail with `err`; may be given for several calls.
  void FailCall(std::size_t k, int err);
  // Makes call number `k`, a read, a positioned read or a write, move at most
  // `n` bytes (n > 0).
  void LimitCall(std::size_t k, std::size_t n);
  // Makes read number i (from 0) move at most sizes[i % sizes.size()] bytes;
  // positioned reads are not counted.
  void LimitReads(std::vector<std::size_t> sizes);
  // Runs `action` just before call number `k` is made, as another program
  // might act between two calls of the run.
  void BeforeCall(std::size_t k, std::function<void()> action);

  const std::vector<TCallRecord>& Calls() const noexcept { return calls_; }
  // What the calls wrote, in order, to descriptors opened under `path`.
  std::string WrittenTo(const std::string& path) const;

  int Open(const char* path, int flags, mode_t mode) override;
  ssize_t Read(int fd, void* buffer, std::size_t count) override;
  ssize_t Pread(int fd, void* buffer, std::size_t count, std::int64_t offset) override;
  std::int64_t Lseek(int fd, std::int64_t offset, int whence) override;
  ssize_t Write(int fd, const void* buffer, std::size_t count) override;
  int Close(int fd) override;
  int Stat(const char* path, struct stat* status) override;
  int Lstat(const char* path, struct stat* status) override;
  int Fstat(int fd, struct stat* status) override;
  int Ftruncate(int fd, off_t length) override;
  int Fcntl(int fd, int command, struct flock* lock) override;
  int Unlink(const char* path) override;
  int Rename(const char* from, const char* to, unsigned flags) override;
  ssize_t Readlink(const char* path, char* buffer, std::size_t size) override;
  int Fchmod(int fd, mode_t mode) override;
  int Fchown(int fd, uid_t owner, gid_t group) override;

 private:
  // Records the call about to be made; true when it is the one to fail.
  bool Begin(TCallKind kind, std::string path, int fd);
  // Completes the record with the call's result and returns that result.
  long Finish(long result);

  // The room a read or write call `k` may use: at most `count` bytes.
  std::size_t Room(std::size_t k, std::size_t count, bool read);

  std::map<int, std::string> open_;                       // descriptor -> path, while open
  std::map<std::size_t, int> failures_;                   // call number -> errno
  std::map<std::size_t, std::size_t> limits_;             // call number -> most bytes
  std::map<std::size_t, std::function<void()>> actions_;  // call number -> what runs before it
  std::vector<std::size_t> readSizes_;
  std::size_t reads_ = 0;
  std::vector<TCallRecord> calls_;
};

}  // namespace vantrel::testing

#endif  // VANTREL_TESTS_SUPPORT_FAULT_INJECTION_H_
