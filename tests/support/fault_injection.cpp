// SPDX-License-Identifier: MIT
#include "tests/support/fault_injection.h"

#include <algorithm>
#include <cerrno>
#include <utility>

namespace vantrel::testing {

// Wraps the real system calls so that each is numbered and recorded, and can be failed, shortened
// or preceded by an action. Every override calls Begin, which runs the action, adds the record and
// tells whether to fail; then, as a rule only if not failing, the real call; then Finish, which
// sets result and errno. Between Begin and Finish, calls_.back() is the record of the current call
// and calls_.size() its number. Nothing locks this state, so one object serves one thread at a
// time.
const char* CallKindName(TCallKind kind) noexcept {
  switch (kind) {
    case TCallKind::Open:
      return "open";
    case TCallKind::Read:
      return "read";
    case TCallKind::Pread:
      return "pread";
    case TCallKind::Lseek:
      return "lseek";
    case TCallKind::Write:
      return "write";
    case TCallKind::Close:
      return "close";
    case TCallKind::Stat:
      return "stat";
    case TCallKind::Lstat:
      return "lstat";
    case TCallKind::Fstat:
      return "fstat";
    case TCallKind::Ftruncate:
      return "ftruncate";
    case TCallKind::Fcntl:
      return "fcntl";
    case TCallKind::Unlink:
      return "unlink";
    case TCallKind::Rename:
      return "rename";
    case TCallKind::Readlink:
      return "readlink";
    case TCallKind::Fchmod:
      return "fchmod";
    case TCallKind::Fchown:
      return "fchown";
  }
  // Reached only by a value outside the enumerators. With no default in the switch, a compiler can
  // warn when a new kind lacks its case.
  return "?";
}

// A second failure for the same `k` replaces the first. Numbers start at 1, so a `k` of 0 never
// matches a call.
void FaultInjectingSystemCalls::FailCall(std::size_t k, int err) {
  failures_[k] = err;
}

// Only Read, Pread and Write ask Room for their size; on a call of another kind the limit has no
// effect.
void FaultInjectingSystemCalls::LimitCall(std::size_t k, std::size_t n) {
  limits_[k] = n;
}

// An empty list lifts the limits. A later list does not start at its first size: reads_ keeps
// counting from where it was.
void FaultInjectingSystemCalls::LimitReads(std::vector<std::size_t> sizes) {
  readSizes_ = std::move(sizes);
}

// The action must not make calls through this object: call `k` is not yet recorded when it runs,
// so a nested call would get the same number and run the action again.
void FaultInjectingSystemCalls::BeforeCall(std::size_t k, std::function<void()> action) {
  actions_[k] = std::move(action);
}

// The smallest of the limits wins. With sizes {3, 1} and a count of 10, successive reads get 3, 1,
// 3; a LimitCall of 2 on the first makes it 2.
std::size_t FaultInjectingSystemCalls::Room(std::size_t k, std::size_t count, bool read) {
  if (read && !readSizes_.empty()) {
    // At least one byte is allowed, since a read cut to 0 would look like end of file. A count of
    // 0 stays 0. The counter moves only for reads that get here, so an injected failure uses up no
    // size.
    count = std::min(count, std::max<std::size_t>(1, readSizes_[reads_++ % readSizes_.size()]));
  }
  const auto limit = limits_.find(k);
  if (limit != limits_.end()) count = std::min(count, std::max<std::size_t>(1, limit->second));
  return count;
}

std::string FaultInjectingSystemCalls::WrittenTo(const std::string& path) const {
  std::string written;
  for (const TCallRecord& call : calls_) {
    // The path is compared as it was given to Open. A later Rename does not change it, so writes
    // to a temporary file stay under the temporary name.
    if (call.kind == TCallKind::Write && call.result > 0 && call.path == path)
      written += call.bytes;
  }
  return written;
}

bool FaultInjectingSystemCalls::Begin(TCallKind kind, std::string path, int fd) {
  // The action comes before the failure is looked up, so it can still set a failure or a limit for
  // this very call.
  if (const auto action = actions_.find(calls_.size() + 1); action != actions_.end()) {
    action->second();
  }
  TCallRecord record;
  record.kind = kind;
  record.fd = fd;
  // These kinds take a path from the caller. The others find theirs by descriptor, and it stays
  // empty for one not opened through this object.
  if (kind == TCallKind::Open || kind == TCallKind::Stat || kind == TCallKind::Lstat ||
      kind == TCallKind::Unlink || kind == TCallKind::Rename || kind == TCallKind::Readlink) {
    record.path = std::move(path);
  } else if (const auto file = open_.find(fd); file != open_.end()) {
    record.path = file->second;
  }
  const auto failure = failures_.find(calls_.size() + 1);
  if (failure != failures_.end()) {
    record.injected = true;
    record.err = failure->second;
  }
  // Recorded before the real call, so that the override can add bytes, offset or descriptor to
  // calls_.back().
  calls_.push_back(std::move(record));
  return calls_.back().injected;
}

// An injected failure overrides whatever result is passed in, and errno is set last so that
// nothing disturbs it before the caller looks.
long FaultInjectingSystemCalls::Finish(long result) {
  TCallRecord& record = calls_.back();
  record.result = result;
  if (record.injected) {
    record.result = -1;
    errno = record.err;
    return -1;
  }
  if (result < 0) record.err = errno;
  return result;
}

int FaultInjectingSystemCalls::Open(const char* path, int flags, mode_t mode) {
  if (Begin(TCallKind::Open, path, -1)) return static_cast<int>(Finish(-1));
  const int fd = RealSystemCalls().Open(path, flags, mode);
  // Adding to open_ may allocate and change errno, which Finish still has to read after a failed
  // open.
  const int err = errno;
  calls_.back().fd = fd;
  // The system reuses descriptor numbers, so a new open replaces any path left under the same
  // number.
  if (fd >= 0) open_[fd] = path;
  errno = err;
  return static_cast<int>(Finish(fd));
}

ssize_t FaultInjectingSystemCalls::Read(int fd, void* buffer, std::size_t count) {
  if (Begin(TCallKind::Read, {}, fd)) return Finish(-1);
  const ssize_t n = RealSystemCalls().Read(fd, buffer, Room(calls_.size(), count, true));
  // Only what was really delivered is kept, which may be less than both the count and the limit.
  if (n > 0)
    calls_.back().bytes.assign(static_cast<const char*>(buffer), static_cast<std::size_t>(n));
  return Finish(n);
}

ssize_t FaultInjectingSystemCalls::Pread(int fd, void* buffer, std::size_t count,
                                         std::int64_t offset) {
  const bool fail = Begin(TCallKind::Pread, {}, fd);
  // Set before the failure returns, so that the record of a failed call also tells which offset
  // was asked for.
  calls_.back().offset = offset;
  if (fail) return Finish(-1);
  // `false` keeps positioned reads from using up the sizes of LimitReads; a LimitCall still
  // applies.
  const ssize_t n = RealSystemCalls().Pread(fd, buffer, Room(calls_.size(), count, false), offset);
  if (n > 0)
    calls_.back().bytes.assign(static_cast<const char*>(buffer), static_cast<std::size_t>(n));
  return Finish(n);
}

std::int64_t FaultInjectingSystemCalls::Lseek(int fd, std::int64_t offset, int whence) {
  const bool fail = Begin(TCallKind::Lseek, {}, fd);
  calls_.back().offset = offset;
  if (fail) return Finish(-1);
  return Finish(RealSystemCalls().Lseek(fd, offset, whence));
}

ssize_t FaultInjectingSystemCalls::Write(int fd, const void* buffer, std::size_t count) {
  if (Begin(TCallKind::Write, {}, fd)) return Finish(-1);
  const ssize_t n = RealSystemCalls().Write(fd, buffer, Room(calls_.size(), count, false));
  if (n > 0)
    calls_.back().bytes.assign(static_cast<const char*>(buffer), static_cast<std::size_t>(n));
  return Finish(n);
}

int FaultInjectingSystemCalls::Close(int fd) {
  // Begin must come before the erase below, as it takes the record's path from open_.
  const bool fail = Begin(TCallKind::Close, {}, fd);
  const int result = RealSystemCalls().Close(fd);  // a failed close still releases fd
  open_.erase(fd);
  return static_cast<int>(Finish(fail ? -1 : result));
}

int FaultInjectingSystemCalls::Stat(const char* path, struct stat* status) {
  // On an injected failure `status` is left untouched; the same holds for Lstat and Fstat.
  if (Begin(TCallKind::Stat, path, -1)) return static_cast<int>(Finish(-1));
  return static_cast<int>(Finish(RealSystemCalls().Stat(path, status)));
}

int FaultInjectingSystemCalls::Lstat(const char* path, struct stat* status) {
  if (Begin(TCallKind::Lstat, path, -1)) return static_cast<int>(Finish(-1));
  return static_cast<int>(Finish(RealSystemCalls().Lstat(path, status)));
}

int FaultInjectingSystemCalls::Fstat(int fd, struct stat* status) {
  if (Begin(TCallKind::Fstat, {}, fd)) return static_cast<int>(Finish(-1));
  return static_cast<int>(Finish(RealSystemCalls().Fstat(fd, status)));
}

int FaultInjectingSystemCalls::Ftruncate(int fd, off_t length) {
  if (Begin(TCallKind::Ftruncate, {}, fd)) return static_cast<int>(Finish(-1));
  return static_cast<int>(Finish(RealSystemCalls().Ftruncate(fd, length)));
}

int FaultInjectingSystemCalls::Fcntl(int fd, int command, struct flock* lock) {
  if (Begin(TCallKind::Fcntl, {}, fd)) return static_cast<int>(Finish(-1));
  return static_cast<int>(Finish(RealSystemCalls().Fcntl(fd, command, lock)));
}

int FaultInjectingSystemCalls::Unlink(const char* path) {
  if (Begin(TCallKind::Unlink, path, -1)) return static_cast<int>(Finish(-1));
  return static_cast<int>(Finish(RealSystemCalls().Unlink(path)));
}

int FaultInjectingSystemCalls::Rename(const char* from, const char* to, unsigned flags) {
  const bool fail = Begin(TCallKind::Rename, from, -1);
  // Begin takes one path only, so the new name is added here, for failed renames too.
  calls_.back().to = to;
  if (fail) return static_cast<int>(Finish(-1));
  return static_cast<int>(Finish(RealSystemCalls().Rename(from, to, flags)));
}

ssize_t FaultInjectingSystemCalls::Readlink(const char* path, char* buffer, std::size_t size) {
  if (Begin(TCallKind::Readlink, path, -1)) return Finish(-1);
  return Finish(RealSystemCalls().Readlink(path, buffer, size));
}

int FaultInjectingSystemCalls::Fchmod(int fd, mode_t mode) {
  if (Begin(TCallKind::Fchmod, {}, fd)) return static_cast<int>(Finish(-1));
  return static_cast<int>(Finish(RealSystemCalls().Fchmod(fd, mode)));
}

int FaultInjectingSystemCalls::Fchown(int fd, uid_t owner, gid_t group) {
  if (Begin(TCallKind::Fchown, {}, fd)) return static_cast<int>(Finish(-1));
  return static_cast<int>(Finish(RealSystemCalls().Fchown(fd, owner, group)));
}

}  // namespace vantrel::testing
